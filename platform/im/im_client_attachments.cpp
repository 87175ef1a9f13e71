/*
 * Moves message attachments to and from the server and works out where downloads land on disk. An
 * upload asks the server for a slot, puts the file there, writes the resulting address into the
 * stored message and hands that message back to sendMessageNow, so several files go up one after
 * another. A download marks the body as downloading in the store, fetches the file, then records
 * the state and local path before telling the caller and the delegates. The transfer callbacks
 * hold the core weakly and read the message from the store again, because it can change or vanish
 * while a file is moving. The origin that the upload service announces is passed on to the
 * transfers.
 */
#include "platform/im/im_client_core.h"

#include <filesystem>

namespace platform::im {

// Gives the local path for a download, or an empty string when the name is refused. With a store
// at /data/u/im.db and message id 42, a thumbnail goes to /data/u/attachments/42-thumb plus
// whatever extension imSafeExtension returns.
std::string imAttachmentTarget(const std::string& storePath, const std::string& messageId, bool thumbnail,
                               const std::string& nameForExtension) {
    if (!imIsSafeMessageId(messageId)) return "";
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical resolves links and dots in the part that exists and accepts a missing tail,
    // so the folder need not be there yet.
    const fs::path dir = fs::weakly_canonical(fs::path(storePath).parent_path() / "attachments", ec);
    if (ec || dir.empty()) return "";
    const fs::path target =
        fs::weakly_canonical(dir / (messageId + (thumbnail ? "-thumb" : "") + imSafeExtension(nameForExtension)), ec);
    // Both paths are resolved by now, so a target that a link or a separator leads elsewhere has a
    // different parent and is refused.
    if (ec || target.parent_path() != dir) return "";
    return target.string();
}

// Says whether a body still has a file to send, and through the optional thumbnail flag which one.
// The main file comes first: a video lacking both remote paths answers with the flag false, and
// with the flag true once remotePath is set.
bool imNeedsUpload(const ImMessageBody& body, bool* thumbnail) {
    if (thumbnail) *thumbnail = false;
    if (body.hasAttachment() && body.remotePath.empty()) return true;
    // A picture that is gone leaves the video without one.
    if (body.kind != ImBodyKind::Video || !body.thumbnailRemotePath.empty() || body.thumbnailLocalPath.empty() ||
        !imFileSize(body.thumbnailLocalPath))
        return false;
    if (thumbnail) *thumbnail = true;
    return true;
}

// ---- attachments ------------------------------------------------------------------

void ImClientCore::startUpload(ImMessage message) {
    // The id stays in uploading while a file is on its way, so a second call for the same message
    // returns here instead of sending the file twice.
    if (!uploading.insert(message.messageId).second) return;
    // One file at a time: the first that still needs the server.
    std::size_t index = message.bodies.size();
    bool thumbnail = false;
    for (std::size_t i = 0; i < message.bodies.size(); ++i)
        if (imNeedsUpload(message.bodies[i], &thumbnail)) {
            index = i;
            break;
        }
    // An index equal to the number of bodies means that no file is left to upload, so the message
    // itself can go.
    if (index == message.bodies.size()) {
        uploading.erase(message.messageId);
        sendMessageNow(message);
        return;
    }
    // A copy, so that dressing the thumbnail up as an image of its own for the slot request leaves
    // the message's video body as it was.
    ImMessageBody body = message.bodies[index];
    if (thumbnail) {
        body.kind = ImBodyKind::Image;
        body.localPath = body.thumbnailLocalPath;
        body.displayName = imFileName(body.thumbnailLocalPath);
    }
    auto size = imFileSize(body.localPath);
    if (!size) {
        uploading.erase(message.messageId);
        markFailed(message.messageId, imError(ImErrorCode::AttachmentFailure, "the attachment's file cannot be read"));
        return;
    }
    const std::string name = body.displayName.empty() ? imFileName(body.localPath) : body.displayName;
    xmpp_stanza_t* iq = imUploadSlotRequest(ctx, "upload." + options.domain, name, *size, imContentType(body));
    // The transfer can outlast the core, so its callbacks lock this pointer first and do nothing
    // if the core is gone.
    auto weak = weak_from_this();
    const std::string path = body.localPath;
    const std::int64_t length = *size;
    sendIq(iq, [this, weak, message, index, thumbnail, path, length](xmpp_stanza_t* answer) mutable {
        ImUploadSlot slot;
        if (!answer || !imParseUploadSlot(answer, slot)) {
            // Taken out on refusal and on silence alike, otherwise a later attempt would stop at
            // the insert above. Only an actual answer marks the message as failed.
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
                    // Delegates get the message as the store has it now; if it was deleted
                    // meanwhile, the progress is dropped.
                    auto m = s ? s->message(id) : std::nullopt;
                    if (!m) return;
                    self->eachDelegate([&](ImChatDelegate& d) { d.didFetchingMessageAttachments(*m, fraction); });
                });
            },
            [weak, message, index, thumbnail, slot, length](bool ok) mutable {
                auto self = weak.lock();
                if (!self) return;
                self->post([self, message, index, thumbnail, slot, ok, length]() mutable {
                    // This must come before sendMessageNow below: with the id still in the set,
                    // startUpload for the message's next file would return at once.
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
                    // The stored message is updated rather than the captured one, so changes made
                    // during the upload are kept. If it has been deleted, nothing is sent.
                    auto stored = s ? s->message(message.messageId) : std::nullopt;
                    if (!stored) return;
                    if (thumbnail) {
                        // Filling in the remote path is what makes imNeedsUpload pass over this
                        // file next time. A video with a thumbnail thus takes two uploads: the
                        // first sets remotePath, the second thumbnailRemotePath.
                        stored->bodies[index].thumbnailRemotePath = slot.getUrl;
                    } else {
                        stored->bodies[index].remotePath = slot.getUrl;
                        stored->bodies[index].fileLength = length;
                        // The sender already has the file locally, so there is nothing left to
                        // download.
                        stored->bodies[index].attachmentDownloadState = ImDownloadState::Successed;
                    }
                    s->update(*stored);
                    self->sendMessageNow(*stored);  // the next attachment, or the message
                });
            });
    });
}

// Works from the stored message, using the caller's copy for its id and for reporting an early
// refusal. Refusals reach completion through toMain, as the final result does.
void ImClient::asyncFetchAttachment(const ImMessage& message, bool thumbnail, std::function<void(double)> progress,
                                    std::function<void(ImMessage, std::optional<ImError>)> completion) {
    auto core = core_;
    auto s = store();
    auto stored = s ? s->message(message.messageId) : std::nullopt;
    std::size_t index = stored ? stored->bodies.size() : 0;
    if (stored)
        for (std::size_t i = 0; i < stored->bodies.size(); ++i)
            if (stored->bodies[i].hasAttachment()) {
                // The first body with an attachment is the one fetched; later ones are not
                // considered.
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
    // sender's file name, which could point elsewhere); a name whose path
    // would leave the folder is never written.
    const std::string target = imAttachmentTarget(s->path(), stored->messageId, thumbnail,
                                                  thumbnail || body.displayName.empty() ? url : body.displayName);
    if (target.empty()) {
        core->toMain([completion, message] {
            if (completion)
                completion(message, imError(ImErrorCode::AttachmentFailure, "the attachment has no safe name"));
        });
        return;
    }
    (thumbnail ? body.thumbnailDownloadState : body.attachmentDownloadState) = ImDownloadState::Downloading;
    // Saved before the transfer starts, so that anyone reading the store meanwhile sees the
    // download under way.
    s->update(*stored);
    const std::string id = stored->messageId;
    std::weak_ptr<ImClientCore> weak = core;
    // fileLength describes the main file, so a thumbnail passes 0 instead. The callbacks keep the
    // store they started with, so the result is written where the message was found.
    core->transfers->get(
        url, target, thumbnail ? 0 : body.fileLength,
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
                // Read again by id, so that saving the outcome does not overwrite changes made
                // since the download began.
                auto m = s->message(id);
                if (!m) return;
                ImMessageBody& b = m->bodies[index];
                auto& state = thumbnail ? b.thumbnailDownloadState : b.attachmentDownloadState;
                state = ok ? ImDownloadState::Successed : ImDownloadState::Failed;
                // The local path is set on success alone; after a failure it keeps its earlier
                // value and the state tells what happened.
                if (ok) (thumbnail ? b.thumbnailLocalPath : b.localPath) = target;
                s->update(*m);
                std::optional<ImError> error;
                if (!ok) error = imError(ImErrorCode::AttachmentFailure, "the attachment's download failed");
                if (completion) completion(*m, error);
                self->eachDelegate([&](ImChatDelegate& d) { d.didMessageAttachmentsStatusChanged(*m, error); });
            });
        });
}

// Asks the upload service to describe itself and looks for the origin in its answer. The callback
// then runs in every case, also when no answer came or no origin was found, so the caller's next
// step does not depend on the service.
void ImClientCore::fetchFileShareOrigin(std::function<void()> then) {
    const std::string service = "upload." + options.domain;
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_set_to(iq, service.c_str());
    // The 0 hands the query over to iq without taking another reference, so it is not released
    // here.
    xmpp_stanza_add_child_ex(iq, imNamed(ctx, "query", "http://jabber.org/protocol/disco#info"), 0);
    sendIq(iq, [this, service, then](xmpp_stanza_t* answer) {
        const char* from = answer ? xmpp_stanza_get_from(answer) : nullptr;
        // An answer from any address other than the service leaves q null, so the loop is skipped
        // and the allowed origin stays unchanged.
        xmpp_stanza_t* q = from && service == from
                               ? xmpp_stanza_get_child_by_ns(answer, "http://jabber.org/protocol/disco#info")
                               : nullptr;
        // The service's extended information: a form of ours naming the origin.
        for (xmpp_stanza_t* x = q ? xmpp_stanza_get_children(q) : nullptr; x; x = xmpp_stanza_get_next(x)) {
            const char* name = xmpp_stanza_get_name(x);
            if (!name || std::string(name) != "x") continue;
            // Declared for each form, so the type of one cannot be paired with the origin of
            // another.
            std::string formType, origin;
            for (xmpp_stanza_t* f = xmpp_stanza_get_children(x); f; f = xmpp_stanza_get_next(f)) {
                const char* var = xmpp_stanza_get_attribute(f, "var");
                xmpp_stanza_t* v = xmpp_stanza_get_child_by_name(f, "value");
                char* text = v ? xmpp_stanza_get_text(v) : nullptr;
                const std::string value = text ? text : "";
                // libstrophe allocates the text for the caller, so it is freed once copied.
                if (text) xmpp_free(ctx, text);
                if (var && std::string(var) == "FORM_TYPE") formType = value;
                if (var && std::string(var) == "origin") origin = value;
            }
            // Checked after all fields are read, since FORM_TYPE may come before or after origin.
            if (formType == kImFileShareFormType && !origin.empty()) transfers->setAllowedOrigin(origin);
        }
        if (then) then();
    });
}

}  // namespace platform::im
