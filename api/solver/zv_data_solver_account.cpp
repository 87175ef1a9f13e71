// Builders of the sign-in, registration, account, binding, device and
// profile endpoints.
#include "api/solver/zv_data_solver.h"
#include "api/solver/zv_params.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/net/url.h"
#include "platform/runtime/settings.h"

using namespace zvparams;
using F = zvparams::Form;

namespace {
constexpr const char* kQQOpenApiHostSetting = "qq.open_api_host";
}

// ---- sign-in and registration by phone ----

Json ZVDataSolver::login(const Json& phone, const Json& password, const Json& longitude, const Json& latitude) {
    // A null longitude or latitude drops out of the map, so a sign-in without a position still
    // builds. Unlike the registration builders, this one sends the phone model and system version
    // but no device identifier.
    return build({
        {"phone", F::Unchanged, phone},
        {"passwd", F::Unchanged, password},  // the caller's MD5 digest, never the typed password
        {"longitude", F::Unchanged, longitude},
        {"latitude", F::Unchanged, latitude},
        {"phone_type", F::Unchanged, deviceModel()},
        {"os", F::Unchanged, osVersion()},
    });
}

// One advertising id goes out under both device_id and idfa. getUserIdByDeviceWith sends the same
// id as device_id, so both must keep the same source for a device to be known by one value.
Json ZVDataSolver::regist(const Json& phone, const Json& password, const Json& inviteUserID) {
    return build({
        {"phone", F::Unchanged, phone},
        {"passwd", F::Unchanged, password},
        {"nick", F::Unchanged, phone},  // a new account is named by its number
        {"invite_user_id", F::Unchanged, inviteUserID},
        {"phone_type", F::Unchanged, deviceModel()},
        {"os", F::Unchanged, osVersion()},
        {"device_id", F::Unchanged, advertisingId()},
        {"mac", F::Unchanged, hardwareAddress()},
        {"idfa", F::Unchanged, advertisingId()},
    });
}

// Nothing is hashed here: the password goes out as given, under the key that login fills with an
// MD5 digest.
Json ZVDataSolver::changePassword(std::int64_t userId, const Json& withPassword) {
    return build({{"user_id", F::Decimal, userId}, {"passwd", F::Unchanged, withPassword}});
}

Json ZVDataSolver::getPhoneRegisterd(const Json& phone) { return build({{"phone", F::Unchanged, phone}}); }

Json ZVDataSolver::sendPhoneVerifyCode(const Json& phone) { return build({{"phone", F::Unchanged, phone}}); }

Json ZVDataSolver::checkPhone(const Json& phone, const Json& verifyCode, bool andIsBind) {
    return build({
        {"phone", F::Unchanged, phone},
        {"verify_code", F::Unchanged, verifyCode},
        {"bind", F::Unchanged, flag(andIsBind)},
    });
}

// A null phone or nick leaves its key out, so a request can name one of them alone.
Json ZVDataSolver::modifyPhoneInfoByUserID(const Json& userId, const Json& andPhone, const Json& andNick) {
    return build({
        {"user_id", F::Unchanged, userId},
        {"phone", F::Unchanged, andPhone},
        {"nick", F::Unchanged, andNick},
    });
}

Json ZVDataSolver::logout(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

Json ZVDataSolver::getUserIdByDeviceWith() {
    // Read once, so that the logged and the sent id are the same. For the log it is wrapped in a
    // one-key map, masked and taken out again; the variable itself stays unmasked.
    Json idfa = advertisingId();
    // A device identifier: logged masked, like every identifier.
    MSLOG_INFO("idfa == %@", MSLog::maskSecrets(Json{{"idfa", idfa}})["idfa"]);
    return build({{"device_id", F::Unchanged, idfa}});
}

Json ZVDataSolver::checkXyyWithUserId(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

// ---- QQ, WeChat and vezu accounts ----

Json ZVDataSolver::getUserIDByOpenID(const Json& openId, const Json& andAccessToken, const Json& andType) {
    MSLOG_INFO("open_id==%@", openId);
    // A missing token is logged as null and a present one as the mask text, so the log tells
    // whether there was a token without showing it.
    MSLOG_INFO("access_token==%@", andAccessToken.is_null() ? Json() : Json(MSLog::maskText()));
    return build({
        {"open_id", F::Unchanged, openId},
        {"access_token", F::Unchanged, andAccessToken},
        {"type", F::Unchanged, andType},
    });
}

// Only nick and sex are taken from the model; the other members are not sent. The device fields
// match those of regist except that there is no idfa key.
Json ZVDataSolver::qqRegisterByOpenID(const Json& openId, const Json& andAccessToken, const UserModel& andUserModel) {
    return build({
        {"open_id", F::Unchanged, openId},
        {"access_token", F::Unchanged, andAccessToken},
        {"nick", F::NonEmptyText, andUserModel.nick},
        {"sex", F::Unchanged, andUserModel.sex},
        {"phone_type", F::Unchanged, deviceModel()},
        {"os", F::Unchanged, osVersion()},
        {"device_id", F::Unchanged, advertisingId()},
        {"mac", F::Unchanged, hardwareAddress()},
    });
}

// The device id is the caller's here, whereas the registration builders read it themselves through
// advertisingId().
Json ZVDataSolver::wechatConnectWithCode(const Json& code, const Json& andDeviceID) {
    return build({{"code", F::Unchanged, code}, {"device_id", F::Unchanged, andDeviceID}});
}

Json ZVDataSolver::QQConnectWithOpenID(const Json& openId, const Json& andAccessToken) {
    return build({{"open_id", F::Unchanged, openId}, {"access_token", F::Unchanged, andAccessToken}});
}

Json ZVDataSolver::wechatBindWithCode(const Json& code, const Json& andUserID) {
    return build({{"code", F::Unchanged, code}, {"user_id", F::Unchanged, andUserID}});
}

// The user id is what tells this map from that of QQConnectWithOpenID: with a null andUserID the
// two are identical.
Json ZVDataSolver::QQBindWithOpenID(const Json& openId, const Json& andAccessToken, const Json& andUserID) {
    return build({
        {"open_id", F::Unchanged, openId},
        {"access_token", F::Unchanged, andAccessToken},
        {"user_id", F::Unchanged, andUserID},
    });
}

Json ZVDataSolver::getUserIdByVezuname(const Json& name, const Json& andPassword) {
    return build({{"vezu_name", F::Unchanged, name}, {"vezu_pass", F::Unchanged, andPassword}});
}

// The map carries no password, only the name and the device fields; getUserIdByVezuname is the one
// that sends vezu_pass.
Json ZVDataSolver::vezuRegisterByVezuname(const Json& name) {
    return build({
        {"vezu_name", F::Unchanged, name},
        {"phone_type", F::Unchanged, deviceModel()},
        {"os", F::Unchanged, osVersion()},
        {"device_id", F::Unchanged, advertisingId()},
        {"idfa", F::Unchanged, advertisingId()},
    });
}

// A null argument keeps its key with an empty value, unlike in build(), which leaves the key out.
// With a null token the query still has access_token, followed by nothing.
std::string ZVDataSolver::qqUserInfoWithAppID(const Json& appId, const Json& andAccessToken, const Json& andOpenID,
                                              const Json&) {
    std::string host = platform::Settings::shared().text(kQQOpenApiHostSetting);
    platform::net::FormPairs query = {
        {"oauth_consumer_key", textOf(appId).value_or("")},
        {"access_token", textOf(andAccessToken).value_or("")},
        {"openid", textOf(andOpenID).value_or("")},
        {"format", "json"},
    };
    // Pass raw values: text that is already encoded would be encoded again, "%2F" becoming
    // "%252F". The result contains the access token, so it needs the same care in logs as the
    // token itself.
    return "https://" + host + "/user/get_user_info?" + platform::net::encodePairs(query);
}

// ---- bindings and merging ----

Json ZVDataSolver::getBindWithUserID(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

// The phone number's key is phone_num here, not phone as in the sign-in builders.
Json ZVDataSolver::newBindWithUserID(const Json& userId, const Json& andPhone) {
    return build({{"user_id", F::TextOf, userId}, {"phone_num", F::Unchanged, andPhone}});
}

Json ZVDataSolver::newBindWithUserIDAndQqOpenID(const Json& userId, const Json& qqOpenId, const Json& andAccessToken) {
    return build({
        {"user_id", F::TextOf, userId},
        {"qq_openid", F::Unchanged, qqOpenId},
        {"access_token", F::Unchanged, andAccessToken},
    });
}

Json ZVDataSolver::newBindWithUserIDAndWxOpenID(const Json& userId, const Json& wxOpenId, const Json& andAccessToken) {
    return build({
        {"user_id", F::TextOf, userId},
        {"weixin_openid", F::Unchanged, wxOpenId},
        {"access_token", F::Unchanged, andAccessToken},
    });
}

Json ZVDataSolver::checkBindWithUserIDA(const Json& userIdA, const Json& andUserIDB) {
    return build({{"user_id_a", F::TextOf, userIdA}, {"user_id_b", F::TextOf, andUserIDB}});
}

Json ZVDataSolver::getUserBindInfoWithUserID(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

// The arguments come as two pairs, first both user ids, then both xyy values, master before slave
// each time. All four are Json, so the compiler does not notice a swap that would reverse the
// merge.
Json ZVDataSolver::unionBindWithUserIDMaster(const Json& master, const Json& andUserIDSlave, const Json& andXyyMaster,
                                             const Json& andXyySlave) {
    return build({
        {"user_id_master", F::TextOf, master},
        {"user_id_slave", F::TextOf, andUserIDSlave},
        {"xyy_master", F::Unchanged, andXyyMaster},
        {"xyy_slave", F::Unchanged, andXyySlave},
    });
}

Json ZVDataSolver::unbindAccountWithUserId(const Json& userId, const Json& andOperType) {
    return build({{"user_id", F::TextOf, userId}, {"oper_type", F::Unchanged, andOperType}});
}

// ---- device, push, location, contacts ----

Json ZVDataSolver::pusherIndexIos(const Json& userId, const Json& device_token) {
    return build({{"user_id", F::TextOf, userId}, {"device_token", F::Unchanged, device_token}});
}

// support_huanxing is a fixed number 1 and stays in the map even when both coordinates are null
// and left out.
Json ZVDataSolver::reportLocationWithUserID(const Json& userId, const Json& andLongitude, const Json& andLatitude) {
    return build({
        {"user_id", F::Unchanged, userId},
        {"longitude", F::Unchanged, andLongitude},
        {"latitude", F::Unchanged, andLatitude},
        {"support_huanxing", F::Unchanged, 1},
    });
}

Json ZVDataSolver::uploadContactInfoWithUserID(const Json& userId, const Json& andPhone, const Json& andContactInfo) {
    return build({
        {"user_id", F::Unchanged, userId},
        {"phone", F::Unchanged, andPhone},
        {"contact_info", F::Unchanged, andContactInfo},
    });
}

// ---- the user's profile ----

Json ZVDataSolver::getUserInfo(const Json& userIds) {
    // The ids are a list even for a single user and are joined into one value. get_hx is the text
    // "1", not a number.
    return build({{"user_ids", F::JoinedList, userIds}, {"get_hx", F::Unchanged, "1"}});
}

// Sends these members as the model holds them, with no comparison against earlier values, so fill
// the model with the current profile before changing one field; stale members would go out too.
Json ZVDataSolver::modifyUserInfo(const UserModel& model) {
    return build({
        {"user_id", F::Unchanged, model.userID},
        {"sex", F::Unchanged, model.sex},
        {"province", F::Unchanged, model.province},
        {"city", F::Unchanged, model.city},
        {"nick", F::Unchanged, model.nick},
        {"love_sports", F::Unchanged, model.loveSports},
        {"signature", F::Unchanged, model.signature},
    });
}

// This endpoint's key is userid, without the underscore used by the other builders here.
Json ZVDataSolver::uploadHeadWebUserId(std::int64_t userId, const Json& withSuccessUrl, const Json& withFailedUrl) {
    return build({
        {"userid", F::Decimal, userId},
        {"success_target_url", F::Unchanged, withSuccessUrl},
        {"failed_target_url", F::Unchanged, withFailedUrl},
    });
}

Json ZVDataSolver::uploadFileWithUserId(const Json& userId, const Json& andType, const Json& andSuccessUrl,
                                        const Json& andFailedUrl) {
    // The user id travels only inside this name: type 2 and user 42 give "ios_2_42". A null part
    // becomes empty text, so two nulls give "ios__" and the filename key is still sent.
    std::string filename = "ios_" + textOf(andType).value_or("") + "_" + textOf(userId).value_or("");
    return build({
        {"filename", F::Unchanged, filename},
        {"success_target_url", F::Unchanged, andSuccessUrl},
        {"failed_target_url", F::Unchanged, andFailedUrl},
    });
}

Json ZVDataSolver::getUserPhotoWithUserID(const Json& userId) { return build({{"user_id", F::Unchanged, userId}}); }

// The id is sent in its text form here, while getUserPhotoWithUserID passes it on as the caller
// holds it.
Json ZVDataSolver::getUserNumWithUserID(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }
