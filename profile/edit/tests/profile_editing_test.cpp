// The profile screen as the user reaches it from the Me tab's header,
// against the stand-in app server: every field edited through its screen,
// sent with the complete button (the portrait at once), and read back after
// a new sign-in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/ui/image_view.h"
#include "platform/ui/picker.h"
#include "platform/widgets/image_picker.h"
#include "profile/edit/tests/profile_edit_fixture.h"
#include "profile/edit/zv_user_info_modify.h"
#include "profile/edit/zv_user_info_modify_fav_sport.h"
#include "profile/edit/zv_user_info_modifyf_area.h"

namespace {

using namespace profileedittest;

// Adds the steps a user takes on the profile screen to the fixture's device and server. The
// helpers work on the driver_ and root_ that openMeTab sets up, so openProfile has to come first
// in each round.
class ProfileEditingTest : public ProfileEditTest {
protected:
    // Goes through the Me tab so that the profile has been fetched from the server before the
    // screen opens. If another screen ends up on top, the cast gives null and the failure names
    // the class that is there.
    std::shared_ptr<ZVUserInfoModify> openProfile() {
        auto me = openMeTab();
        EXPECT_TRUE(driver_->tap(me->headerIV));
        settle();
        auto screen = top<ZVUserInfoModify>();
        EXPECT_TRUE(screen) << shownClass();
        return screen;
    }
    // Spins a wheel to the row showing `name`, as a finger does.
    static bool spinTo(ui::PickerView& wheel, const std::string& name) {
        // Looks the row up by its title, because row numbers depend on the list the wheel holds at
        // that moment. The first match wins, and a name that is not listed gives false, so the
        // caller's assertion fails instead of a wrong row being chosen.
        for (int row = 0; row < wheel.numberOfRows(0); ++row)
            if (wheel.titleForRow(row, 0) == name) return wheel.spinTo(row, 0);
        return false;
    }
    // Labels are held weakly by the screen; one that is gone reads as an empty string.
    static std::string shown(const std::weak_ptr<ui::Label>& label) {
        auto l = label.lock();
        return l ? l->text() : "";
    }
    // A photo of the album: wider than tall, so the crop is the centred square.
    static std::shared_ptr<platform::gfx::Image> albumPhoto() {
        // From 640 x 480 the centred square is 480 x 480, which leaves out 80 points on the left
        // and 80 on the right.
        return platform::gfx::Image::filled({640, 480}, platform::Color::rgb255(200, 80, 40));
    }
    // The picker as the screen presents it (over its stack's context).
    std::shared_ptr<platform::widgets::ImagePickerController> presentedPicker(ZVUserInfoModify& screen) {
        // The picker may be attached to the screen, its navigation controller or the tab bar,
        // depending on which of them presents it, so all three are asked in that order. The casts
        // give the list one element type, and a missing navigation controller is skipped.
        for (ui::ViewController* vc : {static_cast<ui::ViewController*>(&screen),
                                       static_cast<ui::ViewController*>(screen.navigationController()),
                                       static_cast<ui::ViewController*>(root_.get())})
            if (vc)
                if (auto p = std::dynamic_pointer_cast<platform::widgets::ImagePickerController>(
                        vc->presentedViewController()))
                    return p;
        return nullptr;
    }
    // Takes the whole road from the portrait to a chosen photo. The first check makes sure that
    // the picker found later was opened by this tap and is not left from an earlier one.
    void pickPortrait(ZVUserInfoModify& screen) {
        ASSERT_FALSE(presentedPicker(screen));
        ASSERT_TRUE(driver_->tap(screen.imgPortrait.lock()));
        ASSERT_TRUE(driver_->answerSheet("从相册选择"));
        settle();
        auto picker = presentedPicker(screen);
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pickImage(albumPhoto()));
        settle();
    }
};

TEST_F(ProfileEditingTest, EveryFieldEditedOnItsScreenIsSavedAndReadBackAfterANewSignIn) {
    const std::int64_t uid = signUpAndIn(phoneOf(1));
    // Set before the profile opens, so the answer is ready when the area screen asks where the
    // device is.
    appServer().setIpLocation("广东省", "深圳市", "南山区");
    auto screen = openProfile();
    ASSERT_TRUE(screen);
    // Kept to show later that editing alone changed nothing on the server.
    const auto before = serverUser(uid);

    // Nick and sex.
    auto nick = screen->textNick.lock();
    ASSERT_TRUE(driver_->clear(nick.get()));
    driver_->type(nick.get(), "晨跑的阿杰");
    ASSERT_TRUE(driver_->tap(driver_->findViewByText(MSLocalizedString("ZVUserInfoModify.sexTitleLabel.text"))));
    // The sheet's 女 is the value 1 in the server's row, as checked after the save.
    ASSERT_TRUE(driver_->answerSheet("女"));
    EXPECT_EQ(shown(screen->sexLB), "女");

    // Area: a municipality lists its districts.
    ASSERT_TRUE(driver_->tap(driver_->findViewByText("地区")));
    settle();
    auto area = top<ZVUserInfoModifyfArea>();
    ASSERT_TRUE(area);
    ASSERT_TRUE(runUntilTrue([&] { return area->currentProvince() == "广东省"; }));  // located
    // The location has to be in before the wheels are turned, or its late answer could move them
    // again. The province comes before the city, because the city wheel lists what belongs to the
    // chosen province.
    ASSERT_TRUE(spinTo(*area->pickProvince.lock(), "北京市"));
    ASSERT_TRUE(spinTo(*area->pickCity.lock(), "海淀区"));
    ASSERT_TRUE(driver_->tap(area->cmpltBtn.lock()));
    settle();
    // Completing returns to the same profile object, so the nick and sex entered earlier are still
    // on it.
    ASSERT_EQ(top<ZVUserInfoModify>(), screen);
    EXPECT_EQ(shown(screen->areaLB), "北京市 海淀区");

    // Favourite sports from the server's catalogue.
    ASSERT_TRUE(driver_->tap(driver_->findViewByText("喜欢的运动")));
    settle();
    auto sports = top<ZVUserInfoModifyFavSport>();
    ASSERT_TRUE(sports);
    // The sport buttons are made from the server's catalogue, so they can be tapped only once the
    // screen has been built.
    ASSERT_TRUE(runUntilTrue([&] { return sports->isBuilt(); }));
    settle();
    ASSERT_TRUE(driver_->tap(sports->kindButton(3)));
    ASSERT_TRUE(driver_->tap(sports->kindButton(6)));
    ASSERT_TRUE(driver_->tap(sports->completeClickBtn.lock()));
    settle();
    // The two choices are joined by a comma without a space, and the same string is what the
    // server stores.
    EXPECT_EQ(shown(screen->sportLB), "骑行,游泳");

    // The portrait goes up at once, 300 x 300 PNG.
    pickPortrait(*screen);
    const std::string portrait = platform::Sandbox::shared().documentsPath() + "zelvo_portrait.png";
    ASSERT_TRUE(platform::files::exists(portrait));
    // The upload runs in the background. A head_url that is no longer empty shows that the server
    // has taken the picture, before complete has been tapped.
    ASSERT_TRUE(runUntilTrue([&] { return !serverUser(uid)["head_url"].get<std::string>().empty(); }));
    settle();
    EXPECT_TRUE(driver_->topAlert() == nullptr) << alertText();
    // Fetches the picture back through the address the app itself builds. The call passes 160, yet
    // the picture expected back is the 300 x 300 one that was uploaded.
    auto head = platform::net::HttpClient::sendSynchronous(
        platform::net::Request::form(platform::net::Method::Get, ZVUserInfoModify::headUrl(Json(uid), 160)));
    auto stored = platform::gfx::Image::decode(head.response.body);
    ASSERT_TRUE(stored);
    // With a start position of 0, rfind can match only at the very beginning, so this tests that
    // the body starts with the PNG signature.
    EXPECT_EQ(head.response.body.rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(stored->size().width, 300);
    EXPECT_EQ(stored->size().height, 300);

    // Nothing but the portrait has left yet; complete sends the rest.
    EXPECT_EQ(serverUser(uid)["nick"], before["nick"]);
    ASSERT_TRUE(driver_->tap(screen->cmpltBtn.lock()));
    // The screen leaves only after the save has been answered, so waiting for the Me tab makes it
    // right to read the server's row next.
    ASSERT_TRUE(runUntilTrue([&] { return shownClass() == ZVMeViewController::kClassName; }));
    const auto saved = serverUser(uid);
    EXPECT_EQ(saved["nick"], "晨跑的阿杰");
    EXPECT_EQ(saved["sex"], 1);
    EXPECT_EQ(saved["province"], "北京市");
    EXPECT_EQ(saved["city"], "海淀区");
    EXPECT_EQ(saved["love_sports"], "骑行,游泳");

    // A new sign-in: the Me tab and a new profile screen show what was saved.
    driver_.reset();
    root_.reset();
    runUntilIdle();
    signInAgain(uid);
    auto again = openProfile();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->textNick.lock()->text(), "晨跑的阿杰");
    EXPECT_EQ(shown(again->nameLabel), "晨跑的阿杰");
    EXPECT_EQ(shown(again->sexLB), "女");
    EXPECT_EQ(shown(again->rankLabel), MSLocalizedString("common.user.sex.female2"));
    EXPECT_EQ(shown(again->areaLB), "北京市 海淀区");
    EXPECT_EQ(shown(again->sportLB), "骑行,游泳");
}

// Runs one account through nicks on both sides of the limit. A refused nick has to stay on the
// screen without a request, and an accepted one has to reach the server exactly as typed.
TEST_F(ProfileEditingTest, TheNickIsCheckedBeforeAnythingIsSent) {
    struct Case {
        std::string typed;
        std::string message;  // empty: saved as typed
    };
    // The limit is counted in UTF-16 units, where one of these emoji takes two. Blanks alone count
    // as empty, but blanks around a name are kept: the last case is sent as 5 + 2 = 7 units.
    const std::vector<Case> cases = {
        {"   ", "昵称不能为空，请填写"},
        {"一二三四五六七八九十一二三", "昵称不能超过12个字"},  // 13 units
        {"😀😀😀😀😀😀😀", "昵称不能超过12个字"},                     // 7 characters, 14 units
        {"一二三四五六七八九十一二", ""},                      // 12 units
        {" 两边有空格 ", ""},                                  // sent untrimmed
    };
    const std::int64_t uid = signUpAndIn(phoneOf(2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto screen = openProfile();
        ASSERT_TRUE(screen);
        auto nick = screen->textNick.lock();
        // The field starts with the nick saved so far, which may come from an earlier case, so it
        // is emptied before typing.
        driver_->clear(nick.get());
        driver_->type(nick.get(), c.typed);
        // Counted just before the tap, because accepted cases raise the number; what matters is
        // that it does not grow for a refused nick.
        const auto saves = served("/sport/modify_user_info");
        ASSERT_TRUE(driver_->tap(screen->cmpltBtn.lock()));
        if (!c.message.empty()) {
            settle();
            EXPECT_EQ(alertText(), c.message);
            EXPECT_EQ(served("/sport/modify_user_info"), saves);
            // The alert is dismissed before the top screen is compared, to show that the user
            // lands back on the same profile screen.
            ASSERT_TRUE(driver_->answerAlert(0));
            EXPECT_EQ(top<ZVUserInfoModify>(), screen);
        } else {
            ASSERT_TRUE(runUntilTrue([&] { return shownClass() == ZVMeViewController::kClassName; }));
            EXPECT_EQ(serverUser(uid)["nick"], c.typed);
        }
        // The next round builds a new driver and tab bar, so this round's are released and their
        // pending work is run first.
        driver_.reset();
        root_.reset();
        runUntilIdle();
    }
}

// Complete sends the whole profile, so fields whose screens were never opened must go out with
// their old values and not as blanks.
TEST_F(ProfileEditingTest, ASaveWithoutTheSubScreensKeepsTheAreaAndSportsAndCancelledSheetsChangeNothing) {
    const std::int64_t uid = signUpAndIn(phoneOf(3));
    // Seeds the row through the app's own request and waits for its answer, so the profile screen
    // opened next finds these values on the server.
    auto seeded = await("NTF_HTTP_MODIFY_USER_INFO", [&] {
        UserModel m;
        m.userID = uid;
        m.nick = "老王";
        m.sex = 1;
        m.province = "湖北省";
        m.city = "武汉市";
        m.loveSports = "跑步,山地骑行";
        ZVUserInstance::sportMgr()->modifyUserInfoOfMid(1, ZVDataSolver::modifyUserInfo(m));
    });
    ASSERT_TRUE(seeded && seeded->success);
    auto screen = openProfile();
    ASSERT_TRUE(screen);
    EXPECT_EQ(shown(screen->areaLB), "湖北省 武汉市");
    EXPECT_EQ(shown(screen->sexLB), "女");
    // Both sheets are cancelled before saving, so a cancel that changed the sex or opened the
    // picker would show up here or in the saved row.
    ASSERT_TRUE(driver_->tap(driver_->findViewByText("性别")));
    ASSERT_TRUE(driver_->answerSheet("取消"));
    ASSERT_TRUE(driver_->tap(screen->imgPortrait.lock()));
    ASSERT_TRUE(driver_->answerSheet("取消"));
    settle();
    EXPECT_EQ(shown(screen->sexLB), "女");
    EXPECT_FALSE(presentedPicker(*screen));
    ASSERT_TRUE(driver_->tap(screen->cmpltBtn.lock()));
    ASSERT_TRUE(runUntilTrue([&] { return shownClass() == ZVMeViewController::kClassName; }));
    const auto row = serverUser(uid);
    EXPECT_EQ(row["sex"], 1);
    EXPECT_EQ(row["province"], "湖北省");
    EXPECT_EQ(row["city"], "武汉市");
    EXPECT_EQ(row["love_sports"], "跑步,山地骑行");
    EXPECT_EQ(row["signature"], "");  // never sent from here
}

// The refusal has to come from the server, so that the screen is tested after a request that
// failed and not after a local check.
TEST_F(ProfileEditingTest, ARefusedSaveKeepsTheScreenWithWhatWasTyped) {
    signUpAndIn(phoneOf(4));
    auto screen = openProfile();
    ASSERT_TRUE(screen);
    driver_->clear(screen->textNick.lock().get());
    driver_->type(screen->textNick.lock().get(), "新名字");
    ASSERT_TRUE(driver_->tap(driver_->findViewByText("性别")));
    ASSERT_TRUE(driver_->answerSheet("女"));
    // More favourite sports than the server keeps.
    ZVSharedMemoryStore::sharedInstance()->saveData(std::string(200, 'x'), "lovesports");
    // The nick has 3 units and passes the local check, so the save is sent and the 200 characters
    // of sports are what the server turns down.
    ASSERT_TRUE(driver_->tap(screen->cmpltBtn.lock()));
    ASSERT_TRUE(runUntilTrue([&] { return driver_->topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "修改资料失败，请稍后重试");
    ASSERT_TRUE(driver_->answerAlert(0));
    settle();
    // The same screen stays on top with the typed nick and chosen sex, so the user can try again
    // without entering them anew.
    EXPECT_EQ(top<ZVUserInfoModify>(), screen);
    EXPECT_EQ(screen->textNick.lock()->text(), "新名字");
    EXPECT_EQ(shown(screen->sexLB), "女");
}

class RefusedPortraitTest : public ProfileEditingTest {
protected:
    // Lowers the largest file the server accepts to 512 bytes. The portrait is then turned down
    // while sign-up and the profile requests go on working.
    void adjustServerOptions(platform::appserver::ServerOptions& options) override { options.maxFileBytes = 512; }
};

TEST_F(RefusedPortraitTest, AnUploadTheServerRefusesIsToldAndLeavesTheHeadPictureAlone) {
    const std::int64_t uid = signUpAndIn(phoneOf(5));
    auto screen = openProfile();
    ASSERT_TRUE(screen);
    pickPortrait(*screen);
    // Choosing the photo starts the upload, so the alert comes without complete being tapped.
    ASSERT_TRUE(runUntilTrue([&] { return driver_->topAlert() != nullptr; }));
    EXPECT_EQ(alertText(), "头像上传失败，请稍后重试");
    // The two negations cancel out: this passes when head_url is still empty, as it is for a new
    // account without a portrait.
    EXPECT_FALSE(!serverUser(uid)["head_url"].get<std::string>().empty());
    // The chosen picture stays on the screen.
    EXPECT_TRUE(screen->imgPortrait.lock()->image);
}

}  // namespace
