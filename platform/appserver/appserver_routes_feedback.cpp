// The feedback service's threads: each device keeps one conversation with
// the support under a thread id of its own (32 hex digits). The device sends
// texts, pictures (with a thumbnail it made) and voice notes; the support's
// replies are added by tests, the demo or the serve verb.
#include "platform/appserver/app_core.h"
#include "platform/runtime/files.h"

namespace platform::appserver {

namespace {

// Counted in bytes, not characters: Chinese text at three bytes each in UTF-8 fits about 2666
// characters. It bounds the device's texts and the support's alike.
constexpr std::size_t kFeedbackTextBytes = 8000;

// Keeps a missing field apart from an empty one; the first of repeated fields counts.
std::optional<std::string> feedbackField(const FieldPairs& pairs, const std::string& key) {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return std::nullopt;
}

// The pointer leads into the caller's vector, so it is good only as long as that vector is
// unchanged.
const UploadedFile* feedbackFilePart(const std::vector<UploadedFile>& files, const std::string& name) {
    for (const auto& f : files)
        if (f.name == name) return &f;
    return nullptr;
}

// The failure is told twice, by the HTTP status and by a code of 1 in the body.
ApiReply feedbackRefusal(int status, const std::string& msg) {
    return ApiReply::json({{"code", 1}, {"msg", msg}}, status);
}

// Looks at the leading signature of the bytes only, not at the file name or a declared type; rfind
// from position 0 is a test for the prefix.
bool feedbackIsPicture(const std::string& bytes) {
    return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0 || bytes.rfind("\xff\xd8\xff", 0) == 0;
}

// A reply as the device reads it: times in milliseconds.
Json feedbackReplyJson(const Json& row) {
    // The id is sent as a string. The store keeps seconds with a fraction, so 12.5 goes out as
    // 12500.
    Json r = {{"reply_id", std::to_string(row["reply_id"].get<std::int64_t>())},
              {"type", row["type"]},
              {"content", row["content"]},
              {"created_at", static_cast<std::int64_t>(row["created"].get<double>() * 1000)}};
    // The device gets the reply's own id as the picture id, not the stored key, and feedbackFile
    // takes that id back. A reply without a picture has no such field.
    if (row["pic_key"].is_string()) r["pic_id"] = std::to_string(row["reply_id"].get<std::int64_t>());
    // The length is sent only beside a voice note; feedbackPost stores 0 for replies without one.
    if (row["audio_key"].is_string()) {
        r["audio"] = true;
        r["audio_length"] = row["audio_length"];
    }
    return r;
}

// Reply 7 gives "feedback-7-full" for the picture file and, with an empty kind, the "feedback-7-"
// that is stored in the row.
std::string feedbackKey(std::int64_t id, const char* kind) { return "feedback-" + std::to_string(id) + "-" + kind; }

}  // namespace

// Lists the thread from the oldest reply to the newest. A well-formed thread without replies gives
// an empty list, not an error.
ApiReply feedbackReplies(AppServer::Core& core, const std::string& thread) {
    if (!isHex(thread, 32)) return feedbackRefusal(400, "thread: 32 hex digits");
    Json out = Json::array();
    for (const Json& row : core.db.query("SELECT * FROM feedback_replies WHERE thread = ? ORDER BY reply_id", {thread}))
        out.push_back(feedbackReplyJson(row));
    // The service's own time, so that a device whose clock is off reads the
    // ages right.
    return ApiReply::ok({{"replies", out}, {"now", static_cast<std::int64_t>(core.now() * 1000)}});
}

// Everything the device sent is checked before the lock is taken and anything is written, so a
// refused reply leaves no trace. Then the row is stored, since the file names need its id, then
// the files, and the row is removed again if one of them fails.
ApiReply feedbackPost(AppServer::Core& core, const FieldPairs& pairs, const std::vector<UploadedFile>& files,
                      double now) {
    const std::string thread = feedbackField(pairs, "thread").value_or("");
    if (!isHex(thread, 32)) return feedbackRefusal(400, "thread: 32 hex digits");
    const std::string content = feedbackField(pairs, "content").value_or("");
    if (content.size() > kFeedbackTextBytes || !isCleanText(content)) return feedbackRefusal(400, "content: a text");
    const UploadedFile* image = feedbackFilePart(files, "image");
    const UploadedFile* thumb = feedbackFilePart(files, "thumb");
    const UploadedFile* audio = feedbackFilePart(files, "audio");
    // Both or neither: this is also what lets the next check read the thumbnail's bytes after
    // testing only the picture.
    if ((image == nullptr) != (thumb == nullptr)) return feedbackRefusal(400, "a picture comes with its thumbnail");
    if (image && (!feedbackIsPicture(image->bytes) || !feedbackIsPicture(thumb->bytes)))
        return feedbackRefusal(400, "pictures are PNG or JPEG");
    if (audio && audio->bytes.rfind("RIFF", 0) != 0) return feedbackRefusal(400, "voice notes are WAV files");
    double length = 0;
    if (audio) {
        try {
            // A missing field becomes "", on which stod throws, so it is refused like text that is
            // no number.
            length = std::stod(feedbackField(pairs, "audio_length").value_or(""));
        } catch (...) { return feedbackRefusal(400, "audio_length: seconds"); }
        // Written as a negated range because stod also accepts "nan": every comparison with it is
        // false, so this form refuses it. 600 itself is allowed.
        if (!(length > 0 && length <= 600)) return feedbackRefusal(400, "audio_length: seconds");
    }
    if (content.empty() && !image && !audio)
        return feedbackRefusal(400, "a reply needs a text, a picture or a voice note");
    // Held to the end, so that the id read after the insert is this reply's and the row is not
    // served by feedbackFile before its files are there.
    std::lock_guard<std::mutex> lock(core.mutex);
    core.db.exec(
        "INSERT INTO feedback_replies(thread, type, content, audio_length, created) VALUES (?, 'user_reply', "
        "?, ?, ?)",
        {thread, content, length, now});
    const std::int64_t id = core.db.lastInsertId();
    // An absent part counts as kept. The file is written before its column is set, so the row does
    // not point to a file that failed to be written. The column name is joined into the statement
    // because a placeholder can stand only for a value.
    auto keep = [&](const UploadedFile* f, const char* kind, const char* column) {
        if (!f) return true;
        const std::string key = feedbackKey(id, kind);
        if (!files::writeAtomic(core.filesDir() + "/" + key, f->bytes)) return false;
        // What is stored is the common stem without the kind, so the picture and its thumbnail set
        // pic_key to the same value.
        return core.db.exec(std::string("UPDATE feedback_replies SET ") + column + " = ? WHERE reply_id = ?",
                            {feedbackKey(id, ""), id});
    };
    // The parts are kept in turn and the first failure stops the rest; deleting the row keeps a
    // half-stored reply out of the thread.
    if (!keep(image, "full", "pic_key") || !keep(thumb, "thumb", "pic_key") || !keep(audio, "audio", "audio_key")) {
        core.db.exec("DELETE FROM feedback_replies WHERE reply_id = ?", {id});
        return feedbackRefusal(500, "the reply could not be kept");
    }
    // The row is read back because the columns were filled after the insert; the device gets the
    // same form that feedbackReplies sends.
    return ApiReply::ok(
        {{"reply", feedbackReplyJson(core.db.queryOne("SELECT * FROM feedback_replies WHERE reply_id = ?", {id}))}});
}

ApiReply feedbackFile(AppServer::Core& core, const std::string& thread, const std::string& kind,
                      const std::string& id) {
    // The kind becomes part of a file name below, so only the three known words pass. The limit of
    // 18 digits keeps stoll in range.
    if (!isHex(thread, 32) || !isDigits(id) || id.size() > 18 || (kind != "full" && kind != "thumb" && kind != "audio"))
        return feedbackRefusal(404, "no such file");
    std::lock_guard<std::mutex> lock(core.mutex);
    // Another thread's reply is answered as one that does not exist.
    Json row = core.db.queryOne("SELECT pic_key, audio_key FROM feedback_replies WHERE reply_id = ? AND thread = ?",
                                {std::stoll(id), thread});
    // Full picture and thumbnail share one column. It only tells whether the reply has such a
    // file; the name is built again from the id and the kind.
    const char* column = kind == "audio" ? "audio_key" : "pic_key";
    if (row.is_null() || !row[column].is_string()) return feedbackRefusal(404, "no such file");
    auto bytes = files::read(core.filesDir() + "/" + feedbackKey(std::stoll(id), kind.c_str()));
    if (!bytes) return feedbackRefusal(404, "no such file");
    ApiReply reply;
    // Uploads were let in only as PNG or JPEG, so a picture without the PNG signature is sent as
    // JPEG.
    reply.contentType = kind == "audio" ? "audio/wav" : (bytes->rfind("\x89PNG", 0) == 0 ? "image/png" : "image/jpeg");
    reply.body = std::move(*bytes);
    return reply;
}

// Returns the new reply's id, or 0 for a malformed thread, an unfit text or a failed insert.
// Unlike the device's replies it must have a text, as it carries no files.
std::int64_t addFeedbackSupportReply(AppServer::Core& core, const std::string& thread, const std::string& text) {
    if (!isHex(thread, 32) || text.empty() || text.size() > kFeedbackTextBytes || !isCleanText(text)) return 0;
    std::lock_guard<std::mutex> lock(core.mutex);
    if (!core.db.exec("INSERT INTO feedback_replies(thread, type, content, created) VALUES (?, 'dev_reply', ?, ?)",
                      {thread, text, core.now()}))
        return 0;
    return core.db.lastInsertId();
}

}  // namespace platform::appserver
