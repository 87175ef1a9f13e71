// The circle host's bind pages, as a user completes them in the app's web
// screen. "bind/qqLogin": the signed-in user (the page's session cookie)
// signs in to QQ on the page and the QQ account is bound, or, when it
// belongs to another account, the page hands that account and a session of
// it to the app for a merge. "bind/index": the merge page, opened with both
// accounts and both sessions; the user picks the account that stays. Each
// page ends by opening the app's bridge address of its outcome, the link
// the page's script follows (`a#next`).
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/appserver/app_core.h"

namespace platform::appserver {

namespace {

// Percent-encodes every byte but ASCII letters, digits and - _ . ~, so that an argument cannot end
// early or start another one in the bridge address: "a&b" becomes "a%26b", and a two-byte UTF-8
// letter such as C3 A9 becomes "%C3%A9".
std::string pageEncoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be undefined for isalnum, and its shift
    // would index outside the 16 hex digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Walks the header from one ';' to the next, drops the spaces in front of each pair and returns
// the first value under the name. A missing cookie and an empty one both read as "".
std::string pageCookie(const std::string& cookies, const std::string& name) {
    std::size_t start = 0;
    while (start < cookies.size()) {
        std::size_t end = cookies.find(';', start);
        if (end == std::string::npos) end = cookies.size();
        std::string pair = cookies.substr(start, end - start);
        while (!pair.empty() && pair.front() == ' ') pair.erase(0, 1);
        // The '=' is part of the comparison, so "sid" does not match a cookie called "sid2"; a
        // pair shorter than the name compares unequal.
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return "";
}

// A form field wins over the query, even when it is empty, and the first of repeated fields
// counts. The form is null when the page is only opened, which leaves the query alone.
std::string pageValue(const std::map<std::string, std::string>& query, const FieldPairs* form, const std::string& key) {
    if (form)
        for (const auto& [k, v] : *form)
            if (k == key) return v;
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// 18 digits stay below the 64-bit limit of about 9.2e18, so stoll cannot overflow. Text that fails
// the test becomes 0, which mergePage refuses as an id.
std::int64_t pageId(const std::string& text) { return isDigits(text) && text.size() <= 18 ? std::stoll(text) : 0; }

// The outcome's page: its text and the bridge address the script opens.
ApiReply pageOutcome(AppServer::Core& core, const std::string& title, const std::string& text,
                     const std::string& action, const std::vector<std::string>& args) {
    // The action goes into the address as it is, so it has to be a plain word; only the arguments
    // are encoded.
    std::string address = core.baseUrl() + AppServer::kCirclePagesPrefix + "local_call?local_action=" + action;
    // Arguments are numbered from 0 in the order given: {"0", "x"} adds "&arg0=0&arg1=x". The app
    // tells them apart by position, so their order is part of the contract.
    for (std::size_t i = 0; i < args.size(); ++i) address += "&arg" + std::to_string(i) + "=" + pageEncoded(args[i]);
    // The address is escaped a second time here, for the HTML attribute; the browser undoes that
    // layer and leaves the percent-encoding in place.
    return htmlPage(200, title,
                    "<p>" + htmlEscaped(text) + "</p><a id=\"next\" href=\"" + htmlEscaped(address) + "\">OK</a>");
}

// An unknown user or a nick that is no string gives "". The nick comes back unescaped, so the
// callers escape it.
std::string pageNick(AppServer::Core& core, std::int64_t user) {
    const Json row = core.userRow(user);
    return row.is_object() && row["nick"].is_string() ? row["nick"].get<std::string>() : std::string();
}

// Without a form it shows the sign-in form; with one it goes through the checks in order and ends
// in an outcome page. Those outcomes are sent with status 200, so the app learns of a failure from
// the bridge action and its arguments.
ApiReply qqBindPage(AppServer::Core& core, const FieldPairs* form, const std::string& cookies) {
    const double now = core.now();
    // The account to bind comes from the session alone; no form field can name another one.
    const auto user = core.sessionUser(pageCookie(cookies, "sid"), now);
    if (!user) return htmlPage(401, "绑定QQ", "<p>Sign in to the app first.</p>");
    if (!form)
        return htmlPage(
            200, "绑定QQ",
            "<p>Bind a QQ account to " + htmlEscaped(pageNick(core, *user)) + ".</p><form method=\"post\" action=\"" +
                std::string(AppServer::kCirclePagesPrefix) +
                "bind/qqLogin\"><label>QQ <input name=\"qq_openid\"></label><button>Sign in with QQ</button></form>");
    // The loop does not stop at a match, so the last of repeated fields counts here, unlike in
    // pageValue. A form without the field leaves the id empty and is refused below.
    std::string openId;
    for (const auto& [k, v] : *form)
        if (k == "qq_openid") openId = v;
    if (openId.empty() || openId.size() > 128 || !isCleanText(openId))
        return pageOutcome(core, "绑定QQ", "The QQ sign-in did not finish.", "qq_bind_finish", {"1", "QQ登录未完成"});
    // No row means nothing is bound yet. A row with the same id passes on, so repeating a finished
    // bind is not refused here.
    const Json mine = core.db.queryOne("SELECT qq_openid FROM binds WHERE user_id = ?", {*user});
    if (!mine.is_null() && mine["qq_openid"].is_string() && mine["qq_openid"].get<std::string>() != openId)
        return pageOutcome(core, "绑定QQ", "This account has a QQ account already.", "qq_bind_finish",
                           {"1", "已绑定其他QQ"});
    // bindNeedsMerge fills in the session when it returns the other account's id, and the two
    // become arg0 and arg1. When it returns nothing the success page follows directly, so the
    // binding has to be stored within that call.
    std::string session;
    if (auto other = bindNeedsMerge(core, *user, openId, now, session))
        return pageOutcome(core, "绑定QQ", "This QQ account belongs to another account.", "qq_bind_need_merge",
                           {std::to_string(*other), session});
    core.log("bound a QQ account to user " + std::to_string(*user) + " on the bind page");
    return pageOutcome(core, "绑定QQ", "The QQ account is bound.", "qq_bind_finish", {"0", "绑定成功"});
}

// Nothing is remembered between showing the choice and receiving it: the hidden fields carry both
// ids and both sessions back, and the same checks run again on the submitted form.
ApiReply mergePage(AppServer::Core& core, const std::map<std::string, std::string>& query, const FieldPairs* form) {
    const double now = core.now();
    const std::int64_t a = pageId(pageValue(query, form, "bind_user_id_1"));
    const std::int64_t b = pageId(pageValue(query, form, "bind_user_id_2"));
    const std::string sidA = pageValue(query, form, "bind_user_sid_1"),
                      sidB = pageValue(query, form, "bind_user_sid_2");
    // Each session must belong to the id it came with, so both accounts have to be signed in. An
    // unknown session gives an empty optional, which equals no id; a == b would merge an account
    // into itself.
    if (a <= 0 || b <= 0 || a == b || core.sessionUser(sidA, now) != std::optional<std::int64_t>(a) ||
        core.sessionUser(sidB, now) != std::optional<std::int64_t>(b))
        return pageOutcome(core, "合并账号", "The accounts could not be checked: sign in again.", "bind_param_invalid",
                           {});
    if (!form) {
        // Session texts come from the request, so they are escaped to stay inside the quotes of
        // the attribute.
        auto hidden = [](const char* name, const std::string& value) {
            return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + htmlEscaped(value) + "\">";
        };
        return htmlPage(200, "合并账号",
                        "<p>Merge " + htmlEscaped(pageNick(core, a)) + " and " + htmlEscaped(pageNick(core, b)) +
                            ": choose the account that stays.</p><form method=\"post\" action=\"" +
                            std::string(AppServer::kCirclePagesPrefix) + "bind/index\">" +
                            hidden("bind_user_id_1", std::to_string(a)) + hidden("bind_user_id_2", std::to_string(b)) +
                            hidden("bind_user_sid_1", sidA) + hidden("bind_user_sid_2", sidB) +
                            "<button name=\"master\" value=\"1\">" + htmlEscaped(pageNick(core, a)) +
                            "</button><button name=\"master\" value=\"2\">" + htmlEscaped(pageNick(core, b)) +
                            "</button></form>");
    }
    // The two buttons send "1" for the first account and "2" for the second; the account passed
    // first to mergeAccounts is the one that stays.
    const std::string master = pageValue(query, form, "master");
    if (master != "1" && master != "2")
        return pageOutcome(core, "合并账号", "Choose the account that stays.", "bind_fail", {});
    // The transaction opens after the last early return, so a refused request leaves none open.
    core.db.begin();
    try {
        if (master == "1") mergeAccounts(core, a, b);
        else mergeAccounts(core, b, a);
    } catch (const Refusal& refusal) {
        // A refusal may come after part of the merge was written; the rollback takes that back
        // before the refusal's message is shown.
        core.db.rollback();
        return pageOutcome(core, "合并账号", refusal.msg, "bind_fail", {});
    }
    core.db.commit();
    return pageOutcome(core, "合并账号", "The accounts are merged.", "bind_success", {});
}

}  // namespace

// Any page name but "bind/qqLogin" lands on the merge page, so unknown names have to be sorted out
// before this call. Only the QQ page reads the cookies, only the merge page the query.
ApiReply bindPage(AppServer::Core& core, const std::string& page, const std::map<std::string, std::string>& query,
                  const FieldPairs* form, const std::string& cookies) {
    if (page == "bind/qqLogin") return qqBindPage(core, form, cookies);
    return mergePage(core, query, form);
}

}  // namespace platform::appserver
