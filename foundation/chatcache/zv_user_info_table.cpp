/*
 * Maps profiles to rows of user_info and back. Writes first settle the user id through idOf, then
 * turn the JSON fields into statement values with bindable; reads go the other way through
 * textColumn and the integer getters. An update looks for the row first and hands over to the
 * insert when there is none, so callers can use it for new and known users alike.
 */
#include "foundation/chatcache/zv_user_info_table.h"

#include <optional>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_chat_cache_schema.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"

namespace {

// A profile field as a statement value: absent is NULL; a text stays text
// (the column's affinity turns numeric text into a number).
MSSqlValue bindable(const Json& v) {
    if (v.is_string()) return MSSqlValue(v.get_ref<const std::string&>());
    if (v.is_boolean()) return MSSqlValue(v.get<bool>());
    if (v.is_number_integer()) return MSSqlValue(platform::longLongValue(v));
    if (v.is_number_float()) return MSSqlValue(std::optional<double>(v.get<double>()));
    // A null, an array or an object ends here, so in an update such a field clears the stored
    // column instead of leaving the old value.
    return MSSqlValue();
}

Json textColumn(const MSResultSet& rs, int i) {
    std::optional<std::string> s = rs.stringForColumnIndex(i);
    return s ? Json(std::move(*s)) : Json();
}

// A null model gives no id silently, while a model whose id cannot be read is logged. Both writers
// refuse to run without an id.
std::optional<std::int64_t> idOf(const UserModel* model) {
    std::optional<std::int64_t> id = model ? ZVUserIdFromJson(model->userID) : std::nullopt;
    if (model && !id) MSLOG_WARNING("not caching a profile without a user id: %@", model->userID.dump());
    return id;
}

}  // namespace

bool ZVUserInfoTable::createTable(MSDatabase* db) { return ZVCreateUserInfoTable(db); }

std::shared_ptr<UserModel> ZVUserInfoTable::queryUserInfo(MSDatabase* db, std::int64_t userId) {
    if (!db) return nullptr;
    MSResultSet rs = db->executeQuery(
        "SELECT nick,rank,sex,signature,province,city,hx_flag,sum_distance,total_reward_num FROM user_info "
        "WHERE user_id=?",
        {userId});
    if (!rs.next()) return nullptr;
    auto model = std::make_shared<UserModel>();
    model->userID = userId;
    // The indexes follow the order of the SELECT list, from 0 for nick to 8 for total_reward_num,
    // so the two must change together.
    model->nick = textColumn(rs, 0);
    model->rank = rs.intForColumnIndex(1);
    model->sex = rs.intForColumnIndex(2);
    model->signature = textColumn(rs, 3);
    model->province = textColumn(rs, 4);
    model->city = textColumn(rs, 5);
    model->hxFlag = rs.intForColumnIndex(6);
    model->sumDistance = rs.intForColumnIndex(7);
    model->totalRewardNum = rs.intForColumnIndex(8);
    return model;
}

bool ZVUserInfoTable::insertUserInfo(MSDatabase* db, const UserModel* model) {
    std::optional<std::int64_t> id = idOf(model);
    if (!db || !id) return false;
    return db->executeUpdate(
        "INSERT INTO user_info (user_id,nick,rank,sex,signature,province,city,hx_flag,sum_distance,"
        "total_reward_num) VALUES (?,?,?,?,?,?,?,?,?,?)",
        {*id, bindable(model->nick), bindable(model->rank), bindable(model->sex), bindable(model->signature),
         bindable(model->province), bindable(model->city), bindable(model->hxFlag), bindable(model->sumDistance),
         bindable(model->totalRewardNum)});
}

bool ZVUserInfoTable::updateUserInfo(MSDatabase* db, const UserModel* model) {
    std::optional<std::int64_t> id = idOf(model);
    if (!db || !id) return false;
    bool exists = false;
    {
        // An UPDATE that matches no row still succeeds in SQLite, so its result could not show
        // that the user is new. The inner block ends the result set before the connection is used
        // for the write.
        MSResultSet rs = db->executeQuery("SELECT user_id FROM user_info WHERE user_id=?", {*id});
        exists = rs.next();
    }
    if (!exists) return insertUserInfo(db, model);
    // Here the id is bound last, for the WHERE clause, while the insert binds it first.
    return db->executeUpdate(
        "UPDATE user_info SET nick=?,rank=?,sex=?,signature=?,province=?,city=?,hx_flag=?,sum_distance=?,"
        "total_reward_num=? WHERE user_id=?",
        {bindable(model->nick), bindable(model->rank), bindable(model->sex), bindable(model->signature),
         bindable(model->province), bindable(model->city), bindable(model->hxFlag), bindable(model->sumDistance),
         bindable(model->totalRewardNum), *id});
}
