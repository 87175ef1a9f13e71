/*
 * Gives the manager tests a fixture and four checks that are driven by a table of OpRow entries. A
 * test lists a manager's operations with the MID_OP, UUID_OP and FILE_OP macros, then passes the
 * table to the checks. One check compares the table with the manager's own rows; the others call
 * each operation against the local server and watch the notifications it posts. The fixture's
 * SetUp must run first, since it points the API host settings at that server and writes the file
 * the uploads send.
 */
#pragma once
// The stand-in server as the app's API host, and the checks every manager's
// table of operations goes through: its rows as written in code, a success
// and a failure of each operation over real HTTP, and the global notices.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/kit/ms_af_http_kit.h"
#include "api/managers/zv_endpoint_rows.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"

namespace mgrtest {

// Short names that keep the columns of the operation tables narrow.
inline constexpr bool kOn = true;
inline constexpr bool kOff = false;
inline constexpr unsigned kNone = ZVNoticeNone;
inline constexpr unsigned kThree = ZVNoticeNetServerToken;
inline constexpr unsigned kCancel = ZVNoticeCancel;
inline constexpr unsigned kAll = ZVNoticeAll;

// One operation as the endpoint table lists it.
template <class M>
struct OpRow {
    const char* operation;
    // Hides the differing signatures behind one call: the checks pass a caller, the parameters and
    // a file path, and the lambda uses what its operation needs.
    std::function<MSHttpOperation(M&, const ZVCaller&, const Json&, const std::string& file)> call;
    ZVIdForm id;
    // Also part of a row's identity, since expectRowsAsTable matches on the name together with
    // this flag.
    bool multipart;
    const char* entry;  // the ZVURL operation
    const char* path;
    const char* notification;
    bool useCache;
    unsigned notices;
    double localAge;
};

// Expands to the first four fields of OpRow: operation, call, id and multipart. A table entry
// therefore goes on with the entry name, path, notification, cache flag, notices and age, in that
// order.
#define MID_OP(op)                                                                                                    \
#op, [](auto& m, const ZVCaller& c, const Json& p, const std::string&) { return m.op(c.mid, p); }, ZVIdForm::Mid, \
                                                                                                    false
// Dereferences the caller's uuid, so it needs a caller made by ofUUID; callerFor picks that from
// the row's id form.
#define UUID_OP(op)                                    \
#op, [](auto& m, const ZVCaller& c, const Json& p, \
            const std::string&) { return m.op(*c.uuid, p); }, ZVIdForm::UUID, false
// The extra arguments go to the operation after the file path, so the macro needs at least one of
// them.
#define FILE_OP(op, ...)                               \
#op, [](auto& m, const ZVCaller& c, const Json& p, \
            const std::string& f) { return m.op(c.mid, p, f, __VA_ARGS__); }, ZVIdForm::Mid, true

// The result carried by the newest notification of that name, or null if none was recorded.
inline std::shared_ptr<MSBaseResult> lastResult(const platform::NotificationRecorder& rec, const std::string& name) {
    auto posted = rec.named(name);
    if (posted.empty()) return nullptr;
    return posted.back().objectAs<MSBaseResult>();
}

class ManagerServerTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        // The managers reach the hubs (and the hubs the account manager) as
        // the app's launch wires them.
        ZVWireHubs();
        // The address comes from the running test server, so this has to follow the base SetUp.
        platform::Settings::shared().set("api.host", baseUrl());
        platform::Settings::shared().set("api.ip_location_host", baseUrl());
        UserModel::shareUserModel()->clear();
        // FILE_OP operations send this file; the checks pass its path to the other operations too,
        // whose lambdas ignore it.
        uploadFile_ = platform::Sandbox::shared().tmpPath() + "upload.zip";
        platform::files::write(uploadFile_, "PK archive bytes");
    }
    void TearDown() override {
        UserModel::shareUserModel()->clear();
        ApiServerTest::TearDown();
    }

    // Each row gets its own caller, so a result delivered to the wrong one shows up: row 3 is
    // called with mid 103 or with "UUID-3".
    static ZVCaller callerFor(std::size_t i, ZVIdForm id) {
        return id == ZVIdForm::UUID ? ZVCaller::ofUUID("UUID-" + std::to_string(i)) : ZVCaller::ofMid(100 + i);
    }

    // The manager's rows are the table's, column by column, and no more.
    template <class M>
    void expectRowsAsTable(const std::vector<OpRow<M>>& table) {
        const auto& rows = M::table().rows();
        // With equal sizes and a match for each wanted row, a row the table lacks is noticed,
        // provided the table has no repeats.
        EXPECT_EQ(rows.size(), table.size());
        for (const auto& want : table) {
            SCOPED_TRACE(want.operation);
            const ZVManagerRow* got = nullptr;
            for (const auto& r : rows) {
                // The name alone may not be enough, as an operation can have both a plain and a
                // file form. The path column is not compared here; the checks that send requests
                // cover it.
                if (std::string(r.endpoint.operation) == want.operation &&
                    (r.kind == ZVRequestKind::File) == want.multipart) {
                    got = &r;
                }
            }
            // Stops the check here, because the comparisons below dereference got.
            ASSERT_TRUE(got) << "no row";
            EXPECT_EQ(got->id, want.id);
            EXPECT_STREQ(got->entryName, want.entry);
            EXPECT_STREQ(got->endpoint.notification, want.notification);
            EXPECT_EQ(got->endpoint.useCache, want.useCache);
            EXPECT_EQ(got->endpoint.notices, want.notices);
            EXPECT_EQ(got->endpoint.localCacheMaxAge, want.localAge);
        }
    }

    // Every operation posts to its path and announces the whole answer with
    // the caller's number or id under its notification.
    template <class M>
    void expectEveryOperationAnnouncesSuccess(M& mgr, const std::vector<OpRow<M>>& table) {
        // The payload is a marker: finding 7 in the result shows that the answer's own fields
        // reach the observer.
        server().setDefaultAnswer(platform::testing::Answer::json({{"code", 0}, {"msg", ""}, {"payload", 7}}));
        platform::NotificationRecorder rec;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto& row = table[i];
            SCOPED_TRACE(row.operation);
            const ZVCaller caller = callerFor(i, row.id);
            // Rows may share a notification name, so each wait is for one more than the count so
            // far.
            const std::size_t before = rec.count(row.notification);
            // Empties the server's record, so that lastRequest below can only be this row's
            // request.
            server().clearRequests();
            row.call(mgr, caller, {{"user_id", "9001"}, {"row", static_cast<int>(i)}}, uploadFile_);
            ASSERT_TRUE(runUntilTrue([&] { return rec.count(row.notification) == before + 1; }));
            auto result = lastResult(rec, row.notification);
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->success);
            EXPECT_FALSE(result->error);
            EXPECT_EQ(result->data["payload"], 7);
            // Both identifiers are compared, so the one this caller does not use must come back
            // just as the caller holds it.
            EXPECT_EQ(result->mid, caller.mid);
            EXPECT_EQ(result->uuid, caller.uuid);
            auto sent = server().lastRequest();
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->path, row.path);
            EXPECT_EQ(sent->method, "POST");
            // The row index went out as a number and arrives as form text, for example 4 as "4".
            EXPECT_EQ(sent->field("row"), std::to_string(i));
            if (row.multipart) { EXPECT_NE(sent->contentMimeType().find("multipart"), std::string::npos); }
        }
    }

    // With the network down each operation announces its own failure (9899)
    // with the caller's number or id; only rows with the three notices also
    // post the network notice.
    template <class M>
    void expectNoticesWhenNetworkDown(M& mgr, const std::vector<OpRow<M>>& table) {
        // The network stays down when this check returns, so a test that needs the server
        // afterwards must call setNetworkUp.
        setNetworkDown();
        platform::NotificationRecorder rec;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const auto& row = table[i];
            SCOPED_TRACE(row.operation);
            const ZVCaller caller = callerFor(i, row.id);
            const std::size_t before = rec.count(row.notification);
            const std::size_t netBefore = rec.count(MS_HTTP_NET_ERROR_NOTIFY);
            row.call(mgr, caller, {{"user_id", "9001"}}, uploadFile_);
            ASSERT_TRUE(runUntilTrue([&] { return rec.count(row.notification) == before + 1; }));
            // The operation's own notification may arrive before the global one. Running until
            // idle lets a late notice come in before the counts are compared.
            runUntilIdle();
            auto result = lastResult(rec, row.notification);
            ASSERT_TRUE(result);
            EXPECT_FALSE(result->success);
            ASSERT_TRUE(result->error);
            EXPECT_EQ(result->error->httpError, MSHttpCodeNetUnreachable);
            EXPECT_TRUE(result->data.is_null());
            EXPECT_EQ(result->mid, caller.mid);
            EXPECT_EQ(result->uuid, caller.uuid);
            // The difference must be exactly 1 or 0: a row with the bit posts one notice, not
            // several, and a row without it posts none.
            EXPECT_EQ(rec.count(MS_HTTP_NET_ERROR_NOTIFY) - netBefore, (row.notices & ZVNoticeNet) ? 1u : 0u);
        }
        // An unreachable network must not be reported as a cancelled request or a server error,
        // whatever notices the row has.
        EXPECT_EQ(rec.count(MS_HTTP_NET_CANCELED_NOTIFY), 0u);
        EXPECT_EQ(rec.count(MS_HTTP_SERVER_ERROR_NOTIFY), 0u);
    }

    // A failing server (status 500) and an expired session (code 4004): each
    // operation announces its own failure, and only the rows with the server
    // or the session notice post it; the manager offers no row the table
    // leaves out.
    template <class M>
    void expectServerAndSessionNotices(M& mgr, const std::vector<OpRow<M>>& table) {
        EXPECT_EQ(M::table().rows().size(), table.size()) << "rows no request here reaches";
        // An answer that makes operations fail, the global notice it should cause and the bit that
        // switches this notice on for a row.
        struct Fault {
            platform::testing::Answer answer;
            const char* notice;
            unsigned bit;
        };
        // The first answer pairs status 500 with code 0, so the status alone has to make it a
        // failure. The second arrives without an error status and fails by its code.
        const Fault faults[] = {
            {platform::testing::Answer::json({{"code", 0}}, 500), MS_HTTP_SERVER_ERROR_NOTIFY, ZVNoticeServer},
            {platform::testing::Answer::json({{"code", 4004}, {"msg", "expired"}}), MS_HTTP_TOKEN_TIMEOUT_NOTIFY,
             ZVNoticeToken},
        };
        for (const auto& fault : faults) {
            SCOPED_TRACE(fault.notice);
            server().setDefaultAnswer(fault.answer);
            // A fresh recorder for each fault keeps the first round's notifications out of the
            // second round's counts.
            platform::NotificationRecorder rec;
            for (std::size_t i = 0; i < table.size(); ++i) {
                const auto& row = table[i];
                SCOPED_TRACE(row.operation);
                const ZVCaller caller = callerFor(i, row.id);
                const std::size_t before = rec.count(row.notification);
                const std::size_t noticesBefore = rec.count(fault.notice);
                server().clearRequests();
                row.call(mgr, caller, {{"user_id", "9001"}}, uploadFile_);
                ASSERT_TRUE(runUntilTrue([&] { return rec.count(row.notification) == before + 1; }));
                runUntilIdle();
                auto result = lastResult(rec, row.notification);
                ASSERT_TRUE(result);
                EXPECT_FALSE(result->success);
                EXPECT_TRUE(result->error);
                // The request must have reached the server, which shows that the failure came from
                // the answer and not from a call that was never sent.
                auto sent = server().lastRequest();
                ASSERT_TRUE(sent);
                EXPECT_EQ(sent->path, row.path);
                EXPECT_EQ(rec.count(fault.notice) - noticesBefore, (row.notices & fault.bit) ? 1u : 0u);
            }
        }
    }

    std::string uploadFile_;
};

}  // namespace mgrtest
