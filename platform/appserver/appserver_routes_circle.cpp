// The pages of the circle web host, as the app's web screens fetch them: the
// circle main page, the discover page, the feed tabs, the riders nearby, the
// create-circle, notice and topic-editor pages. Each shows what the store
// holds for the user the page names (posts, follows, an uploaded picture).
#include <map>
#include <string>

#include "platform/appserver/app_core.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

// A missing key and an empty value look the same to the callers.
std::string circleParam(const std::map<std::string, std::string>& query, const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

// Gives 0 for a missing, malformed or overlong id, and the pages then greet a "Guest". At most 18
// digits keep stoll within 64 bits.
std::int64_t circleUser(const std::map<std::string, std::string>& query) {
    const std::string id = circleParam(query, "user_id");
    return isDigits(id) && id.size() <= 18 ? std::stoll(id) : 0;
}

// Id 0 skips the lookup. The nick is returned unescaped, so whoever puts it into a page has to
// escape it.
std::string circleNick(AppServer::Core& core, std::int64_t user) {
    Json row = user > 0 ? core.userRow(user) : Json();
    return row.is_object() && row["nick"].is_string() ? row["nick"].get<std::string>() : std::string();
}

// Posts newest first, as list items: title, author and photo count.
std::string circlePosts(AppServer::Core& core, const Json& rows) {
    // A result that is no array is shown like an empty one, so the page still renders.
    if (!rows.is_array() || rows.empty()) return "<p class=\"empty\">No posts yet.</p>";
    std::string html = "<ul>";
    bool first = true;
    for (const Json& post : rows) {
        // The separator goes before each item but the first, so none trails at the end.
        if (!first) html += " · ";
        first = false;
        // The column holds a JSON array as text: "[]" counts 0 and "[5,9]" counts 2. Text that
        // does not parse is no array and counts 0 too.
        const Json ids = platform::parseJson(post["photo_ids"].get<std::string>());
        const std::size_t photos = ids.is_array() ? ids.size() : 0;
        // The link needs some text, so an empty title falls back to the content and then to a
        // fixed phrase. A post from addPost with an empty title shows "A photo", since its content
        // is empty as well.
        std::string title = post["title"].get<std::string>();
        if (title.empty()) title = post["content"].get<std::string>();
        if (title.empty()) title = "A photo";
        // The author's nick is looked up for each post; the callers' limit of 20 rows keeps that
        // bounded.
        html += "<li><a href=\"/share/dynamic?s=" + htmlEscaped(post["slug"].get<std::string>()) + "\">" +
                htmlEscaped(title) + "</a> by " + htmlEscaped(circleNick(core, post["user_id"].get<std::int64_t>()));
        if (photos > 0) html += " (" + std::to_string(photos) + (photos == 1 ? " photo)" : " photos)");
        html += "</li>";
    }
    return html + "</ul>";
}

// The id breaks ties between posts of the same time, so the order stays the same from one request
// to the next.
Json circleLatest(AppServer::Core& core) {
    return core.db.query("SELECT * FROM dynamics ORDER BY created DESC, dynamic_id DESC LIMIT 20");
}

// The user's own posts are included. The id is bound twice, once for each placeholder, and a post
// that meets both conditions is still listed once.
Json circleFollowed(AppServer::Core& core, std::int64_t user) {
    return core.db.query(
        "SELECT * FROM dynamics WHERE user_id = ? OR user_id IN (SELECT followed FROM follows WHERE follower = ?) "
        "ORDER BY created DESC, dynamic_id DESC LIMIT 20",
        {user, user});
}

// The statement must take exactly one parameter and name its result "n"; without an integer there,
// the count reads as 0.
std::int64_t circleCount(AppServer::Core& core, const char* sql, std::int64_t user) {
    Json row = core.db.queryOne(sql, {user});
    return row.is_object() && row["n"].is_number_integer() ? row["n"].get<std::int64_t>() : 0;
}

}  // namespace

ApiReply circlePage(AppServer::Core& core, const std::string& page, const std::map<std::string, std::string>& query) {
    // The rank pages get the first look at the name; only what they decline is matched below.
    if (auto rank = rankPage(core, page, query)) return *rank;
    const std::int64_t user = circleUser(query);
    const std::string nick = circleNick(core, user);
    // The name is escaped once here, so the pages below insert it as it is; escaping it again
    // would show the entities as text.
    const std::string who = nick.empty() ? std::string("Guest") : htmlEscaped(nick);
    if (page == "main") {
        // The direction decides the meaning: rows with the user as follower are the people they
        // follow, rows with the user as followed are their fans.
        const std::int64_t follows = circleCount(core, "SELECT COUNT(*) AS n FROM follows WHERE follower = ?", user);
        const std::int64_t fans = circleCount(core, "SELECT COUNT(*) AS n FROM follows WHERE followed = ?", user);
        return htmlPage(200, "Circles",
                        "<p>" + who + "'s circle: " + std::to_string(follows) + " following, " + std::to_string(fans) +
                            " fans.</p><h2>From your circle:</h2>" + circlePosts(core, circleFollowed(core, user)));
    }
    if (page == "discoverMain")
        return htmlPage(200, "Discover",
                        "<p>Hello " + who + ".</p><h2>Latest posts:</h2>" + circlePosts(core, circleLatest(core)));
    if (page == "feed") {
        // Any type other than "follow", a missing one included, gives the latest posts.
        const bool following = circleParam(query, "type") == "follow";
        return htmlPage(200, following ? "Following" : "Latest",
                        circlePosts(core, following ? circleFollowed(core, user) : circleLatest(core)));
    }
    if (page == "findNearbyUserForZelvo7") {
        const std::string lat = circleParam(query, "latitude"), lon = circleParam(query, "longitude");
        // Counts the stored users other than the one named; for a guest, id 0 is what gets left
        // out. The position takes no part in the query.
        const std::int64_t riders =
            core.db.queryOne("SELECT COUNT(*) AS n FROM users WHERE id != ?", {user})["n"].get<std::int64_t>();
        // One coordinate alone is treated as no position.
        const std::string where = lat.empty() || lon.empty() ? std::string("Position unknown")
                                                             : "Near " + htmlEscaped(lat) + ", " + htmlEscaped(lon);
        return htmlPage(200, "Riders nearby", "<p>" + where + ":</p><p>" + std::to_string(riders) + " riders</p>");
    }
    if (page == "tryCreateCircle") return htmlPage(200, "Create a circle", "<p>" + who + ", name your circle.</p>");
    if (page == "notice") return htmlPage(200, "Notices", "<p>No new notices.</p>");
    if (page == "editDiscussion") {
        const std::string id = circleParam(query, "photo_id");
        // The id is checked before stoll, which would throw on other text. A bad id becomes a null
        // value and so gets the same 404 as an unknown photo.
        Json photo = isDigits(id) && id.size() <= 18
                         ? core.db.queryOne("SELECT file_key FROM photos WHERE photo_id = ?", {std::stoll(id)})
                         : Json();
        if (photo.is_null() || !photo["file_key"].is_string())
            return htmlPage(404, "New topic", "<p>The photo is not known.</p>");
        return htmlPage(200, "New topic",
                        "<p>Photo " + htmlEscaped(id) + " is ready to post.</p><img src=\"/storage/" +
                            htmlEscaped(photo["file_key"].get<std::string>()) + "\">");
    }
    return htmlPage(404, "Zelvo", "<p>This page is not known.</p>");
}

// Returns the new post's id, or 0 when the user is unknown or the insert fails. The lock is held
// from the check to lastInsertId, so another locked insert cannot slip in between and change the
// id returned. The photo list is stored as "[]", the form circlePosts parses.
std::int64_t AppServer::addPost(std::int64_t userId, const std::string& title) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (core_->userRow(userId).is_null()) return 0;
    if (!core_->db.exec("INSERT INTO dynamics(user_id, slug, title, content, photo_ids, dynamic_type, created) VALUES "
                        "(?, ?, ?, '', '[]', '0', ?)",
                        {userId, Core::randomToken(), title, core_->now()}))
        return 0;
    return core_->db.lastInsertId();
}

}  // namespace platform::appserver
