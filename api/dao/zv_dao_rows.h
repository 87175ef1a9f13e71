#pragma once
// The rows of the callback data-access objects and the columns shared with
// the endpoint managers. A data-access object is a class of class-level
// operations, one per row, each posting the caller's form to its endpoint and
// handing the whole answer to `success` or the MSError to `fail` on the main
// thread; it posts no result notification.
//
//   ROW(operation, ZVURL entry, cache, notices, local)
//
//   cache    on / off: the protocol cache (setUseCache).
//   notices  none / three (net, server, session expiry) / cancel / all.
//   local    seconds a stored answer is served from the local answer cache;
//            -1 for no local cache.
#include <vector>

#include "api/kit/zv_api_request.h"

#define ZV_CACHE_on true
#define ZV_CACHE_off false
#define ZV_NOTICES_none ::ZVNoticeNone
#define ZV_NOTICES_three ::ZVNoticeNetServerToken
#define ZV_NOTICES_cancel ::ZVNoticeCancel
#define ZV_NOTICES_all ::ZVNoticeAll

using ZVDaoSuccess = ZVApiRequest::Success;
using ZVDaoFail = ZVApiRequest::Failure;

// One object's rows with lookup by operation.
class ZVDaoTable {
public:
    explicit ZVDaoTable(std::vector<ZVEndpoint> rows) : rows_(std::move(rows)) {}
    const std::vector<ZVEndpoint>& rows() const { return rows_; }
    // The row of an operation; an empty row (which sends nothing) for one the
    // table lacks.
    const ZVEndpoint& row(const char* operation) const;
    void call(const char* operation, const Json& param, ZVDaoSuccess success, ZVDaoFail fail) const;

private:
    std::vector<ZVEndpoint> rows_;
};

#define ZV_DAO_ROW_ENTRY(op, entry, cache, notices, local) \
    ::ZVEndpoint{#op, &::ZVURL::entry, nullptr, ZV_CACHE_##cache, ZV_NOTICES_##notices, static_cast<double>(local)},
#define ZV_DAO_ROW_DECLARE(op, ...) static void op(const Json& param, ZVDaoSuccess success, ZVDaoFail fail);
#define ZV_DAO_ROW_DEFINE(cls, op, ...)                                     \
    void cls::op(const Json& param, ZVDaoSuccess success, ZVDaoFail fail) { \
        table().call(#op, param, std::move(success), std::move(fail));      \
    }
