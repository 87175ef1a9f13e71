#pragma once
// The rows of the endpoint managers. A manager is a list of rows, one per
// operation, written once with a ROW(...) list macro; the list gives the
// manager's member declarations, its table of ZVEndpoint descriptions and the
// bodies of its plain members, all through ZVApiRequest::send.
//
//   ROW(kind, id, operation, ZVURL entry, notification, cache, notices, local)
//
//   kind          Form: a plain form post, member generated from the row;
//                 Own: a form post whose member is written by hand (it does
//                 more than announce); File: a multipart upload (by hand).
//   id            Mid: the result carries the caller's request number;
//                 UUID: its text request id.
//   entry         the ZVURL operation (entries with arguments are rows by hand).
//   cache         on / off: the protocol cache (setUseCache).
//   notices       none / three (net, server, session expiry) / cancel / all.
//   local         seconds a stored answer is served from the local answer
//                 cache; -1 for no local cache.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/dao/zv_dao_rows.h"
#include "api/kit/zv_api_request.h"

enum class ZVRequestKind { Form, Own, File };
enum class ZVIdForm { Mid, UUID };

struct ZVManagerRow {
    ZVRequestKind kind = ZVRequestKind::Form;
    ZVIdForm id = ZVIdForm::Mid;
    ZVEndpoint endpoint;
    const char* entryName = "";  // the ZVURL operation's name, for logs and tests
};

// One manager's rows with lookup by operation.
class ZVManagerTable {
public:
    explicit ZVManagerTable(std::vector<ZVManagerRow> rows) : rows_(std::move(rows)) {}

    const std::vector<ZVManagerRow>& rows() const { return rows_; }
    // The row of an operation of that kind; the first row named so when the
    // kind is not given. Asking for an operation the table lacks is a
    // programming error: the answer is then an empty row that sends nothing.
    const ZVManagerRow& row(const char* operation) const;
    const ZVManagerRow& row(const char* operation, ZVRequestKind kind) const;

    // The request of the operation's row of that kind, with the caller's
    // number or id.
    MSHttpOperation send(const char* operation, ZVRequestKind kind, const ZVCaller& caller, const Json& param,
                         const ZVRequestOptions& options = {}) const;

private:
    std::vector<ZVManagerRow> rows_;
};

// The columns' words (on, off, none, three, ...) are those of zv_dao_rows.h.

// A row as a table entry (kit: ZVKitKind::App or ::Outside).
#define ZV_MANAGER_ROW_ENTRY(kit, kind, id, op, entry, ntf, cache, notices, local)                 \
    ::ZVManagerRow{::ZVRequestKind::kind, ::ZVIdForm::id,                                          \
                   ::ZVEndpoint{#op, &::ZVURL::entry, ntf, ZV_CACHE_##cache, ZV_NOTICES_##notices, \
                                static_cast<double>(local), kit},                                  \
                   #entry},

// Member declarations: plain rows get one; Own and File rows are declared by hand.
#define ZV_MANAGER_ROW_DECLARE(kind, id, op, ...) ZV_MANAGER_DECLARE_##kind##_##id(op)
#define ZV_MANAGER_DECLARE_Form_Mid(op) MSHttpOperation op(std::int64_t mid, const Json& param);
#define ZV_MANAGER_DECLARE_Form_UUID(op) MSHttpOperation op(const std::string& uuid, const Json& param);
#define ZV_MANAGER_DECLARE_Own_Mid(op)
#define ZV_MANAGER_DECLARE_Own_UUID(op)
#define ZV_MANAGER_DECLARE_File_Mid(op)

// Member bodies of the plain rows, for the manager's source file.
#define ZV_MANAGER_ROW_DEFINE(cls, kind, id, op, ...) ZV_MANAGER_DEFINE_##kind##_##id(cls, op)
#define ZV_MANAGER_DEFINE_Form_Mid(cls, op)                                         \
    MSHttpOperation cls::op(std::int64_t mid, const Json& param) {                  \
        return table().send(#op, ZVRequestKind::Form, ZVCaller::ofMid(mid), param); \
    }
#define ZV_MANAGER_DEFINE_Form_UUID(cls, op)                                          \
    MSHttpOperation cls::op(const std::string& uuid, const Json& param) {             \
        return table().send(#op, ZVRequestKind::Form, ZVCaller::ofUUID(uuid), param); \
    }
#define ZV_MANAGER_DEFINE_Own_Mid(cls, op)
#define ZV_MANAGER_DEFINE_Own_UUID(cls, op)
#define ZV_MANAGER_DEFINE_File_Mid(cls, op)
