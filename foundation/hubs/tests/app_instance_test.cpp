/*
 * Exercises ZVAppInstance end to end: the sign-in state and its preference file, the migration of
 * older login keys, the "me" page tables, the settings page model and the invite configuration.
 * The tests write raw input to preference files, user defaults or settings, then check what the
 * hub answers. The hub keeps built models and loaded state, so the order matters: input goes in
 * first, and resetHubs() or a specific reset is needed before a changed input shows.
 */
#include <gtest/gtest.h>

#include "foundation/hubs/tests/hub_test_support.h"
#include "foundation/models/zv_fb_config.h"
#include "foundation/models/zv_user_setting.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/application.h"
#include "platform/runtime/device.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

namespace {

using AppHubTest = HubTest;

// The three answers are checked together because they can differ: a device id gives a user id
// without a sign-in.
struct LoginState {
    bool hasLogin;
    bool hasUserId;
    std::int64_t userId;
};

// The step text is attached to each check so that a failure names the stage or table case it came
// from.
void expectState(const LoginState& want, const std::string& step) {
    EXPECT_EQ(ZVAppInstance::hasLogin(), want.hasLogin) << step;
    EXPECT_EQ(ZVAppInstance::hasUserId(), want.hasUserId) << step;
    EXPECT_EQ(ZVAppInstance::userId(), want.userId) << step;
}

// Walks one state through empty, device id, signed in, restarted and signed out, comparing the
// hub's answers and, around each change, the file's exact content. With no id stored, userId()
// answers -99.
TEST_F(AppHubTest, SignInStatesMoveThroughThePreferenceFile) {
    expectState({false, false, -99}, "empty");
    EXPECT_TRUE(fileJson(ZVAppInstance::kPreferenceName).is_null());

    ASSERT_TRUE(ZVAppInstance::setUserId(Json(123)));
    expectState({false, true, 123}, "device id");
    EXPECT_EQ(fileJson(ZVAppInstance::kPreferenceName), (Json{{"APP_USER_ID_KEY", 123}}));

    // Signing in replaces the device id 123 with 731 under the same key, so the file holds one id
    // at a time.
    ASSERT_TRUE(ZVAppInstance::setLoginState(Json(731)));
    expectState({true, true, 731}, "signed in");
    EXPECT_EQ(fileJson(ZVAppInstance::kPreferenceName), (Json{{"app_is_login_key", "YES"}, {"APP_USER_ID_KEY", 731}}));

    // A new process reads the same state from the file.
    resetHubs();
    expectState({true, true, 731}, "after restart");

    ZVAppInstance::removeLogin();
    expectState({false, false, -99}, "signed out");
    // Signing out removes both keys but leaves a file with an empty object, unlike the null seen
    // before the first write.
    EXPECT_EQ(fileJson(ZVAppInstance::kPreferenceName), Json::object());
}

TEST_F(AppHubTest, SignInWritesTheFileOnceInsideATransaction) {
    auto pref = ZVAppInstance::sharedAppPreference();
    // Both calls must give the same object; otherwise the transaction check below would look at a
    // different preference from the one the sign-in used.
    EXPECT_EQ(pref, ZVAppInstance::sharedAppPreference());
    // A transaction left open by the caller would hold both writes back; the
    // sign-in opens and commits its own.
    ZVAppInstance::setLoginState(Json(5));
    EXPECT_FALSE(pref->inTransaction());
    EXPECT_EQ(fileJson(ZVAppInstance::kPreferenceName)["APP_USER_ID_KEY"], 5);
}

TEST_F(AppHubTest, OnlyTheExactTextYesCountsAsSignedIn) {
    // Covers other letter cases, a trailing space and non-text values, so a loose or
    // case-insensitive comparison would fail here.
    for (Json flag : {Json("yes"), Json("Yes"), Json(1), Json(true), Json("YES ")}) {
        platform::files::writeAtomic(documentsFile(ZVAppInstance::kPreferenceName),
                                     Json{{"app_is_login_key", flag}, {"APP_USER_ID_KEY", 8}}.dump());
        // Drops the state already loaded, so the next question is answered from the file just
        // written.
        resetHubs();
        EXPECT_FALSE(ZVAppInstance::hasLogin()) << flag.dump();
        // The stored id still counts when the flag does not: the user is known but not signed in.
        EXPECT_EQ(ZVAppInstance::userId(), 8);
    }
}

// Older installs kept a lower-case "yes" flag, a user model and a separate device id in user
// defaults. A signed-in user takes the id from the model, given as a number or as text, and anyone
// else falls back to the device id if there is one. A signed-in flag without a model id gives no
// login at all, even with device id 9 present.
TEST_F(AppHubTest, LaunchMigratesTheOlderLoginKeys) {
    struct Case {
        const char* name;
        Json defaults;  // key -> value
        LoginState want;
    };
    const Case cases[] = {
        {"signed in",
         {{"islogin", "yes"}, {"myusermodel", {{"user_id", 55}, {"nick", "a"}}}, {"mydeviceuserid", 9}},
         {true, true, 55}},
        {"signed in, text id", {{"islogin", "yes"}, {"myusermodel", {{"user_id", "56"}}}}, {true, true, 56}},
        {"signed in without an id: no fallback to the device id",
         {{"islogin", "yes"}, {"myusermodel", {{"nick", "a"}}}, {"mydeviceuserid", 9}},
         {false, false, -99}},
        {"signed out with a device id", {{"islogin", "no"}, {"mydeviceuserid", 9}}, {false, true, 9}},
        {"upper-case flag is not the older sign-in",
         {{"islogin", "YES"}, {"myusermodel", {{"user_id", 55}}}},
         {false, false, -99}},
        {"a boolean flag is not the text",
         {{"islogin", true}, {"myusermodel", {{"user_id", 55}}}, {"mydeviceuserid", 3}},
         {false, true, 3}},
        {"nothing stored", Json::object(), {false, false, -99}},
    };
    for (const Case& c : cases) {
        // Each case starts with no loaded state, no preference file and empty defaults, so one
        // case's result cannot leak into the next.
        resetHubs();
        platform::files::remove(documentsFile(ZVAppInstance::kPreferenceName));
        auto& defaults = platform::UserDefaults::standard();
        defaults.clear();
        for (auto it = c.defaults.begin(); it != c.defaults.end(); ++it) defaults.setObject(it.key(), it.value());

        ZVAppInstance::loadLoginStateFromOld();
        expectState(c.want, c.name);
        // Migration copies and does not move: the older keys must still be there afterwards.
        for (auto it = c.defaults.begin(); it != c.defaults.end(); ++it)
            EXPECT_TRUE(defaults.contains(it.key())) << c.name << ": older key " << it.key() << " kept";
    }
}

// Cells of a language as (id, col_size) per section.
std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> layout(const ZVMeSections& sections) {
    // Sections stay separate, and an empty one still adds an empty list, so a comparison also
    // catches a cell that moved to another section. A cell without an id shows as -1.
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> out;
    for (const auto& section : sections) {
        out.emplace_back();
        for (const auto& cell : section) out.back().emplace_back(cell->cellId.value_or(-1), cell->colSize);
    }
    return out;
}

// Compares the whole layout of each language first, then the fields all cells share, then single
// cells picked by id.
TEST_F(AppHubTest, MeTablesOfBothLanguages) {
    // Set before the tables are read, because the address of cell 2 is built from this base.
    platform::Settings::shared().set(ZVAppInstance::kMallBaseUrlSetting, "https://mall.test.invalid");
    const Json& all = ZVAppInstance::meVcAllLangModel();
    ASSERT_EQ(all.size(), 2u);

    using Layout = std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>>;
    struct Case {
        const char* lang;
        Layout layout;
    };
    const Case cases[] = {
        {"zh-Hans",
         {{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {14, 3}},
          {{8, 1}, {9, 1}, {10, 1}},
          {{11, 1}, {12, 1}, {13, 1}}}},
        {"en", {{{0, 3}, {7, 3}, {14, 3}, {12, 3}, {4, 3}, {11, 3}}}},
    };
    for (const Case& c : cases) {
        ZVMeSections sections = ZVMeSectionsFromJson(all[c.lang]);
        EXPECT_EQ(layout(sections), c.layout) << c.lang;
        for (const auto& section : sections) {
            for (const auto& cell : section) {
                EXPECT_EQ(cell->cellType, 0);
                EXPECT_EQ(cell->badge, 0);
                EXPECT_FALSE(cell->hasBadge);
                EXPECT_EQ(cell->desc, "");
                EXPECT_EQ(cell->imageUrl, "");
                // Cell 4 is the one entry with a red title, in both languages.
                EXPECT_EQ(cell->shouldRedTitle, cell->cellId == 4) << c.lang << " cell " << *cell->cellId;
                // Cell 2, the mall, is left out because it alone carries an address; it is checked
                // below.
                if (cell->cellId != 2) { EXPECT_EQ(cell->toUrl, ""); }
            }
        }
    }
    // Cells other code acts on.
    auto zh = ZVMeSectionsFromJson(all["zh-Hans"]);
    auto mall = ZVMeCellById(zh, 2);
    // Stops the test here, since the lines below dereference the cell.
    ASSERT_NE(mall, nullptr);
    EXPECT_EQ(mall->title, "运动商城");
    EXPECT_EQ(mall->cellAction, 1);
    EXPECT_EQ(mall->toUrl, "https://mall.test.invalid/exchange/index");
    EXPECT_FALSE(mall->needLogin);
    auto wallet = ZVMeCellById(zh, 7);
    EXPECT_EQ(wallet->toVcClassName, "ZVPurseViewController");
    EXPECT_EQ(ZVMeCellById(zh, 9)->imageKey, "");
    EXPECT_TRUE(ZVMeCellById(zh, 0)->needLogin);
    auto en = ZVMeSectionsFromJson(all["en"]);
    // The same id 7 leads to a different screen class per language, so an id alone does not tell
    // the destination.
    EXPECT_EQ(ZVMeCellById(en, 7)->toVcClassName, "ZVWalletViewController");
    EXPECT_EQ(ZVMeCellById(en, 11)->title, "Setting");
    // These are the ids the Chinese table has and the English one lacks, plus 15, which neither
    // has.
    for (std::int64_t absent : {1, 2, 3, 5, 6, 8, 9, 10, 13, 15})
        EXPECT_EQ(ZVMeCellById(en, absent), nullptr) << absent;
}

// The number of sections tells the languages apart: three for zh-Hans, one for en. Changing the
// language afterwards must return the same model object, so cell 2, absent in English, is still
// found.
TEST_F(AppHubTest, AppMeModelKeepsTheLanguageOfItsFirstUse) {
    auto first = ZVAppInstance::meVcModel();
    ASSERT_EQ(first->size(), 3u);
    ASSERT_NE(ZVAppInstance::getMeCellModelById(2), nullptr);
    EXPECT_EQ(ZVAppInstance::getMeCellModelById(15), nullptr);
    MSLocalizable::shared().setLanguage("en", false);
    EXPECT_EQ(ZVAppInstance::meVcModel(), first);
    EXPECT_NE(ZVAppInstance::getMeCellModelById(2), nullptr);

    // With the kept model gone, the next use builds it for the language now set, English.
    resetHubs();
    EXPECT_EQ(ZVAppInstance::meVcModel()->size(), 1u);
    EXPECT_EQ(ZVAppInstance::getMeCellModelById(2), nullptr);
}

// Checks three stages: values with nothing stored, the same model returned although the defaults
// and the login changed, and fresh values after the reset.
TEST_F(AppHubTest, InternationalSettingsFollowDefaultsUntilReset) {
    MSLocalizable::shared().setLanguage("en", false);
    auto model = ZVAppInstance::meSettingsModel();
    EXPECT_FALSE(model->isLogin);
    EXPECT_EQ(model->sectionNames, Json::array({"Run Settings"}));
    // With nothing stored, both switches are on and the voice is Chinese.
    EXPECT_EQ(model->settingItems, platform::parseJson(R"([[{"cellType":1,"name":"Voice Broadcast","value":1},
        {"cellType":1,"name":"Auto-Counting","value":1},{"cellType":0,"name":"Voice","value":"中文"}]])"));

    auto& defaults = platform::UserDefaults::standard();
    defaults.setInteger("VOICE_BROADCAST_IS_ON_KEY", 0);
    defaults.setBool("autopedometeropen", false);
    defaults.setString("BROADCAST_VOICE_TYPE_KEY", "English");
    ZVAppInstance::setLoginState(Json(3));
    // Compares with the model taken earlier, so the new defaults and the sign-in must not show
    // yet.
    EXPECT_EQ(ZVAppInstance::meSettingsModel(), model) << "kept until reset";

    ZVAppInstance::resetMeSettingModel();
    model = ZVAppInstance::meSettingsModel();
    EXPECT_TRUE(model->isLogin);
    // The three items are read by position in the first section: voice broadcast, auto-counting,
    // voice.
    EXPECT_EQ(model->settingItems[0][0]["value"], 0);
    EXPECT_EQ(model->settingItems[0][1]["value"], false);
    EXPECT_EQ(model->settingItems[0][2]["value"], "English");

    MSLocalizable::shared().setLanguage("zh-Hans", false);
    ZVAppInstance::resetMeSettingModel();
    model = ZVAppInstance::meSettingsModel();
    // The user from the English part was never signed out; for zh-Hans the model simply stays
    // empty, with isLogin false and no sections or items.
    EXPECT_FALSE(model->isLogin);
    EXPECT_EQ(model->sectionNames, Json::array());
    EXPECT_EQ(model->settingItems, Json::array());
}

TEST_F(AppHubTest, InviteConfigurationComesFromTheSetting) {
    platform::Settings::shared().set(ZVAppInstance::kAppInviteLinkSetting, "https://fb.test.invalid/zelvo");
    auto config = ZVAppInstance::fbOnlineConfig();
    EXPECT_EQ(config->appLinkStr, "https://fb.test.invalid/zelvo");
    EXPECT_EQ(config->appInvitePreviewImageStr, "");
    // A second call returns the configuration already built.
    EXPECT_EQ(ZVAppInstance::fbOnlineConfig(), config);
}

}  // namespace
