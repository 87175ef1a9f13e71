/*
 * Gives the app handles on the conversations kept in the local store. A handle holds the shared
 * store and the chatter and type that form its key, but no messages or counts, so its calls go to
 * the store each time and two handles on one conversation see the same data. The client methods
 * first ask store() for the store and give an empty, null, false or zero result when there is
 * none.
 */
#include "platform/im/im_client_core.h"

namespace platform::im {

// ---- conversations ---------------------------------------------------------------------------

std::vector<std::shared_ptr<ImConversation>> ImClient::conversations() const {
    std::vector<std::shared_ptr<ImConversation>> out;
    auto s = store();
    if (!s) return out;
    for (auto& row : s->conversations()) out.push_back(std::make_shared<ImConversation>(s, row.chatter, row.type));
    return out;
}

std::shared_ptr<ImConversation> ImClient::conversationForChatter(const std::string& chatter, ImConversationType type,
                                                                 bool create) {
    // Null comes back without a store, for an empty chatter, or when the conversation is unknown
    // and create is false. Each successful call makes a new handle, so compare handles by key and
    // not by pointer.
    auto s = store();
    if (!s || chatter.empty()) return nullptr;
    if (auto row = s->conversation(chatter, type)) return std::make_shared<ImConversation>(s, row->chatter, row->type);
    if (!create) return nullptr;
    s->ensureConversation(chatter, type);
    return std::make_shared<ImConversation>(s, chatter, type);
}

bool ImClient::removeConversation(const std::string& chatter, ImConversationType type, bool deleteMessages) {
    auto s = store();
    if (!s) return false;
    bool removed = s->removeConversation(chatter, type, deleteMessages);
    // The delegates are called right here, on the calling thread and before the return, and only
    // if something was removed.
    if (removed) core_->eachDelegate([](ImChatDelegate& d) { d.didUnreadMessagesCountChanged(); });
    return removed;
}

void ImClient::removeConversations(const std::vector<std::pair<std::string, ImConversationType>>& conversations,
                                   bool deleteMessages) {
    // Each removal notifies on its own: of three conversations with one unknown to the store, the
    // delegates hear twice.
    for (const auto& [chatter, type] : conversations) removeConversation(chatter, type, deleteMessages);
}

void ImClient::postUnreadMessagesCountChanged() {
    // Goes through toMain, unlike the direct call in removeConversation.
    core_->toMain(
        [core = core_.get()] { core->eachDelegate([](ImChatDelegate& d) { d.didUnreadMessagesCountChanged(); }); });
}

int ImClient::totalUnreadMessagesCount() const {
    auto s = store();
    return s ? s->totalUnreadCount() : 0;
}

// The store must not be null, as the methods below use it unchecked; the client methods above test
// it before making a handle.
ImConversation::ImConversation(std::shared_ptr<ImStore> store, std::string chatter, ImConversationType type)
    : store_(std::move(store)), chatter_(std::move(chatter)), type_(type) {}

std::optional<ImMessage> ImConversation::latestMessage() const { return store_->latestMessage(chatter_, type_); }
int ImConversation::unreadMessagesCount() const { return store_->unreadCount(chatter_, type_); }
// True only if the store reports more than zero messages marked.
bool ImConversation::markAllMessagesAsRead(bool read) { return store_->markAllRead(chatter_, type_, read) > 0; }
bool ImConversation::markMessageWithId(const std::string& messageId, bool read) {
    auto m = store_->message(messageId);
    // The id is looked up without regard to conversation, so the message must match both the
    // chatter and the group flag before this handle may change it.
    if (!m || m->conversationChatter != chatter_ || m->isGroup != isGroup()) return false;
    m->isRead = read;
    return store_->update(*m);
}
std::vector<ImMessage> ImConversation::loadNumbersOfMessages(int count, std::int64_t beforeMs,
                                                             const std::string& beforeId) const {
    return store_->messages(chatter_, type_, count, beforeMs, beforeId);
}
bool ImConversation::removeMessage(const std::string& messageId) {
    return store_->removeMessage(chatter_, type_, messageId);
}
void ImConversation::removeAllMessages() { store_->removeAllMessages(chatter_, type_); }
bool ImConversation::insertMessage(const ImMessage& message) {
    // Works on a copy that is forced into this conversation, whatever the message said before. A
    // generated id stays in the copy, so the caller does not learn it from this call.
    ImMessage m = message;
    m.conversationChatter = chatter_;
    m.isGroup = isGroup();
    if (m.messageId.empty()) m.messageId = platform::crypto::uuidString();
    return store_->insert(m);
}
Json ImConversation::ext() const {
    auto row = store_->conversation(chatter_, type_);
    // A conversation without a row gives an empty object, so callers can look up keys without a
    // null check.
    return row ? row->ext : Json::object();
}
void ImConversation::setExt(const Json& ext) { store_->setConversationExt(chatter_, type_, ext); }

}  // namespace platform::im
