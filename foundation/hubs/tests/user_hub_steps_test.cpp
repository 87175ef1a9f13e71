/*
 * Checks that the per-user hub keeps step values, band values and the account under the right
 * user, both in memory and on disk. Values go in through ZVUserInstance's static setters and are
 * then read back through its getters, after a reload, or straight from the JSON file. The file is
 * chosen by the id held in ZVAppInstance, so a test that looks at a user's file sets that id
 * first. The fixture resets both hubs before and after a test, so nothing made in memory carries
 * over.
 */
#include <gtest/gtest.h>

#include "foundation/hubs/tests/hub_test_support.h"
#include "foundation/prefs/ms_preference.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"

namespace {

using UserHubStepsTest = HubTest;

TEST_F(UserHubStepsTest, StepValuesReadBackAfterAReload) {
    ZVAppInstance::setUserId(Json(731));
    // setUserId has already reopened the per-user file for 731; this opens the same file a second
    // time, still with nothing stored.
    ZVUserInstance::reloadUserPreference();
    // Unset values are not all alike: the step count reads as 0 and the waiting list as an empty
    // array, while a time or a per-device dictionary reads as nullopt.
    EXPECT_EQ(ZVUserInstance::getLastSteps(), 0);
    EXPECT_EQ(ZVUserInstance::getLastGotPdTime(), std::nullopt);
    EXPECT_EQ(ZVUserInstance::getWaitUploadM7StepsArr(), Json::array());
    EXPECT_EQ(ZVUserInstance::getBandStepDic(), std::nullopt);

    // The half second is deliberate: it shows that fractions survive the trip to disk, where
    // 1450000000.5 seconds become the whole number 1450000000500.
    ZVUserInstance::setLastGotPdTime(1450000000.5);
    ZVUserInstance::setLastSegTotalSteps(1200);
    ZVUserInstance::setAutoStepPushSt(1450000100);
    ZVUserInstance::setLastGetServerPdTime(1450000200);
    ZVUserInstance::setLastUpdateStepTime(1450000300);
    ZVUserInstance::setLastSteps(88);
    ZVUserInstance::setWaitUploadM7StepsArr(platform::parseJson("[{\"s\":1}]"));
    ZVUserInstance::setBandStep(5);
    ZVUserInstance::setBandStepDate(1450000400);
    ZVUserInstance::setBandUpStep(6);
    ZVUserInstance::setBandUpStepDate(1450000500);
    // dev1 is written twice with dev2 in between, so the dictionary has to replace 10 by 11 for
    // dev1 and still keep 20 for dev2.
    ZVUserInstance::setBandSteps(10, "dev1");
    ZVUserInstance::setBandSteps(20, "dev2");
    ZVUserInstance::setBandSteps(11, "dev1");
    // The step time goes to dev1 and the up-step time to dev2, so mixing up the two date
    // dictionaries would show in the checks below.
    ZVUserInstance::setBandStepTime(1450000600, "dev1");
    ZVUserInstance::setBandUpSteps(3, "dev1");
    ZVUserInstance::setBandUpStepTime(1450000700, "dev2");
    ZVUserInstance::setHuanxinStatus(2);

    // In this process and from the file alike.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass reads what the setters left in memory. The reload at the end of the loop
        // body then makes the second pass read the same values from the file.
        SCOPED_TRACE(pass == 0 ? "in memory" : "after reload");
        EXPECT_EQ(ZVUserInstance::getLastGotPdTime(), 1450000000.5);
        EXPECT_EQ(ZVUserInstance::getLastSegTotalSteps(), 1200);
        EXPECT_EQ(ZVUserInstance::getAutoStepPushSt(), 1450000100);
        EXPECT_EQ(ZVUserInstance::getLastGetServerPdTime(), 1450000200);
        EXPECT_EQ(ZVUserInstance::getLastUpdateStepTime(), 1450000300);
        EXPECT_EQ(ZVUserInstance::getLastSteps(), 88);
        EXPECT_EQ(ZVUserInstance::getWaitUploadM7StepsArr(), platform::parseJson("[{\"s\":1}]"));
        EXPECT_EQ(ZVUserInstance::getBandStep(), 5);
        EXPECT_EQ(ZVUserInstance::getBandStepDate(), 1450000400);
        EXPECT_EQ(ZVUserInstance::getBandUpStep(), 6);
        EXPECT_EQ(ZVUserInstance::getBandUpStepDate(), 1450000500);
        EXPECT_EQ(ZVUserInstance::getBandStepDic(), platform::parseJson(R"({"dev1":11,"dev2":20})"));
        EXPECT_EQ(ZVUserInstance::getBandUpStepDic(), platform::parseJson(R"({"dev1":3})"));
        // This one is an ASSERT because the next line dereferences the optional.
        ASSERT_TRUE(ZVUserInstance::getBandStepDateDic());
        EXPECT_EQ(ZVUserInstance::getBandStepDateDic()->size(), 1u);
        EXPECT_EQ(ZVUserInstance::getBandUpStepDateDic()->contains("dev2"), true);
        EXPECT_EQ(ZVUserInstance::getHuanxinStatus(), 0);  // the stored status is not read
        ZVUserInstance::reloadUserPreference();
    }
    Json file = fileJson("zelvo_user_preference_731");
    EXPECT_EQ(file["LAST_GOT_PD_TIME_KEY"], 1450000000500LL);  // dates on disk are milliseconds
    // The setter does write the status, although the getter above answers 0.
    EXPECT_EQ(file["HUANXIN_USER_TYPE_KEY"], 2);
}

// The optional second argument names the user whose file gets the value. With 42 it is written to
// that user's file while 731 stays the current user.
TEST_F(UserHubStepsTest, PushStartOfAnotherUserGoesToThatUsersFileOnly) {
    ZVAppInstance::setUserId(Json(731));
    ZVUserInstance::reloadUserPreference();
    ZVUserInstance::setAutoStepPushSt(1450000000, 42);
    ZVUserInstance::setAutoStepPushSt(1450000000, ZVAppInstance::kNoUserId);
    ZVUserInstance::setAutoStepPushSt(1450000000, std::nullopt);
    EXPECT_EQ(fileJson("zelvo_user_preference_42")["AUTO_STEP_PUSH_ST_KEY"], 1450000000000LL);
    EXPECT_TRUE(fileJson("zelvo_user_preference__99").is_null());
    // Still unset for 731: neither the write for user 42 nor the one given nullopt falls back to
    // the current user.
    EXPECT_EQ(ZVUserInstance::getAutoStepPushSt(), std::nullopt);
}

// The id becomes part of the file name when the preference is opened, so a change of id shows only
// after reloadMeVcModelPreference.
TEST_F(UserHubStepsTest, MeModelPreferenceIsNamedLikeTheUserFileAndHoldsNothing) {
    EXPECT_EQ(platform::files::lastPathComponent(ZVUserInstance::sharedMeVcModelPreference()->path()),
              "zelvo_me_vc_model_preference");
    ZVAppInstance::setUserId(Json(42));
    EXPECT_EQ(platform::files::lastPathComponent(ZVUserInstance::sharedMeVcModelPreference()->path()),
              "zelvo_me_vc_model_preference");  // opened once, until reloaded
    ZVUserInstance::reloadMeVcModelPreference();
    auto pref = ZVUserInstance::sharedMeVcModelPreference();
    EXPECT_EQ(platform::files::lastPathComponent(pref->path()), "zelvo_me_vc_model_preference_42");
    EXPECT_TRUE(pref->data().empty());
    // Opening a preference must not create its file; with nothing stored there is nothing on disk.
    EXPECT_FALSE(platform::files::exists(pref->path()));
}

// The recorder counts the posts, while the observer checks the order: at the moment of the post,
// getAccount must already return the new object.
TEST_F(UserHubStepsTest, AccountWithNotificationStoresThenTells) {
    platform::NotificationRecorder recorder({"NTF_MGR_GET_USER_INFO_FINISHED"});
    auto account = std::make_shared<UserModel>();
    account->userID = 731;
    bool storedFirst = false;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, "NTF_MGR_GET_USER_INFO_FINISHED",
                       [&](const platform::Notification&) { storedFirst = ZVUserInstance::getAccount() == account; });
    ZVUserInstance::setAccountWithNotification(account);
    // The observer's lambda holds references to locals of this test, so it has to be removed
    // before they go out of scope.
    center.removeObserver(this);
    EXPECT_EQ(recorder.count("NTF_MGR_GET_USER_INFO_FINISHED"), 1u);
    EXPECT_TRUE(storedFirst);
}

}  // namespace
