/*
 * Keeps a feedback conversation for each user of the device and trades it with the service. Calls
 * that touch the thread begin with followOwner(), which swaps the state in memory when the user
 * has changed. A new reply is written to the pending folder, joins replies_ and outgoing_, and
 * goes through send(), sendNext() and transmit() one at a time; sent() then puts the service's
 * version in its place or marks it failed. get() replaces the thread by the service's replies
 * followed by the unsent ones. Callbacks compare generation_ to keep late answers out of another
 * user's thread.
 */
#include "platform/feedback/um_feedback.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "platform/feedback/um_recorder.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

namespace net = platform::net;

namespace {

// Earlier versions kept one thread for the device under this key.
constexpr const char* kDeviceThreadKey = "umfeedback.thread";
constexpr const char* kThreadKeyPrefix = "umfeedback.thread.";
constexpr const char* kPendingFile = "pending.json";

// Times the client takes from the service, in ms since 1970: a reply from
// before 1970 or after 2100 is no reply of this service, and a clock of the
// service outside 2000..2100 is not used to move the ages. Bounded both, a
// moved time cannot overflow.
constexpr std::int64_t kLatestMs = 4102444800000;
constexpr std::int64_t kEarliestServiceNowMs = 946684800000;
// A voice note's length in seconds (the service keeps up to ten minutes).
constexpr double kLongestNoteSeconds = 3600;
// The service's answers are JSON pages: a larger one fails as too large.
// Pictures and voice notes are fetched with the client's own limit.
constexpr std::size_t kMaxThreadAnswerBytes = 4 * 1024 * 1024;

std::shared_ptr<UMFeedback>& umFeedbackShared() {
    static std::shared_ptr<UMFeedback> client;
    return client;
}

std::function<std::string()>& umFeedbackOwnerSource() {
    static std::function<std::string()> source;
    return source;
}

// Ids become parts of file names, so '/' and '.' are ruled out and the length is bounded. The
// client's own local- ids pass as well. The character is taken as unsigned because isalnum() is
// undefined for a negative value.
bool umFeedbackIsId(const std::string& id) {
    return !id.empty() && id.size() <= 64 &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// A user id as a folder and key name: letters, digits, '-' and '_' as they
// are, anything else by its digest.
std::string umFeedbackOwnerKey(const std::string& owner) {
    if (owner.empty()) return "nobody";
    // 501 stays 501, while a@b becomes the first 40 hex digits of its SHA-256. The 40 bounds both
    // forms.
    return umFeedbackIsId(owner) && owner.size() <= 40 ? owner : platform::crypto::sha256Hex(owner).substr(0, 40);
}

std::string umFeedbackPendingFolder(const std::string& ownerKey) {
    // In the library folder and not in the caches, which the platform may clear: after a restart
    // these files are the only copy of a reply that has not been sent.
    return platform::Sandbox::shared().libraryPath() + "umfeedback/" + ownerKey;
}

bool umFeedbackIsInteger(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }

// The code of an answer: only a whole number counts.
std::int64_t umFeedbackCode(const Json& answer) {
    if (!answer.is_object()) return -1;
    auto it = answer.find("code");
    if (it == answer.end() || !it->is_number_integer()) return -1;
    return it->get<std::int64_t>();
}

std::string umFeedbackMessage(const Json& answer) {
    if (answer.is_object())
        if (auto it = answer.find("msg");
            it != answer.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    return "refused";
}

}  // namespace

// Rebuilds a reply from the keys the client knows. Others are dropped, and a known key of the
// wrong kind or range refuses the whole reply; only reply_id has to be there. It is used on the
// service's replies and on those read back from disk, so the rest of the code can read held
// replies without checking their kinds again.
std::optional<Json> UMFeedback::fittingReply(const Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    Json out = Json::object();
    for (const char* key : {"reply_id", "type", "content", "pic_id"}) {
        auto it = reply.find(key);
        if (it == reply.end()) continue;
        if (!it->is_string()) return std::nullopt;
        out[key] = *it;
    }
    // Ids name the device's files of a reply: letters, digits, '-' and '_'.
    if (!out.contains("reply_id") || !umFeedbackIsId(out["reply_id"].get_ref<const std::string&>()))
        return std::nullopt;
    if (auto it = reply.find("audio"); it != reply.end()) out["audio"] = true;
    if (auto it = reply.find("audio_length"); it != reply.end()) {
        // Both bounds sit inside the negation so that a NaN, which fails both comparisons, is
        // refused as well.
        if (!it->is_number() || !(it->get<double>() >= 0 && it->get<double>() <= kLongestNoteSeconds))
            return std::nullopt;
        out["audio_length"] = *it;
    }
    if (auto it = reply.find("audio_seconds"); it != reply.end()) {
        if (!it->is_number() || !(it->get<double>() >= 0 && it->get<double>() <= kLongestNoteSeconds))
            return std::nullopt;
        out["audio_seconds"] = *it;
    }
    if (auto it = reply.find("created_at"); it != reply.end()) {
        // Whole milliseconds; a fraction is dropped.
        if (!it->is_number() || !(it->get<double>() >= 0 && it->get<double>() <= static_cast<double>(kLatestMs)))
            return std::nullopt;
        // The range is checked before the cast, since casting a double outside int64 is undefined.
        // 1500.7 becomes 1500, while 1e300 has been refused above.
        out["created_at"] =
            umFeedbackIsInteger(*it) ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
    }
    if (auto it = reply.find("is_failed"); it != reply.end()) {
        if (!it->is_boolean()) return std::nullopt;
        out["is_failed"] = *it;
    }
    return out;
}

std::shared_ptr<UMFeedback> UMFeedback::sharedInstance() {
    auto& client = umFeedbackShared();
    if (!client) client = std::shared_ptr<UMFeedback>(new UMFeedback());
    return client;
}

void UMFeedback::resetShared() { umFeedbackShared().reset(); }

void UMFeedback::setOwnerSource(std::function<std::string()> source) { umFeedbackOwnerSource() = std::move(source); }

bool UMFeedback::hasOwnerSource() { return static_cast<bool>(umFeedbackOwnerSource()); }

UMFeedback::UMFeedback() = default;

// The client is not told of a change of user but asks the owner source; with no source the key is
// nobody. On the very first call ownerKey_ is empty and differs from any key, so this also loads
// the kept replies after a start.
void UMFeedback::followOwner() {
    const auto& source = umFeedbackOwnerSource();
    const std::string key = umFeedbackOwnerKey(source ? source() : std::string());
    if (ownerKey_ == key) return;
    // Nothing of the previous user stays in memory: their replies, the
    // pictures they had, what they still had to send.
    ownerKey_ = key;
    // Requests remember the generation they were sent in. From here on the answers to older ones
    // are kept out of this user's thread.
    ++generation_;
    replies_.clear();
    outgoing_.clear();
    // The previous user's post still in flight holds back nothing of this one's.
    toSend_.clear();
    // The older post's answer will not clear this, as its generation no longer matches. Left true,
    // it would keep the new user's replies from being sent.
    sending_ = false;
    thumbs_.clear();
    images_.clear();
    // The same holds for pictures being fetched: their answers return before they erase their key,
    // and a key left here would block that picture from then on.
    fetching_.clear();
    loadPending();
}

// The reference is into the live list, which a fetch, a send or a change of user alters; copy what
// has to outlast that.
const std::vector<Json>& UMFeedback::topicAndReplies() {
    followOwner();
    return replies_;
}

std::string UMFeedback::threadId() {
    followOwner();
    auto& defaults = platform::UserDefaults::standard();
    const std::string key = kThreadKeyPrefix + *ownerKey_;
    if (auto id = defaults.stringForKey(key); id && id->size() == 32) return *id;
    // The device's thread of an earlier version goes to the first user who
    // opens the conversation after the update (most likely whose it was),
    // and to nobody else.
    std::string id;
    if (auto old = defaults.stringForKey(kDeviceThreadKey); old && old->size() == 32) {
        id = *old;
    } else {
        std::ostringstream hex;
        // Four numbers of 32 bits at 8 hex digits each make the 32 characters. The zero fill
        // matters: 0x1f has to come out as 0000001f, or the id would be short and not be accepted
        // at the next call.
        for (int i = 0; i < 4; ++i)
            hex << std::hex << std::setw(8) << std::setfill('0') << platform::crypto::random32();
        id = hex.str();
    }
    defaults.remove(kDeviceThreadKey);
    defaults.setString(key, id);
    return id;
}

std::string UMFeedback::serviceUrl(const std::string& path) const {
    return platform::Settings::shared().text("api.host") + "/feedback/" + path;
}

std::string UMFeedback::folder() const {
    return platform::Sandbox::shared().cachesPath() + "umfeedback/" + ownerKey_.value_or("nobody");
}

std::string UMFeedback::pendingFolder() const { return umFeedbackPendingFolder(ownerKey_.value_or("nobody")); }

// The replies still to be sent, with what they carry, as the user left them:
// after a restart they show as failed and go when sent again.
void UMFeedback::loadPending() {
    const std::string dir = pendingFolder();
    auto text = platform::files::read(dir + "/" + kPendingFile);
    if (!text) return;
    const Json kept = platform::parseJson(*text);
    if (!kept.is_array()) return;
    for (const Json& entry : kept) {
        auto reply = fittingReply(entry);
        if (!reply || (*reply)["reply_id"].get<std::string>().rfind("local-", 0) != 0) continue;
        const std::string id = (*reply)["reply_id"];
        if (find(id)) continue;
        Outgoing out;
        if (reply->contains("audio")) {
            // A voice note whose sound is missing has nothing left to send, so it is dropped and
            // not shown as failed. Pictures are treated the same way below.
            out.audio = platform::files::read(dir + "/" + id + ".wav");
            if (!out.audio) continue;
        }
        if (reply->contains("pic_id")) {
            out.image = platform::files::read(dir + "/" + id + ".jpg");
            out.thumb = platform::files::read(dir + "/" + id + ".png");
            if (!out.image || !out.thumb) continue;
            if (auto image = platform::gfx::Image::decode(*out.image)) images_[id] = image;
            if (auto thumb = platform::gfx::Image::decode(*out.thumb)) thumbs_[id] = thumb;
        }
        (*reply)["is_failed"] = true;
        replies_.push_back(std::move(*reply));
        outgoing_[id] = std::move(out);
    }
}

void UMFeedback::savePending() {
    const std::string dir = pendingFolder();
    Json kept = Json::array();
    // outgoing_ decides what is kept: a reply leaves the file by being erased there. The order is
    // that of the thread.
    for (const auto& r : replies_)
        if (outgoing_.count(r.value("reply_id", ""))) kept.push_back(r);
    // With nothing to keep, no file is made for a user who has none. An existing one is rewritten
    // as an empty list, or its old replies would come back at the next start.
    if (kept.empty() && !platform::files::exists(dir + "/" + kPendingFile)) return;
    platform::files::makeDirectories(dir);
    platform::files::writeAtomic(dir + "/" + kPendingFile, kept.dump());
}

bool UMFeedback::audioEnabled() const { return platform::Settings::shared().boolean("feedback.audio", true); }

std::shared_ptr<UMRecorder> UMFeedback::getRecorder() {
    if (!recorder_) {
        recorder_ = std::make_shared<UMRecorder>(platform::Sandbox::shared().cachesPath() + "umfeedback");
        // The client owns the recorder, so a strong pointer in this callback would be a cycle and
        // neither would be freed. With the client gone the recorder still gets its answer, an
        // empty path.
        std::weak_ptr<UMFeedback> weak = weak_from_this();
        recorder_->audioSource = [weak](const std::string& replyId, std::function<void(const std::string&)> done) {
            if (auto self = weak.lock()) self->audioFor(replyId, std::move(done));
            else done("");
        };
    }
    return recorder_;
}

std::string UMFeedback::localId() {
    // Unique across restarts: kept replies keep their local ids.
    std::ostringstream hex;
    hex << "local-" << std::hex << std::setw(8) << std::setfill('0') << platform::crypto::random32() << std::setw(8)
        << std::setfill('0') << platform::crypto::random32() << "-" << std::dec << ++nextLocal_;
    return hex.str();
}

Json* UMFeedback::find(const std::string& replyId) {
    for (auto& r : replies_)
        if (r.value("reply_id", "") == replyId) return &r;
    return nullptr;
}

// A reply marked failed is sent again under its old id, one with content becomes a new text, and
// anything else takes the recorder's note. A new reply is written to disk and put in both lists
// before it is queued, so it can be sent again if the app ends or the connection is lost.
void UMFeedback::sendButtonPressed(const Json& reply) {
    followOwner();
    if (reply.is_object() && reply.contains("is_failed") && reply["is_failed"] == true) {
        auto id = reply.find("reply_id");
        if (id == reply.end() || !id->is_string()) return;
        // Both have to hold the id still: a reply that has gone since the screen showed it is left
        // alone and not sent twice.
        if (Json* kept = find(*id); kept && outgoing_.count(*id)) {
            (*kept)["is_failed"] = false;
            send(*id);
        }
        return;
    }
    Json entry = {{"type", "user_reply"}, {"content", ""}, {"created_at", platform::nowMs()}};
    const std::string id = localId();
    entry["reply_id"] = id;
    Outgoing out;
    const std::string dir = pendingFolder();
    platform::files::makeDirectories(dir);
    if (reply.is_object() && reply.contains("content")) {
        if (!reply["content"].is_string()) return;
        entry["content"] = reply["content"];
    } else {
        auto recorder = getRecorder();
        out.audio = recorder->takeAudioData();
        if (!out.audio) return;
        entry["audio"] = true;
        entry["audio_length"] = static_cast<std::int64_t>(recorder->duration() + 0.5);
        entry["audio_seconds"] = recorder->duration();
        // The sound is written before the list names it, as loadPending() drops an entry whose
        // file is missing.
        platform::files::writeAtomic(dir + "/" + id + ".wav", *out.audio);
    }
    replies_.push_back(std::move(entry));
    outgoing_[id] = std::move(out);
    savePending();
    send(id);
}

void UMFeedback::post(const std::shared_ptr<platform::gfx::Image>& mediaImage) {
    followOwner();
    if (!mediaImage) return;
    const std::string id = localId();
    const auto full = mediaImage->jpegData();
    const auto size = mediaImage->size();
    // The smaller ratio keeps the whole picture inside the box with its shape. For 640 by 480 the
    // height decides and the width comes to 67. max() keeps a size of 0 from being a divisor here,
    // and below it leaves a thin strip at least one pixel across.
    const double fit = std::min(kThumbWidth / std::max(1.0, size.width), kThumbHeight / std::max(1.0, size.height));
    auto thumb = mediaImage->resized(
        {std::max(1.0, std::round(size.width * fit)), std::max(1.0, std::round(size.height * fit))});
    const auto thumbBytes = thumb ? thumb->pngData() : std::vector<std::uint8_t>{};
    Outgoing out;
    out.image = std::string(full.begin(), full.end());
    out.thumb = std::string(thumbBytes.begin(), thumbBytes.end());
    const std::string dir = pendingFolder();
    platform::files::makeDirectories(dir);
    platform::files::writeAtomic(dir + "/" + id + ".jpg", *out.image);
    platform::files::writeAtomic(dir + "/" + id + ".png", *out.thumb);
    images_[id] = mediaImage;
    thumbs_[id] = thumb;
    replies_.push_back(
        {{"type", "user_reply"}, {"content", ""}, {"pic_id", id}, {"reply_id", id}, {"created_at", platform::nowMs()}});
    outgoing_[id] = std::move(out);
    savePending();
    send(id);
}

void UMFeedback::send(const std::string& id) {
    if (std::find(toSend_.begin(), toSend_.end(), id) == toSend_.end()) toSend_.push_back(id);
    sendNext();
}

void UMFeedback::sendNext() {
    while (!sending_ && !toSend_.empty()) {
        const std::string id = toSend_.front();
        toSend_.pop_front();
        // An id may have been queued again while its post was under way. After a success it is in
        // neither list and is skipped here, which keeps the reply from going twice.
        if (!find(id) || !outgoing_.count(id)) continue;
        sending_ = true;
        transmit(id);
    }
}

void UMFeedback::transmit(const std::string& id) {
    Json* reply = find(id);
    std::weak_ptr<UMFeedback> weak = weak_from_this();
    const std::uint64_t generation = generation_;
    const std::string owner = *ownerKey_;
    auto answered = [weak, id, generation, owner](const net::Result& result) {
        auto self = weak.lock();
        if (!self) return;
        // sending_ is cleared first, so the queue can move on even when the delegate, told inside
        // sent(), sends another reply; sendNext() then finds a post out and starts no second one.
        if (self->generation_ == generation) {
            self->sending_ = false;
            self->sent(id, result);
            self->sendNext();
        } else if (result.ok()) {
            // The post was made before a change of user. A failure needs nothing here, as the
            // reply is still in its owner's pending list.
            self->sentForOther(owner, id);
        }
    };
    if (!platform::Application::shared().internetReachable()) {
        // As the system answers when the device is offline.
        net::Result offline;
        offline.error = net::NetError::make(net::NetErrorCode::NotConnectedToInternet,
                                            "The Internet connection appears to be offline.");
        // Posted and not called directly, so that the delegate hears of the failure after the call
        // that started the send has returned.
        platform::RunLoop::main().post([answered, offline] { answered(offline); });
        return;
    }
    const Outgoing& out = outgoing_[id];
    net::Request request;
    request.method = net::Method::Post;
    request.url = serviceUrl("replies");
    request.multipart = true;
    request.timeout = 30;
    request.maxAnswerBytes = kMaxThreadAnswerBytes;
    request.fields.push_back({"thread", threadId()});
    request.fields.push_back({"content", reply->value("content", "")});
    if (out.audio) {
        request.fields.push_back({"audio_length", std::to_string(reply->value("audio_seconds", 0.0))});
        request.files.push_back(net::FilePart::fromBytes("audio", "note.wav", *out.audio, "audio/wav"));
    }
    if (out.image) {
        request.files.push_back(net::FilePart::fromBytes("image", "picture.jpg", *out.image, "image/jpeg"));
        request.files.push_back(net::FilePart::fromBytes("thumb", "thumb.png", *out.thumb, "image/png"));
    }
    net::HttpClient::shared().send(request, answered);
}

void UMFeedback::sent(const std::string& id, const net::Result& result) {
    Json* reply = find(id);
    net::NetError error = result.error;
    Json answer = result.ok() ? platform::parseJson(result.response.body) : Json();
    std::optional<Json> kept;
    if (error.ok() && umFeedbackCode(answer) == 0 && answer.contains("reply")) kept = fittingReply(answer["reply"]);
    // A send counts as done only with a kept reply that fits. A refusal, an unreadable answer and
    // a code of 0 without a reply end as errors alike.
    if (error.ok() && !kept)
        error = net::NetError::make(net::NetErrorCode::BadServerResponse, umFeedbackMessage(answer));
    if (reply) {
        if (error.ok()) {
            // The service's ids from now on; the files the device had follow them.
            const std::string serverId = (*kept)["reply_id"];
            const std::string picId = kept->value("pic_id", serverId);
            // The pictures are put under the service's id too, so the screen does not have to
            // fetch what the device just sent.
            if (auto it = images_.find(id); it != images_.end()) {
                images_[picId] = it->second;
                thumbs_[picId] = thumbs_[id];
            }
            const std::string dir = pendingFolder();
            if (reply->contains("audio")) {
                platform::files::makeDirectories(folder());
                // This is the name audioFor() looks for: reply 30 becomes audio-30.wav, so playing
                // one's own note needs no download. It has to run before the loop below, which
                // removes the pending files.
                platform::files::rename(dir + "/" + id + ".wav", folder() + "/audio-" + serverId + ".wav");
            }
            Json updated = *kept;
            // A time in the answer would be by the service's clock, and no shift is worked out
            // here as in get(), so the device's own time is kept until the next fetch.
            updated["created_at"] = (*reply)["created_at"];
            if (reply->contains("audio_length") && !updated.contains("audio_length"))
                updated["audio_length"] = (*reply)["audio_length"];
            *reply = updated;
            outgoing_.erase(id);
            for (const char* ext : {".wav", ".jpg", ".png"}) platform::files::remove(dir + "/" + id + ext);
        } else {
            (*reply)["is_failed"] = true;
        }
        savePending();
    }
    // The pointer is to a local and good only during the call. The lists are up to date by now, so
    // the delegate may read the thread or send again.
    if (auto d = delegate_.lock()) d->postFinishedWithError(error.ok() ? nullptr : &error);
}

void UMFeedback::sentForOther(const std::string& ownerKey, const std::string& id) {
    // The answer is not read for the user now on the device; that it came
    // with a success is enough to drop the reply from its owner's list.
    const std::string dir = umFeedbackPendingFolder(ownerKey);
    auto text = platform::files::read(dir + "/" + kPendingFile);
    if (!text) return;
    Json kept = platform::parseJson(*text);
    if (!kept.is_array()) return;
    Json left = Json::array();
    for (const auto& r : kept)
        if (!(r.is_object() && r.value("reply_id", Json()) == Json(id))) left.push_back(r);
    platform::files::writeAtomic(dir + "/" + kPendingFile, left.dump());
    for (const char* ext : {".wav", ".jpg", ".png"}) platform::files::remove(dir + "/" + id + ext);
}

void UMFeedback::get() {
    followOwner();
    std::weak_ptr<UMFeedback> weak = weak_from_this();
    const std::uint64_t generation = generation_;
    auto request = net::Request::form(net::Method::Get, serviceUrl("replies"), {{"thread", threadId()}});
    request.cachePolicy = net::CachePolicy::ReloadIgnoringCache;
    request.maxAnswerBytes = kMaxThreadAnswerBytes;
    net::HttpClient::shared().send(request, [weak, generation](const net::Result& result) {
        auto self = weak.lock();
        // Another user's thread is not shown to this one.
        if (!self || self->generation_ != generation) return;
        net::NetError error = result.error;
        Json answer = result.ok() ? platform::parseJson(result.response.body) : Json();
        // The order of the tests matters: a code of 0 means the answer is an object, and looking
        // up a key in a list would throw. A missing replies key reads as null and fails.
        if (error.ok() && umFeedbackCode(answer) == 0 && answer["replies"].is_array()) {
            // The service's thread, then what is still to be sent, in order.
            std::vector<Json> merged;
            for (const auto& r : answer["replies"])
                if (auto reply = fittingReply(r)) merged.push_back(std::move(*reply));
            // Times as the device's clock has them.
            const Json& now = answer["now"];
            if (now.is_number_integer() && now.get<std::int64_t>() >= kEarliestServiceNowMs &&
                now.get<std::int64_t>() <= kLatestMs) {
                // Device minus service: with the device at 12:00 and the service at 09:00 the
                // shift is three hours, and a reply of 08:50 reads 11:50, ten minutes old on both
                // clocks.
                const std::int64_t skew = platform::nowMs() - now.get<std::int64_t>();
                for (auto& r : merged)
                    if (r.contains("created_at")) r["created_at"] = r["created_at"].get<std::int64_t>() + skew;
            }
            // Replies in outgoing_ have failed, are waiting or are under way, so the service may
            // not have them; without this a fetch would take them off the screen. The other held
            // replies give way to the service's list.
            for (const auto& r : self->replies_)
                if (self->outgoing_.count(r.value("reply_id", ""))) merged.push_back(r);
            self->replies_ = std::move(merged);
        } else if (error.ok()) {
            error = net::NetError::make(net::NetErrorCode::BadServerResponse, "the thread could not be read");
        }
        if (auto d = self->delegate_.lock()) d->getFinishedWithError(error.ok() ? nullptr : &error);
    });
}

std::shared_ptr<platform::gfx::Image> UMFeedback::imageByID(const std::string& picId) {
    followOwner();
    if (auto it = images_.find(picId); it != images_.end()) return it->second;
    fetchImage(picId, false);
    return nullptr;
}

std::shared_ptr<platform::gfx::Image> UMFeedback::thumbImageByID(const std::string& picId) {
    followOwner();
    if (auto it = thumbs_.find(picId); it != thumbs_.end()) return it->second;
    fetchImage(picId, true);
    return nullptr;
}

void UMFeedback::fetchImage(const std::string& picId, bool thumb) {
    const std::string key = (thumb ? "thumb/" : "full/") + picId;
    // insert() comes last, so a refused id is not left in fetching_. A local id is unknown to the
    // service, and a key already in the set has a request under way.
    if (picId.empty() || picId.rfind("local-", 0) == 0 || !fetching_.insert(key).second) return;
    std::weak_ptr<UMFeedback> weak = weak_from_this();
    const std::uint64_t generation = generation_;
    net::HttpClient::shared().send(net::Request::form(net::Method::Get, serviceUrl(key), {{"thread", threadId()}}),
                                   [weak, key, picId, thumb, generation](const net::Result& result) {
                                       auto self = weak.lock();
                                       if (!self || self->generation_ != generation) return;
                                       // Freed before the result is looked at, so after a failure
                                       // the next ask starts a new fetch.
                                       self->fetching_.erase(key);
                                       if (!result.ok() || result.response.status != 200) return;
                                       auto image = platform::gfx::Image::decode(result.response.body);
                                       if (!image) return;
                                       (thumb ? self->thumbs_ : self->images_)[picId] = image;
                                       if (auto d = self->delegate_.lock()) d->imageArrived(picId);
                                   });
}

// done is called once on each path, with a file to play or with an empty path. An unsent note
// comes from the pending folder, a sent one from the cache folder or else from the service.
void UMFeedback::audioFor(const std::string& replyId, std::function<void(const std::string&)> done) {
    followOwner();
    if (!umFeedbackIsId(replyId)) return done("");
    if (replyId.rfind("local-", 0) == 0) {
        const std::string pending = pendingFolder() + "/" + replyId + ".wav";
        return done(platform::files::exists(pending) ? pending : "");
    }
    const std::string path = folder() + "/audio-" + replyId + ".wav";
    if (platform::files::exists(path)) return done(path);
    net::HttpClient::shared().send(
        net::Request::form(net::Method::Get, serviceUrl("audio/" + replyId), {{"thread", threadId()}}),
        [path, done](const net::Result& result) {
            if (!result.ok() || result.response.status != 200) return done("");
            // The folder is taken from path and not from folder(), which may be another user's by
            // the time the answer comes.
            platform::files::makeDirectories(path.substr(0, path.rfind('/')));
            done(platform::files::writeAtomic(path, result.response.body) ? path : "");
        });
}
