#include "platform/feedback/um_feedback.h"

#include <algorithm>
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
constexpr const char* kThreadKey = "umfeedback.thread";
std::shared_ptr<UMFeedback>& umFeedbackShared() {
    static std::shared_ptr<UMFeedback> client;
    return client;
}
}  // namespace

std::shared_ptr<UMFeedback> UMFeedback::sharedInstance() {
    auto& client = umFeedbackShared();
    if (!client) client = std::shared_ptr<UMFeedback>(new UMFeedback());
    return client;
}

void UMFeedback::resetShared() { umFeedbackShared().reset(); }

UMFeedback::UMFeedback() = default;

std::string UMFeedback::threadId() const {
    auto& defaults = platform::UserDefaults::standard();
    if (auto id = defaults.stringForKey(kThreadKey); id && id->size() == 32) return *id;
    std::ostringstream hex;
    for (int i = 0; i < 4; ++i) hex << std::hex << std::setw(8) << std::setfill('0') << platform::crypto::random32();
    defaults.setString(kThreadKey, hex.str());
    return hex.str();
}

std::string UMFeedback::serviceUrl(const std::string& path) const {
    return platform::Settings::shared().text("api.host") + "/feedback/" + path;
}

std::string UMFeedback::folder() const { return platform::Sandbox::shared().cachesPath() + "umfeedback"; }

bool UMFeedback::audioEnabled() const { return platform::Settings::shared().boolean("feedback.audio", true); }

std::shared_ptr<UMRecorder> UMFeedback::getRecorder() {
    if (!recorder_) {
        recorder_ = std::make_shared<UMRecorder>(folder());
        std::weak_ptr<UMFeedback> weak = weak_from_this();
        recorder_->audioSource = [weak](const std::string& replyId, std::function<void(const std::string&)> done) {
            if (auto self = weak.lock()) self->audioFor(replyId, std::move(done));
            else done("");
        };
    }
    return recorder_;
}

std::string UMFeedback::localId() { return "local-" + std::to_string(++nextLocal_); }

Json* UMFeedback::find(const std::string& replyId) {
    for (auto& r : replies_)
        if (r.value("reply_id", "") == replyId) return &r;
    return nullptr;
}

void UMFeedback::sendButtonPressed(const Json& reply) {
    if (reply.is_object() && reply.value("is_failed", false)) {
        const std::string id = reply.value("reply_id", "");
        if (Json* kept = find(id); kept && outgoing_.count(id)) {
            (*kept)["is_failed"] = false;
            send(id);
        }
        return;
    }
    Json entry = {{"type", "user_reply"}, {"content", ""}, {"created_at", platform::nowMs()}};
    const std::string id = localId();
    entry["reply_id"] = id;
    Outgoing out;
    if (reply.is_object() && reply.contains("content")) {
        entry["content"] = reply["content"];
    } else {
        auto recorder = getRecorder();
        out.audio = recorder->takeAudioData();
        if (!out.audio) return;
        entry["audio"] = true;
        entry["audio_length"] = static_cast<std::int64_t>(recorder->duration() + 0.5);
        entry["audio_seconds"] = recorder->duration();
        platform::files::makeDirectories(folder());
        platform::files::writeAtomic(folder() + "/audio-" + id + ".wav", *out.audio);
    }
    replies_.push_back(std::move(entry));
    outgoing_[id] = std::move(out);
    send(id);
}

void UMFeedback::post(const std::shared_ptr<platform::gfx::Image>& mediaImage) {
    if (!mediaImage) return;
    const std::string id = localId();
    const auto full = mediaImage->jpegData();
    const auto size = mediaImage->size();
    const double fit = std::min(kThumbWidth / std::max(1.0, size.width), kThumbHeight / std::max(1.0, size.height));
    auto thumb = mediaImage->resized({std::max(1.0, std::round(size.width * fit)), std::max(1.0, std::round(size.height * fit))});
    const auto thumbBytes = thumb ? thumb->pngData() : std::vector<std::uint8_t>{};
    Outgoing out;
    out.image = std::string(full.begin(), full.end());
    out.thumb = std::string(thumbBytes.begin(), thumbBytes.end());
    images_[id] = mediaImage;
    thumbs_[id] = thumb;
    replies_.push_back({{"type", "user_reply"},
                        {"content", ""},
                        {"pic_id", id},
                        {"reply_id", id},
                        {"created_at", platform::nowMs()}});
    outgoing_[id] = std::move(out);
    send(id);
}

void UMFeedback::send(const std::string& id) {
    Json* reply = find(id);
    if (!reply) return;
    std::weak_ptr<UMFeedback> weak = weak_from_this();
    if (!platform::Application::shared().internetReachable()) {
        // As the system answers when the device is offline.
        net::Result offline;
        offline.error = net::NetError::make(net::NetErrorCode::NotConnectedToInternet,
                                            "The Internet connection appears to be offline.");
        platform::RunLoop::main().post([weak, id, offline] {
            if (auto self = weak.lock()) self->sent(id, offline);
        });
        return;
    }
    const Outgoing& out = outgoing_[id];
    net::Request request;
    request.method = net::Method::Post;
    request.url = serviceUrl("replies");
    request.multipart = true;
    request.timeout = 30;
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
    net::HttpClient::shared().send(request, [weak, id](const net::Result& result) {
        if (auto self = weak.lock()) self->sent(id, result);
    });
}

void UMFeedback::sent(const std::string& id, const net::Result& result) {
    Json* reply = find(id);
    net::NetError error = result.error;
    Json answer = result.ok() ? platform::parseJson(result.response.body) : Json();
    if (error.ok() && !(answer.is_object() && answer.value("code", -1) == 0 && answer.contains("reply")))
        error = net::NetError::make(net::NetErrorCode::BadServerResponse,
                                    answer.is_object() ? answer.value("msg", "refused") : "refused");
    if (reply) {
        if (error.ok()) {
            // The service's ids from now on; the files the device had follow them.
            const Json& kept = answer["reply"];
            const std::string serverId = kept.value("reply_id", "");
            if (auto it = images_.find(id); it != images_.end()) {
                images_[kept.value("pic_id", serverId)] = it->second;
                thumbs_[kept.value("pic_id", serverId)] = thumbs_[id];
            }
            if (reply->contains("audio"))
                platform::files::rename(folder() + "/audio-" + id + ".wav", folder() + "/audio-" + serverId + ".wav");
            Json updated = kept;
            updated["created_at"] = (*reply)["created_at"];
            if (reply->contains("audio_length") && !updated.contains("audio_length"))
                updated["audio_length"] = (*reply)["audio_length"];
            *reply = updated;
            outgoing_.erase(id);
        } else {
            (*reply)["is_failed"] = true;
        }
    }
    if (auto d = delegate_.lock()) d->postFinishedWithError(error.ok() ? nullptr : &error);
}

void UMFeedback::get() {
    std::weak_ptr<UMFeedback> weak = weak_from_this();
    auto request = net::Request::form(net::Method::Get, serviceUrl("replies"), {{"thread", threadId()}});
    request.cachePolicy = net::CachePolicy::ReloadIgnoringCache;
    net::HttpClient::shared().send(request, [weak](const net::Result& result) {
        auto self = weak.lock();
        if (!self) return;
        net::NetError error = result.error;
        Json answer = result.ok() ? platform::parseJson(result.response.body) : Json();
        if (error.ok() && answer.is_object() && answer.value("code", -1) == 0 && answer["replies"].is_array()) {
            // The service's thread, then what is still to be sent, in order.
            std::vector<Json> merged(answer["replies"].begin(), answer["replies"].end());
            // Times as the device's clock has them.
            if (answer["now"].is_number_integer()) {
                const std::int64_t skew = platform::nowMs() - answer["now"].get<std::int64_t>();
                for (auto& r : merged)
                    if (r["created_at"].is_number_integer()) r["created_at"] = r["created_at"].get<std::int64_t>() + skew;
            }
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
    if (auto it = images_.find(picId); it != images_.end()) return it->second;
    fetchImage(picId, false);
    return nullptr;
}

std::shared_ptr<platform::gfx::Image> UMFeedback::thumbImageByID(const std::string& picId) {
    if (auto it = thumbs_.find(picId); it != thumbs_.end()) return it->second;
    fetchImage(picId, true);
    return nullptr;
}

void UMFeedback::fetchImage(const std::string& picId, bool thumb) {
    const std::string key = (thumb ? "thumb/" : "full/") + picId;
    if (picId.empty() || picId.rfind("local-", 0) == 0 || !fetching_.insert(key).second) return;
    std::weak_ptr<UMFeedback> weak = weak_from_this();
    net::HttpClient::shared().send(net::Request::form(net::Method::Get, serviceUrl(key)),
                                   [weak, key, picId, thumb](const net::Result& result) {
                                       auto self = weak.lock();
                                       if (!self) return;
                                       self->fetching_.erase(key);
                                       if (!result.ok() || result.response.status != 200) return;
                                       auto image = platform::gfx::Image::decode(result.response.body);
                                       if (!image) return;
                                       (thumb ? self->thumbs_ : self->images_)[picId] = image;
                                       if (auto d = self->delegate_.lock()) d->imageArrived(picId);
                                   });
}

void UMFeedback::audioFor(const std::string& replyId, std::function<void(const std::string&)> done) {
    const std::string path = folder() + "/audio-" + replyId + ".wav";
    if (platform::files::exists(path)) return done(path);
    if (replyId.rfind("local-", 0) == 0) return done("");
    net::HttpClient::shared().send(net::Request::form(net::Method::Get, serviceUrl("audio/" + replyId)),
                                   [path, done](const net::Result& result) {
                                       if (!result.ok() || result.response.status != 200) return done("");
                                       platform::files::makeDirectories(path.substr(0, path.rfind('/')));
                                       done(platform::files::writeAtomic(path, result.response.body) ? path : "");
                                   });
}
