#pragma once
#include <memory>
#include <string>

class MSDatabase;
class ZVChatGroup;

// Data access of the chat display cache's groups, table chat_group: id,
// subject, description and the members joined by ",". Every operation runs at
// once on the connection of the database job it is called from; failures
// change nothing and read as nothing.
class ZVChatGroupTable {
public:
    static bool createTable(MSDatabase* db);
    // The cached group with its four fields (NULL columns stay absent; an
    // empty member text is an empty member list).
    static std::shared_ptr<ZVChatGroup> queryChatGroupInfo(MSDatabase* db, const std::string& groupId);
    // One new row; a group without an id is not stored.
    static bool insertChatGroupInfo(MSDatabase* db, const ZVChatGroup* group);
    // Sets subject, description and members of the group's row, or inserts it.
    static bool updateChatGroupInfo(MSDatabase* db, const ZVChatGroup* group);
};
