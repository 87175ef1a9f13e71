// Parameter maps of the sign-in, account, binding, device and profile
// endpoints.
#include "api/solver/tests/solver_test_support.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/user/user_model.h"
#include "platform/net/url.h"
#include "platform/runtime/settings.h"

namespace {

using solvertest::Case;
using solvertest::expectTable;

// A table row holds a name, a call of one builder and the parameter map it must return. The
// expected maps tell the number 12 from the text "12": some builders turn an id into text, others
// pass it on as given. The device values and the helpers for the hardware address come from the
// test support header.
class AccountBuilders : public solvertest::SolverTest {};

// A null argument leaves its key out: the login without a position has neither longitude nor
// latitude, and the logout without a user is an empty map. The password change needs 64-bit ids:
// 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits.
TEST_F(AccountBuilders, SignInAndRegistrationByPhone) {
    const Json phone = "13800000000";
    // The order of the rows matters. Some calls change the simulated device before they build the
    // map, and the change lasts for the rows after them, so moving or removing a row can break a
    // later one.
    expectTable({
        {"login with the stored position",
         [&] { return ZVDataSolver::login(phone, kDigest, 120.15, 30.28); },
         {{"phone", phone},
          {"passwd", kDigest},
          {"longitude", 120.15},
          {"latitude", 30.28},
          {"phone_type", kModel},
          {"os", kOS}}},
        {"login without a stored position",
         [&] { return ZVDataSolver::login(phone, kDigest, nullptr, nullptr); },
         {{"phone", phone}, {"passwd", kDigest}, {"phone_type", kModel}, {"os", kOS}}},
        {"register without an inviting user: nick is the number, one id twice",
         [&] { return ZVDataSolver::regist(phone, kDigest, nullptr); },
         {{"phone", phone},
          {"passwd", kDigest},
          {"nick", phone},
          {"phone_type", kModel},
          {"os", kOS},
          {"device_id", kIdfa},
          {"mac", kMac},
          {"idfa", kIdfa}}},
        {"register invited by a user, id kept as a number",
         [&] { return ZVDataSolver::regist(phone, kDigest, 77); },
         {{"phone", phone},
          {"passwd", kDigest},
          {"nick", phone},
          {"invite_user_id", 77},
          {"phone_type", kModel},
          {"os", kOS},
          {"device_id", kIdfa},
          {"mac", kMac},
          {"idfa", kIdfa}}},
        {"register on a phone whose hardware address cannot be read",
         [&] {
             // Without a readable address the mac key is missing, whereas a limited advertising id
             // is sent as empty text.
             withoutMac();
             return ZVDataSolver::regist(phone, kDigest, nullptr);
         },
         {{"phone", phone},
          {"passwd", kDigest},
          {"nick", phone},
          {"phone_type", kModel},
          {"os", kOS},
          {"device_id", kIdfa},
          {"idfa", kIdfa}}},
        {"register with ad tracking limited sends the empty id",
         [&] {
             // Puts back the address the row before took away, so that this row differs from a
             // plain registration in the advertising id alone.
             withMac();
             // Both keys filled from the advertising id, device_id and idfa, stay in the map with
             // empty text. Tracking remains off afterwards; the rows up to the device user contain
             // neither key.
             platform::Device::current().advertisingTrackingEnabled = false;
             return ZVDataSolver::regist(phone, kDigest, nullptr);
         },
         {{"phone", phone},
          {"passwd", kDigest},
          {"nick", phone},
          {"phone_type", kModel},
          {"os", kOS},
          {"device_id", ""},
          {"mac", kMac},
          {"idfa", ""}}},
        {"change password: 64-bit id in decimal",
         [&] { return ZVDataSolver::changePassword(4294967297LL, kDigest); },
         {{"user_id", "4294967297"}, {"passwd", kDigest}}},
        {"registered query", [&] { return ZVDataSolver::getPhoneRegisterd(phone); }, {{"phone", phone}}},
        {"verification code", [&] { return ZVDataSolver::sendPhoneVerifyCode(phone); }, {{"phone", phone}}},
        {"code check without bind: exactly two keys",
         [&] { return ZVDataSolver::checkPhone(phone, "482913", false); },
         {{"phone", phone}, {"verify_code", "482913"}}},
        {"code check when binding",
         [&] { return ZVDataSolver::checkPhone(phone, "482913", true); },
         {{"phone", phone}, {"verify_code", "482913"}, {"bind", "1"}}},
        {"phone change keeps every value as given",
         [&] { return ZVDataSolver::modifyPhoneInfoByUserID(12, phone, "小明"); },
         {{"user_id", 12}, {"phone", phone}, {"nick", "小明"}}},
        {"logout of the number 42", [&] { return ZVDataSolver::logout(42); }, {{"user_id", "42"}}},
        {"logout without a user", [&] { return ZVDataSolver::logout(nullptr); }, Json::object()},
        {"device user",
         [&] {
             // Tracking is still off from the registration row, and this row expects the real id,
             // so it has to be on again before the builder reads the device.
             platform::Device::current().advertisingTrackingEnabled = true;
             return ZVDataSolver::getUserIdByDeviceWith();
         },
         {{"device_id", kIdfa}}},
        {"token check", [&] { return ZVDataSolver::checkXyyWithUserId(5); }, {{"user_id", "5"}}},
    });
}

// The registrations differ in their device keys: the QQ form carries device_id and mac but no
// idfa, the vezu form device_id and idfa but no mac. The bind rows here keep user_id as a number,
// while the newBind builders tested below send it as text.
TEST_F(AccountBuilders, QQWeChatAndVezuAccounts) {
    auto qq = UserModel::initWithDic({{"user_id", 1}});
    // Overwrites both values after creation, so that the row tests an empty nick and a null sex
    // whatever initWithDic filled in. Neither may appear in the register map.
    qq->nick = "";
    qq->sex = nullptr;
    auto named = UserModel::initWithDic({{"nick", "企鹅"}, {"sex", 1}});
    expectTable({
        {"open id lookup",
         [&] { return ZVDataSolver::getUserIDByOpenID("OID", "TOKEN", "qq"); },
         {{"open_id", "OID"}, {"access_token", "TOKEN"}, {"type", "qq"}}},
        {"open id lookup without a type",
         [&] { return ZVDataSolver::getUserIDByOpenID("OID", "TOKEN", nullptr); },
         {{"open_id", "OID"}, {"access_token", "TOKEN"}}},
        {"QQ register with an empty nick and no sex",
         [&] { return ZVDataSolver::qqRegisterByOpenID("OID", "TOKEN", *qq); },
         {{"open_id", "OID"},
          {"access_token", "TOKEN"},
          {"phone_type", kModel},
          {"os", kOS},
          {"device_id", kIdfa},
          {"mac", kMac}}},
        {"QQ register with the profile's nick and sex, no idfa key",
         [&] { return ZVDataSolver::qqRegisterByOpenID("OID", "TOKEN", *named); },
         {{"open_id", "OID"},
          {"access_token", "TOKEN"},
          {"nick", "企鹅"},
          {"sex", 1},
          {"phone_type", kModel},
          {"os", kOS},
          {"device_id", kIdfa},
          {"mac", kMac}}},
        {"WeChat connect",
         [&] { return ZVDataSolver::wechatConnectWithCode("CODE", kIdfa); },
         {{"code", "CODE"}, {"device_id", kIdfa}}},
        {"QQ connect",
         [&] { return ZVDataSolver::QQConnectWithOpenID("OID", "TOKEN"); },
         {{"open_id", "OID"}, {"access_token", "TOKEN"}}},
        {"WeChat bind keeps the user id as given",
         [&] { return ZVDataSolver::wechatBindWithCode("CODE", 9001); },
         {{"code", "CODE"}, {"user_id", 9001}}},
        {"QQ bind",
         [&] { return ZVDataSolver::QQBindWithOpenID("OID", "TOKEN", 9001); },
         {{"open_id", "OID"}, {"access_token", "TOKEN"}, {"user_id", 9001}}},
        {"vezu lookup",
         [&] { return ZVDataSolver::getUserIdByVezuname("vz", "pw"); },
         {{"vezu_name", "vz"}, {"vezu_pass", "pw"}}},
        {"vezu register",
         [&] { return ZVDataSolver::vezuRegisterByVezuname("vz"); },
         {{"vezu_name", "vz"}, {"phone_type", kModel}, {"os", kOS}, {"device_id", kIdfa}, {"idfa", kIdfa}}},
    });
}

// A null format gives format=json, and so does "xml" in the second call. The first call has to
// come before the host setting is changed, because it checks the default host.
TEST_F(AccountBuilders, QQUserInfoAddressCarriesEveryValueAsData) {
    EXPECT_EQ(ZVDataSolver::qqUserInfoWithAppID("1104", "T", "O", nullptr),
              "https://graph.qq.com/user/get_user_info?oauth_consumer_key=1104&access_token=T&openid=O&format=json");
    platform::Settings::shared().set("qq.open_api_host", "graph.example.test");
    // Values with URL syntax in them must not add or change query parameters.
    std::string url = ZVDataSolver::qqUserInfoWithAppID("1104&x=1", "tok/en+=", "OPEN#ID", "xml");
    const std::string head = "https://graph.example.test/user/get_user_info?";
    // Stops the test on a wrong prefix, because the query is cut out below by the length of head.
    ASSERT_EQ(url.rfind(head, 0), 0u) << url;
    // An unescaped "#" from the openid would start the fragment, and the rest of the query would
    // not reach the server.
    EXPECT_EQ(url.find('#'), std::string::npos);
    // Decoding must give back the four values in order. A raw "&" in the app id would show up as
    // an extra pair, and a raw "+" in the token would decode to a space.
    auto pairs = platform::net::decodePairs(url.substr(head.size()));
    platform::net::FormPairs expected = {
        {"oauth_consumer_key", "1104&x=1"}, {"access_token", "tok/en+="}, {"openid", "OPEN#ID"}, {"format", "json"}};
    EXPECT_EQ(pairs, expected);
}

// User ids go out as text here whether given as a number or as text, as the bind check with 7 and
// "8" shows. The merge takes the master before the slave, both for the ids and for the xyy values.
TEST_F(AccountBuilders, BindingsAndMerging) {
    expectTable({
        {"bindings", [] { return ZVDataSolver::getBindWithUserID(7); }, {{"user_id", "7"}}},
        {"bind a phone",
         [] { return ZVDataSolver::newBindWithUserID(7, "13800000000"); },
         {{"user_id", "7"}, {"phone_num", "13800000000"}}},
        {"bind QQ",
         [] { return ZVDataSolver::newBindWithUserIDAndQqOpenID(7, "QOID", "QT"); },
         {{"user_id", "7"}, {"qq_openid", "QOID"}, {"access_token", "QT"}}},
        {"bind WeChat",
         [] { return ZVDataSolver::newBindWithUserIDAndWxOpenID(7, "WOID", "WT"); },
         {{"user_id", "7"}, {"weixin_openid", "WOID"}, {"access_token", "WT"}}},
        {"bind check",
         [] { return ZVDataSolver::checkBindWithUserIDA(7, "8"); },
         {{"user_id_a", "7"}, {"user_id_b", "8"}}},
        {"bind info", [] { return ZVDataSolver::getUserBindInfoWithUserID(7); }, {{"user_id", "7"}}},
        {"merge",
         [] { return ZVDataSolver::unionBindWithUserIDMaster(7, 8, "XA", "XB"); },
         {{"user_id_master", "7"}, {"user_id_slave", "8"}, {"xyy_master", "XA"}, {"xyy_slave", "XB"}}},
        {"unbind",
         [] { return ZVDataSolver::unbindAccountWithUserId(7, "unbind_qq"); },
         {{"user_id", "7"}, {"oper_type", "unbind_qq"}}},
    });
}

// An empty id list and a null one give the same profile query, with user_ids empty and get_hx
// still sent. The diagnosis file has no user key: the id is the last part of the file name, so
// type "log" and user 9001 give "ios_log_9001".
TEST_F(AccountBuilders, DevicePushLocationAndProfile) {
    // Sex 0 is a value and must be sent; treating zero as missing would drop it. No signature is
    // set, so the map has no such key.
    auto profile = UserModel::initWithDic({{"user_id", 9001},
                                           {"sex", 0},
                                           {"province", "浙江"},
                                           {"city", "杭州"},
                                           {"nick", "跑者"},
                                           {"love_sports", "跑步,骑行"}});
    // An empty signature is sent as empty text, unlike a missing one. No nick is given, and the
    // expected map has the id's text "9001" for it.
    auto withEmptySignature = UserModel::initWithDic({{"user_id", 9001}, {"signature", ""}});
    // Made without initWithDic, so no field is filled and the change map is an empty object, even
    // without user_id.
    auto bare = std::make_shared<UserModel>();
    expectTable({
        {"push token",
         [] { return ZVDataSolver::pusherIndexIos(9001, "a1b2"); },
         {{"user_id", "9001"}, {"device_token", "a1b2"}}},
        {"location, with the chat support flag as a number",
         [] { return ZVDataSolver::reportLocationWithUserID(9001, 120.5, 30.25); },
         {{"user_id", 9001}, {"longitude", 120.5}, {"latitude", 30.25}, {"support_huanxing", 1}}},
        {"contacts",
         [] { return ZVDataSolver::uploadContactInfoWithUserID(9001, "138", "139:李;"); },
         {{"user_id", 9001}, {"phone", "138"}, {"contact_info", "139:李;"}}},
        {"profiles of no one",
         [] { return ZVDataSolver::getUserInfo(Json::array()); },
         {{"user_ids", ""}, {"get_hx", "1"}}},
        {"profiles without a list",
         [] { return ZVDataSolver::getUserInfo(nullptr); },
         {{"user_ids", ""}, {"get_hx", "1"}}},
        {"profiles of 12 and 34",
         [] {
             // Numbers and texts may be mixed; they are joined in the given order by a comma
             // without a space.
             return ZVDataSolver::getUserInfo({12, "34"});
         },
         {{"user_ids", "12,34"}, {"get_hx", "1"}}},
        {"profile change without a signature",
         [&] { return ZVDataSolver::modifyUserInfo(*profile); },
         {{"user_id", 9001},
          {"sex", 0},
          {"province", "浙江"},
          {"city", "杭州"},
          {"nick", "跑者"},
          {"love_sports", "跑步,骑行"}}},
        {"profile change with an empty signature",
         [&] { return ZVDataSolver::modifyUserInfo(*withEmptySignature); },
         {{"user_id", 9001}, {"nick", "9001"}, {"signature", ""}}},
        {"profile change of an empty model", [&] { return ZVDataSolver::modifyUserInfo(*bare); }, Json::object()},
        {"head picture: the id goes under userid",
         [] { return ZVDataSolver::uploadHeadWebUserId(9001, "zelvo://ok", "zelvo://fail"); },
         {{"userid", "9001"}, {"success_target_url", "zelvo://ok"}, {"failed_target_url", "zelvo://fail"}}},
        {"diagnosis file: type then user in the name, no user key",
         [] { return ZVDataSolver::uploadFileWithUserId(9001, "log", "zelvo://ok", "zelvo://fail"); },
         {{"filename", "ios_log_9001"}, {"success_target_url", "zelvo://ok"}, {"failed_target_url", "zelvo://fail"}}},
        {"photos", [] { return ZVDataSolver::getUserPhotoWithUserID(9001); }, {{"user_id", 9001}}},
        {"counts", [] { return ZVDataSolver::getUserNumWithUserID(9001); }, {{"user_id", "9001"}}},
    });
}

}  // namespace
