// Withdrawals from the wallet and the invite-reward ranking.
//
// A withdrawal takes whole fen out of one of the user's two balances (0
// red-packet money, 1 cash: the sums of the deals of that type) and records
// where it is paid: phone credit, an Alipay account with its holder's name,
// or a QQ number. The balance, the minimum and the payout fields are checked
// here, in the request's transaction, whatever the app checked before: an
// amount above the balance is refused and changes nothing.
#include <cstdint>
#include <ctime>

#include "platform/appserver/app_core.h"
#include "platform/appserver/appserver_request_keys.h"

namespace platform::appserver {

namespace {

// Both minimums are in fen: 1000 is the 10 yuan and 100 the 1 yuan written out in the refusal
// texts of walletApplyDrawReward, so change number and text together.
constexpr std::int64_t kMinRedPacketWithdrawal = 1000;  // fen
constexpr std::int64_t kMinCashWithdrawal = 100;
constexpr std::int64_t kInviteTopMax = 500;

struct PayoutStyle {
    const char* style;
    const char* title;
};

// UTF-8 characters of a text.
std::size_t walletCharCount(const std::string& text) {
    // Counts the bytes that do not have the form 10xxxxxx, the mark of a UTF-8 continuation byte,
    // so a name of two Chinese characters in six bytes counts as 2.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool walletAllDigits(const std::string& text) {
    // Without this an empty text would pass, as the loop would find nothing to object to.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

ApiReply walletApplyDrawReward(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    // The lower bound of 1 matters: the amount is negated below, so a negative one would otherwise
    // raise the balance.
    const std::int64_t reward = r.requiredInt("reward", 1, INT64_MAX / 2);
    // Also used as the deal type, so 0 and 1 pick both the balance and the minimum.
    const std::int64_t drawCash = r.requiredInt("draw_cash", 0, 1);
    PayoutStyle payout{};
    std::string account, realname;
    // The first payout field found decides, in the order phone, Alipay, QQ. A malformed phone
    // refuses the request even if a good QQ number came with it.
    if (const auto phone = r.optional("phone", 32)) {
        if (!walletAllDigits(*phone) || phone->size() != 11) throw Refusal{1, "手机号码不正确"};
        payout = {"phone", "提现到话费"};
        account = *phone;
    } else if (const auto alipay = r.optional("alipay_account", 128)) {
        // A missing name becomes empty, counts 0 characters and is refused by the next check.
        realname = r.optional("alipay_realname", 128).value_or("");
        if (walletCharCount(*alipay) < 5 || walletCharCount(realname) < 2) throw Refusal{1, "支付宝账号或姓名不正确"};
        payout = {"alipay", "提现到支付宝"};
        account = *alipay;
    } else if (const auto qq = r.optional("qq_num", 32)) {
        if (!walletAllDigits(*qq) || qq->size() < 3) throw Refusal{1, "QQ号码不正确"};
        payout = {"qq", "提现到QQ"};
        account = *qq;
    } else {
        throw Refusal{1, "phone, alipay_account or qq_num is missing"};
    }
    // With draw_cash 1, 100 fen pass and 99 are refused; with draw_cash 0 the limit lies between
    // 1000 and 999.
    if (reward < (drawCash ? kMinCashWithdrawal : kMinRedPacketWithdrawal))
        throw Refusal{1, drawCash ? "提现金额不能小于1元" : "提现金额不能小于10元"};
    // The balance is summed afresh from the signed deals: 1500 earned and -1000 withdrawn leave
    // 500. COALESCE turns the NULL sum of a user without deals into 0.
    const Json balance = core.db.queryOne(
        "SELECT COALESCE(SUM(reward), 0) AS fen FROM wallet_deals WHERE user_id = ? AND type = ?", {user, drawCash});
    // An amount equal to the balance passes and leaves 0.
    if (balance["fen"].get<std::int64_t>() < reward) throw Refusal{1, "余额不足"};
    // This negative row is what lowers the balance. The withdrawals row below keeps the amount
    // positive.
    core.db.exec("INSERT INTO wallet_deals(user_id, reward, type, title, time) VALUES (?, ?, ?, ?, ?)",
                 {user, -reward, drawCash, payout.title, r.now});
    // Read before the next insert, which would replace the id that links the withdrawal to its
    // deal.
    const std::int64_t deal = core.db.lastInsertId();
    core.db.exec(
        "INSERT INTO withdrawals(user_id, deal_id, reward, draw_cash, style, account, realname, time) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {user, deal, reward, drawCash, payout.style, account, realname, r.now});
    core.log("withdrawal of " + std::to_string(reward) + " fen by user " + std::to_string(user) + " to " +
             payout.style);
    return ApiReply::ok({{"reward", reward}, {"balance", balance["fen"].get<std::int64_t>() - reward}});
}

// The users who earned most by inviting, rows begin_cnt..end_cnt.
ApiReply walletInviteTop(AppServer::Core& core, const ApiRequest& r) {
    const std::string type = r.required("oper_type", 16);
    if (type != "hot") throw Refusal{1, "oper_type must be hot"};
    const std::int64_t begin = r.requiredInt("begin_cnt", 0, INT32_MAX);
    const std::int64_t end = r.requiredInt("end_cnt", 0, INT32_MAX);
    if (end < begin) throw Refusal{1, "end_cnt is before begin_cnt"};
    // end_cnt is exclusive: 0 to 20 gives at most 20 rows, 0 to 1000 is cut to 500, and equal
    // bounds give none.
    const std::int64_t count = std::min(end - begin, kInviteTopMax);
    Json infos = Json::array();
    // Ranks run on across pages: with begin_cnt 20 the first row gets 21. Equal earners still get
    // different ranks, and the inviter id as last sort key keeps their order fixed between pages.
    std::int64_t rank = begin;
    for (const Json& row : core.db.query(
             "SELECT i.inviter AS user_id, u.nick AS nick, u.phone AS phone, COUNT(*) AS people, SUM(i.money) AS money "
             "FROM invite_rewards i JOIN users u ON u.id = i.inviter GROUP BY i.inviter "
             "ORDER BY money DESC, people DESC, i.inviter LIMIT ? OFFSET ?",
             {count, begin}))
        infos.push_back({{"user_id", row["user_id"]},
                         {"nick", publicNick(row)},
                         {"people_cnt", row["people"]},
                         {"money", row["money"]},
                         {"rank", ++rank}});
    // Counts the inviters of the whole table, not of the page asked for.
    const Json n = core.db.queryOne("SELECT COUNT(DISTINCT inviter) AS n FROM invite_rewards");
    // The offset is added first and the sum read as UTC, which gives the date in the request's
    // zone whatever zone the server runs in.
    const std::time_t now = static_cast<std::time_t>(r.now + r.zoneOffset());
    std::tm day{};
    gmtime_r(&now, &day);
    char title[64];
    std::strftime(title, sizeof title, "截至%Y年%m月%d日", &day);
    return ApiReply::ok({{"title", title}, {"infos", infos}, {"cnt", n["n"]}});
}

}  // namespace

const std::vector<ApiRoute>& walletRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/apply_draw_reward", true, &answeredOnce<&walletApplyDrawReward>},
        {"/invite/get_invite_top", false, &walletInviteTop},
    };
    return routes;
}

// Takes the core mutex itself, so a caller must not already hold it. Returns the deal's id, or 0
// for an unknown user, a type other than 0 or 1, or a failed insert. fen keeps its sign, so a
// negative amount lowers the balance.
std::int64_t AppServer::addWalletDeal(std::int64_t userId, std::int64_t fen, int type, const std::string& title,
                                      double time) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->userRow(userId).is_null() || (type != 0 && type != 1)) return 0;
    if (!core_->db.exec("INSERT INTO wallet_deals(user_id, reward, type, title, time) VALUES (?, ?, ?, ?, ?)",
                        {userId, fen, type, title, time}))
        return 0;
    return core_->db.lastInsertId();
}

bool AppServer::addInviteReward(std::int64_t inviter, std::int64_t invitee, std::int64_t fen) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Inviting oneself is refused, and both accounts must exist. The reward feeds the ranking; it
    // adds no wallet deal and so leaves the balance alone.
    if (inviter == invitee || core_->userRow(inviter).is_null() || core_->userRow(invitee).is_null()) return false;
    return core_->db.exec("INSERT INTO invite_rewards(inviter, invitee, money, time) VALUES (?, ?, ?, ?)",
                          {inviter, invitee, fen, core_->now()});
}

}  // namespace platform::appserver
