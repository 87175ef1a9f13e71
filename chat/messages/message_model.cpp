/*
 * Turns one IM message into the flat record a chat row shows, filling fields according to the kind
 * of the message's first body. A message given by value is first exchanged for the shared client's
 * live object, and from there both entry points run the same code. The fields are copied once when
 * the record is made, while status and id are read through the held message at each call. Building
 * a record can also write: a voice message without an extension gets an unplayed mark, stored
 * through the client.
 */
#include "chat/messages/message_model.h"

#include "chat/input/convert_to_common_emoticons_helper.h"
#include "platform/graphics/image.h"
#include "platform/im/im_client.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"

namespace im = platform::im;

namespace {

// Gives null for an empty path or a file that isn't there, so a thumbnail not yet fetched leaves
// the picture unset.
std::shared_ptr<platform::gfx::Image> modelPicture(const std::string& path) {
    if (path.empty() || !platform::files::exists(path)) return nullptr;
    return platform::gfx::Image::fromFile(path);
}

}  // namespace

int MessageModel::status() const {
    if (!message) return 0;
    // A message stored but not yet on its way is sending to the user.
    if (message->deliveryState == im::ImDeliveryState::Pending) return 1;
    // The other states keep the client's own enum number, so renumbering that enum would change
    // what rows compare against.
    return static_cast<int>(message->deliveryState);
}

std::string MessageModel::messageId() const { return message ? message->messageId : std::string(); }

std::shared_ptr<MessageModel> MessageModelManager::modelWithMessage(const im::ImMessage& message) {
    return modelWithMessage(im::ImClient::shared()->liveMessage(message));
}

std::shared_ptr<MessageModel> MessageModelManager::modelWithMessage(const std::shared_ptr<im::ImMessage>& message) {
    auto model = std::make_shared<MessageModel>();
    if (!message) return model;
    auto client = im::ImClient::shared();
    const auto login = client->loginInfo();
    // A copy of the first body, so later changes to the message's bodies don't reach
    // `messageBody`; further bodies are ignored.
    const std::optional<im::ImMessageBody> body =
        message->bodies.empty() ? std::nullopt : std::optional<im::ImMessageBody>(message->bodies.front());

    model->isRead = message->isRead;
    model->messageBody = body;
    model->message = message;
    model->type = body ? static_cast<std::int64_t>(body->kind) : 0;
    // Without a login nobody counts as the sender, and the message is treated as received.
    model->isSender = login && login->username == message->from;
    model->isPlaying = false;
    model->isChatGroup = message->isGroup;
    model->username = model->isChatGroup ? message->groupSenderName : message->from;
    model->headImageURL.clear();
    if (!body) return model;

    switch (body->kind) {
        case im::ImBodyKind::Text:
            model->content = ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(body->text);
            break;
        case im::ImBodyKind::Image:
            model->thumbnailSize = {body->width, body->height};
            model->size = {body->width, body->height};
            model->localPath = body->localPath;
            model->thumbnailImage = modelPicture(body->thumbnailLocalPath);
            // Needs `isSender` set above. A sent picture shows from the local thumbnail file, a
            // received one from its remote address.
            if (model->isSender) model->image = modelPicture(body->thumbnailLocalPath);
            else model->imageRemoteURL = body->remotePath;
            break;
        case im::ImBodyKind::Video:
            model->thumbnailSize = {body->width, body->height};
            model->size = {body->width, body->height};
            model->localPath = body->thumbnailLocalPath;
            model->thumbnailImage = modelPicture(body->thumbnailLocalPath);
            model->image = model->thumbnailImage;
            break;
        case im::ImBodyKind::Location:
            model->address = body->address;
            model->latitude = body->latitude;
            model->longitude = body->longitude;
            break;
        case im::ImBodyKind::Voice: {
            model->time = body->duration;
            model->chatVoice = body;
            // The client keeps an absent extension as an empty one.
            const bool hasExt = message->ext.is_object() && !message->ext.empty();
            if (hasExt) {
                auto it = message->ext.find(kMessageExtIsPlayed);
                model->isPlayed = it != message->ext.end() && it->is_boolean() && it->get<bool>();
                // The mark may also be a number: for 1 the line above gives false, as it isn't a
                // boolean, and this one corrects it to true.
                if (it != message->ext.end() && it->is_number()) model->isPlayed = it->get<double>() != 0;
            } else {
                // Only an empty extension is replaced. One with other keys but no mark is left as
                // it came and reads as unplayed.
                message->ext = Json{{kMessageExtIsPlayed, false}};
                client->updateMessageExtToDB(*message);
            }
            model->localPath = body->localPath;
            model->remotePath = body->remotePath;
            break;
        }
        default: break;
    }
    return model;
}
