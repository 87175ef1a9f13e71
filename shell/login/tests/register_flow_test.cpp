// Registration, the password reset, phone binding and a number that already
// has an account, walked through the phone number, code, password and
// profile screens against the stand-in API server.
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/dispatch.h"
#include "platform/testing/build_paths.h"
#include "platform/widgets/image_picker.h"
#include "shell/login/tests/login_fixture.h"
#include "shell/login/zv_account_exist_controller.h"
#include "shell/login/zv_base_profile_view_controller.h"
#include "shell/login/zv_login_view_controller.h"
#include "shell/login/zv_password_set_view_controller.h"
#include "shell/login/zv_register_view_controller.h"
#include "shell/login/zv_verify_code_view_controller.h"

namespace logintest {

namespace widgets = platform::widgets;

// The tests share one set of canned answers, keyed by request path. A test that needs another
// outcome calls server().answer again for the same path before the step that sends the request.
// Screens are driven through their real controls and checked from three sides: what the screen
// shows, what the server received, and what was stored on the device.
class RegisterFlowTest : public LoginFlowTest {
protected:
    // The answers describe the plain success road: the number has no account (code 9), the code is
    // accepted, and registration gives user 5001 the session "tok-5001". A test for a registered
    // number has to replace the first answer with code 0 and a user_id.
    void SetUp() override {
        LoginFlowTest::SetUp();
        server().answer("/sport/get_phone_registerd", Answer::json({{"code", 9}, {"msg", "not registered"}}));
        server().answer("/sport/send_phone_verify_code", Answer::json({{"code", 0}}));
        server().answer("/sport/check_phone_verify_code", Answer::json({{"code", 0}}));
        server().answer("/sport/register", Answer::json({{"code", 0}, {"user_id", 5001}, {"xyy", "tok-5001"}}));
        server().answer("/sport/modify_user_info", Answer::json({{"code", 0}}));
        server().answer("/sport/upload_contact_info", Answer::json({{"code", 0}}));
        server().answer("/sport/change_passwd", Answer::json({{"code", 0}}));
        server().answer("/sport/modify_phone_info", Answer::json({{"code", 0}}));
        // The upload's marker addresses are based on this setting. It takes the address of the
        // running test server, so it is set after the base SetUp.
        platform::Settings::shared().set(ZVLoginFlow::kUploadMarkerHostSetting, baseUrl() + "/marker");
    }

    // Null means either that there is no navigation stack yet or that the top screen has another
    // type. The pointer is borrowed from the stack: once the screen is popped and released it must
    // not be used.
    template <class T>
    T* top() {
        return dynamic_cast<T*>(nav ? nav->topViewController().get() : nullptr);
    }
    // The result of the wait is dropped on purpose: after a timeout the second top() gives null,
    // so callers have to assert the pointer before using it.
    template <class T>
    T* waitForTop() {
        waitFor([&] { return top<T>() != nullptr; });
        return top<T>();
    }
    // Satisfied by whichever alert is on top. Callers check the title or message themselves, and
    // an alert left from an earlier step would end the wait at once, so each one is answered
    // before the next is awaited.
    bool waitForAlert() {
        return waitFor([&] { return ui::AlertView::topAlert() != nullptr; });
    }
    // The phone number screen from the sign-in screen's register button.
    ZVRegisterViewController* openRegisterFromSignIn() {
        auto login = openOverHome<ZVLoginViewController>(L("vc.login"));
        // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function
        // that returns a value. A failed tap therefore shows up again as a null screen at the
        // caller.
        EXPECT_TRUE(driver().tap(login->registerNoBtn.lock()));
        // Lets the push finish; before that the top screen could still be the sign-in screen and
        // the cast below would give null.
        driver().settle();
        return top<ZVRegisterViewController>();
    }
    // The field is emptied first because typing appends to the text already there, such as a
    // prefilled number or the one from the previous case. A failed ASSERT leaves just this helper,
    // not the test that called it.
    void typeNumberAndNext(ZVRegisterViewController& s, const std::string& phone) {
        s.userPhone.lock()->setText("");
        driver().type(s.userPhone.lock().get(), phone);
        ASSERT_TRUE(driver().tap(s.btnNext.lock()));
    }
    // Wider than the 300 pixels expected of the saved portrait, so the width check proves that the
    // picture was resized and not stored as picked.
    std::shared_ptr<platform::gfx::Image> picture() {
        return platform::gfx::Image::filled({480, 360}, platform::Color::rgb255(200, 60, 40));
    }
    // The picker shows over the current context: the stack presents it.
    widgets::ImagePickerController* presentedPicker(ZVBaseProfileViewController& s) {
        // Both the screen and its navigation controller are asked, since either may be the
        // presenter. The casts give the two list entries one common pointer type.
        for (ui::ViewController* vc :
             {static_cast<ui::ViewController*>(&s), static_cast<ui::ViewController*>(nav.get())})
            if (auto* p = dynamic_cast<widgets::ImagePickerController*>(vc->presentedViewController().get())) return p;
        return nullptr;
    }
};

// Follows one new account through every screen of the registration. Each stage checks the request
// that the previous tap caused, after the next screen has appeared, so the request is known to
// have been sent by then.
TEST_F(RegisterFlowTest, RegistrationRunsFromTheNumberToTheTabBarWithAPortrait) {
    auto* reg = openRegisterFromSignIn();
    ASSERT_TRUE(reg);
    // The type decides what the number screen is for. In these tests 0 is a registration, 1 the
    // phone check of a signed-in user, 2 the binding screen and 3 a password reset.
    EXPECT_EQ(reg->openType, 0);
    typeNumberAndNext(*reg, "13700137000");
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertTitle(), L("common.register.ensurePhoneNum.text"));
    EXPECT_NE(alertMessage().find("13700137000"), std::string::npos);
    // Button 1 confirms the number and moves on to the code screen; button 0 is the one the other
    // tests use to dismiss an alert.
    ASSERT_TRUE(driver().answerAlert(1));

    auto* code = waitForTop<ZVVerifyCodeViewController>();
    ASSERT_TRUE(code);
    EXPECT_EQ(server().lastRequestTo("/sport/send_phone_verify_code")->field("phone"), "13700137000");
    // The screen groups the digits 3-4-4 for reading, while the request checked above carries them
    // without spaces.
    EXPECT_EQ(driver().textOf(code->phoneShow.lock().get()), "137 0013 7000");
    driver().type(code->verifyCodeTF.lock().get(), "123456");
    ASSERT_TRUE(driver().tap(code->sendVerifyCodeBtn.lock()));

    auto* pwd = waitForTop<ZVPasswordSetViewController>();
    ASSERT_TRUE(pwd);
    auto check = server().lastRequestTo("/sport/check_phone_verify_code");
    // A bind field would tell the server that the number belongs to an existing account; the
    // binding and reset tests expect "1" there.
    EXPECT_EQ(check->field("verify_code"), "123456");
    EXPECT_FALSE(check->field("bind").has_value()) << "a new number is no bind";
    // The second field is left empty. In a registration it takes the inviter's id, so the request
    // below must have no invite_user_id at all rather than an empty one.
    driver().type(pwd->passwordTF.lock().get(), "run4fun");
    ASSERT_TRUE(driver().tap(pwd->completeBtn.lock()));

    auto* profile = waitForTop<ZVBaseProfileViewController>();
    ASSERT_TRUE(profile);
    auto regReq = server().lastRequestTo("/sport/register");
    EXPECT_EQ(regReq->field("phone"), "13700137000");
    // The password goes out as its MD5 digest, and the same digest is what the device keeps for
    // the next sign-in, as checked below.
    EXPECT_EQ(regReq->field("passwd"), platform::crypto::md5Hex("run4fun"));
    EXPECT_FALSE(regReq->field("invite_user_id").has_value());
    EXPECT_TRUE(ZVAppInstance::hasLogin()) << "the new account is signed in before its profile";
    // The register answer's xyy value is filed under the user_id from the same answer, so both
    // have to be read from it before the profile screen sends its first request.
    EXPECT_EQ(platform::SecureStore::shared().get(ZVInHttpKit::sessionTokenEntry(5001)), "tok-5001");
    EXPECT_EQ(ZVTools::getLoginPassword(), platform::crypto::md5Hex("run4fun"));

    // The portrait: the album, a picture, the upload redirected to the success marker.
    server().answer("/sport/upload_head_web", Answer::redirect(profile->pUploadSuccessUrl()));
    ASSERT_TRUE(driver().tap(profile->imagePortrait.lock()));
    ASSERT_TRUE(driver().answerSheet(L("common.open_albums")));
    driver().settle();
    // The picker is presented, not pushed, so top() would still find the profile screen here.
    auto* picker = presentedPicker(*profile);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickImage(picture()));
    // The state turns to Uploaded through the redirect to the success address. Waiting for the
    // state, not for the request, makes sure the answer has been handled too.
    ASSERT_TRUE(waitFor([&] { return profile->portrait() == ZVBaseProfileViewController::Portrait::Uploaded; }));
    auto upload = server().lastRequestTo("/sport/upload_head_web");
    ASSERT_TRUE(upload && upload->part("logo_file"));
    EXPECT_EQ(upload->field("userid"), "5001");
    // Reads the file back from disk, so the check covers what was written and not an image still
    // held in memory.
    auto saved = platform::gfx::Image::fromFile(*profile->filePath());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pixelWidth(), 300);

    driver().type(profile->textNick.lock().get(), "新跑者");
    // This button stands for sex 1, which the modify request below must carry as the text "1".
    ASSERT_TRUE(driver().tap(profile->famaleBtn.lock()));
    ASSERT_TRUE(driver().tap(profile->nextStepBtn.lock()));
    // Finishing the profile replaces the window's root, so the wait looks at the root class and
    // not at the navigation stack.
    ASSERT_TRUE(waitFor([&] { return rootClass() == ZVLoginFlow::kRootTabBarClass; }));
    auto modify = server().lastRequestTo("/sport/modify_user_info");
    ASSERT_TRUE(modify);
    EXPECT_EQ(modify->field("nick"), "新跑者");
    EXPECT_EQ(modify->field("sex"), "1");
    EXPECT_EQ(modify->field("user_id"), "5001");
    EXPECT_EQ(ZVTools::getLoginAccount(), "13700137000");
}

// The cases are ten digits, twelve digits, and eleven characters ending in a letter. Each must be
// stopped on the screen itself, before the server is asked about the number.
TEST_F(RegisterFlowTest, TheNumberRuleAndItsAlerts) {
    auto* reg = openRegisterFromSignIn();
    struct Case {
        const char* phone;
        const char* title;
    } cases[] = {
        {"1370013700", "common.register.phoneError.text"},
        {"137001370001", "common.register.phoneError.text"},
        {"1370013700a", "common.register.phoneError.text"},
    };
    // Tapped with nothing typed: an empty number has its own title, different from that of a
    // malformed one.
    ASSERT_TRUE(driver().tap(reg->btnNext.lock()));
    EXPECT_EQ(alertTitle(), L("common.register.phoneNull.text"));
    driver().answerAlert(0);
    for (const auto& c : cases) {
        typeNumberAndNext(*reg, c.phone);
        EXPECT_EQ(alertTitle(), L(c.title)) << c.phone;
        driver().answerAlert(0);
    }
    // A request sent by mistake might still be on its way. Running until idle gives it time to
    // arrive, otherwise a count of zero would prove nothing.
    runUntilIdle();
    EXPECT_EQ(server().requestCount("/sport/get_phone_registerd"), 0u);
    EXPECT_TRUE(ZVRegisterViewController::isMobileNumber("1370 013700"));
}

TEST_F(RegisterFlowTest, AnAlreadyRegisteredNumberLeadsBackToSignIn) {
    // Replaces the "not registered" default: code 0 with a user_id means that the number has an
    // account.
    server().answer("/sport/get_phone_registerd", Answer::json({{"code", 0}, {"user_id", 42}}));
    auto* reg = openRegisterFromSignIn();
    typeNumberAndNext(*reg, "13600136000");
    auto* exist = waitForTop<ZVAccountExistController>();
    ASSERT_TRUE(exist);
    EXPECT_EQ(exist->existUserID, 42);
    EXPECT_EQ(driver().textOf(exist->userPhoneLabel.lock().get()), "136 0013 6000");
    // In a registration, a number that has an account must not cost a text message; the flow turns
    // aside before the code is requested.
    EXPECT_EQ(server().requestCount("/sport/send_phone_verify_code"), 0u);
    ASSERT_TRUE(driver().tap(exist->loginBtn.lock()));
    driver().settle();
    EXPECT_EQ(topClass(), "ZVLoginViewController");
    // The two that remain are the home screen and the sign-in screen. The flow went back to the
    // existing sign-in screen instead of pushing another one on top.
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the number and exist screens are gone";
}

// With type 2 a registered number is not a dead end: the account screen offers to go on, and a
// checked code yields the id of the account to merge with.
TEST_F(RegisterFlowTest, BindingFromTheBindingScreenSendsACodeToMerge) {
    server().answer("/sport/get_phone_registerd", Answer::json({{"code", 0}, {"user_id", 42}}));
    server().answer("/sport/check_phone_verify_code", Answer::json({{"code", 0}, {"user_id", 42}, {"xyy", "tok-42"}}));
    // Stays null until the notification brings an id, which is what the wait further down tests
    // for.
    Json boundTo;
    platform::NotificationCenter::defaultCenter().addObserver(this, "BindExistUserID",
                                                              [&](const platform::Notification& n) {
                                                                  // valueAs gives null when the notification holds
                                                                  // another type. The variable then stays null and the
                                                                  // wait fails, so the type of the posted value is
                                                                  // part of what is checked.
                                                                  if (auto* id = n.valueAs<std::int64_t>())
                                                                      boundTo = *id;
                                                              });
    // The cast to int64_t matters: a std::any gives its value back only as the exact type it
    // holds, so a plain int would be a different value to the reader.
    auto reg =
        openOverHome<ZVRegisterViewController>(ZVLoginFlow::kRegisterClass, {{"openType", std::any(std::int64_t(2))}});
    EXPECT_EQ(driver().textOf(reg->btnNext.lock().get()), L("common.register.bind.title"));
    typeNumberAndNext(*reg, "13600136000");
    auto* exist = waitForTop<ZVAccountExistController>();
    ASSERT_TRUE(exist);
    // The same button carries another label here than in the registration case, because it leads
    // on to the code screen and not back to the sign-in.
    EXPECT_EQ(driver().textOf(exist->loginBtn.lock().get()), L("ZVAccountExistController.loginBtn2.title"));
    ASSERT_TRUE(driver().tap(exist->loginBtn.lock()));
    auto* code = waitForTop<ZVVerifyCodeViewController>();
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->isUserExist);
    EXPECT_EQ(code->existUserID, 42);
    // The tap on the account screen sent this one request. Two would mean that the number screen
    // had asked for a code as well.
    EXPECT_EQ(server().requestCount("/sport/send_phone_verify_code"), 1u);
    driver().type(code->verifyCodeTF.lock().get(), "7788");
    ASSERT_TRUE(driver().tap(code->sendVerifyCodeBtn.lock()));
    ASSERT_TRUE(waitFor([&] { return !boundTo.is_null(); }));
    EXPECT_EQ(boundTo, 42);
    EXPECT_EQ(server().lastRequestTo("/sport/check_phone_verify_code")->field("bind"), "1");
    // A bind keeps the session of the checked code as a stored credential. The reset test below
    // expects the opposite for its session.
    EXPECT_EQ(platform::SecureStore::shared().get(ZVInHttpKit::sessionTokenEntry(42)), "tok-42");
}

// Type 1 serves a user who is signed in already: the number is checked by code and then set on
// user 900, with no password screen in between.
TEST_F(RegisterFlowTest, BindingAPhoneFromThePhoneCheckChangesTheUsersPhone) {
    UserModel::shareUserModel()->userID = 900;
    UserModel::shareUserModel()->nick = "ann";
    auto reg =
        openOverHome<ZVRegisterViewController>(ZVLoginFlow::kRegisterClass, {{"openType", std::any(std::int64_t(1))}});
    EXPECT_EQ(driver().textOf(reg->labelTitle.lock().get()), L("common.register.phoneNumCheck.text"));
    // The default answer says the number has no account, so the confirmation alert appears as it
    // does in a registration.
    typeNumberAndNext(*reg, "13500135000");
    ASSERT_TRUE(waitForAlert());
    driver().answerAlert(1);
    auto* code = waitForTop<ZVVerifyCodeViewController>();
    ASSERT_TRUE(code);
    EXPECT_EQ(driver().textOf(code->sendVerifyCodeBtn.lock().get()), L("common.user.finishCheck.text"));
    driver().type(code->verifyCodeTF.lock().get(), "1111");
    ASSERT_TRUE(driver().tap(code->sendVerifyCodeBtn.lock()));
    // Compares with the alert the code screen holds itself, so an unrelated alert on top does not
    // end the wait.
    ASSERT_TRUE(waitFor([&] { return ui::AlertView::topAlert() == code->passwordAlertView(); }));
    auto change = server().lastRequestTo("/sport/modify_phone_info");
    ASSERT_TRUE(change);
    EXPECT_EQ(change->field("user_id"), "900");
    EXPECT_EQ(change->field("phone"), "13500135000");
    // The local user model must follow the server's answer, otherwise the app would go on showing
    // the old number.
    EXPECT_EQ(UserModel::shareUserModel()->phone, "13500135000");
    driver().answerAlert(0);
    driver().settle();
    // Dismissing the alert closes the number and code screens together, back to where the check
    // began.
    EXPECT_EQ(topClass(), "Home");
}

// Walks the reset from a refused sign-in to the new password. The session that the checked code
// returns serves the password change alone and must leave no credential behind.
TEST_F(RegisterFlowTest, AForgottenPasswordIsResetForTheNumbersAccount) {
    // A kept number and digest make the sign-in screen send a sign-in as it loads. The login
    // answer refuses it with code 3, which is how the test gets its first alert.
    ZVTools::saveLoginAccount("13400134000", platform::crypto::md5Hex("old"));
    server().answer("/sport/login", Answer::json({{"code", 3}, {"msg", "wrong"}}).withDelay(0.1));
    server().answer("/sport/get_phone_registerd", Answer::json({{"code", 0}, {"user_id", 3003}}));
    // The checked code signs the number's account in for the reset.
    server().answer("/sport/check_phone_verify_code",
                    Answer::json({{"code", 0}, {"user_id", 3003}, {"xyy", "reset-3003"}}));
    ZVSharedMemoryStore::sharedInstance()->saveData(77, ZVSharedMemoryStore::kUserIdKey);  // from an earlier road
    auto login = openOverHome<ZVLoginViewController>(L("vc.login"));
    // Both conditions are needed: the request reaches the server before its refusal is shown, and
    // the alert has to be dismissed before the button beneath it is tapped.
    ASSERT_TRUE(waitFor([&] { return server().requestCount("/sport/login") == 1 && ui::AlertView::topAlert(); }));
    driver().answerAlert(0);
    ASSERT_TRUE(driver().tap(login->forgetPwdBtn.lock()));
    driver().settle();
    auto* reg = top<ZVRegisterViewController>();
    ASSERT_TRUE(reg);
    // The number comes from the saved account, so the test taps next without typing one.
    EXPECT_EQ(reg->userPhone.lock()->text(), "13400134000");
    EXPECT_FALSE(ZVSharedMemoryStore::sharedInstance()->userId().has_value()) << "the reset starts clean";
    ASSERT_TRUE(driver().tap(reg->btnNext.lock()));
    auto* code = waitForTop<ZVVerifyCodeViewController>();
    ASSERT_TRUE(code) << "a registered number gets its code without a question";
    // The id now comes from the answer about this number. Had the old 77 survived, the password
    // change would have been sent for the wrong account.
    EXPECT_EQ(ZVSharedMemoryStore::sharedInstance()->userId(), 3003);
    driver().type(code->verifyCodeTF.lock().get(), "2468");
    ASSERT_TRUE(driver().tap(code->sendVerifyCodeBtn.lock()));
    auto* pwd = waitForTop<ZVPasswordSetViewController>();
    ASSERT_TRUE(pwd);
    // A reset also checks the code against an existing account, so it sends the same bind value as
    // a merge.
    EXPECT_EQ(server().lastRequestTo("/sport/check_phone_verify_code")->field("bind"), "1");
    // Two different entries: the mismatch must be reported and no change sent. In a reset the
    // second field is a real confirmation, unlike in a registration.
    driver().type(pwd->passwordTF.lock().get(), "new");
    driver().type(pwd->confirmPasswordTF.lock().get(), "newer");
    ASSERT_TRUE(driver().tap(pwd->completeBtn.lock()));
    EXPECT_EQ(alertMessage(), L("ZVPasswordSetViewController.notMatchPwd.msg"));
    driver().answerAlert(0);
    // Without clearing, typing would append and the fields would hold "newnewer" and "newernewer",
    // which don't match either.
    pwd->passwordTF.lock()->setText("");
    pwd->confirmPasswordTF.lock()->setText("");
    driver().type(pwd->passwordTF.lock().get(), "newer");
    driver().type(pwd->confirmPasswordTF.lock().get(), "newer");
    ASSERT_TRUE(driver().tap(pwd->completeBtn.lock()));
    // The null test comes first because before the answer both the screen's alert and the top
    // alert can be null, and two nulls would compare equal and end the wait too early.
    ASSERT_TRUE(waitFor(
        [&] { return pwd->changePasswordSuceess() && ui::AlertView::topAlert() == pwd->changePasswordSuceess(); }));
    auto reset = server().lastRequestTo("/sport/change_passwd");
    EXPECT_EQ(reset->field("user_id"), "3003");
    EXPECT_EQ(reset->field("passwd"), platform::crypto::md5Hex("newer"));
    // Sent as that account with the code's session, which no credential item holds.
    EXPECT_EQ(reset->field("client_user_id"), "3003");
    EXPECT_EQ(reset->field("xyy"), "reset-3003");
    EXPECT_FALSE(platform::SecureStore::shared().contains(ZVInHttpKit::sessionTokenEntry(3003)));
    // The digest kept on the device is replaced as well; with the old one the sign-in screen's own
    // attempt would be refused again.
    EXPECT_EQ(ZVTools::getLoginPassword(), platform::crypto::md5Hex("newer"));
    driver().answerAlert(0);
    driver().settle();
    EXPECT_EQ(topClass(), "ZVLoginViewController");
}

// The answer that lets a registration proceed, code 9, is the one that ends a reset: there is no
// account whose password could change.
TEST_F(RegisterFlowTest, AResetForANumberWithoutAccountGoesNoFurther) {
    auto reg =
        openOverHome<ZVRegisterViewController>(ZVLoginFlow::kRegisterClass, {{"openType", std::any(std::int64_t(3))}});
    typeNumberAndNext(*reg, "13300133000");
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertMessage(), L("ZVRegisterViewController.phoneNotRegistered.text"));
    // Gives a wrongly sent code request time to reach the server before the count is read.
    runUntilIdle();
    EXPECT_EQ(server().requestCount("/sport/send_phone_verify_code"), 0u);
}

TEST_F(RegisterFlowTest, ThePasswordRulesAndTheRegisterRefusals) {
    // Opened directly, the password screen has no earlier screens to leave it a number, so the
    // test puts one in the shared store first.
    ZVSharedMemoryStore::sharedInstance()->saveData("13700137000", ZVSharedMemoryStore::kVerifyPhoneKey);
    auto pwd = openOverHome<ZVPasswordSetViewController>(ZVLoginFlow::kPasswordSetClass);
    driver().type(pwd->passwordTF.lock().get(), "abc");
    driver().tap(pwd->completeBtn.lock());
    EXPECT_EQ(alertTitle(), L("ZVPasswordSetViewController.pleaseCheck.title"));
    EXPECT_EQ(alertMessage(), L("ZVPasswordSetViewController.invalidPwd.msg"));
    driver().answerAlert(0);
    runUntilIdle();
    // Three characters are refused on the screen, without a request.
    EXPECT_EQ(server().requestCount("/sport/register"), 0u);

    struct Case {
        int serverCode;
        const char* expected;  // "" for no message of this screen
    } cases[] = {
        {3, "ZVPasswordSetViewController.registerFail.text"},
        {2, "ZVPasswordSetViewController.phoneNum.hasRegister.text"},
        {1, "from the server"},
        {7, ""},
    };
    driver().type(pwd->passwordTF.lock().get(), "d");  // "abcd": four characters pass
    // In a registration this field holds the inviter's id, so it may differ from the password
    // without a mismatch alert.
    driver().type(pwd->confirmPasswordTF.lock().get(), "1234");
    for (const auto& c : cases) {
        server().answer("/sport/register", Answer::json({{"code", c.serverCode}, {"msg", "from the server"}}));
        // Counted afresh in each round, as the requests of the earlier rounds stay in the server's
        // total.
        size_t before = server().requestCount("/sport/register");
        driver().tap(pwd->completeBtn.lock());
        // The count rises when the request arrives, the indicator stops when its answer has been
        // handled. Checking the alert between the two would miss the message.
        ASSERT_TRUE(waitFor([&] {
            return server().requestCount("/sport/register") == before + 1 && !pwd->pAactivityIndicator->isAnimating();
        }));
        // A text starting with "ZV" is a key to look up, any other is compared as it stands. So
        // code 3 expects the localized text, code 1 the server's own "from the server", and code 7
        // an empty string, meaning no alert.
        std::string want = c.expected[0] && std::string(c.expected).rfind("ZV", 0) == 0 ? L(c.expected) : c.expected;
        if (want.empty()) EXPECT_FALSE(ui::AlertView::topAlert()) << c.serverCode;
        else EXPECT_EQ(alertMessage(), want) << c.serverCode;
        while (ui::AlertView::topAlert()) driver().answerAlert(0);
    }
    auto req = server().lastRequestTo("/sport/register");
    EXPECT_EQ(req->field("passwd"), platform::crypto::md5Hex("abcd"));
    EXPECT_EQ(req->field("invite_user_id"), "1234") << "the inviter is sent as typed";
    // After four refusals nobody is signed in and the password screen is still on top, ready for
    // another try.
    EXPECT_FALSE(ZVAppInstance::hasLogin());
    EXPECT_EQ(topClass(), ZVLoginFlow::kPasswordSetClass);
}

// Time is counted from the resend: a tap at 5 seconds is refused, another screen covers this one
// from 5 to 15, a tap at 29 is still refused and one at 30 is accepted. The covered seconds have
// to count, or the last tap would fail.
TEST_F(RegisterFlowTest, TheResendThrottleRecoversAfterThePasswordScreenCoveredIt) {
    ZVSharedMemoryStore::sharedInstance()->saveData("13700137000", ZVSharedMemoryStore::kVerifyPhoneKey);
    auto code = openOverHome<ZVVerifyCodeViewController>(ZVLoginFlow::kVerifyCodeClass);
    // Right after opening: the resend is offered at once.
    ASSERT_TRUE(driver().tap(code->notReceiveCodeBtn.lock()));
    ASSERT_TRUE(driver().topSheet());
    ASSERT_TRUE(driver().answerSheet("resend the CAPTCHA"));
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server().lastRequestTo("/sport/send_phone_verify_code")->field("phone"), "13700137000");
    // The clock moves on only after the answer has been handled, so the steps below are measured
    // from a finished resend.
    ASSERT_TRUE(waitFor([&] { return !code->pAactivityIndicator->isAnimating(); }));
    advance(5);
    ASSERT_TRUE(driver().tap(code->notReceiveCodeBtn.lock()));
    EXPECT_EQ(alertMessage(), "operations are too frequent, please try again later");
    driver().answerAlert(0);
    // A screen over it, back within the 30 seconds: the count goes on.
    nav->pushViewController(std::make_shared<ui::ViewController>(), false);
    // Passes while the code screen is covered, bringing the count to 15 seconds.
    advance(10);
    nav->popViewController(false);
    driver().settle();
    advance(14);
    ASSERT_TRUE(driver().tap(code->notReceiveCodeBtn.lock()));
    EXPECT_FALSE(driver().topSheet()) << "29 seconds after the resend";
    driver().answerAlert(0);
    advance(1);
    ASSERT_TRUE(driver().tap(code->notReceiveCodeBtn.lock()));
    EXPECT_TRUE(driver().topSheet()) << "30 seconds after the resend the throttle has recovered";
}

TEST_F(RegisterFlowTest, ARefusedResendIsTitledByItsCode) {
    ZVSharedMemoryStore::sharedInstance()->saveData("13700137000", ZVSharedMemoryStore::kVerifyPhoneKey);
    // The refusal's code picks the alert's title, here the one that asks to retry later; the
    // message names the number concerned.
    server().answer("/sport/send_phone_verify_code", Answer::json({{"code", -101}, {"msg", "busy"}}));
    auto code = openOverHome<ZVVerifyCodeViewController>(ZVLoginFlow::kVerifyCodeClass);
    driver().tap(code->notReceiveCodeBtn.lock());
    driver().answerSheet("resend the CAPTCHA");
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(alertTitle(), L("common.pleaseRetryLater.text"));
    EXPECT_NE(alertMessage().find("13700137000"), std::string::npos);
}

TEST_F(RegisterFlowTest, CoveredScreensOfTheFlowDoNotTakeEachOthersCodeAnswers) {
    // The phone number screen stays subscribed under the code screen; the
    // code screen's resend must not push a second code screen from below.
    auto* reg = openRegisterFromSignIn();
    typeNumberAndNext(*reg, "13700137000");
    ASSERT_TRUE(waitForAlert());
    driver().answerAlert(1);
    auto* code = waitForTop<ZVVerifyCodeViewController>();
    ASSERT_TRUE(code);
    // Taken before the resend. A second code screen would have the same type as the first, so the
    // depth and the pointer are compared rather than the class.
    size_t depth = nav->viewControllers().size();
    driver().tap(code->notReceiveCodeBtn.lock());
    driver().answerSheet("resend the CAPTCHA");
    // The first request came from the number screen, the second is the resend; both screens are
    // alive when its answer arrives.
    ASSERT_TRUE(waitFor([&] { return server().requestCount("/sport/send_phone_verify_code") == 2; }));
    runUntilTrue([&] { return !code->pAactivityIndicator->isAnimating(); });
    // Lets a push started by the answer reach the stack, so that it would show in the depth.
    driver().settle();
    EXPECT_EQ(nav->viewControllers().size(), depth);
    EXPECT_EQ(top<ZVVerifyCodeViewController>(), code);
}

// Holds back the address book's answer, releases it while the main loop stands still, and checks
// that neither the contact list nor the upload moves until the loop runs again.
TEST_F(RegisterFlowTest, TheContactUploadStartsOnTheMainThread) {
    // The numbers are written in different ways, and one of them belongs to both people.
    platform::contacts::AddressBook::shared().setPeople({
        {"张", "三", {"+8613800000001", "139-0000-0002"}},
        {"李", "四", {"+86 13800000003", "13900000002"}},
    });
    UserModel::shareUserModel()->userID = 5001;
    // The user reads the access prompt while the screen opens.
    platform::contacts::AddressBook::shared().holdAnswers();
    auto profile = openOverHome<ZVBaseProfileViewController>(ZVLoginFlow::kBaseProfileClass);
    // Access granted: the address book answers on its own thread. Until the
    // main loop runs again nothing may go out (a request started on that
    // thread would reach the server within moments).
    platform::contacts::AddressBook::shared().releaseAnswers();
    // Waits for the background work without running the main loop, so whatever was handed over to
    // the main thread is still queued.
    platform::GlobalQueue::defaultPriority().waitIdle();
    // A plain sleep, because waitFor would run the main loop and let the upload out, which is the
    // very thing that must not happen yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server().requestCount("/sport/upload_contact_info"), 0u);
    EXPECT_TRUE(profile->contactDic().empty());
    ASSERT_TRUE(waitFor([&] { return server().requestCount("/sport/upload_contact_info") == 1; }));
    auto req = server().lastRequestTo("/sport/upload_contact_info");
    // Pairs are number:name, joined by semicolons, with the country code and dashes removed. The
    // shared number appears once, under the name of the second person.
    EXPECT_EQ(req->field("contact_info"), "13800000001:张三;13900000002:李四");
    EXPECT_EQ(profile->contactDic().size(), 2u);
}

// An upload redirected to the fail address counts as failed, even though the server answered it.
// The profile may not be sent while the portrait is in that state.
TEST_F(RegisterFlowTest, AFailedPortraitUploadIsNotTakenForDone) {
    UserModel::shareUserModel()->userID = 5001;
    ZVSharedMemoryStore::sharedInstance()->saveData("5001", ZVSharedMemoryStore::kUserIdKey);
    auto profile = openOverHome<ZVBaseProfileViewController>(ZVLoginFlow::kBaseProfileClass);
    server().answer("/sport/upload_head_web", Answer::redirect(profile->pUploadFailUrl()));
    // Nick and sex are filled in so that the portrait is the one thing left that can hold the
    // profile back.
    driver().type(profile->textNick.lock().get(), "ann");
    driver().tap(profile->maleBtn.lock());
    driver().tap(profile->imagePortrait.lock());
    driver().answerSheet(L("common.open_albums"));
    driver().settle();
    ASSERT_TRUE(presentedPicker(*profile));
    presentedPicker(*profile)->pickImage(picture());
    ASSERT_TRUE(waitFor([&] { return profile->portrait() == ZVBaseProfileViewController::Portrait::Failed; }));
    EXPECT_EQ(alertMessage(), L("ZVBaseProfileViewController.headUploadFail.msg"));
    driver().answerAlert(0);
    // The picture was saved on the device despite the failure, so the file's existence can't be
    // taken as a sign of a finished upload.
    ASSERT_TRUE(profile->filePath().has_value());
    ASSERT_TRUE(driver().tap(profile->nextStepBtn.lock()));
    // The next step repeats the upload's message instead of sending the profile.
    EXPECT_EQ(alertMessage(), L("ZVBaseProfileViewController.headUploadFail.msg"));
    driver().answerAlert(0);
    runUntilIdle();
    EXPECT_EQ(server().requestCount("/sport/modify_user_info"), 0u) << "the profile waits for a stored portrait";
}

// Each row breaks one more rule than the rows after it allow for, so the alert shows which check
// ran first: sex, empty nick, long nick, portrait.
TEST_F(RegisterFlowTest, TheProfileChecksComeInOrder) {
    auto profile = openOverHome<ZVBaseProfileViewController>(ZVLoginFlow::kBaseProfileClass);
    // The row without a sex must come first: the screen is shared by all rows, and a choice once
    // made stays. The nick of blanks counts as empty, and the one of thirteen characters is too
    // long.
    struct Case {
        const char* nick;
        bool chooseSex;
        const char* msg;
    } cases[] = {
        {"一二三四五六七八九十一二", false, "ZVBaseProfileViewController.sexNull.msg"},
        {"   ", true, "ZVBaseProfileViewController.nickNull.msg"},
        {"一二三四五六七八九十一二三", true, "ZVBaseProfileViewController.nickTooLong.msg"},
        {"ann", true, "ZVBaseProfileViewController.headNull.msg"},
    };
    for (const auto& c : cases) {
        profile->textNick.lock()->setText("");
        driver().type(profile->textNick.lock().get(), c.nick);
        if (c.chooseSex) driver().tap(profile->maleBtn.lock());
        driver().tap(profile->nextStepBtn.lock());
        EXPECT_EQ(alertMessage(), L(c.msg)) << c.nick;
        driver().answerAlert(0);
    }
}

// Segment positions and stored values agree: the first segment gives 0 and the second 1, the same
// value the profile's button sends.
TEST_F(RegisterFlowTest, ASegmentedSexControlSetsTheSex) {
    auto profile = openOverHome<ZVBaseProfileViewController>(ZVLoginFlow::kBaseProfileClass);
    // The built layout has buttons; a layout with a segmented control wires it so.
    auto control = std::make_shared<platform::ui::SegmentedControl>(std::vector<std::string>{"男", "女"});
    control->addTarget(
        [p = profile](platform::ui::Control& c) { p->sexValueChange(static_cast<platform::ui::SegmentedControl&>(c)); },
        platform::ui::ControlEventValueChanged);
    // Starts with the second segment so that the later 0 is a real change and not just a value the
    // screen began with.
    control->tapSegment(1);
    EXPECT_EQ(profile->sex(), 1);
    control->tapSegment(0);
    EXPECT_EQ(profile->sex(), 0);
}

// Draws the screen with a code typed in and writes it to the test output folder, where it can be
// looked at.
TEST_F(RegisterFlowTest, TheCodeScreenRenders) {
    ZVSharedMemoryStore::sharedInstance()->saveData("13700137000", ZVSharedMemoryStore::kVerifyPhoneKey);
    auto code = openOverHome<ZVVerifyCodeViewController>(ZVLoginFlow::kVerifyCodeClass);
    driver().type(code->verifyCodeTF.lock().get(), "1234");
    auto png = std::filesystem::path(platform::testing::testOutputDir()) / "verify_code_screen.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver().window(), png));
    // A lower bound on the file size catches a blank or cut-off picture without tying the test to
    // exact pixels.
    EXPECT_GT(std::filesystem::file_size(png), 2000u);
}

}  // namespace logintest
