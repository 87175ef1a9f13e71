// Orders and their payment, group runs and their rewards (the daily share
// reward is served with the statistics).
//
// An order is made by /pay/get_order for the signed-in user and is paid when
// the payment provider says so (AppServer::confirmPayment, the stand-in of
// the provider's server notice); /pay/check_pay_info answers code 0 only for
// a paid order of the asking user. Group runs are set up by the operator
// (AppServer::addGroupRun) with the reward a member draws, once.
#include <cstdlib>

#include "platform/appserver/app_core.h"
#include "platform/appserver/appserver_request_keys.h"
#include "platform/runtime/crypto.h"

namespace platform::appserver {

namespace {

// The amount is kept as the text that was sent, so the stored row, the signature and the total in
// order_url all carry the same spelling; the parsed double serves only the range check.
ApiReply rewardsGetOrder(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::string money = r.required("money", 32);
    const std::string payType = r.required("pay_type", 4);
    if (payType != "1" && payType != "2") throw Refusal{1, "pay_type must be 1 (Alipay) or 2 (WeChat pay)"};
    const std::string source = r.required("pay_source", 64);
    const std::string payId = r.required("pay_id", 64);
    char* end = nullptr;
    const double amount = std::strtod(money.c_str(), &end);
    // strtod stops at the first character it cannot read, so end still at the start means no
    // number, and end before the terminator means trailing text: "12.5" passes, "12.5x" leaves end
    // on the x and is refused. Written as !(amount > 0), the test also refuses NaN, which amount
    // <= 0 would let through.
    if (end == money.c_str() || *end != '\0' || !(amount > 0) || amount > 1e7)
        throw Refusal{1, "money must be a positive amount"};
    // At most 22 characters, well within the 64 that rewardsCheckPayInfo accepts for out_to_order.
    const std::string orderId = "ZV" + AppServer::Core::randomToken().substr(0, 20);
    // The row starts with paid at 0, and rewardsCheckPayInfo refuses it until confirmPayment has
    // set the flag.
    core.db.exec(
        "INSERT INTO orders(order_id, user_id, money, pay_type, pay_source, pay_id, paid, created) "
        "VALUES (?, ?, ?, ?, ?, ?, 0, ?)",
        {orderId, user, money, payType, source, payId, r.now});
    Json answer = {{"order_id", orderId}};
    // Signed by the server with keys the app never holds.
    const std::string sign = crypto::sha256Hex(orderId + ":" + money + ":" + core.options.secret);
    // The two payment forms are independent: a request may ask for either, both or neither, and
    // both carry the same signature.
    if (r.field("need_order_url") == std::optional<std::string>("1"))
        answer["order_url"] = "out_trade_no=\"" + orderId + "\"&total_fee=\"" + money + "\"&subject=\"" + source +
                              "\"&sign=\"" + sign + "\"";
    if (r.field("need_prepay_json") == std::optional<std::string>("1")) {
        const Json prepay = {{"appid", "wx-stand-in"},
                             {"partnerid", "1230000109"},
                             {"prepayid", "wx" + orderId},
                             {"noncestr", AppServer::Core::randomToken().substr(0, 16)},
                             {"timestamp", std::to_string(static_cast<std::int64_t>(r.now))},
                             {"package", "Sign=WXPay"},
                             {"sign", sign}};
        // dump() makes this field a string that holds JSON, not a nested object, so the reader has
        // to parse it a second time.
        answer["prepay_json"] = prepay.dump();
    }
    core.log("order " + orderId + " for user " + std::to_string(user) + ": " + money + " by pay type " + payType);
    return ApiReply::ok(answer);
}

ApiReply rewardsCheckPayInfo(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::string orderId = r.required("out_to_order", 64);
    // Matching on the user as well gives another user's order the same refusal as an unknown id.
    Json order = core.db.queryOne("SELECT * FROM orders WHERE order_id = ? AND user_id = ?", {orderId, user});
    if (order.is_null()) throw Refusal{1, "no such order of this user"};
    if (order["paid"].get<std::int64_t>() == 0) throw Refusal{1, "the order is not paid"};
    return ApiReply::ok({{"order_id", orderId}, {"money", order["money"]}, {"paid", 1}});
}

std::int64_t rewardsGroupRun(const ApiRequest& r) {
    auto id = r.optionalInt("group_run_id", 1, INT64_MAX);
    if (!id) throw Refusal{1, "the field group_run_id is required"};
    return *id;
}

ApiReply rewardsJoinGroupRun(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t run = rewardsGroupRun(r);
    if (core.db.queryOne("SELECT id FROM group_runs WHERE id = ?", {run}).is_null())
        throw Refusal{1, "no such group run"};
    // Joining again must leave the old row alone: a fresh one would put drawn back to 0 and open
    // the reward a second time. This holds through a unique key over run and user.
    core.db.exec("INSERT OR IGNORE INTO group_run_members(group_run_id, user_id, joined, drawn) VALUES (?, ?, ?, 0)",
                 {run, user, r.now});
    return ApiReply::ok({{"group_run_id", run}});
}

ApiReply rewardsDrawGroupRunReward(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::int64_t run = rewardsGroupRun(r);
    // The reward is read from the run at the time of the draw, not stored on joining, so a run
    // changed in between pays its new amount.
    Json member = core.db.queryOne(
        "SELECT m.drawn, g.reward FROM group_run_members m JOIN group_runs g ON g.id = m.group_run_id "
        "WHERE m.group_run_id = ? AND m.user_id = ?",
        {run, user});
    if (member.is_null()) throw Refusal{1, "the user has not joined this group run"};
    if (member["drawn"].get<std::int64_t>() != 0) throw Refusal{1, "the reward of this group run was drawn already"};
    // The mark is set before the points are added, so a stop between the two cannot leave points
    // credited with the reward still open.
    core.db.exec("UPDATE group_run_members SET drawn = 1 WHERE group_run_id = ? AND user_id = ?", {run, user});
    core.db.exec("UPDATE users SET points = points + ? WHERE id = ?", {member["reward"], user});
    return ApiReply::ok({{"reward", member["reward"]}, {"group_run_id", run}});
}

}  // namespace

// The table is built on the first call and the reference stays valid until the program ends.
// Joining needs no answeredOnce, since repeating it changes nothing.
const std::vector<ApiRoute>& rewardRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/pay/get_order", true, &rewardsGetOrder},
        {"/pay/check_pay_info", true, &rewardsCheckPayInfo},
        {"/sport/join_group_run", true, &rewardsJoinGroupRun},
        {"/sport/draw_group_run_reward", true, &answeredOnce<&rewardsDrawGroupRunReward>},
    };
    return routes;
}

// Takes the core mutex itself, which the route handlers above do not, so it must not be called
// with that mutex held: std::mutex is not recursive. A repeated notice for a paid order sets the
// flag again and returns true.
bool AppServer::confirmPayment(const std::string& orderId) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // An UPDATE that matches no row is not an error in SQL, so the unknown id has to be found by a
    // lookup first.
    if (core_->db.queryOne("SELECT order_id FROM orders WHERE order_id = ?", {orderId}).is_null()) return false;
    core_->db.exec("UPDATE orders SET paid = 1 WHERE order_id = ?", {orderId});
    core_->log("order " + orderId + " paid (payment provider notice)");
    return true;
}

// Using an existing id again replaces its reward, which then applies to members who have not drawn
// yet.
void AppServer::addGroupRun(std::int64_t id, std::int64_t rewardFen) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->db.exec("INSERT OR REPLACE INTO group_runs(id, reward) VALUES (?, ?)", {id, rewardFen});
}

Json AppServer::deviceUserSession(const std::string& deviceId) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // One clock reading serves both the account lookup and the session, so the two carry the same
    // time.
    const double t = core_->now();
    const std::int64_t id = core_->deviceUser(deviceId, t)["id"].get<std::int64_t>();
    return {{"user_id", id}, {"xyy", core_->issueSession(id, t)}};
}

}  // namespace platform::appserver
