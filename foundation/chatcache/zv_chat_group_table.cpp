/*
 * Reads and writes one group's row of chat_group on the connection the caller passes in. The
 * update looks for the row first and falls back to the insert when there is none. Both writers
 * store the member list as one joined text, which the query splits again. A null connection, or
 * for the writers a null group or one without an id, ends the call before any SQL runs.
 */
#include "foundation/chatcache/zv_chat_group_table.h"

#include <optional>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_chat_cache_schema.h"
#include "foundation/models/zv_chat_group.h"

bool ZVChatGroupTable::createTable(MSDatabase* db) { return ZVCreateChatGroupTable(db); }

std::shared_ptr<ZVChatGroup> ZVChatGroupTable::queryChatGroupInfo(MSDatabase* db, const std::string& groupId) {
    if (!db) return nullptr;
    MSResultSet rs = db->executeQuery(
        "SELECT group_subject,group_description,group_member FROM chat_group WHERE group_id=?", {groupId});
    if (!rs.next()) return nullptr;
    auto group = std::make_shared<ZVChatGroup>();
    group->groupId = groupId;
    group->groupSubject = rs.stringForColumnIndex(0);
    group->groupDescription = rs.stringForColumnIndex(1);
    // NULL leaves members absent, while an empty text still enters the branch and gives an empty
    // list.
    if (std::optional<std::string> members = rs.stringForColumnIndex(2)) {
        group->members = ZVChatGroup::splitMembers(*members);
    }
    return group;
}

bool ZVChatGroupTable::insertChatGroupInfo(MSDatabase* db, const ZVChatGroup* group) {
    if (!db || !group || !group->groupId) return false;
    std::optional<std::string> members = group->joinedMembers();
    return db->executeUpdate(
        "INSERT INTO chat_group (group_id,group_subject,group_description,group_member) VALUES (?,?,?,?)",
        {*group->groupId, group->groupSubject, group->groupDescription, members});
}

bool ZVChatGroupTable::updateChatGroupInfo(MSDatabase* db, const ZVChatGroup* group) {
    if (!db || !group || !group->groupId) return false;
    bool exists = false;
    {
        // The enclosing block ends the result set's life before the write that follows on the same
        // connection.
        MSResultSet rs = db->executeQuery("SELECT group_id FROM chat_group WHERE group_id=?", {*group->groupId});
        exists = rs.next();
    }
    if (!exists) return insertChatGroupInfo(db, group);
    std::optional<std::string> members = group->joinedMembers();
    // The id is bound last because its placeholder stands in the WHERE clause.
    return db->executeUpdate(
        "UPDATE chat_group SET group_subject=?,group_description=?,group_member=? WHERE group_id=?",
        {group->groupSubject, group->groupDescription, members, *group->groupId});
}
