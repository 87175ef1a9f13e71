/*
 * Checks which user's data ZVUserInstance answers with as people sign in, sign out and switch, and
 * how its Me model follows the interface language. Ids are changed through ZVAppInstance, which
 * reopens the per-user preference, and the results are read through ZVUserInstance, the JSON file
 * or the credential store. Several checks compare shared pointers rather than fields, to tell a
 * cached object from one that was rebuilt.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/hubs/tests/hub_test_support.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/secure_store.h"

namespace {

using UserHubTest = HubTest;

TEST_F(UserHubTest, PerUserPreferenceFollowsTheUserId) {
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* file;
    };
    // The order is part of the test, since a step starts from the state the one before it left.
    // The text "731" leads to the same file name as the number would, because the id is parsed
    // before it is stored.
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
        // The preference is asked for again after each step, so this sees a reopened file and not
        // a pointer kept from earlier.
        EXPECT_EQ(ZVUserInstance::sharedUserPreference()->path(), documentsFile(s.file)) << s.what;
    }
}

TEST_F(UserHubTest, StoredAccountLivesInTheUsersFile) {
    ZVAppInstance::setLoginState(Json(731));
    auto account = UserModel::initWithDic({{"user_id", 731}, {"nick", "Lin"}, {"sex", 1}, {"city", "Hangzhou"}});
    ZVUserInstance::setAccount(account);
    // This compares pointers, so it holds only if the hub hands back the very object it was given.
    EXPECT_EQ(ZVUserInstance::getAccount(), account) << "the same object in this process";
    ZVUserInstance::setAccount(nullptr);
    EXPECT_EQ(ZVUserInstance::getAccount(), account) << "nothing given, nothing changed";

    Json onDisk = fileJson("zelvo_user_preference_731");
    EXPECT_EQ(onDisk["ACCOUNT_KEY"]["nick"], "Lin");
    // The profile was built from the key user_id but is stored under userID, so the file's keys
    // are not those of the incoming dictionary.
    EXPECT_EQ(onDisk["ACCOUNT_KEY"]["userID"], 731);

    // Read back from the file: a new profile with the same fields.
    ZVUserInstance::reloadUserPreference();
    auto read = ZVUserInstance::getAccount();
    ASSERT_NE(read, nullptr);
    // A different object with equal fields proves that the reload dropped the cached profile and
    // the values came from the file.
    EXPECT_NE(read, account);
    EXPECT_EQ(platform::longLongValue(read->userID), 731);
    EXPECT_EQ(read->nick, "Lin");
    EXPECT_EQ(platform::longLongValue(read->sex), 1);
    EXPECT_EQ(read->city, "Hangzhou");

    // Another user has no account; the first one's is found again on return.
    ZVAppInstance::removeLogin();
    ZVAppInstance::setLoginState(Json(800));
    // User 800 has a file of its own without an account, and the profile cached for 731 must not
    // leak into it.
    EXPECT_EQ(ZVUserInstance::getAccount(), nullptr);
    ZVAppInstance::removeLogin();
    ZVAppInstance::setLoginState(Json(731));
    ASSERT_NE(ZVUserInstance::getAccount(), nullptr);
    EXPECT_EQ(ZVUserInstance::getAccount()->nick, "Lin");

    // A stored value that is not a profile reads as none.
    ZVUserInstance::sharedUserPreference()->setObject(Json("not a profile"), "ACCOUNT_KEY");
    // The text was put into the preference directly, past setAccount, so the getter has to check
    // the type of what it finds.
    EXPECT_EQ(ZVUserInstance::getAccount(), nullptr);
}

// The password is stored under an item name derived from the user id, so switching users changes
// the answer without removing the other user's item.
TEST_F(UserHubTest, MessagingPasswordIsKeptPerUserInTheCredentialStore) {
    ZVAppInstance::setLoginState(Json(731));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), std::nullopt);
    ZVUserInstance::setHuanPwd("s3cret-731");
    ZVUserInstance::setHuanPwd("s3cret-731b");
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), "s3cret-731b");
    EXPECT_TRUE(platform::SecureStore::shared().contains(ZVUserInstance::huanPwdItemName(731)));
    // Never in a preference file.
    auto text = platform::files::read(documentsFile("zelvo_user_preference_731")).value_or("");
    // Both passwords start with this text, so one search would find either of them in the file.
    EXPECT_EQ(text.find("s3cret"), std::string::npos);

    ZVAppInstance::removeLogin();
    ZVAppInstance::setLoginState(Json(800));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), std::nullopt) << "another user's password is not answered";
    // This switch goes from 800 to 731 without signing out first; the lookup must follow the new
    // id all the same.
    ZVAppInstance::setLoginState(Json(731));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), "s3cret-731b");

    ZVUserInstance::setHuanPwd("");
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), std::nullopt);
    EXPECT_EQ(ZVUserInstance::getHuanxinStatus(), 0);
}

TEST_F(UserHubTest, MeModelFollowsTheLanguageOnReload) {
    auto zh = ZVUserInstance::meVcModel();
    ASSERT_NE(zh, nullptr);
    // The zh-Hans table has three sections, the English one only one, so the counts tell which
    // table was used.
    EXPECT_EQ(zh->size(), 3u);
    auto mall = ZVUserInstance::getMeCellModelById(2);
    ASSERT_NE(mall, nullptr);
    EXPECT_EQ(mall->title, "运动商城");

    // Badge flags set by the Me screen last until the next rebuild.
    ZVUserInstance::getMeCellModelById(0)->hasBadge = true;
    // The flag was set through one lookup and is seen through another, so lookups share the cell
    // object and do not copy it.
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
    // zh still holds the first model, so its cells are alive and a new cell cannot happen to get
    // the same address.
    EXPECT_NE((*again)[0][0], (*zh)[0][0]) << "new cell objects at every rebuild";
    EXPECT_FALSE(ZVUserInstance::getMeCellModelById(0)->hasBadge);
}

}  // namespace
