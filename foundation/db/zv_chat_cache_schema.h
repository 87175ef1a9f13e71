#pragma once
class MSDatabase;

// The chat display cache's tables (chat_group, user_info), as the app
// database's creation sequence makes them; the cache's table classes
// (foundation/chatcache) create theirs through these too. False without a
// connection or when the statement fails.
bool ZVCreateChatGroupTable(MSDatabase* db);
bool ZVCreateUserInfoTable(MSDatabase* db);
