// Bridge commands opened by pages: trusted pages act, untrusted ones do nothing.
#include "shell/web/tests/web_test_support.h"

#include "api/kit/ms_base_result.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/graphics/image.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/widgets/hud.h"
#include "platform/widgets/photo_album.h"

namespace {

namespace ui = platform::ui;
using platform::testing::Answer;

// One call that reached a feature handler, kept so that tests can check both the order of the
// commands and the arguments they arrived with.
struct HookCall {
    std::string command;
    ZVUrlQuery query;
};

// Lets a scripted page in a web screen open bridge addresses and records what gets as far as the
// feature handlers. The handlers only record, so a test can see that a command was passed on
// without a share sheet, a payment or a picker starting.
class WebBridgeTest : public WebScreenTestBase {
protected:
    void SetUp() override {
        WebScreenTestBase::SetUp();
        for (const char* c : {"share", "attend", "drawreward", "pay", "alipay", "select_upload_pic",
                              "fitness_watermark", "wechat_rank"}) {
            // The handler captures this fixture and appends to its list, so it may run only while
            // the test object lives.
            ZVWebBridgeFeatures::setHandler(
                c, [this](ZVWebViewController&, const std::string& command, const ZVUrlQuery& q) {
                    hooks.push_back({command, q});
                });
        }
        page("/h5/game", "Game");
        page("/h5/other", "Other");
    }
    // The page opens a bridge address; false: the web view did not follow it.
    bool call(ZVWebViewController& web, const std::string& query, const std::string& host = "") {
        const std::string address = (host.empty() ? url("/h5/local_call") : host + "/h5/local_call") + "?" + query;
        // The answer is taken first and the loop drained afterwards: a command is refused as a
        // navigation at once, while its effects may still be queued.
        bool followed = web.myWebView->page()->openAddress(address);
        runUntilIdle();
        return followed;
    }
    ui::NavigationController& nav(ui::UiTestDriver& d) { return *d.topNavigation(); }
    // The pointer does not own the screen, so it must not be used after that screen is popped and
    // released. The stack must not be empty.
    ui::ViewController* top(ui::UiTestDriver& d) { return nav(d).viewControllers().back().get(); }
    // A property of the chat screen on top, as the bridge set it.
    template <class T>
    T chatProperty(ui::UiTestDriver& d, const char* key) {
        // A missing property gives a default value, while one of another type makes any_cast throw
        // and fails the test. A wrong screen is reported, but the read still goes on.
        auto& screen = *nav(d).viewControllers().back();
        EXPECT_EQ(screen.className(), "ChatViewController");
        const auto value = screen.value(key);
        return value.has_value() ? std::any_cast<T>(value) : T{};
    }
    // Waiting for the database to become idle lets a ride record that is still being written
    // arrive before the read. The rows are sorted by time, newest first, so the front one counts;
    // with no rows the result stays empty.
    static std::optional<std::string> newestRecordSource() {
        std::optional<std::string> source;
        ZVDB::sharedDb()->waitIdle();
        ZVDB::sharedDb()->inSyncMainDatabase([&](MSDatabase* db) {
            auto rows = ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(db, kUser);
            if (!rows.empty()) source = rows.front()->runSource;
        });
        return source;
    }
    std::vector<HookCall> hooks;
};

// Sends each query from three origins: a foreign host, a foreign host that merely begins with the
// local address, and the local address under ftp. A host test that compared only the beginning, or
// ignored the scheme, would let one of them through.
TEST_F(WebBridgeTest, UntrustedPagesReachNoCommand) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    platform::NotificationRecorder rec;
    const char* const queries[] = {"local_action=attend&arg0=9",
                                   "local_action=start_run&source=x",
                                   "local_action=drawreward",
                                   "local_action=login",
                                   "local_action=share",
                                   "local_action=personinfo&arg0=1",
                                   "local_action=pay&arg5=x",
                                   "local_action=invite_friend_circle",
                                   "local_action=share_text&arg0=t",
                                   "local_action=open_url_internal&arg0=http%3A%2F%2F127.0.0.1%2Fx",
                                   "local_action=hide_share_bnt",
                                   "local_action=select_upload_pic",
                                   "local_action=back_refresh",
                                   "local_action=chat&arg1=2",
                                   "local_action=bind_success",
                                   "local_action=healthBack2Today",
                                   "local_action=open_url_by_safari&arg0=x",
                                   "local_action=jump2footprint",
                                   "local_action=feed",
                                   "local_action=rightTitleText&arg0=a",
                                   "local_action=bicycle_run",
                                   "local_action=alipay",
                                   "local_action=fitness_watermark",
                                   "local_action=wechat_rank",
                                   "local_action=qq_login&arg0=0",
                                   "local_action=qq_bind_finish",
                                   "local_action=qq_bind_need_merge",
                                   "local_action=need_refresh&arg0=x",
                                   "is_show=ture&msg=hi",
                                   "zv_hybrid=1&key=user"};
    // Counted after the page has loaded, so the page's own requests belong to the baseline and a
    // later one must come from a command.
    const size_t requests = server().requests().size();
    // Commands such as back_refresh and login set this flag to true, so it starts as false to make
    // one that ran visible.
    web->isInternalOpenUrl = false;
    for (const char* q : queries) {
        for (const char* host : {"http://evil.test", "http://127.0.0.1.evil.test", "ftp://127.0.0.1"}) {
            EXPECT_FALSE(call(*web, q, host)) << q;
        }
    }
    // No command did anything: no hook, notification, screen, alert,
    // request or page call.
    auto nothingHappened = [&] {
        // Used after both groups of addresses, so both are held to the same untouched state. The
        // two controllers on the stack are the root and the web screen itself.
        driver.settle();
        EXPECT_TRUE(hooks.empty());
        EXPECT_TRUE(rec.all().empty());
        EXPECT_EQ(nav(driver).viewControllers().size(), 2u);
        EXPECT_FALSE(ui::AlertView::topAlert());
        EXPECT_FALSE(web->shareTitle);
        EXPECT_FALSE(web->isInternalOpenUrl);
        EXPECT_FALSE(web->shareBtn->isHidden() && !web->locationCtl->isHidden());
        EXPECT_EQ(server().requests().size(), requests);
        EXPECT_TRUE(web->myWebView->page()->calls().empty());
    };
    nothingHappened();
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());

    // Addresses without a host pass the host test as the system's own (a
    // call, a mail, a text): they go to the system, never to the bridge.
    for (const char* q : queries) {
        for (const char* scheme : {"tel:", "mailto:", "sms:", "zvcall:", "TEL:"}) {
            // Each query is tried behind a path that looks like the bridge's and directly behind
            // the number, as either form could be mistaken for a command.
            web->myWebView->page()->openAddress(std::string(scheme) + "10086/h5/local_call?" + q);
            web->myWebView->page()->openAddress(std::string(scheme) + "10086?" + q);
            runUntilIdle();
        }
    }
    nothingHappened();
    // In tel:10086 the colon is at index 3 and the number at 4, so equality shows that nothing was
    // put between the scheme and the number.
    for (const auto& opened : platform::Application::shared().openedURLs())
        EXPECT_EQ(opened.find("10086"), opened.find(':') + 1) << opened;  // the address itself, to the system
}

// Covers commands whose effect stays in the fields and controls of the web screen. The arguments
// arrive percent-encoded and are stored decoded, so run%20more becomes "run more".
TEST_F(WebBridgeTest, FieldCommandsKeepTheirDecodedArguments) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    EXPECT_FALSE(
        call(*web, "local_action=share_text&arg0=%E5%91%A8%E6%A6%9C&arg1=run%20more&arg3=http%3A%2F%2Fa.b%2Fc"));
    EXPECT_EQ(web->shareTitle, "周榜");
    EXPECT_EQ(web->shareContent, "run more");
    // The page left out arg2, which gives no value rather than an empty string.
    EXPECT_EQ(web->shareIconUrl, std::nullopt);
    EXPECT_EQ(web->shareUrl, "http://a.b/c");
    call(*web, "local_action=share_text&arg0=%ZZ");  // undecodable: missing
    // The title from the first call is cleared, not kept: each share_text replaces the earlier
    // values.
    EXPECT_EQ(web->shareTitle, std::nullopt);

    web->shareBtn->setHidden(false);
    // The first pair only resembles the bridge's path. The command has to be found by its key,
    // wherever it stands in the query.
    call(*web, "LOCAL_CALL_x=1&local_action=hide_share_bnt");
    EXPECT_TRUE(web->shareBtn->isHidden());

    web->isInternalOpenUrl = false;
    call(*web, "local_action=back_refresh");
    EXPECT_TRUE(web->isInternalOpenUrl);

    // The target has a query of its own, so it is percent-encoded to keep its ? and = inside arg1.
    call(*web, "local_action=rightTitleText&arg0=%E5%8C%97%E4%BA%AC&arg1=" +
                   platform::crypto::percentEncode(url("/h5/other?city=1")));
    EXPECT_TRUE(ui::UiTestDriver::isVisible(web->locationCtl.get()));
    EXPECT_EQ(ui::UiTestDriver::textOf(web->locationLabel.get()), "北京");
    // The tap loads the address from arg1; city=1 arriving at the server shows that its query came
    // through whole.
    ASSERT_TRUE(driver.tap(web->locationCtl));
    settleWeb(*web);
    EXPECT_EQ(server().lastRequestTo("/h5/other")->queryParam("city"), "1");
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "Other");  // loaded in place
    EXPECT_EQ(nav(driver).viewControllers().size(), 2u);
}

// Covers commands that answer by posting a notification. The recorder must exist before the first
// command, and repeated posts of one name are told apart by their position in its list.
TEST_F(WebBridgeTest, NotificationCommands) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    platform::NotificationRecorder rec;
    call(*web, "local_action=need_refresh&arg0=http%3A%2F%2Fh5%2Fx");
    ASSERT_EQ(rec.count(NTF_WEB_APPEAR_REFRESH), 1u);
    EXPECT_EQ(std::any_cast<std::string>(rec.named(NTF_WEB_APPEAR_REFRESH)[0].object), "http://h5/x");
    EXPECT_TRUE(web->isNeedRefresh);
    call(*web, "local_action=healthBack2Today");
    EXPECT_EQ(rec.count(kHealthBack2TodayNotification), 1u);

    // qq_login: success data, failure with the default message; back to the sign-in screen.
    auto login = ui::ScreenFactory::create("ZVLoginViewController");
    ASSERT_TRUE(login);
    // Builds the stack root, sign-in, web, so that qq_login has a sign-in screen below it to
    // return to.
    nav(driver).setViewControllers({nav(driver).viewControllers()[0], login, web}, false);
    driver.settle();
    // arg1 is decoded (ok%21 to ok!) and arg2 becomes the number 88, but arg3 is passed on still
    // encoded: tok%2B1 must not turn into tok+1.
    call(*web, "local_action=qq_login&arg0=0&arg1=ok%21&arg2=88&arg3=tok%2B1");
    auto ok = rec.named(NTF_HTTP_QQ_WEB_LOGIN).at(0).objectAs<MSBaseResult>();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->success);
    EXPECT_EQ(ok->mid, 1);
    EXPECT_EQ(ok->data, (Json{{"code", 0}, {"msg", "ok!"}, {"user_id", 88}, {"xyy", "tok%2B1"}}));
    driver.settle();
    EXPECT_EQ(nav(driver).viewControllers().back(), login);

    // The local pointer kept the web screen alive after it left the stack, so the same object can
    // be pushed again for the failing case.
    nav(driver).pushViewController(web, false);
    driver.settle();
    // Code 3 comes without a message, so the error carries the default text and the data stays
    // null.
    call(*web, "local_action=qq_login&arg0=3");
    auto bad = rec.named(NTF_HTTP_QQ_WEB_LOGIN).at(1).objectAs<MSBaseResult>();
    ASSERT_TRUE(bad && bad->error);
    EXPECT_FALSE(bad->success);
    EXPECT_EQ(bad->error->msg, "登陆失败");
    EXPECT_TRUE(bad->data.is_null());

    call(*web, "local_action=qq_bind_finish&arg0=2&arg1=%E5%A5%BD");
    auto bind = rec.named(NTF_HTTP_QQ_BIND_FINISH).at(0).objectAs<MSBaseResult>();
    EXPECT_EQ(bind->data, (Json{{"code", 2}, {"msg", "好"}}));
    // Like the token above, merge_sid is handed over still encoded, while merge_user_id is turned
    // into a number.
    call(*web, "local_action=qq_bind_need_merge&arg0=99&arg1=s%2Bid");
    auto merge = rec.named(NTF_HTTP_QQ_BIND_NEED_MERGE).at(0).objectAs<MSBaseResult>();
    EXPECT_EQ(merge->data, (Json{{"merge_user_id", 99}, {"merge_sid", "s%2Bid"}}));
}

// Each case names a query, the class of the screen it must push and an optional check of what that
// screen was given. The screen is popped after its case, so the next one starts from the same
// stack.
TEST_F(WebBridgeTest, ScreenCommandsPushTheirScreens) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    struct Case {
        std::string query;
        std::string screen;
        std::function<void(ui::ViewController&)> check;
    };
    // Two commands appear with and without arg0: personinfo falls back to user id 0, and
    // invite_friend_circle opens the follow screen instead of the circle invitation.
    const Case cases[] = {
        {"local_action=personinfo&arg0=42", "ZVUserInfoViewController",
         [](ui::ViewController& s) { EXPECT_EQ(screenProperty<std::int64_t>(s, "userId"), 42); }},
        {"local_action=personinfo", "ZVUserInfoViewController",
         [](ui::ViewController& s) { EXPECT_EQ(screenProperty<std::int64_t>(s, "userId"), 0); }},
        {"local_action=invite_friend_circle&arg0=c7", "ZVCircleInviteFriendViewController",
         [](ui::ViewController& s) {
             // The circle id travels both as a property of the screen and through user defaults,
             // so both places are checked.
             EXPECT_EQ(screenProperty<std::string>(s, "circleID"), "c7");
             EXPECT_EQ(platform::UserDefaults::standard().stringForKey("invite_Type"), "invite_circle");
             EXPECT_EQ(platform::UserDefaults::standard().stringForKey("invite_circle_id"), "c7");
         }},
        {"local_action=invite_friend_circle", "ZVAddFollowViewController",
         [](ui::ViewController&) {
             EXPECT_EQ(platform::UserDefaults::standard().stringForKey("invite_Type"), "invite_follow");
         }},
        {"local_action=login", "ZVLoginViewController", nullptr},
        {"local_action=start_run&source=week", "ZVRideRecordingViewController",
         [](ui::ViewController& s) {
             EXPECT_EQ(screenProperty<std::int64_t>(s, "runType"), 3);
             // The ride screen stores the ride it starts with the page's source.
             EXPECT_EQ(newestRecordSource(), "week");
         }},
        {"local_action=bicycle_run", "ZVRideRecordingViewController",
         [](ui::ViewController& s) { EXPECT_EQ(screenProperty<std::int64_t>(s, "runType"), 3); }},
    };
    for (const auto& c : cases) {
        // Reset for each case, because a true left by an earlier command would hide what the
        // current one does.
        web->isInternalOpenUrl = false;
        call(*web, c.query);
        driver.settle();
        auto* s = top(driver);
        ASSERT_TRUE(s) << c.query;
        EXPECT_EQ(s->className(), c.screen) << c.query;
        if (c.check) c.check(*s);
        // Of these commands, login and start_run must set the flag; bicycle_run opens the same
        // ride screen as start_run and yet leaves it false.
        const bool internal =
            c.query.find("login") != std::string::npos || c.query.find("start_run") != std::string::npos;
        EXPECT_EQ(web->isInternalOpenUrl, internal) << c.query;
        // The pop brings the web screen back, and settling it lets any loading this causes finish
        // before the next command.
        nav(driver).popViewController(false);
        driver.settle();
        settleWeb(*web);
    }
    // The feed is the social layer's screen, made by its class name.
    web->isInternalOpenUrl = false;
    call(*web, "local_action=feed");
    driver.settle();
    EXPECT_EQ(nav(driver).viewControllers().back()->className(), "ZVTrendsViewController");
    EXPECT_FALSE(web->isInternalOpenUrl);
}

// Runs seven commands in a row, then checks the order in which the hooks saw them and the fields
// left on the web screen. Where two commands concern the same field, the later one decides the
// expected value.
TEST_F(WebBridgeTest, FeatureHooksReceiveTheCommandAndItsArguments) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    // attend looks at this flag before it reaches its hook, as the signed-out part at the end
    // shows.
    web->isLogin = true;
    call(*web, "local_action=attend&arg0=gr-5");
    // This command carries its id in args0, where attend uses arg0.
    call(*web, "local_action=drawreward&args0=gr-6");
    call(*web, "local_action=pay&arg5=http%3A%2F%2F127.0.0.1%2Fpaid&prepay=p1");
    call(*web, "local_action=alipay&reUrl=http%3A%2F%2F127.0.0.1%2Fali&order=o1");
    call(*web, "local_action=select_upload_pic&source=head%20pic");
    call(*web, "local_action=fitness_watermark&suc_callback=http%3A%2F%2F127.0.0.1%2Fwm&pic_source=run");
    call(*web, "local_action=wechat_rank");
    std::vector<std::string> commands;
    for (const auto& h : hooks) commands.push_back(h.command);
    EXPECT_EQ(commands, (std::vector<std::string>{"attend", "drawreward", "pay", "alipay", "select_upload_pic",
                                                  "fitness_watermark", "wechat_rank"}));
    EXPECT_EQ(hooks[0].query.at("arg0"), "gr-5");
    EXPECT_EQ(hooks[2].query.at("prepay"), "p1");
    EXPECT_EQ(hooks[3].query.at("order"), "o1");
    EXPECT_EQ(web->groupRunID, "gr-6");
    // pay names its return address in arg5 and alipay in reUrl. alipay came later, so its address
    // is the one that remains.
    EXPECT_EQ(web->payReUrl, "http://127.0.0.1/ali");
    EXPECT_TRUE(web->requestPay);
    EXPECT_TRUE(web->loadingTimer());
    // select_upload_pic named a source earlier; "run" comes from the later fitness_watermark.
    EXPECT_EQ(web->pictureSource, "run");
    EXPECT_EQ(web->sucCallback, "http://127.0.0.1/wm");
    EXPECT_TRUE(web->isWaterMark);

    // Signed out, attend asks to sign in first and reaches no hook.
    hooks.clear();
    web->isLogin = false;
    call(*web, "local_action=attend&arg0=gr-7");
    EXPECT_TRUE(hooks.empty());
    ASSERT_TRUE(ui::AlertView::topAlert());
    EXPECT_EQ(ui::AlertView::topAlert()->message, MSLocalizedString("common.needLoginToChallenge.text"));
    // Button 1 accepts the offer and leads to the sign-in screen.
    ASSERT_TRUE(driver.answerAlert(1));
    driver.settle();
    EXPECT_EQ(top(driver)->className(), "ZVLoginViewController");
}

// Shares are sent at 0, again at 0, at 4.9 and at 5.1 seconds of test time, and the hook count
// goes 1, 1, 1, 2.
TEST_F(WebBridgeTest, ShareIsIgnoredForFiveSecondsAfterTheLastOne) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    call(*web, "local_action=share");
    call(*web, "local_action=share");
    EXPECT_EQ(hooks.size(), 1u);
    advance(4.9);
    call(*web, "local_action=share");
    EXPECT_EQ(hooks.size(), 1u);
    // The ignored attempt at 4.9 seconds does not start the wait anew; otherwise this share would
    // be ignored too.
    advance(0.2);
    call(*web, "local_action=share");
    EXPECT_EQ(hooks.size(), 2u);
    // Another case is no command: only is_show "ture" with msg shows a prompt.
    call(*web, "local_action=Share&is_show=true&msg=hi");
    EXPECT_FALSE(ui::AlertView::topAlert());
    call(*web, "local_action=Share&is_show=ture&msg=hi%20there");
    ASSERT_TRUE(ui::AlertView::topAlert());
    // The prompt shows msg as it came, still encoded, unlike the arguments of share_text.
    EXPECT_EQ(ui::AlertView::topAlert()->message, "hi%20there");
    EXPECT_EQ(hooks.size(), 2u);
}

TEST_F(WebBridgeTest, OpenInternalAndSafariAndJumpToFootprint) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    call(*web, "local_action=open_url_internal&arg0=" + platform::crypto::percentEncode(url("/h5/other?c=1")));
    settleWeb(*web);
    auto sent = server().lastRequestTo("/h5/other");
    ASSERT_TRUE(sent);
    // The page supplied c=1 only; the user id and the build are added when the address is opened,
    // and the request goes out as a POST.
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->queryParam("user_id"), "731");
    EXPECT_EQ(sent->queryParam("v"), build());
    EXPECT_EQ(ui::UiTestDriver::textOf(web->webTitle.get()), "Other");

    // Emptied so that the comparison below covers just the next two commands. The second has no
    // arg0 and must open nothing.
    platform::Application::shared().clearOpenedURLs();
    call(*web, "local_action=open_url_by_safari&arg0=https%3A%2F%2Fwww.zelvo.cn%2F");
    call(*web, "local_action=open_url_by_safari");
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{"https://www.zelvo.cn/"});

    call(*web, "local_action=jump2footprint");
    driver.settle();
    EXPECT_EQ(platform::UserDefaults::standard().integerForKey("jump_kind"), 0);
    EXPECT_EQ(nav(driver).viewControllers().size(), 1u);  // popped to the root
}

// With the web screen as root there is no screen to pop back to, so the command posts the choice
// of tab 0 instead. The page's arg0 is stored as the jump kind.
TEST_F(WebBridgeTest, RootScreenJumpsToTheHomeTab) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openRoot(driver, url("/h5/game"));
    platform::NotificationRecorder rec({kChooseIndexNotification});
    call(*web, "local_action=jump2footprint&arg0=3");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("jump_kind"), "3");
    ASSERT_EQ(rec.count(kChooseIndexNotification), 1u);
    EXPECT_EQ(std::any_cast<int>(rec.named(kChooseIndexNotification)[0].object), 0);
}

// The alert's OK button leads to the sign-in screen, since a bound account has to sign in again.
TEST_F(WebBridgeTest, BindSuccessAsksToSignInAgain) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    call(*web, "local_action=bind_success");
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "绑定成功");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    ASSERT_TRUE(driver.answerAlert("OK"));
    driver.settle();
    EXPECT_EQ(top(driver)->className(), "ZVLoginViewController");
    EXPECT_TRUE(web->isInternalOpenUrl);
    call(*web, "local_action=bind_fail");
    // The first alert has been answered by now, so one showing here could only come from
    // bind_fail.
    EXPECT_FALSE(ui::AlertView::topAlert());
}

// Runs chat in three states of the messaging service: signed in, signed in after a wait, and
// failing to sign in.
TEST_F(WebBridgeTest, ChatOpensTheConversationAfterTheMessagingSignIn) {
    signIn();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    bool signedIn = true;
    std::function<void(bool)> pending;
    // The first hook reports the state and the second only stores the completion, so the test
    // decides when and how the sign-in ends. Both refer to local variables and must not be called
    // after the test returns.
    ZVWebBridgeFeatures::setImHooks([&] { return signedIn; }, [&](std::function<void(bool)> done) { pending = done; });
    // arg0=1 asks for a group, arg1 is the id and arg2 the title. All are decoded, so g%2042
    // becomes "g 42".
    call(*web, "local_action=chat&arg0=1&arg1=g%2042&arg2=%E8%B7%91%E5%9B%A2");
    driver.settle();
    ASSERT_EQ(chatProperty<std::string>(driver, "chatter"), "g 42");
    EXPECT_TRUE(chatProperty<bool>(driver, "isGroup"));
    EXPECT_EQ(chatProperty<std::string>(driver, "viewTitle"), "跑团");
    nav(driver).popViewController(false);
    driver.settle();

    signedIn = false;
    // arg0=2 is no group, and without arg2 the title falls back to the default. A HUD covers the
    // web view while the sign-in is pending.
    call(*web, "local_action=chat&arg0=2&arg1=u9");
    ASSERT_TRUE(pending);
    EXPECT_TRUE(platform::widgets::ProgressHUD::HUDForView(web->view().get()));
    pending(true);
    runUntilIdle();
    driver.settle();
    ASSERT_EQ(chatProperty<std::string>(driver, "chatter"), "u9");
    EXPECT_FALSE(chatProperty<bool>(driver, "isGroup"));
    EXPECT_EQ(chatProperty<std::string>(driver, "viewTitle"), "Zelvo");
    nav(driver).popViewController(false);
    driver.settle();

    // Cleared so that the next assertion proves a new sign-in was requested instead of finding the
    // old completion.
    pending = nullptr;
    call(*web, "local_action=chat&arg1=u9");
    ASSERT_TRUE(pending);
    pending(false);
    runUntilIdle();
    // After a failed sign-in no chat screen is pushed, and the HUD stays to carry the message to
    // try again later.
    EXPECT_EQ(nav(driver).viewControllers().size(), 2u);
    auto* hud = platform::widgets::ProgressHUD::HUDForView(web->view().get());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->label()->text(), "请稍后重试");
}

// Whether the button shows depends on the loaded address: hidden on the game page, visible on the
// ranking page. Tapping it reaches the same hook as the page's own share command.
TEST_F(WebBridgeTest, ShareButtonShowsOnSharePagesAndRunsTheShare) {
    signIn();
    page("/h5/group/getRank", "Rank");
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    EXPECT_FALSE(ui::UiTestDriver::isVisible(web->shareBtn.get()));
    // With this flag set the link loads in this screen, so the button of the same web object can
    // be checked.
    web->isInternalOpenUrl = true;
    web->myWebView->page()->clickLink(url("/h5/group/getRank?v=1"));
    settleWeb(*web);
    ASSERT_TRUE(ui::UiTestDriver::isVisible(web->shareBtn.get()));
    EXPECT_EQ(ui::UiTestDriver::textOf(web->shareBtn.get()), "分享");
    ASSERT_TRUE(driver.tap(web->shareBtn));
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].command, "share");
    EXPECT_EQ(hooks[0].query, (ZVUrlQuery{{"v", "1"}}));  // the page's own query
    // The page's own share right after the button's is ignored.
    call(*web, "local_action=share");
    EXPECT_EQ(hooks.size(), 1u);
}

// The bridge calls getZVHybridData in the page with the given key, and the page returns picture
// addresses separated by spaces. Each one is fetched and stored in the album.
TEST_F(WebBridgeTest, HybridPicturesAreSavedWithAnEscapedKey) {
    signIn();
    auto png = platform::gfx::Image::filled({8, 8}, platform::Color::rgb255(200, 30, 30))->pngData();
    server().answer("/pic/1.png", Answer::text(std::string(png.begin(), png.end()), "image/png"));
    server().answer("/pic/3.png", Answer::text(std::string(png.begin(), png.end()), "image/png"));
    // The failing picture stands between two good ones: its 404 must not keep the third from being
    // saved, hence two saved pictures below.
    server().answer("/pic/2.png", Answer::text("gone", "text/plain", 404));
    std::vector<std::string> keys;
    const std::string pictures = url("/pic/1.png") + " " + url("/pic/2.png") + " " + url("/pic/3.png");
    // Records the keys and returns nothing for "none", so one page serves both the empty and the
    // full answer. The functions refer to local variables and may run only during this test.
    platform::webview::PageLibrary::shared().define("/h5/album", [&](platform::webview::ScriptedPage& p) {
        p.define("getZVHybridData", [&](const std::vector<std::string>& args) {
            keys.push_back(args.at(0));
            return args.at(0) == "none" ? std::string() : pictures;
        });
    });
    page("/h5/album", "Album");
    // The album is shared by the whole process, so pictures saved by another test would be counted
    // here.
    platform::widgets::PhotoAlbum::shared().reset();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/album"));

    call(*web, "zv_hybrid=1&local_call=1&local_action=share&key=none");
    EXPECT_FALSE(web->loadingTimer());
    EXPECT_TRUE(hooks.empty());  // a picture request, not a command
    // The key holds a quote and an encoded backslash. It must arrive with %5C untouched, and the
    // quote must not end the string in the script.
    call(*web, "zv_hybrid=1&key=it's%5C");
    EXPECT_EQ(keys, (std::vector<std::string>{"none", "it's%5C"}));
    ASSERT_TRUE(runUntilTrue([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->message, "已保存");
    EXPECT_EQ(ui::AlertView::topAlert()->buttonTitleAtIndex(0), "好的");
    runUntilIdle();
    EXPECT_EQ(platform::widgets::PhotoAlbum::shared().savedPictures().size(), 2u);
    // One request means that the failed picture is not tried again.
    EXPECT_EQ(server().requestCount("/pic/2.png"), 1u);
    EXPECT_FALSE(web->loadingTimer());
    // Entry 1 is the second call. The C++ literal stands for it\'s%5C, the quote escaped for a
    // single-quoted script string.
    EXPECT_TRUE(web->myWebView->page()->callsOf("getZVHybridData")[1].script.find("it\\'s%5C") != std::string::npos);
}

}  // namespace
