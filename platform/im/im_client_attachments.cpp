#include "platform/im/im_client_core.h"

#include <filesystem>

namespace platform::im {

// ---- attachments ------------------------------------------------------------------

void ImClientCore::startUpload(ImMessage message) {
    if (!uploading.insert(message.messageId).second) return;
    // One attachment at a time: find the first that still needs the server.
    std::size_t index = message.bodies.size();
    for (std::size_t i = 0; i < message.bodies.size(); ++i)
        if (message.bodies[i].hasAttachment() && message.bodies[i].remotePath.empty()) {
            index = i;
            break;
        }
    if (index == message.bodies.size()) {
        uploading.erase(message.messageId);
        sendMessageNow(message);
        return;
    }
    const ImMessageBody& body = message.bodies[index];
    auto size = imFileSize(body.localPath);
    if (!size) {
        uploading.erase(message.messageId);
        markFailed(message.messageId, imError(ImErrorCode::AttachmentFailure, "the attachment's file cannot be read"));
        return;
    }
    const std::string name = body.displayName.empty() ? imFileName(body.localPath) : body.displayName;
    xmpp_stanza_t* iq = imUploadSlotRequest(ctx, "upload." + options.domain, name, *size, imContentType(body));
    auto weak = weak_from_this();
    const std::string path = body.localPath;
    const std::int64_t length = *size;
    sendIq(iq, [this, weak, message, index, path, length](xmpp_stanza_t* answer) mutable {
        ImUploadSlot slot;
        if (!answer || !imParseUploadSlot(answer, slot)) {
            uploading.erase(message.messageId);
            const bool tooLarge = answer && imStanzaErrorCondition(answer) == "not-acceptable";
            if (answer)
                markFailed(message.messageId,
                           tooLarge ? imError(ImErrorCode::TooLarge, "the attachment is over the server's limit")
                                    : imError(ImErrorCode::AttachmentFailure, "the server gave no upload slot"));
            return;  // no answer: the connection went; the reconnect sends it again
        }
        const std::string id = message.messageId;
        transfers->put(
            slot, path,
            [weak, id](double fraction) {
                auto self = weak.lock();
                if (!self) return;
                self->toMain([self, id, fraction] {
                    std::shared_ptr<ImStore> s;
                    {
                        std::lock_guard lock(self->mutex);
                        s = self->store;
                    }
                    auto m = s ? s->message(id) : std::nullopt;
                    if (!m) return;
                    self->eachDelegate([&](ImChatDelegate& d) { d.didFetchingMessageAttachments(*m, fraction); });
                });
            },
            [weak, message, index, slot, length](bool ok) mutable {
                auto self = weak.lock();
                if (!self) return;
                self->post([self, message, index, slot, ok, length]() mutable {
                    self->uploading.erase(message.messageId);
                    if (!ok) {
                        self->markFailed(message.messageId,
                                         imError(ImErrorCode::AttachmentFailure, "the attachment's upload failed"));
                        return;
                    }
                    std::shared_ptr<ImStore> s;
                    {
                        std::lock_guard lock(self->mutex);
                        s = self->store;
                    }
                    auto stored = s ? s->message(message.messageId) : std::nullopt;
                    if (!stored) return;
                    stored->bodies[index].remotePath = slot.getUrl;
                    stored->bodies[index].fileLength = length;
                    stored->bodies[index].attachmentDownloadState = ImDownloadState::Successed;
                    s->update(*stored);
                    self->sendMessageNow(*stored);  // the next attachment, or the message
                });
            });
    });
}

void ImClient::asyncFetchAttachment(const ImMessage& message, bool thumbnail, std::function<void(double)> progress,
                                    std::function<void(ImMessage, std::optional<ImError>)> completion) {
    auto core = core_;
    auto s = store();
    auto stored = s ? s->message(message.messageId) : std::nullopt;
    std::size_t index = stored ? stored->bodies.size() : 0;
    if (stored)
        for (std::size_t i = 0; i < stored->bodies.size(); ++i)
            if (stored->bodies[i].hasAttachment()) {
                index = i;
                break;
            }
    if (!stored || index == stored->bodies.size()) {
        core->toMain([completion, message] {
            if (completion) completion(message, imError(ImErrorCode::NotFound, "the message has no attachment"));
        });
        return;
    }
    ImMessageBody& body = stored->bodies[index];
    const std::string url = thumbnail ? body.thumbnailRemotePath : body.remotePath;
    if (url.empty()) {
        core->toMain([completion, message] {
            if (completion) completion(message, imError(ImErrorCode::NotFound, "the attachment is not on the server"));
        });
        return;
    }
    // Files land beside the store, named by the message (never by the
    // sender's file name, which could point elsewhere).
    const std::string dir = std::filesystem::path(s->path()).parent_path().string() + "/attachments/";
    const std::string ext = imSafeExtension(body.displayName.empty() ? url : body.displayName);
    const std::string target = dir + stored->messageId + (thumbnail ? "-thumb" : "") + ext;
    (thumbnail ? body.thumbnailDownloadState : body.attachmentDownloadState) = ImDownloadState::Downloading;
    s->update(*stored);
    const std::string id = stored->messageId;
    std::weak_ptr<ImClientCore> weak = core;
    core->transfers->get(
        url, target, body.fileLength,
        [weak, id, progress, s](double fraction) {
            auto self = weak.lock();
            if (!self) return;
            self->toMain([self, id, fraction, progress, s] {
                if (progress) progress(fraction);
                if (auto m = s->message(id))
                    self->eachDelegate([&](ImChatDelegate& d) { d.didFetchingMessageAttachments(*m, fraction); });
            });
        },
        [weak, id, index, thumbnail, target, s, completion](bool ok) {
            auto self = weak.lock();
            if (!self) return;
            self->toMain([self, id, index, thumbnail, target, s, completion, ok] {
                auto m = s->message(id);
                if (!m) return;
                ImMessageBody& b = m->bodies[index];
                auto& state = thumbnail ? b.thumbnailDownloadState : b.attachmentDownloadState;
                state = ok ? ImDownloadState::Successed : ImDownloadState::Failed;
                if (ok) (thumbnail ? b.thumbnailLocalPath : b.localPath) = target;
                s->update(*m);
                std::optional<ImError> error;
                if (!ok) error = imError(ImErrorCode::AttachmentFailure, "the attachment's download failed");
                if (completion) completion(*m, error);
                self->eachDelegate([&](ImChatDelegate& d) { d.didMessageAttachmentsStatusChanged(*m, error); });
            });
        });
}

}  // namespace platform::im
