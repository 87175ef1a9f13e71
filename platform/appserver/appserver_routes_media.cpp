// Upload tokens, the cloud storage (upload and download), head pictures,
// diagnosis archives, circle posts and their share page.
#include <cctype>

#include "platform/appserver/app_core.h"
#include "platform/appserver/appserver_request_keys.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"

namespace platform::appserver {

namespace {

// Moves uploaded bytes into the storage folder and serves them again, with the photos table tying
// a photo id to a file key. uploadToken makes a photos row that has no key yet and a token row;
// storageUpload checks the token, writes the file and fills in key, size and type; storageFile
// serves a key only when such a row names it. Head pictures do all of this in one request, while
// diagnosis archives go to the same folder without a row. Posts keep their photo ids as JSON text,
// which sharePage turns back into image addresses.
std::optional<std::string> mediaField(const FieldPairs& pairs, const std::string& key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return std::nullopt;
}

// Keys name files in the storage folder: letters, digits, "-", "_" and
// inner dots only.
bool mediaSafeKey(const std::string& key) {
    // The empty test must come first, since front() on an empty string is undefined. Together with
    // the loop below, which lets no slash through, this keeps a key a plain name inside the
    // folder: "p12-0a1b2c3d.png" passes, ".env" and "a..b" do not.
    if (key.empty() || key.size() > 128 || key.front() == '.' || key.find("..") != std::string::npos) return false;
    // The cast is needed because isalnum is undefined for negative values, and a plain char above
    // 0x7f can be negative.
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

// The type is judged by the first bytes alone, so a file name or a type declared by the client has
// no say. Empty or unrecognised content falls through to the general binary type.
std::string mediaMime(const std::string& bytes) {
    // rfind with position 0 can match only at the start, which makes it a prefix test that does
    // not search the rest of a large file.
    if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "image/png";
    if (bytes.rfind("\xff\xd8\xff", 0) == 0) return "image/jpeg";
    if (bytes.rfind("GIF8", 0) == 0) return "image/gif";
    if (bytes.rfind("#!AMR", 0) == 0) return "audio/amr";
    return "application/octet-stream";
}

// Covers the types mediaMime can recognise; for the general binary type the result is empty and
// the generated key simply ends without an extension.
std::string mediaExtension(const std::string& mime) {
    if (mime == "image/png") return ".png";
    if (mime == "image/jpeg") return ".jpg";
    if (mime == "image/gif") return ".gif";
    if (mime == "audio/amr") return ".amr";
    return "";
}

// Storage refusals carry their own HTTP status and an "error" member, unlike the code and msg form
// that uploadToken answers with.
ApiReply mediaStorageRefusal(int status, const std::string& error) {
    return ApiReply::json({{"error", error}}, status);
}

// A marker address the app asked to be sent to when the upload ends: an
// absolute http(s) address, else none (the answer is then JSON).
std::optional<std::string> mediaMarker(const ApiRequest& r, const char* key) {
    auto url = r.optional(key, 2048);
    if (!url || !(url->rfind("https://", 0) == 0 || url->rfind("http://", 0) == 0)) return std::nullopt;
    // The address ends up in the redirect's location, where a line break or a space would break
    // the header apart. The cast keeps bytes above 0x7f from counting as negative and so being
    // refused as control characters.
    for (char c : *url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
    return url;
}

ApiReply mediaRedirect(const std::string& to) {
    ApiReply reply;
    reply.status = 302;
    reply.contentType = "text/plain";
    reply.location = to;
    return reply;
}

// The picture is kept and becomes the head picture; an upload that names its
// marker addresses ends with a redirect to one of them, as the web upload
// form of the real service does.
ApiReply mediaHeadPicture(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser("userid");
    const auto success = mediaMarker(r, "success_target_url"), failed = mediaMarker(r, "failed_target_url");
    // With a failure marker the refusal becomes a redirect and the message is dropped; without one
    // the message reaches the client through the thrown Refusal.
    auto refuse = [&](const std::string& msg) -> ApiReply {
        if (failed) return mediaRedirect(*failed);
        throw Refusal{1, msg};
    };
    if (r.files.size() != 1) return refuse("send exactly one picture");
    const UploadedFile& f = r.files[0];
    const std::string mime = mediaMime(f.bytes);
    // mediaMime also knows AMR sound, so a recognised type is not enough here: it has to be one of
    // the image types.
    if (mime.rfind("image/", 0) != 0) return refuse("the head picture must be a PNG, JPEG or GIF picture");
    // The row comes first because the file name is built from its id. Until the UPDATE below,
    // file_key stays unset, which other code here reads as "no file yet".
    core.db.exec("INSERT INTO photos(user_id, source, md5, size, mime, created) VALUES (?, 'head', ?, ?, ?, ?)",
                 {user, crypto::md5Hex(f.bytes), static_cast<std::int64_t>(f.bytes.size()), mime, r.now});
    const std::int64_t photo = core.db.lastInsertId();
    const std::string key = "head-" + std::to_string(photo) + mediaExtension(mime);
    // The file is written before its key is recorded, so that the row does not name a file that
    // failed to be written.
    if (!files::writeAtomic(core.filesDir() + "/" + key, f.bytes)) throw Refusal{1, "the picture could not be kept"};
    core.db.exec("UPDATE photos SET file_key = ? WHERE photo_id = ?", {key, photo});
    const std::string url = core.baseUrl() + "/storage/" + key;
    core.db.exec("UPDATE users SET head_url = ? WHERE id = ?", {url, user});
    if (success) return mediaRedirect(*success);
    return ApiReply::ok({{"headImageUrl", url}});
}

ApiReply mediaAddTopic(AppServer::Core& core, const ApiRequest& r) {
    const std::int64_t user = r.actingUser();
    const std::string title = r.optional("title", 200).value_or("");
    const std::string content = r.optional("content", 4000).value_or("");
    const std::string type = r.optional("dynamic_type", 16).value_or("0");
    // Photo ids joined by commas; each an uploaded picture of this user.
    const std::string ids = r.optional("photo_ids", 2048).value_or("");
    // Collects the ids as numbers in the order given; an id named twice is kept twice.
    Json kept = Json::array();
    std::size_t start = 0;
    // The loop runs while start is at most the size, so the last piece is handled even when it is
    // empty. For "12,,7" the pieces are "12", "" and "7", start then becomes 6, past the size of
    // 5, and the loop ends. Empty pieces are skipped, so a trailing comma does no harm and an
    // empty text gives no photos.
    while (start <= ids.size()) {
        std::size_t comma = ids.find(',', start);
        if (comma == std::string::npos) comma = ids.size();
        const std::string one = ids.substr(start, comma - start);
        start = comma + 1;
        if (one.empty()) continue;
        // Eighteen digits are always within a 64-bit integer, so std::stoll below cannot throw for
        // range; the digit test rules out signs and spaces.
        if (!isDigits(one) || one.size() > 18) throw Refusal{1, "photo_ids must be photo ids joined by commas"};
        Json photo =
            core.db.queryOne("SELECT file_key FROM photos WHERE photo_id = ? AND user_id = ?", {std::stoll(one), user});
        // A row without a file_key belongs to an upload that was granted but did not finish. It is
        // refused in the same words as a missing photo or one of another user.
        if (photo.is_null() || !photo["file_key"].is_string())
            throw Refusal{1, "photo " + one + " was not uploaded by user " + std::to_string(user)};
        kept.push_back(std::stoll(one));
    }
    if (title.empty() && content.empty() && kept.empty()) throw Refusal{1, "a post needs a title, a text or a photo"};
    // The share address carries this random slug instead of the post's id, so it cannot be worked
    // out from dynamic_id.
    const std::string slug = AppServer::Core::randomToken();
    // photo_ids is stored as the text of a JSON array, such as [12,7]; sharePage parses that same
    // form, so both must change together.
    core.db.exec(
        "INSERT INTO dynamics(user_id, slug, title, content, photo_ids, dynamic_type, created) VALUES (?, ?, "
        "?, ?, ?, ?, ?)",
        {user, slug, title, content, kept.dump(), type, r.now});
    const std::int64_t id = core.db.lastInsertId();
    return ApiReply::ok({{"dynamic_id", id}, {"share_url", core.baseUrl() + "/share/dynamic?s=" + slug}});
}

// A diagnosis archive (the logs or the databases) a user sends from the
// settings or the Me tab: kept under files/ as it came, one file an upload.
ApiReply mediaDiagnosis(AppServer::Core& core, const ApiRequest& r) {
    // The session user is read without a test, so this handler must be reached only by requests
    // that have one.
    const std::int64_t user = *r.sessionUser;
    if (r.files.size() != 1) throw Refusal{1, "send exactly one archive"};
    const UploadedFile& f = r.files[0];
    // Zip files begin with the letters PK. Only this start is looked at; the archive is not
    // opened.
    if (f.bytes.rfind("PK", 0) != 0) throw Refusal{1, "the archive must be a zip file"};
    // The name becomes part of the file name, so dots, slashes and dashes are refused before the
    // key is built.
    const std::string name = r.required("filename", 64);
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            throw Refusal{1, "filename: letters, digits and _"};
    // User 7 sending "logs" gets a key like "diagnosis-7-logs-1a2b3c4d.zip"; the random part keeps
    // repeated uploads of one name apart. No photos row is added, and storageFile goes by those
    // rows.
    const std::string key =
        "diagnosis-" + std::to_string(user) + "-" + name + "-" + AppServer::Core::randomToken().substr(0, 8) + ".zip";
    if (!files::writeAtomic(core.filesDir() + "/" + key, f.bytes)) throw Refusal{1, "the archive could not be kept"};
    core.log("diagnosis archive " + key + " (" + std::to_string(f.bytes.size()) + " bytes)");
    return ApiReply::ok();
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<ApiRoute>& mediaRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/upload_head_web", true, &mediaHeadPicture},
        {"/sport/upload_file", true, &mediaDiagnosis},
        {"/circle/add_dynamic_topic", true, &answeredOnce<&mediaAddTopic>},
    };
    return routes;
}

// The app sends the token request neither signed nor with its session: the
// token is bound to the user, the file's digest and one upload within the
// hour. A request that does carry a signature or a session has them checked.
ApiReply uploadToken(AppServer::Core& core, const std::string& target, const std::string& host, const FieldPairs& pairs,
                     double now) {
    // Refusals are returned as JSON here, not thrown as in the handlers above.
    auto refuse = [](const std::string& msg) { return ApiReply::json({{"code", 1}, {"msg", msg}}); };
    if (auto sign = mediaField(pairs, "sign");
        sign && !AppSignature::verify(core.options.secret, target, host, pairs, *sign))
        return refuse("the request signature does not match");
    const auto user = mediaField(pairs, "user_id");
    const auto md5 = mediaField(pairs, "md5");
    const auto source = mediaField(pairs, "source");
    // The length limit guards the std::stoll below, which would throw on a number too large for 64
    // bits.
    if (!user || !isDigits(*user) || user->size() > 18) return refuse("user_id must be a user id");
    if (!md5 || !isHex(*md5, 32)) return refuse("md5 must be the file's MD5 digest (32 hexadecimal digits)");
    if (!source || source->empty() || source->size() > 32) return refuse("source must name what is uploaded");
    const std::int64_t id = std::stoll(*user);
    if (core.userRow(id).is_null()) return refuse("there is no user " + *user);
    // A session of another user and one that is unknown or expired both differ from id, and both
    // get code 4004, which the client can tell from the general code 1.
    if (auto xyy = mediaField(pairs, "xyy"); xyy && core.sessionUser(*xyy, now) != std::optional<std::int64_t>(id))
        return ApiReply::json({{"code", 4004}, {"msg", "the session has expired: sign in again"}});
    // The photo row and the token row belong together: a token without its photo would leave
    // storageUpload nothing to fill in. The transaction keeps both or neither.
    if (!core.db.begin()) return refuse("the store is busy");
    // The digest is stored in lower case because storageUpload compares it as plain text with the
    // digest it computes.
    core.db.exec("INSERT INTO photos(user_id, source, md5, created) VALUES (?, ?, ?, ?)",
                 {id, *source, lowerAscii(*md5), now});
    // Read before the next INSERT, which would change the last id to that of the token row.
    const std::int64_t photo = core.db.lastInsertId();
    const std::string token = "zvup-" + AppServer::Core::randomToken();
    // Only the token's hash is stored, so the token itself exists just in the reply and
    // storageUpload must hash what it is given to find the row. With now at 1000 and a lifetime of
    // 3600 the token expires at 4600, and a request at exactly 4600 is refused.
    core.db.exec(
        "INSERT INTO upload_tokens(token_hash, user_id, photo_id, md5, source, expires) VALUES (?, ?, ?, ?, ?, ?)",
        {crypto::sha256Hex(token), id, photo, lowerAscii(*md5), *source, now + core.options.uploadTokenSeconds});
    if (!core.db.commit()) {
        // A failed commit can leave the transaction open, which would make the next begin fail.
        core.db.rollback();
        return refuse("the store could not keep the token");
    }
    return ApiReply::ok({{"up_token", token}, {"photo_id", std::to_string(photo)}});
}

ApiReply storageUpload(AppServer::Core& core, const FieldPairs& pairs, const std::vector<UploadedFile>& parts,
                       double now) {
    const auto token = mediaField(pairs, "token");
    if (!token || token->empty()) return mediaStorageRefusal(401, "no upload token");
    Json grant = core.db.queryOne("SELECT * FROM upload_tokens WHERE token_hash = ?", {crypto::sha256Hex(*token)});
    if (grant.is_null()) return mediaStorageRefusal(401, "the upload token is not known");
    if (grant["used"].get<std::int64_t>() != 0) return mediaStorageRefusal(401, "the upload token was used already");
    if (grant["expires"].get<double>() <= now) return mediaStorageRefusal(401, "the upload token has expired");
    const UploadedFile* file = nullptr;
    // If several parts are named "file", the last one is used. The pointer refers into parts, so
    // nothing is copied.
    for (const auto& p : parts)
        if (p.name == "file") file = &p;
    if (!file) return mediaStorageRefusal(400, "no file part");
    if (file->bytes.size() > core.options.maxFileBytes)
        return mediaStorageRefusal(
            413, "the file is over the limit of " + std::to_string(core.options.maxFileBytes) + " bytes");
    const std::string hash = crypto::md5Hex(file->bytes);
    // This ties the token to one content: other bytes are refused even while the token is unused
    // and in time, and the refusal does not spend it.
    if (hash != grant["md5"].get<std::string>())
        return mediaStorageRefusal(400, "the file is not the one the token was given for (MD5 differs)");
    const std::int64_t photo = grant["photo_id"].get<std::int64_t>();
    const std::string mime = mediaMime(file->bytes);
    // The client may choose the key. Otherwise photo 12 with a PNG whose digest starts 0a1b2c3d
    // gets "p12-0a1b2c3d.png", where the photo id keeps equal files of different uploads apart.
    std::string key = mediaField(pairs, "key").value_or("");
    if (key.empty()) key = "p" + std::to_string(photo) + "-" + hash.substr(0, 8) + mediaExtension(mime);
    if (!mediaSafeKey(key)) return mediaStorageRefusal(400, "the key may hold letters, digits, '-', '_' and '.' only");
    // Tested before the write, so that the bytes behind a key already in use are not replaced.
    if (!core.db.queryOne("SELECT photo_id FROM photos WHERE file_key = ?", {key}).is_null())
        return mediaStorageRefusal(409, "a file is stored under this key already");
    const std::string path = core.filesDir() + "/" + key;
    // The file cannot be part of the database transaction, so it is written first and removed
    // again on each failure below.
    if (!files::writeAtomic(path, file->bytes)) return mediaStorageRefusal(500, "the file could not be kept");
    if (!core.db.begin()) {
        files::remove(path);
        return mediaStorageRefusal(503, "the store is busy");
    }
    // Spending the token and recording the key happen in one transaction. If it fails, the token
    // is still unused and the client can try again with it.
    core.db.exec("UPDATE upload_tokens SET used = 1 WHERE token_hash = ?", {crypto::sha256Hex(*token)});
    core.db.exec("UPDATE photos SET file_key = ?, size = ?, mime = ? WHERE photo_id = ?",
                 {key, static_cast<std::int64_t>(file->bytes.size()), mime, photo});
    if (!core.db.commit()) {
        core.db.rollback();
        files::remove(path);
        return mediaStorageRefusal(500, "the store could not keep the file");
    }
    Json answer = {
        {"hash", hash}, {"key", key}, {"photo_id", std::to_string(photo)}, {"url", core.baseUrl() + "/storage/" + key}};
    // Fields starting with "x:" are handed back to the client unchanged. The prefix keeps them
    // from overwriting hash, key, photo_id or url.
    for (const auto& [k, v] : pairs)
        if (k.rfind("x:", 0) == 0) answer[k] = v;
    return ApiReply::json(answer);
}

ApiReply storageFile(AppServer::Core& core, const std::string& key) {
    if (!mediaSafeKey(key)) return mediaStorageRefusal(404, "no such file");
    // The row is required besides the file, so a file in the folder that no photos row names is
    // answered like one that does not exist.
    Json row = core.db.queryOne("SELECT mime FROM photos WHERE file_key = ?", {key});
    auto bytes = row.is_null() ? std::nullopt : files::read(core.filesDir() + "/" + key);
    if (!bytes) return mediaStorageRefusal(404, "no such file");
    ApiReply reply;
    // A row may lack a type, and the general binary type then stands in.
    reply.contentType = row["mime"].is_string() ? row["mime"].get<std::string>() : "application/octet-stream";
    reply.body = std::move(*bytes);
    return reply;
}

ApiReply aboutPage() {
    ApiReply page;
    page.contentType = "text/html; charset=utf-8";
    page.body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>About Zelvo</title></head><body>"
        "<h1>Zelvo</h1><p>Zelvo records your runs, walks and rides.</p></body></html>";
    return page;
}

ApiReply sharePage(AppServer::Core& core, const std::string& slug) {
    ApiReply page;
    page.contentType = "text/html; charset=utf-8";
    // An empty slug skips the query and leaves a null value, which takes the same 404 path as an
    // unknown one.
    Json post = slug.empty() ? Json() : core.db.queryOne("SELECT * FROM dynamics WHERE slug = ?", {slug});
    if (post.is_null()) {
        page.status = 404;
        page.body =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Zelvo</title></head>"
            "<body><p>This share is not known.</p></body></html>";
        return page;
    }
    Json user = core.userRow(post["user_id"].get<std::int64_t>());
    const std::string nick = publicNick(user);
    // Title, nick and content are text from users, so each is escaped before it joins the markup.
    std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                       htmlEscaped(post["title"].get<std::string>()) + "</title></head><body><h1>" +
                       htmlEscaped(post["title"].get<std::string>()) + "</h1><p class=\"by\">" + htmlEscaped(nick) +
                       "</p><p class=\"content\">" + htmlEscaped(post["content"].get<std::string>()) + "</p>";
    Json ids = platform::parseJson(post["photo_ids"].get<std::string>());
    if (ids.is_array()) {
        for (const Json& id : ids) {
            // Ownership was tested when the post was made, so the id alone is enough here. A photo
            // whose row or key is gone is left out and the rest of the page still shows.
            Json photo = core.db.queryOne("SELECT file_key FROM photos WHERE photo_id = ?", {id});
            if (!photo.is_null() && photo["file_key"].is_string())
                html += "<img src=\"/storage/" + htmlEscaped(photo["file_key"].get<std::string>()) + "\">";
        }
    }
    page.body = html + "</body></html>";
    return page;
}

}  // namespace platform::appserver
