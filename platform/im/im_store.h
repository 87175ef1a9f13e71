#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/im/im_types.h"

struct sqlite3;

// The client's local message store: one SQLite file per IM user, holding
// every message (with its bodies and extension as JSON) and the
// conversations with their unread counts. Safe to use from any thread.
namespace platform::im {

// What became of a message written to the store: kept, held already (one
// copy per id), or not written (nothing changed), for want of room or
// another fault.
enum class ImStoreWrite { Added, Duplicate, Full, Failed };

struct ImConversationRow {
    std::string chatter;
    ImConversationType type = ImConversationType::Chat;
    int unreadCount = 0;
    std::int64_t latestTimestamp = 0;
    Json ext = Json::object();
    std::optional<ImMessage> latest;  // filled by conversationsWithLatest()
};

class ImStore {
public:
    // Opens (or makes) the store at `path`; false with `error` when it
    // cannot. A damaged file is moved aside ("<path>.damaged") and a new
    // store made in its place.
    bool open(const std::string& path, std::string& error);
    // Where the last open moved a damaged file ("" when it did not).
    const std::string& movedAside() const { return movedAside_; }
    void close();
    ImStore();
    ~ImStore();
    bool isOpen() const;
    const std::string& path() const { return path_; }

    // Adds a message; an incoming unread message raises the unread count.
    // Added only once the write is on the disk.
    ImStoreWrite add(const ImMessage& message);
    // The same, true only when it was added.
    bool insert(const ImMessage& message);
    // Many at once in one transaction; how many were new (0 when the
    // transaction could not be written).
    int insertAll(const std::vector<ImMessage>& messages);
    // Rewrites a stored message's state, flags, bodies and extension; false
    // when there is no such message or the change could not be written.
    bool update(const ImMessage& message);
    // Whether the last failed write failed for want of room on the disk.
    bool lastWriteFull() const;
    std::optional<ImMessage> message(const std::string& messageId) const;
    // A conversation is a chatter and its kind: a group and a user of one
    // name are two conversations.
    bool removeMessage(const std::string& chatter, ImConversationType type, const std::string& messageId);
    bool removeAllMessages(const std::string& chatter, ImConversationType type);

    // Conversations, the newest first; one row is made for a chatter and
    // kind on its first message or when asked to make it.
    std::vector<ImConversationRow> conversations() const;
    // The same with each one's latest message, in one query (the list's rows).
    std::vector<ImConversationRow> conversationsWithLatest() const;
    std::optional<ImConversationRow> conversation(const std::string& chatter, ImConversationType type) const;
    void ensureConversation(const std::string& chatter, ImConversationType type);
    bool removeConversation(const std::string& chatter, ImConversationType type, bool deleteMessages);
    void setConversationExt(const std::string& chatter, ImConversationType type, const Json& ext);

    // Up to `count` messages of a conversation older than `beforeMs` (0 = now and
    // later too), oldest first. The order is time, then arrival; with
    // `beforeId` (a message at `beforeMs`) the page ends right before it, so
    // that messages of one millisecond are split between pages, not lost.
    std::vector<ImMessage> messages(const std::string& chatter, ImConversationType type, int count,
                                    std::int64_t beforeMs, const std::string& beforeId = {}) const;
    std::optional<ImMessage> latestMessage(const std::string& chatter, ImConversationType type) const;
    int unreadCount(const std::string& chatter, ImConversationType type) const;
    int totalUnreadCount() const;
    // Marks every message of a chatter read (true) or unread; the count
    // follows. How many messages changed.
    int markAllRead(const std::string& chatter, ImConversationType type, bool read);
    bool markRead(const std::string& messageId);
    // Outgoing messages still to be sent (state sending), oldest first.
    std::vector<ImMessage> pendingOutgoing() const;

    // Folds the write-ahead log into the file, so the file alone holds
    // everything (before the app may be ended in the background).
    bool checkpoint();

    // Small named values of the account (the group list, options).
    std::optional<std::string> value(const std::string& key) const;
    void setValue(const std::string& key, const std::string& value);

private:
    class Checkpointer;
    bool openFile(const std::string& path, std::string& error);
    bool insertLocked(const ImMessage& message);
    bool exec(const char* sql) const;
    bool commit();
    ImStoreWrite rollback();
    ImStoreWrite failure();
    void noteFailure(int code);
    ImMessage rowToMessage(void* stmt) const;
    void recount(const std::string& chatter, ImConversationType type);
    // Copies the log into the file on a thread of its own: its syncs can
    // take a second on a busy disk, and no writer waits for them.
    std::unique_ptr<Checkpointer> checkpointer_;
    mutable std::recursive_mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string path_;
    bool damaged_ = false;
    std::string movedAside_;
    bool lastFull_ = false;      // the last failed write found the disk full
    bool failedLocked_ = false;  // a statement of the open transaction failed
};

// Bodies to and from the JSON the store and the wire use.
Json imBodiesToJson(const std::vector<ImMessageBody>& bodies, bool forWire);
std::vector<ImMessageBody> imBodiesFromJson(const Json& json);

}  // namespace platform::im
