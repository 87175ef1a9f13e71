#include <gtest/gtest.h>

#include <functional>

#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "foundation/hubs/tests/hub_test_support.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/secure_store.h"
#include "recording/recorder/zv_run_mgr.h"
#include "rewards/wallet/zv_wallet_mgr.h"
#include "sharing/share/zv_share_mgr.h"
#include "shell/inbox/zv_user_msg_mgr.h"

// Stand-ins for endpoint managers of the library above, registered as such a
// library registers its own.
class ZvHubTestEndpointMgr {
public:
    ZvHubTestEndpointMgr() { ++made; }
    static inline int made = 0;
};
ZV_REGISTER_ENDPOINT_MANAGER(ZvHubTestEndpointMgr);

namespace {

using UserHubTest = HubTest;

TEST_F(UserHubTest, ManagersStayTheSameObjectAcrossSignOutAndSignIn) {
    const std::pair<const char*, std::function<const void*()>> accessors[] = {
        {"accountMgr", [] { return (const void*)ZVUserInstance::accountMgr().get(); }},
        {"huanxinMgr", [] { return (const void*)ZVUserInstance::huanxinMgr().get(); }},
        {"qqMgr", [] { return (const void*)ZVUserInstance::qqMgr().get(); }},
        {"wechatMgr", [] { return (const void*)ZVUserInstance::wechatMgr().get(); }},
        {"walletMgr", [] { return (const void*)ZVUserInstance::walletMgr().get(); }},
        {"runMgr", [] { return (const void*)ZVUserInstance::runMgr().get(); }},
        {"shareMgr", [] { return (const void*)ZVUserInstance::shareMgr().get(); }},
        {"userMsgMgr", [] { return (const void*)ZVUserInstance::userMsgMgr().get(); }},
        {"endpoint", [] { return (const void*)ZVUserInstance::endpointMgr<ZvHubTestEndpointMgr>("ZvHubTestEndpointMgr").get(); }},
    };
    ZVAppInstance::setLoginState(Json(1));
    std::vector<const void*> first;
    for (const auto& [name, get] : accessors) {
        first.push_back(get());
        EXPECT_NE(first.back(), nullptr) << name;
        EXPECT_EQ(get(), first.back()) << name;
    }
    ZVAppInstance::removeLogin();
    ZVAppInstance::setLoginState(Json(2));
    for (size_t i = 0; i < std::size(accessors); ++i)
        EXPECT_EQ(accessors[i].second(), first[i]) << accessors[i].first << " after another user signed in";
}

TEST_F(UserHubTest, RecorderAsksTheAppHubForTheUserId) {
    ZVRunMgr::setServices({});
    ZVUserInstance::runMgr();
    ASSERT_TRUE(ZVRunMgr::services().userId && ZVRunMgr::services().hasUserId);
    EXPECT_EQ(ZVRunMgr::services().userId(), -99);
    ZVAppInstance::setLoginState(Json(731));
    EXPECT_EQ(ZVRunMgr::services().userId(), 731);
    EXPECT_TRUE(ZVRunMgr::services().hasUserId());
    ZVRunMgr::setServices({});
}

TEST_F(UserHubTest, EndpointManagersPlugInThroughTheRegistry) {
    ZvHubTestEndpointMgr::made = 0;
    auto a = ZVUserInstance::endpointMgr<ZvHubTestEndpointMgr>("ZvHubTestEndpointMgr");
    auto b = ZVUserInstance::endpointMgr<ZvHubTestEndpointMgr>("ZvHubTestEndpointMgr");
    EXPECT_EQ(a, b);
    EXPECT_EQ(ZvHubTestEndpointMgr::made, 1);

    // Without the managers' library linked in, the accessors answer nothing
    // and retry later.
    EXPECT_FALSE(ZVManagerRegistry::hasFactory("ZVSportMgr"));
    EXPECT_EQ(ZVUserInstance::sportMgr(), nullptr);
    EXPECT_EQ(ZVUserInstance::bindMgr(), nullptr);
    ZVManagerRegistry::registerFactory("ZVSportMgr", [] { return std::static_pointer_cast<void>(std::make_shared<int>(7)); });
    auto sport = ZVUserInstance::sportMgr();
    EXPECT_NE(sport, nullptr);
    EXPECT_EQ(ZVUserInstance::sportMgr(), sport);
    ZVManagerRegistry::unregisterFactory("ZVSportMgr");
    EXPECT_EQ(ZVUserInstance::sportMgr(), sport) << "made instances are never dropped";

    ZVUserInstance::resetForTesting();
    EXPECT_NE(ZVUserInstance::endpointMgr<ZvHubTestEndpointMgr>("ZvHubTestEndpointMgr"), a);
    EXPECT_EQ(ZVUserInstance::sportMgr(), nullptr);
}

TEST_F(UserHubTest, PerUserPreferenceFollowsTheUserId) {
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* file;
    };
    const Step steps[] = {
        {"no user id", [] {}, "zelvo_user_preference"},
        {"device id", [] { ZVAppInstance::setUserId(Json(42)); }, "zelvo_user_preference_42"},
        {"sign-in", [] { ZVAppInstance::setLoginState(Json("731")); }, "zelvo_user_preference_731"},
        // Sign-out does not reopen the file: the previous user's stays open.
        {"sign-out", [] { ZVAppInstance::removeLogin(); }, "zelvo_user_preference_731"},
        {"reload without an id", [] { ZVUserInstance::reloadUserPreference(); }, "zelvo_user_preference"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(ZVUserInstance::sharedUserPreference()->path(), documentsFile(s.file)) << s.what;
    }
}

TEST_F(UserHubTest, StoredAccountLivesInTheUsersFile) {
    ZVAppInstance::setLoginState(Json(731));
    auto account = UserModel::initWithDic({{"user_id", 731}, {"nick", "Lin"}, {"sex", 1}, {"city", "Hangzhou"}});
    ZVUserInstance::setAccount(account);
    EXPECT_EQ(ZVUserInstance::getAccount(), account) << "the same object in this process";
    ZVUserInstance::setAccount(nullptr);
    EXPECT_EQ(ZVUserInstance::getAccount(), account) << "nothing given, nothing changed";

    Json onDisk = fileJson("zelvo_user_preference_731");
    EXPECT_EQ(onDisk["ACCOUNT_KEY"]["nick"], "Lin");
    EXPECT_EQ(onDisk["ACCOUNT_KEY"]["userID"], 731);

    // Read back from the file: a new profile with the same fields.
    ZVUserInstance::reloadUserPreference();
    auto read = ZVUserInstance::getAccount();
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, account);
    EXPECT_EQ(platform::longLongValue(read->userID), 731);
    EXPECT_EQ(read->nick, "Lin");
    EXPECT_EQ(platform::longLongValue(read->sex), 1);
    EXPECT_EQ(read->city, "Hangzhou");

    // Another user has no account; the first one's is found again on return.
    ZVAppInstance::removeLogin();
    ZVAppInstance::setLoginState(Json(800));
    EXPECT_EQ(ZVUserInstance::getAccount(), nullptr);
    ZVAppInstance::removeLogin();
    ZVAppInstance::setLoginState(Json(731));
    ASSERT_NE(ZVUserInstance::getAccount(), nullptr);
    EXPECT_EQ(ZVUserInstance::getAccount()->nick, "Lin");

    // A stored value that is not a profile reads as none.
    ZVUserInstance::sharedUserPreference()->setObject(Json("not a profile"), "ACCOUNT_KEY");
    EXPECT_EQ(ZVUserInstance::getAccount(), nullptr);
}

TEST_F(UserHubTest, MessagingPasswordIsKeptPerUserInTheCredentialStore) {
    ZVAppInstance::setLoginState(Json(731));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), std::nullopt);
    ZVUserInstance::setHuanPwd("s3cret-731");
    ZVUserInstance::setHuanPwd("s3cret-731b");
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), "s3cret-731b");
    EXPECT_TRUE(platform::SecureStore::shared().contains(ZVUserInstance::huanPwdItemName(731)));
    // Never in a preference file.
    auto text = platform::files::read(documentsFile("zelvo_user_preference_731")).value_or("");
    EXPECT_EQ(text.find("s3cret"), std::string::npos);

    ZVAppInstance::removeLogin();
    ZVAppInstance::setLoginState(Json(800));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), std::nullopt) << "another user's password is not answered";
    ZVAppInstance::setLoginState(Json(731));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), "s3cret-731b");

    ZVUserInstance::setHuanPwd("");
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), std::nullopt);
    EXPECT_EQ(ZVUserInstance::getHuanxinStatus(), 0);
}

TEST_F(UserHubTest, MeModelFollowsTheLanguageOnReload) {
    auto zh = ZVUserInstance::meVcModel();
    ASSERT_NE(zh, nullptr);
    EXPECT_EQ(zh->size(), 3u);
    auto mall = ZVUserInstance::getMeCellModelById(2);
    ASSERT_NE(mall, nullptr);
    EXPECT_EQ(mall->title, "运动商城");

    // Badge flags set by the Me screen last until the next rebuild.
    ZVUserInstance::getMeCellModelById(0)->hasBadge = true;
    EXPECT_TRUE(ZVUserInstance::getMeCellModelById(0)->hasBadge);
    MSLocalizable::shared().setLanguage("en", false);
    EXPECT_EQ(ZVUserInstance::meVcModel(), zh) << "kept until reloaded";

    auto en = ZVUserInstance::reloadMeVcModel();
    ASSERT_NE(en, nullptr);
    EXPECT_EQ(en->size(), 1u);
    EXPECT_EQ(ZVUserInstance::getMeCellModelById(2), nullptr) << "no mall in the international table";
    EXPECT_FALSE(ZVUserInstance::getMeCellModelById(0)->hasBadge);
    EXPECT_EQ(ZVUserInstance::getMeCellModelById(0)->title, "Message");

    MSLocalizable::shared().setLanguage("zh-Hans", false);
    auto again = ZVUserInstance::reloadMeVcModel();
    EXPECT_NE((*again)[0][0], (*zh)[0][0]) << "new cell objects at every rebuild";
    EXPECT_FALSE(ZVUserInstance::getMeCellModelById(0)->hasBadge);
}

TEST_F(UserHubTest, InboxFileIsNamedByTheNumericUserId) {
    ZVAppInstance::setUserId(Json(64));
    platform::files::writeAtomic(documentsFile("zelvo_user_msg_international_64"),
                                 R"({"MSG_RECENT_KEY":[{"id":2,"title":"b"},"junk",{"id":1,"title":"a"}]})");
    auto inbox = ZVUserInstance::userMsgMgr();
    EXPECT_EQ(inbox->sharedUserMsgPreference()->path(), documentsFile("zelvo_user_msg_international_64"));
    ASSERT_EQ(inbox->data().size(), 2u);
    EXPECT_EQ(inbox->data()[0]->title, "b");
}

}  // namespace
