/*
 * Finds a manager's row by comparing operation names in list order and sends its endpoint through
 * ZVApiRequest. A miss is logged and answered with an empty row.
 */
#include "api/managers/zv_endpoint_rows.h"

#include <cstring>

#include "foundation/log/ms_log.h"

namespace {

const ZVManagerRow& missingRow(const char* operation) {
    MSLOG_ERROR("no endpoint row for %@", operation);
    // Static, because the caller receives a reference that must outlive this call.
    static const ZVManagerRow empty{};
    return empty;
}

}  // namespace

const ZVManagerRow& ZVManagerTable::row(const char* operation) const {
    for (const auto& r : rows_) {
        if (std::strcmp(r.endpoint.operation, operation) == 0) return r;
    }
    return missingRow(operation);
}

const ZVManagerRow& ZVManagerTable::row(const char* operation, ZVRequestKind kind) const {
    for (const auto& r : rows_) {
        // The kind must match too: a name listed only under another kind counts as missing.
        if (r.kind == kind && std::strcmp(r.endpoint.operation, operation) == 0) return r;
    }
    return missingRow(operation);
}

MSHttpOperation ZVManagerTable::send(const char* operation, ZVRequestKind kind, const ZVCaller& caller,
                                     const Json& param, const ZVRequestOptions& options) const {
    return ZVApiRequest::send(row(operation, kind).endpoint, param, caller, options);
}
