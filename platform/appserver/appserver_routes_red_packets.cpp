// Red packets and the wallet they are paid into.
//
// A red packet waits for its user until it is drawn: one the home screen
// announces (a daily goal reached, the new user's roulette; given by the
// operator with AppServer::addRedPacket) or one of the list of challenge
// rewards not drawn yet (listed packets, and the group runs joined whose
// reward is not drawn). Drawing one picks its amount from the prize table of
// its kind (built in, or set with AppServer::setPrizes), pays it into the
// user's wallet as one deal and marks the packet drawn, all in the request's
// transaction: a packet is paid once, whatever the app retries.
#include <algorithm>
#include <cstdint>

#include "platform/appserver/app_core.h"
#include "platform/appserver/appserver_request_keys.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

// Serves both as the re_type of a packet and, written as text, as the key of its prize table.
constexpr std::int64_t kRoulettePacket = 11;
// The deal type creditWallet stores. redPacketWalletTotals has the same 0 written out in its SQL,
// so the two must change together.
constexpr std::int64_t kDealRedPacket = 0;
// The most deals one answer carries, however wide the stretch asked for.
constexpr std::int64_t kWalletPageMax = 1000;

struct BuiltInPrize {
    const char* title;
    std::int64_t amount;  // fen
    // A share of the table's total, not a percentage: the roulette's weights add up to 106, so its
    // weight of 1 means one draw in 106.
    std::int64_t weight;
};

// The prize tables the server starts with. The roulette shows eight prizes
// around its start control; the ninth entry stands in the centre and is never won.
const std::vector<BuiltInPrize>& builtInPrizes(const std::string& kind) {
    // The order is part of the answer: redPacketDrawNew sends the index won as reward_pos and
    // rouletteTexts sends the titles in this same order. Moving an entry in only one of them would
    // make the wheel stop at a prize other than the one paid.
    static const std::vector<BuiltInPrize> roulette = {{"1.88元", 188, 5}, {"0.18元", 18, 30}, {"0.58元", 58, 20},
                                                       {"8.88元", 888, 1}, {"0.28元", 28, 25}, {"2.88元", 288, 3},
                                                       {"0.38元", 38, 20}, {"5.88元", 588, 2}, {"抽奖", 0, 0}};
    static const std::vector<BuiltInPrize> share = {
        {"0.01元", 1, 40}, {"0.05元", 5, 30}, {"0.10元", 10, 20}, {"0.88元", 88, 10}};
    static const std::vector<BuiltInPrize> other = {{"0.05元", 5, 30},  {"0.10元", 10, 30}, {"0.20元", 20, 20},
                                                    {"0.50元", 50, 12}, {"0.88元", 88, 6},  {"1.00元", 100, 2}};
    if (kind == std::to_string(kRoulettePacket)) return roulette;
    if (kind == "share") return share;
    // Any kind without a table of its own lands here, so an unfamiliar re_type can still be drawn.
    return other;
}

// The prize table of a kind ("11", "share", or any other red-packet type).
Json prizeTable(AppServer::Core& core, const std::string& kind) {
    Json rows =
        core.db.query("SELECT title, amount, weight FROM reward_prizes WHERE prize_kind = ? ORDER BY pos", {kind});
    // Stored rows replace the built-in table as a whole; the two are never mixed.
    if (!rows.empty()) return rows;
    for (const auto& p : builtInPrizes(kind))
        rows.push_back({{"title", p.title}, {"amount", p.amount}, {"weight", p.weight}});
    return rows;
}

// One prize by weight: its index in the table.
std::size_t pickPrize(const Json& table) {
    // Negative weights count as 0 here and again in the walk below. Both places must treat them
    // alike, or the ticket would no longer match the total.
    std::int64_t total = 0;
    for (const Json& p : table) total += std::max<std::int64_t>(0, p["weight"].get<std::int64_t>());
    // Stops an empty or all-zero table before the remainder below would divide by zero.
    if (total <= 0) throw Refusal{1, "there is no prize to draw"};
    std::uint64_t r = 0;
    const std::string bytes = crypto::secureRandomBytes(8);
    // Packs the eight bytes into one 64-bit number; reading them as unsigned char keeps a high
    // byte from being sign-extended over the others.
    for (unsigned char c : bytes) r = (r << 8) | c;
    auto ticket = static_cast<std::int64_t>(r % static_cast<std::uint64_t>(total));
    // Subtracts each weight until the ticket falls below zero. With the share table and ticket 75
    // it goes 35, 5, -15 and index 2 wins, 10 fen. An entry of weight 0 cannot win, as the ticket
    // is still at least 0 after it.
    for (std::size_t i = 0; i < table.size(); ++i) {
        ticket -= std::max<std::int64_t>(0, table[i]["weight"].get<std::int64_t>());
        if (ticket < 0) return i;
    }
    // Not reached while the ticket is below the total; it gives the function a value on every
    // path.
    return table.size() - 1;
}

std::string prizeKindOf(std::int64_t reType) { return std::to_string(reType); }

// The roulette's texts, the prize table's titles in order.
Json rouletteTexts(AppServer::Core& core) {
    Json news = Json::array(), kinds = Json::array();
    for (const Json& p : prizeTable(core, prizeKindOf(kRoulettePacket))) {
        news.push_back(p["title"]);
        // Marks entries that carry money with 1 and the others with 0, so the built-in roulette
        // gives eight ones and a final 0 for its centre.
        kinds.push_back(p["amount"].get<std::int64_t>() > 0 ? 1 : 0);
    }
    return {{"re_news", news}, {"re_news_type", kinds}};
}

// Looks for a waiting packet first and, only if there is none and a group run was named, for that
// run's undrawn reward. Either source is marked drawn before the shared payment at the end;
// finding neither is refused, so nothing is paid.
ApiReply redPacketDrawNew(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t reType = r.requiredInt("re_type", 0, INT32_MAX);
    const auto groupRun = r.optionalInt("group_run_id", 1, INT64_MAX);
    // IS rather than = because the parameter may be null: = would then match no row, while IS
    // finds the packets tied to no group run. Of several waiting packets the oldest id is drawn.
    Json packet = core.db.queryOne(
        "SELECT packet_id, info FROM red_packets WHERE user_id = ? AND re_type = ? AND "
        "drawn = 0 AND group_run_id IS ? ORDER BY packet_id LIMIT 1",
        {user, reType, groupRun ? Json(*groupRun) : Json()});
    Json answer = Json::object();
    std::int64_t amount = 0;
    std::string title;
    if (!packet.is_null()) {
        const Json table = prizeTable(core, prizeKindOf(reType));
        const std::size_t won = pickPrize(table);
        amount = table[won]["amount"].get<std::int64_t>();
        title = reType == kRoulettePacket ? "新用户红包" : "红包";
        // Only the roulette needs the position, to know where to stop; other kinds get just the
        // amount.
        if (reType == kRoulettePacket) answer["reward_pos"] = won;
        // The guide data stored with the packet is handed out now, at the draw;
        // announcedRedPackets leaves it out beforehand.
        const Json info = platform::parseJson(packet["info"].get<std::string>());
        if (info.is_object() && info.contains("guide_info") && info["guide_info"].is_object())
            answer["guide_info"] = info["guide_info"];
        core.db.exec("UPDATE red_packets SET drawn = 1 WHERE packet_id = ?", {packet["packet_id"]});
    } else if (groupRun) {
        // A group run pays the fixed reward of its own row, not a random prize. The drawn = 0
        // condition makes a second draw by the same member find nothing.
        Json member = core.db.queryOne(
            "SELECT g.reward FROM group_run_members m JOIN group_runs g ON g.id = m.group_run_id "
            "WHERE m.group_run_id = ? AND m.user_id = ? AND m.drawn = 0",
            {*groupRun, user});
        if (member.is_null()) throw Refusal{1, "there is no red packet of this kind to draw"};
        amount = member["reward"].get<std::int64_t>();
        title = "团队挑战赛红包";
        core.db.exec("UPDATE group_run_members SET drawn = 1 WHERE group_run_id = ? AND user_id = ?",
                     {*groupRun, user});
    } else {
        throw Refusal{1, "there is no red packet of this kind to draw"};
    }
    creditWallet(core, user, amount, title, r.now);
    answer["reward"] = amount;
    core.log("red packet of type " + std::to_string(reType) + " drawn by user " + std::to_string(user) + ": " +
             std::to_string(amount) + " fen");
    return ApiReply::ok(answer);
}

ApiReply redPacketWalletTotals(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    // SUM over no matching rows is null in SQL, so COALESCE turns it into 0 for a user without
    // deals. Two red packets of 18 and 188 fen give a total_reward of 206 and a total_cash of 0.
    Json sums = core.db.queryOne(
        "SELECT COALESCE(SUM(CASE WHEN type = 0 THEN reward END), 0) AS red, "
        "COALESCE(SUM(CASE WHEN type = 1 THEN reward END), 0) AS cash "
        "FROM wallet_deals WHERE user_id = ?",
        {user});
    return ApiReply::ok({{"total_reward", sums["red"]}, {"total_cash", sums["cash"]}});
}

// The deals newest first, any begin_cnt..end_cnt stretch. With before_id (a
// deal of the user's) the stretch starts right after that deal instead of at
// begin_cnt, so deals that arrived since the last page shift nothing.
ApiReply redPacketWalletDeals(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t begin = r.requiredInt("begin_cnt", 0, INT32_MAX);
    const std::int64_t end = r.requiredInt("end_cnt", 0, INT32_MAX);
    if (end < begin) throw Refusal{1, "end_cnt is before begin_cnt"};
    // Asking for 0 to 5000 yields 1000 deals. Equal bounds give a count of 0, so infos is empty
    // while cnt is still filled.
    const std::int64_t count = std::min(end - begin, kWalletPageMax);
    Json rows;
    if (const auto before = r.optionalInt("before_id", 1, INT64_MAX)) {
        // The user is part of the lookup, so another user's deal id is refused just like one that
        // does not exist.
        Json after =
            core.db.queryOne("SELECT time FROM wallet_deals WHERE deal_id = ? AND user_id = ?", {*before, user});
        if (after.is_null()) throw Refusal{1, "before_id is not a deal of yours"};
        // Compares time and id together, matching the sort order, so deals of the same second are
        // neither skipped nor repeated. After deal 7 at time 100, deal 6 at time 100 follows but
        // deal 8 does not. Here begin_cnt matters only for the length of the stretch.
        rows = core.db.query(
            "SELECT deal_id, reward, type, time, title FROM wallet_deals WHERE user_id = ? AND "
            "(time < ? OR (time = ? AND deal_id < ?)) ORDER BY time DESC, deal_id DESC LIMIT ?",
            {user, after["time"], after["time"], *before, count});
    } else {
        rows = core.db.query(
            "SELECT deal_id, reward, type, time, title FROM wallet_deals WHERE user_id = ? "
            "ORDER BY time DESC, deal_id DESC LIMIT ? OFFSET ?",
            {user, count, begin});
    }
    Json infos = Json::array();
    // The stored time has a fraction; the answer carries whole seconds, cut rather than rounded.
    for (const Json& row : rows)
        infos.push_back({{"id", row["deal_id"]},
                         {"reward", row["reward"]},
                         {"type", row["type"]},
                         {"time", static_cast<std::int64_t>(row["time"].get<double>())},
                         {"title", row["title"]}});
    // Counts all of the user's deals, not those on this page, so a client can tell how far the
    // list goes.
    Json n = core.db.queryOne("SELECT COUNT(*) AS n FROM wallet_deals WHERE user_id = ?", {user});
    return ApiReply::ok({{"cnt", n["n"]}, {"infos", infos}});
}

}  // namespace

const std::vector<ApiRoute>& redPacketRoutes() {
    // The draw is the route here that pays out, so it goes through answeredOnce; the other two
    // only read and are registered directly.
    static const std::vector<ApiRoute> routes = {
        {"/sport/draw_new_reward", true, &answeredOnce<&redPacketDrawNew>},
        {"/sport/get_user_reward", true, &redPacketWalletTotals},
        {"/sport/get_user_reward_detail", true, &redPacketWalletDeals},
    };
    return routes;
}

// A payment is one more row in wallet_deals; no balance is kept, as the totals are summed from the
// rows. It opens no transaction of its own, so the deal belongs to the caller's, together with the
// mark that the packet is drawn.
void creditWallet(AppServer::Core& core, std::int64_t user, std::int64_t fen, const std::string& title, double now) {
    core.db.exec("INSERT INTO wallet_deals(user_id, reward, type, title, time) VALUES (?, ?, ?, ?, ?)",
                 {user, fen, kDealRedPacket, title, now});
}

// Only picks an amount in fen; nothing is paid or recorded, so crediting it is up to the caller.
// It throws a Refusal if the stored share table has no positive weight.
std::int64_t drawSharePrize(AppServer::Core& core) {
    const Json table = prizeTable(core, "share");
    return table[pickPrize(table)]["amount"].get<std::int64_t>();
}

// Gives the undrawn packets with listed = 0; those with listed = 1 come from listedRedPackets, so
// no packet appears in both. Reading them does not mark them, and they keep being announced until
// drawn.
Json announcedRedPackets(AppServer::Core& core, std::int64_t user) {
    Json out = Json::array();
    for (const Json& row : core.db.query("SELECT re_type, group_run_id, info FROM red_packets WHERE user_id = ? AND "
                                         "drawn = 0 AND listed = 0 ORDER BY packet_id",
                                         {user})) {
        Json info = platform::parseJson(row["info"].get<std::string>());
        if (!info.is_object()) continue;
        info.erase("guide_info");
        // addRedPacket took the type and the group run out of the stored description, so they are
        // put back from their columns.
        info["re_type"] = row["re_type"];
        if (!row["group_run_id"].is_null()) info["re_group_run_id"] = row["group_run_id"];
        // Texts stored with the packet win; otherwise the current prize table supplies them, so
        // titles follow a later setPrizes.
        if (row["re_type"] == kRoulettePacket && !info.contains("re_news")) info.update(rouletteTexts(core));
        info["new_rewards_alert"] = 1;
        out.push_back(info);
    }
    return out;
}

Json listedRedPackets(AppServer::Core& core, std::int64_t user) {
    Json out = Json::array();
    for (const Json& row : core.db.query("SELECT re_type, group_run_id, info, created FROM red_packets WHERE "
                                         "user_id = ? AND drawn = 0 AND listed = 1 ORDER BY packet_id",
                                         {user})) {
        Json info = platform::parseJson(row["info"].get<std::string>());
        if (!info.is_object()) continue;
        // The creation time and the type "day" are defaults; a ts in the stored description
        // replaces the first in the loop below.
        Json entry = {{"ts", static_cast<std::int64_t>(row["created"].get<double>())},
                      {"re_type", row["re_type"]},
                      {"type", info.value("type", Json("day"))}};
        if (!row["group_run_id"].is_null()) entry["group_run_id"] = row["group_run_id"];
        // Unlike the announced packets, which pass on nearly their whole description, an entry
        // here takes just these named keys.
        for (const char* key : {"ts", "distance", "name", "yinhua_cnt"})
            if (info.contains(key)) entry[key] = info[key];
        out.push_back(entry);
    }
    return out;
}

// Returns the new packet's id, or 0 if the description has no integer re_type, the user is unknown
// or the insert fails.
std::int64_t AppServer::addRedPacket(std::int64_t userId, const Json& description) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!description.is_object() || !description.contains("re_type") || !description["re_type"].is_number_integer() ||
        core_->userRow(userId).is_null())
        return 0;
    // Stays null without an integer group run, which is what lets a draw that names no group run
    // find the packet.
    Json groupRun;
    if (description.contains("re_group_run_id") && description["re_group_run_id"].is_number_integer())
        groupRun = description["re_group_run_id"];
    Json info = description;
    info.erase("re_type");
    info.erase("re_group_run_id");
    // A string under "type" puts the packet in the challenge list; without one it is announced on
    // the home screen.
    const bool listed = description.contains("type") && description["type"].is_string();
    if (!core_->db.exec("INSERT INTO red_packets(user_id, re_type, group_run_id, info, listed, drawn, created) "
                        "VALUES (?, ?, ?, ?, ?, 0, ?)",
                        {userId, description["re_type"], groupRun, info.dump(), listed ? 1 : 0, core_->now()}))
        return 0;
    return core_->db.lastInsertId();
}

bool AppServer::setPrizes(const std::string& kind, const Json& prizes) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!prizes.is_array()) return false;
    // Checks the whole table before anything is deleted, so a refused one leaves the current
    // prizes as they were. An absent key reads as null and fails its type test.
    for (const Json& p : prizes)
        if (!p.is_object() || !p.value("title", Json()).is_string() || !p.value("amount", Json()).is_number_integer() ||
            !p.value("weight", Json()).is_number_integer())
            return false;
    // An empty array passes the checks and just clears the rows, which brings the built-in table
    // back into use.
    core_->db.exec("DELETE FROM reward_prizes WHERE prize_kind = ?", {kind});
    // The place in the array becomes pos, the order prizeTable reads back, and so also the
    // roulette position.
    std::int64_t pos = 0;
    for (const Json& p : prizes)
        core_->db.exec("INSERT INTO reward_prizes(prize_kind, pos, title, amount, weight) VALUES (?, ?, ?, ?, ?)",
                       {kind, pos++, p["title"], p["amount"], p["weight"]});
    return true;
}

}  // namespace platform::appserver
