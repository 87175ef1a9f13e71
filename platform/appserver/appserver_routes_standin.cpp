// The stand-in's own set-up route: what the service's operators and other
// services do to an account (a cash reward paid in, a support reply, pushes
// handed to a phone) and read-only looks into the store, for the demo and
// tools talking to a served stand-in from another process. Not a route of
// the app's API: it answers only on loopback and only to a caller that
// presents the secret the server keeps in its data folder (0600), so only
// the server's own user can read it.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/appserver/app_core.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"

namespace platform::appserver {

namespace {

std::int64_t standinUser(const Json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number_integer() || it->get<std::int64_t>() <= 0)
        throw Refusal{1, std::string(key) + " must be a user id"};
    return it->get<std::int64_t>();
}

std::string standinText(const Json& args, const char* key, std::size_t limit) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string() || it->get_ref<const std::string&>().empty() ||
        it->get_ref<const std::string&>().size() > limit)
        throw Refusal{1, std::string(key) + " must be a text of 1 to " + std::to_string(limit) + " bytes"};
    return it->get<std::string>();
}

// The rows of a table that belong to a user.
Json standinRowsOf(AppServer& server, const char* table, std::int64_t user) {
    Json out = Json::array();
    for (const Json& row : server.rows(table))
        if (row.value("user_id", std::int64_t(0)) == user) out.push_back(row);
    return out;
}

}  // namespace

std::string AppServer::standinSecretPath(const std::string& dataDir) { return dataDir + "/standin-secret"; }

bool AppServer::Core::keepStandinSecret() {
    const std::string path = AppServer::standinSecretPath(options.dataDir);
    if (auto kept = files::read(path); kept && kept->size() == 32) {
        standinSecret = *kept;
    } else {
        standinSecret = randomToken();
        if (!files::writeAtomic(path, standinSecret)) return false;
    }
    return ::chmod(path.c_str(), 0600) == 0;
}

ApiReply AppServer::standinSetup(const std::string& op, const Json& args) {
    try {
        if (!args.is_object()) throw Refusal{1, "the body must be a JSON object"};
        if (op == "summary") return ApiReply::ok(summary());
        if (op == "user_id") {
            // The account of a number, as the operators look one up.
            const std::string phone = standinText(args, "phone", 24);
            for (const Json& row : rows("users"))
                if (row.value("phone", std::string()) == phone) return ApiReply::ok({{"user_id", row["id"]}});
            throw Refusal{9, "the number is not registered"};
        }
        if (op == "records")
            return ApiReply::ok({{"records", standinRowsOf(*this, "records", standinUser(args, "user_id"))}});
        if (op == "wallet_deals")
            return ApiReply::ok({{"deals", standinRowsOf(*this, "wallet_deals", standinUser(args, "user_id"))}});
        if (op == "add_wallet_deal") {
            auto fen = args.find("fen");
            auto type = args.find("type");
            if (fen == args.end() || !fen->is_number_integer() || fen->get<std::int64_t>() <= 0 ||
                fen->get<std::int64_t>() > 100000000)
                throw Refusal{1, "fen must be a whole number of fen from 1 to 100000000"};
            if (type == args.end() || !type->is_number_integer() || (*type != 0 && *type != 1))
                throw Refusal{1, "type must be 0 (red-packet money) or 1 (cash)"};
            const std::int64_t id = addWalletDeal(standinUser(args, "user_id"), fen->get<std::int64_t>(),
                                                  type->get<int>(), standinText(args, "title", 64), core_->now());
            if (!id) throw Refusal{1, "no such user"};
            return ApiReply::ok({{"deal_id", id}});
        }
        if (op == "feedback_reply") {
            const std::int64_t id = addFeedbackReply(standinText(args, "thread", 64), standinText(args, "text", 2000));
            if (!id) throw Refusal{1, "no such thread, or a text that cannot be a reply"};
            return ApiReply::ok({{"reply_id", id}});
        }
        if (op == "take_pushes") return ApiReply::ok({{"pushes", takePushes(standinUser(args, "user_id"))}});
        if (op == "friend_state") {
            const std::int64_t a = standinUser(args, "user_id"), b = standinUser(args, "other_id");
            return ApiReply::ok({{"friends", areFriends(a, b)},
                                 {"asked", hasFriendRequest(a, b)},
                                 {"was_asked", hasFriendRequest(b, a)}});
        }
        throw Refusal{1, "no set-up operation " + op};
    } catch (const Refusal& refusal) { return ApiReply::json({{"code", refusal.code}, {"msg", refusal.msg}}); }
}

}  // namespace platform::appserver
