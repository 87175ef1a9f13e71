/*
 * Finds an endpoint row by its operation name and posts the caller's form to it; an unknown name
 * is logged and gets a shared empty row.
 */
#include "api/dao/zv_dao_rows.h"

#include <cstring>

#include "foundation/log/ms_log.h"

const ZVEndpoint& ZVDaoTable::row(const char* operation) const {
    for (const auto& r : rows_) {
        if (std::strcmp(r.operation, operation) == 0) return r;
    }
    MSLOG_ERROR("no endpoint row for %@", operation);
    static const ZVEndpoint empty{};
    return empty;
}

void ZVDaoTable::call(const char* operation, const Json& param, ZVDaoSuccess success, ZVDaoFail fail) const {
    ZVApiRequest::call(row(operation), param, std::move(success), std::move(fail));
}
