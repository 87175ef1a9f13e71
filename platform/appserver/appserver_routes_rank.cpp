// The rank pages of the circle web host (this week's runs, walks and rides of
// every user, the reader's own place among them) and the two challenge pages
// of the group-run web host (the group runs open to join, and the ones the
// reader joined). Weeks start on Monday, China Standard Time, as the app's
// weekly figures do.
#include <cstdio>
#include <map>
#include <string>

#include "platform/appserver/app_core.h"

namespace platform::appserver {

namespace {

// All times here are in seconds. The China offset is a fixed 8 hours with no daylight-saving rule,
// so a week is exactly 604800 seconds long and plain division can find its start.
constexpr std::int64_t kRankDay = 24 * 3600;
constexpr std::int64_t kRankWeek = 7 * kRankDay;
constexpr std::int64_t kRankChinaZone = 8 * 3600;
// 1970-01-01 was a Thursday; Monday 1970-01-05 starts week 0.
constexpr std::int64_t kRankMondayShift = 4 * kRankDay;
// Caps the rows printed, not the users counted: the total and the reader's own place still come
// from the full result.
constexpr int kRankRows = 50;

// The texts and the SQL piece that make one board differ from another; rankBoardPage does the rest
// the same way for each.
struct RankBoard {
    const char* title;
    // Goes into the query text as it stands, since one bound parameter cannot carry a list for IN.
    // Keep it a constant of this file and never build it from request data.
    const char* kinds;  // the sport kinds summed, as an SQL list
    const char* people;
    const char* sport;
};

// The three boards by page name: runs (outdoor and indoor), walks, rides.
const std::map<std::string, RankBoard>& rankBoards() {
    // Built once on first use and never changed, so the references and iterators rankPage takes
    // from it stay valid.
    static const std::map<std::string, RankBoard> boards = {
        {"getRank", {"Run ranking", "0, 2", "runners", "runs"}},
        {"getWalkRank", {"Walk ranking", "4", "walkers", "walks"}},
        {"getBicycleRank", {"Ride ranking", "3", "riders", "rides"}},
    };
    return boards;
}

// Shifts the time so that Monday midnight in China falls on a multiple of a week, rounds down,
// then shifts back to UTC seconds. For t = 0, local is -316800, week is -1 and the result is
// -288000, which is Monday 1969-12-29 00:00 in China.
std::int64_t rankWeekStart(std::int64_t t) {
    const std::int64_t local = t + kRankChinaZone - kRankMondayShift;
    // C++ division rounds toward zero, which would put times before week 0 one week too late; the
    // negative branch rounds down instead. A local time of exactly -604800 still gives -1, not -2.
    const std::int64_t week = local >= 0 ? local / kRankWeek : -((-local + kRankWeek - 1) / kRankWeek);
    return week * kRankWeek + kRankMondayShift - kRankChinaZone;
}

// An absent key and an empty value look the same to the caller.
std::string rankParam(const std::map<std::string, std::string>& query, const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// Gives 0 when no usable id was sent, and callers test for reader > 0. Eighteen digits fit in 64
// bits whatever they are, while nineteen may not, so the length limit keeps std::stoll from
// throwing on overflow.
std::int64_t rankReader(const std::map<std::string, std::string>& query) {
    const std::string id = rankParam(query, "user_id");
    return isDigits(id) && id.size() <= 18 ? std::stoll(id) : 0;
}

// One decimal: 12340 metres read "12.3 km". A distance under 50 metres shows as "0.0 km" yet still
// earns a place on the board.
std::string rankKm(double metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f km", metres / 1000);
    return text;
}

// The two-digit padding matters: 205 fen must read "2.05 yuan", not "2.5 yuan".
std::string rankYuan(std::int64_t fen) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld yuan", static_cast<long long>(fen / 100),
                  static_cast<long long>(fen % 100));
    return text;
}

// A user's name on a public page: the nick as others read it, else the id.
std::string rankName(const Json& row) {
    const std::string nick = publicNick(row);
    if (nick.empty()) return std::to_string(row["user_id"].get<std::int64_t>());
    // The nick is text chosen by a user and goes straight into the page's markup, so it is escaped
    // here; callers must not escape it again.
    return htmlEscaped(nick);
}

ApiReply rankBoardPage(AppServer::Core& core, const RankBoard& board, std::int64_t reader) {
    // The week is half open: a record starting exactly at the next Monday midnight belongs to the
    // next board. The start time decides, not the time of upload.
    const std::int64_t begin = rankWeekStart(static_cast<std::int64_t>(core.now()));
    // Every user with a distance this week, farthest first; ties by id.
    const Json rows = core.db.query(
        std::string("SELECT r.user_id AS user_id, u.nick AS nick, u.phone AS phone, SUM(r.distance) AS metres "
                    "FROM records r JOIN users u ON u.id = r.user_id "
                    "WHERE r.kind_id IN (") +
            board.kinds +
            ") AND r.time >= ? AND r.time < ? GROUP BY r.user_id "
            "HAVING metres > 0 ORDER BY metres DESC, r.user_id ASC",
        {begin, begin + kRankWeek});
    std::string list;
    // The answer for a reader who is missing from the rows; the loop replaces it once it meets the
    // reader's row.
    std::string own = "<p>You: no " + std::string(board.sport) + " this week yet.</p>";
    const std::size_t count = rows.is_array() ? rows.size() : 0;
    // Runs over all rows even after the list is full, so a reader in place 73 of 120 still learns
    // that place. Users with equal distances get different places, the lower id first.
    for (std::size_t i = 0; i < count; ++i) {
        const Json& row = rows[i];
        const double metres = row["metres"].get<double>();
        const std::string place = std::to_string(i + 1);
        if (static_cast<int>(i) < kRankRows) {
            if (!list.empty()) list += " · ";
            list += "<li>" + place + ". " + rankName(row) + " " + rankKm(metres) + "</li>";
        }
        if (reader > 0 && row["user_id"].get<std::int64_t>() == reader)
            own = "<p>You: No. " + place + " of " + std::to_string(count) + ", " + rankKm(metres) + ".</p>";
    }
    const std::string head = "<p>This week: " + std::to_string(count) + " " + board.people + ".</p>";
    return htmlPage(200, board.title, head + (list.empty() ? std::string() : "<ol>" + list + "</ol>") + own);
}

}  // namespace

std::optional<ApiReply> rankPage(AppServer::Core& core, const std::string& page,
                                 const std::map<std::string, std::string>& query) {
    auto it = rankBoards().find(page);
    // No value means the name is not a board, which differs from a board that is empty: that one
    // still gives a page.
    if (it == rankBoards().end()) return std::nullopt;
    return rankBoardPage(core, it->second, rankReader(query));
}

ApiReply groupRunPage(AppServer::Core& core, const std::string& page, const std::map<std::string, std::string>& query) {
    if (page == "grouprun/challenge_list") {
        // Counting members in a subquery keeps group runs nobody has joined in the list, with 0
        // members.
        const Json runs = core.db.query(
            "SELECT g.id AS id, g.reward AS reward, (SELECT COUNT(*) FROM group_run_members m WHERE m.group_run_id = "
            "g.id) AS members FROM group_runs g ORDER BY g.id");
        if (!runs.is_array() || runs.empty()) return htmlPage(200, "Challenges", "<p>No challenges are open.</p>");
        std::string list;
        for (const Json& run : runs) {
            if (!list.empty()) list += " · ";
            const std::int64_t members = run["members"].get<std::int64_t>();
            list += "<li>Group run " + std::to_string(run["id"].get<std::int64_t>()) + ": " + std::to_string(members) +
                    (members == 1 ? " member" : " members") + ", reward " +
                    rankYuan(run["reward"].get<std::int64_t>()) + "</li>";
        }
        return htmlPage(200, "Challenges", "<p>" + std::to_string(runs.size()) + " open:</p><ul>" + list + "</ul>");
    }
    if (page == "daychallenge/person_challenge_record") {
        const std::int64_t reader = rankReader(query);
        // Without a usable id no lookup is made and the null value fails the next test, so a
        // missing id and an unknown user get the same page.
        const Json user = reader > 0 ? core.userRow(reader) : Json();
        if (!user.is_object()) return htmlPage(200, "My challenges", "<p>Sign in to see your challenges.</p>");
        // The inner join supplies the reward and leaves out memberships whose group run no longer
        // has a row.
        const Json joined = core.db.query(
            "SELECT m.group_run_id AS id, m.drawn AS drawn, g.reward AS reward FROM group_run_members m JOIN "
            "group_runs g ON g.id = m.group_run_id WHERE m.user_id = ? ORDER BY m.joined, m.group_run_id",
            {reader});
        // rankName reads user_id when there is no nick, so the id is put under that key in a copy,
        // the fetched row being const.
        Json named = user;
        named["user_id"] = reader;
        const std::string who = rankName(named);
        if (!joined.is_array() || joined.empty())
            return htmlPage(200, "My challenges", "<p>" + who + " has joined no challenge yet.</p>");
        std::string list;
        for (const Json& run : joined) {
            if (!list.empty()) list += " · ";
            // The drawn mark is set by redPacketDrawNew when the reward is paid; until then the
            // run reads "waiting".
            list += "<li>Group run " + std::to_string(run["id"].get<std::int64_t>()) + ": reward " +
                    rankYuan(run["reward"].get<std::int64_t>()) +
                    (run["drawn"].get<std::int64_t>() != 0 ? " drawn" : " waiting") + "</li>";
        }
        return htmlPage(200, "My challenges",
                        "<p>" + who + " joined " + std::to_string(joined.size()) +
                            (joined.size() == 1 ? " challenge" : " challenges") + ":</p><ul>" + list + "</ul>");
    }
    return htmlPage(404, "Zelvo", "<p>This page is not known.</p>");
}

// Returns the new record's id, or 0 if the user is unknown or the insert fails. The record enters
// a board only if its kind is listed there and its time lies in the current week.
std::int64_t AppServer::addRecord(std::int64_t userId, int kindId, double metres, double seconds, std::int64_t time) {
    // Held to the end, so no other holder of this mutex can insert between this insert and the
    // reading of its id.
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->userRow(userId).is_null()) return 0;
    const double now = core_->now();
    // The average speed is in metres per second, 3000 metres in 600 seconds giving 5.0; a duration
    // of zero or less stores 0 rather than dividing by it.
    if (!core_->db.exec("INSERT INTO records(user_id, kind_id, distance, cost_time, avg_speed, time, status, created, "
                        "updated) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?)",
                        {userId, kindId, metres, seconds, seconds > 0 ? metres / seconds : 0.0, time, now, now}))
        return 0;
    return core_->db.lastInsertId();
}

}  // namespace platform::appserver
