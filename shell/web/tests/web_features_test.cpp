// Page features driven from scripted pages through to what the page is told
// back: sharing, photos (picked, watermarked, uploaded to the stand-in app
// server), group runs and their rewards, and payments through the payment
// kits with the server's confirmation. The pages are served by the fixture
// server; the app's API and cloud storage are the stand-in app server.
#include "shell/web/tests/web_test_support.h"

#include "api/url/zv_url.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/util/ms_app_kit.h"
#include "platform/appserver/app_server.h"
#include "platform/graphics/image.h"
#include "platform/payment/payment_kits.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/signin/wechat_kit.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/animation.h"
#include "platform/ui/navigation.h"
#include "platform/widgets/hud.h"
#include "shell/app/zv_app_delegate.h"
#include "shell/pay/zv_pay_tool.h"
#include "shell/pay/zv_wx_pay_client.h"

#include <algorithm>
#include "platform/testing/build_paths.h"

namespace {

namespace ui = platform::ui;
namespace pay = platform::payment;
namespace sh = platform::share;

// Runs page commands through the wired features and a local app server instead of recording hooks,
// so a test can follow one from the page to the server's tables and back to the page. The delegate
// and the kits are set up because returns from other apps come in through them.
class WebFeaturesTest : public WebScreenTestBase {
protected:
    // The order matters: the hubs are wired after the base set-up, the server starts before its
    // addresses go into the settings, and the session comes from the server before the sign-in
    // uses its id and token.
    void SetUp() override {
        WebScreenTestBase::SetUp();
        // The launch's wiring once more: the base fixture emptied the bridge's slots.
        ZVWireHubs();
        platform::appserver::ServerOptions options;
        // The directory is temporary and belongs to one test object, so no rows carry over between
        // tests. The secret is the one in the client's settings, because both sides have to sign
        // requests alike.
        options.dataDir = serverDir_.path().string() + "/server";
        options.secret = platform::Settings::shared().text("api.sign_secret");
        app_ = std::make_unique<platform::appserver::AppServer>(options);
        std::string error;
        ASSERT_TRUE(app_->start(error)) << error;
        auto& s = platform::Settings::shared();
        s.set("api.host", app_->baseUrl());
        s.set("cloudupload.host", app_->storageUrl());
        // Group run pages come from the fixture's page server under /gr and not from the app
        // server, so they can be defined and watched like the other pages.
        s.set("api.group_run_china_host", url("/gr"));
        Json session = app_->deviceUserSession("web-features-device");
        uid_ = session["user_id"].get<std::int64_t>();
        signIn(uid_, session["xyy"].get<std::string>());
        platform::Application::shared().installApp("weixin");
        platform::Application::shared().installApp("alipay");
        delegate_ = std::make_shared<ZVAppDelegate>();
        platform::Application::shared().setDelegate(delegate_);
        platform::signin::WechatKit::shared().registerApp(s.text("wechat.app_id"));
        // The payment objects are shared by the whole process; an order left by an earlier test
        // would otherwise take part in this one.
        ZVPayTool::resetForTesting();
        ZVWXPayClient::resetForTesting();
        for (const char* p : {"/h5/game", "/h5/pay", "/h5/paid", "/h5/weekChallengeIndex", "/h5/getRank", "/h5/back",
                              "/gr/attend", "/gr/claimed", "/gr/superise", "/gr/shareclaimed"})
            page(p, std::string("Page ") + p);
    }
    // The application lets go of the delegate before the fixture does. The shared kits are reset
    // so that no pending order or request reaches the next test, and the server stops before the
    // base fixture is taken down.
    void TearDown() override {
        platform::Application::shared().setDelegate(nullptr);
        delegate_.reset();
        pay::AlipaySDK::defaultService().reset();
        pay::WechatPayKit::shared().reset();
        platform::signin::WechatKit::shared().reset();
        ZVPayTool::resetForTesting();
        ZVWXPayClient::resetForTesting();
        app_.reset();
        WebScreenTestBase::TearDown();
    }

    // The page opens a bridge address.
    void call(ZVWebViewController& web, const std::string& query) {
        // Only work that is already queued is run here. Answers from the app server come later, so
        // callers wait for them with runUntilTrue or settleUntil.
        web.myWebView->page()->openAddress(url("/h5/local_call") + "?" + query);
        runUntilIdle();
    }
    // The address includes its query, to which parameters are added on loading; checks of the page
    // alone strip it first.
    std::string pageUrl(ZVWebViewController& web) { return web.myWebView->request().url; }
    // Gives the script text of the calls in order, so tests can compare how often the page was
    // told something as well as the exact arguments.
    std::vector<std::string> callsOf(ZVWebViewController& web, const std::string& function) {
        std::vector<std::string> out;
        for (const auto& c : web.myWebView->page()->callsOf(function)) out.push_back(c.script);
        return out;
    }
    // Waits for the answers of the app server and the pages they lead to.
    bool settleUntil(ZVWebViewController& web, const std::function<bool()>& done) {
        // The result is that of the condition, false when it did not come true in time. The web
        // view is settled in either case, so a page the answer led to has finished loading when
        // this returns.
        bool ok = runUntilTrue([&] { return done(); });
        settleWeb(web);
        return ok;
    }
    // The picker on the web screen or on its navigation stack.
    std::shared_ptr<platform::widgets::ImagePickerController> presentedPicker(ui::UiTestDriver& driver,
                                                                              ZVWebViewController& web) {
        (void)driver;
        // The picker may be presented by the web screen or by the navigation controller around it,
        // so both are asked. A screen outside a stack has no such controller, and anything
        // presented that is not a picker is passed over by the cast.
        for (ui::ViewController* vc :
             {static_cast<ui::ViewController*>(&web), static_cast<ui::ViewController*>(web.navigationController())}) {
            if (!vc) continue;
            if (auto p =
                    std::dynamic_pointer_cast<platform::widgets::ImagePickerController>(vc->presentedViewController()))
                return p;
        }
        return nullptr;
    }
    // Empty while the server has no order, which lets callers poll for the first one; otherwise
    // the last row is taken as the newest order.
    std::string lastOrderId() {
        Json orders = app_->rows("orders");
        return orders.empty() ? "" : orders.back()["order_id"].get<std::string>();
    }

    // Declared before the server and therefore destroyed after it, so the directory outlives the
    // server that keeps its data there.
    platform::testing::TempDir serverDir_;
    std::unique_ptr<platform::appserver::AppServer> app_;
    std::shared_ptr<ZVAppDelegate> delegate_;
    std::int64_t uid_ = 0;
};

// ---------------------------------------------------------------- sharing

TEST_F(WebFeaturesTest, APageSharesItsPictureTextAndLinkAndHearsOfTheShare) {
    // The rule's url is a list of words separated by commas. "nothing" does not occur in the
    // page's address but weekChallengeIndex does, so the rule applies, and its content names the
    // online text to use.
    platform::UserDefaults::standard().setString(ZVWebViewHelper::kShareRuleDefaultsKey,
                                                 R"([{"url":"nothing,weekChallengeIndex","content":"week_text"}])");
    // The placeholder stands twice in the text, so replacing only the first one would fail: the
    // result must be "Week 12 done, Week 12 again".
    setOnline({{"week_text", R"({"content":"?title? done, ?title? again"})"}});
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/weekChallengeIndex?group_run_id=4&user_id=99"));
    // Set by hand after loading, because the share text takes the title on the screen and the page
    // was served with another one.
    web->webTitle->setText("Week 12");
    call(*web, "local_action=share");
    auto& kit = sh::SocialShareKit::shared();
    ASSERT_TRUE(kit.panel());
    // The page's own query (completed with v and f) with the sharer marked, without user_id.
    const std::string wanted = url("/h5/weekChallengeIndex") + "?group_run_id=4&v=" + build() +
                               "&f=dar_edov&member_id=" + std::to_string(uid_) + "&is_share=true";
    EXPECT_EQ(kit.data(sh::kWechatSession).url, wanted);
    EXPECT_EQ(kit.data(sh::kWechatSession).text, "Week 12 done, Week 12 again");
    // The page is told through onZvShare once the share went out by the chosen channel; opening
    // the panel alone tells it nothing.
    EXPECT_TRUE(kit.panel()->tapButton(sh::SocialShareKit::displayName(sh::kWechatSession)));
    runUntilIdle();
    EXPECT_EQ(callsOf(*web, "onZvShare").size(), 1u);

    // A second share within 5 seconds does nothing; the cancelled one tells the page nothing.
    call(*web, "local_action=share");
    EXPECT_FALSE(ui::ActionSheet::topSheet());
    // Six seconds exceed the limit, so the next share opens a sheet again. Cancelling that sheet
    // must leave the count of onZvShare at one.
    advance(6);
    call(*web, "local_action=share");
    ASSERT_TRUE(ui::ActionSheet::topSheet());
    ui::ActionSheet::topSheet()->tapButton(ui::ActionSheet::topSheet()->cancelButtonIndex());
    runUntilIdle();
    EXPECT_EQ(callsOf(*web, "onZvShare").size(), 1u);
}

TEST_F(WebFeaturesTest, AShareLinkKeepsThePagesFragmentLast) {
    ui::UiTestDriver driver;
    // The added parameters have to go in front of the #, since whatever follows it belongs to the
    // fragment: level=2#board becomes level=2&v=...&is_share=true#board.
    auto web = openPushed(driver, url("/h5/game?level=2#board"));
    call(*web, "local_action=share");
    auto& kit = sh::SocialShareKit::shared();
    ASSERT_TRUE(kit.panel());
    EXPECT_EQ(kit.data(sh::kWechatSession).url, url("/h5/game?level=2&v=" + build() + "&f=dar_edov&member_id=" +
                                                    std::to_string(uid_) + "&is_share=true#board"));
    // Closes the panel, which belongs to a kit shared by the tests.
    kit.panel()->tapButton(kit.panel()->cancelButtonIndex());
    runUntilIdle();
}

TEST_F(WebFeaturesTest, OutsideSimplifiedChineseTheInternationalSheetShares) {
    // The language decides which share interface opens. Under "en" it is an action sheet that
    // offers Facebook, and the panel of the Chinese kit stays closed.
    MSLocalizable::shared().setLanguage("en", false);
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    call(*web, "local_action=share");
    auto sheet = ui::ActionSheet::topSheet();
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Facebook"), titles.end());
    EXPECT_FALSE(sh::SocialShareKit::shared().panel());  // not the Chinese share panel
    sheet->tapButton(sheet->cancelButtonIndex());
}

TEST_F(WebFeaturesTest, APageSuppliedLinkIsSharedAndTheLongPictureGoesWithoutLink) {
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/getRank?rank=1"));
    // share_text only stores the title, text and link; the share that follows uses them in place
    // of a link built from the page's address. Rank%20%231 is decoded to "Rank #1".
    call(*web, "local_action=share_text&arg0=My%20rank&arg1=Rank%20%231&arg3=http%3A%2F%2F127.0.0.1%2Frank%2F7");
    call(*web, "local_action=share");
    auto& kit = sh::SocialShareKit::shared();
    ASSERT_TRUE(kit.panel());
    EXPECT_EQ(kit.data(sh::kWechatSession).url, "http://127.0.0.1/rank/7");
    EXPECT_EQ(kit.data(sh::kWechatSession).title, "My rank");
    EXPECT_EQ(kit.data(sh::kWechatSession).text, "Rank #1");
    kit.panel()->tapButton(kit.panel()->cancelButtonIndex());
    runUntilIdle();

    // The long picture: the QR address "null" gives none, and there is no link.
    web->myWebView->page()->clickLink(url("/h5/back?addr_pic_url=null"));
    settleWeb(*web);
    // The link opened in a new web screen on top of this one, so the long-picture state is read
    // from the top of the stack and not from the first screen.
    auto& top = *driver.topNavigation()->viewControllers().back();
    auto* next = dynamic_cast<ZVWebViewController*>(&top);
    ASSERT_TRUE(next);
    settleWeb(*next);
    EXPECT_TRUE(next->isWebLongImageShare);
    // The address carries the word null as its picture address, which counts as no QR code at all.
    EXPECT_FALSE(next->qrCodeString);
    next->shareClick();
    ASSERT_TRUE(kit.panel());
    EXPECT_TRUE(kit.data(sh::kWechatSession).url.empty());
    EXPECT_EQ(kit.defaultTitle, "Zelvo");
    EXPECT_TRUE(kit.data(sh::kWechatSession).text.empty());
    EXPECT_TRUE(kit.panel()->tapButton(sh::SocialShareKit::displayName(sh::kWechatSession)));
    runUntilIdle();
    // The news goes to the page that was shared, the one in the new screen.
    EXPECT_EQ(callsOf(*next, "onZvShare").size(), 1u);
}

// ---------------------------------------------------------------- photos

// A real picture with some content, `width` points wide.
std::shared_ptr<platform::gfx::Image> featuresPicture(double width, double height) {
    // One flat colour is enough, since the tests look at size, upload and delivery and not at the
    // pixels.
    return platform::gfx::Image::filled({width, height}, platform::Color::rgb255(40, 160, 90));
}

// Follows one photo from the page's command through the album sheet and the picker to cloud
// storage. The page hears of the start, the progress and the stored id through script calls.
TEST_F(WebFeaturesTest, APickedPhotoIsUploadedAndThePageHearsEachStep) {
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    call(*web, "local_action=select_upload_pic");
    ASSERT_TRUE(driver.topSheet());
    ASSERT_TRUE(driver.answerSheet(MSLocalizedString("common.open_albums")));
    driver.settle();
    auto picker = presentedPicker(driver, *web);
    ASSERT_TRUE(picker);
    // A plain upload lets the user edit the picked photo first; the watermark flow expects the
    // opposite.
    EXPECT_TRUE(picker->allowsEditing);
    ASSERT_TRUE(picker->pickImage(featuresPicture(600, 400)));
    // Waiting for either outcome ends the wait as soon as an upload fails, and the checks below
    // then show which one came.
    ASSERT_TRUE(runUntilTrue(
        [&] { return !callsOf(*web, "onFileUploadSuccess").empty() || !callsOf(*web, "onFileUploadFail").empty(); }));
    runUntilIdle();

    // The server issued the id with the token and holds the file under it.
    Json photos = app_->rows("photos");
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0]["source"], "topic_photo");  // the page named no source
    EXPECT_TRUE(photos[0]["file_key"].is_string());
    // dump() gives the id as JSON text, so a number appears without quotes and can be put between
    // the quotes of the expected script call.
    const std::string id = photos[0]["photo_id"].dump();
    EXPECT_EQ(callsOf(*web, "onFileStartUpload").size(), 1u);
    EXPECT_EQ(callsOf(*web, "onFileUploadSuccess"), std::vector<std::string>{"onFileUploadSuccess('" + id + "')"});
    EXPECT_TRUE(callsOf(*web, "onFileUploadFail").empty());
    const auto progress = callsOf(*web, "onFileUploadProgress");
    ASSERT_FALSE(progress.empty());
    // The fraction is written with six decimals, so a finished upload reads 1.000000. Only the
    // last report is compared, which leaves the number of steps open.
    EXPECT_EQ(progress.back(), "onFileUploadProgress(1.000000)");
}

// Results that arrive while another screen covers the page are held back and delivered when the
// web screen appears again. One call of each kind at the end shows that nothing is lost or sent
// twice.
TEST_F(WebFeaturesTest, UploadNewsThatComesWhileTheScreenIsCoveredReachesThePageWhenItShowsAgain) {
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    call(*web, "local_action=select_upload_pic&source=circle_photo");
    ASSERT_TRUE(driver.answerSheet(MSLocalizedString("common.open_albums")));
    driver.settle();
    auto picker = presentedPicker(driver, *web);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickImage(featuresPicture(300, 300)));
    driver.settle();
    // Another screen covers the web screen before the upload ends.
    web->navigationController()->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver.settle();
    // The token came (the id is known) and the upload ended (the uploader is let go).
    ASSERT_TRUE(runUntilTrue([&] { return !web->photoId.empty() && !web->uploader; }));
    runUntilIdle();
    // The upload has already ended here, so the missing call shows that the news was held back and
    // not merely late.
    EXPECT_TRUE(callsOf(*web, "onFileUploadSuccess").empty());
    web->navigationController()->popViewController(false);
    // Settling after the pop lets the web screen appear, which releases the held calls; the loop
    // then carries them to the page.
    driver.settle();
    runUntilIdle();
    EXPECT_EQ(app_->rows("photos")[0]["source"], "circle_photo");
    EXPECT_EQ(callsOf(*web, "onFileUploadSuccess").size(), 1u);
    EXPECT_EQ(callsOf(*web, "onFileStartUpload").size(), 1u);
}

// Walks through a cancelled pick, a second pick, the editor and the success page. The test reads
// by name what the editor was given, then calls its delegate to report a stored picture.
TEST_F(WebFeaturesTest, AFitnessPhotoGoesThroughTheWatermarkEditorToTheSuccessPage) {
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/game"));
    // Falls back to the view's width when no screen width is set. The size expected of the picture
    // below is derived from this value.
    const double width = web->screenWidth > 0 ? web->screenWidth : web->view()->bounds().size.width;
    call(*web, "local_action=fitness_watermark&pic_source=gym&suc_callback=" +
                   platform::crypto::percentEncode(url("/h5/paid?from=wm")));
    // A cancelled picker leaves the watermark mode on for the next photo.
    ASSERT_TRUE(driver.answerSheet(MSLocalizedString("common.open_albums")));
    driver.settle();
    auto picker = presentedPicker(driver, *web);
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->allowsEditing);
    picker->cancel();
    driver.settle();
    EXPECT_TRUE(callsOf(*web, "onFileStartUpload").empty());
    EXPECT_TRUE(web->isWaterMark);
    // The menu is opened again without a new command, so the mode, the source and the callback
    // given by the first one have to survive the cancelled picker.
    web->openGetPicFileMenu();
    ASSERT_TRUE(driver.answerSheet(MSLocalizedString("common.open_albums")));
    driver.settle();
    picker = presentedPicker(driver, *web);
    ASSERT_TRUE(picker);
    // The picture is 500 wider than twice the screen, so it has to be scaled down: for a width of
    // 375 it starts at 1250 and reaches the editor at 750.
    ASSERT_TRUE(picker->pickImage(featuresPicture(width * 2 + 500, 1000)));
    driver.settle();
    runUntilIdle();

    // The sharing layer's editor, given what the page asked for.
    auto editor = driver.topNavigation()->viewControllers().back();
    ASSERT_EQ(editor->className(), "ZVFilterViewController");
    // The mode ends when the photo is handed over, so a later plain upload does not end up in the
    // editor.
    EXPECT_FALSE(web->isWaterMark);
    auto edited = std::any_cast<std::shared_ptr<platform::gfx::Image>>(editor->value("watermarkImage"));
    ASSERT_TRUE(edited);
    EXPECT_DOUBLE_EQ(edited->size().width, width * 2);
    EXPECT_EQ(std::any_cast<int>(editor->value("watermarkType")), 4);
    EXPECT_EQ(std::any_cast<std::string>(editor->value("pictureSource")), "gym");
    auto model = std::any_cast<std::shared_ptr<ZVRunModel>>(editor->value("runnerModel"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->kindID, 5);
    // The editor stores the picture, not the page screen.
    for (const auto& photo : app_->rows("photos")) EXPECT_NE(photo["user_id"], uid_);

    // The editor stored the picture: the page's success address, decided as
    // any navigation of this pushed screen, opens in a new web screen.
    auto delegate = std::any_cast<std::weak_ptr<ZVFilterViewControllerDelegate>>(editor->value("delegate")).lock();
    // The editor holds its delegate weakly, so the lock succeeds only while the object behind it
    // is alive.
    ASSERT_TRUE(delegate);
    delegate->filterViewCompleteWithPhotoID("77");
    driver.settle();
    auto* success = dynamic_cast<ZVWebViewController*>(driver.topNavigation()->viewControllers().back().get());
    ASSERT_TRUE(success);
    EXPECT_EQ(ZVUrlWithoutQuery(success->url), url("/h5/paid"));
    // The callback already has a query, so the id is joined with & and not with a second question
    // mark.
    EXPECT_NE(success->url.find("from=wm&watermark_pic_id=77"), std::string::npos) << success->url;
}

// Two callbacks on the fixture's own server must load. Four must not: a foreign host, a foreign
// host that begins with the local address, a script address and a phone number.
TEST_F(WebFeaturesTest, AFitnessWatermarkGoesOnlyToASafeSuccessPageWithItsIdEncoded) {
    struct Case {
        std::string callback;
        bool loads;
        std::string from, fragment;  // what the loaded address keeps of the page's own
    };
    const std::vector<Case> cases = {
        {url("/h5/paid"), true, "", ""},
        {url("/h5/paid?from=wm#top"), true, "wm", "#top"},
        {"http://pages.example.net/steal?from=wm", false, "", ""},
        {"http://127.0.0.1.example.net/steal", false, "", ""},
        {"javascript:alert(document.cookie)", false, "", ""},
        {"tel:10086", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        // A new driver and web screen for each case give each one a fresh navigation stack.
        ui::UiTestDriver driver;
        auto web = openPushed(driver, url("/h5/game"));
        call(*web, "local_action=fitness_watermark&pic_source=gym&suc_callback=" +
                       platform::crypto::percentEncode(c.callback));
        // The callback is stored as the page gave it, even when it will not be loaded; the
        // decision falls when the picture is complete.
        ASSERT_EQ(web->sucCallback.value_or(""), c.callback);
        // Closes the sheet the command opened, as the case goes on with the editor's completion
        // alone.
        driver.answerSheet(MSLocalizedString("common.cancel"));
        driver.settle();
        // Measured after the sheet has gone, so one more controller later on is the success
        // screen.
        const auto before = driver.topNavigation()->viewControllers().size();
        // The id holds a space, & and =. Joined without encoding, it would add a parameter named
        // to with the value x.
        web->filterViewCompleteWithPhotoID("7 7&to=x");
        driver.settle();
        runUntilIdle();
        auto& stack = driver.topNavigation()->viewControllers();
        if (!c.loads) {
            EXPECT_EQ(stack.size(), before);
            EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*web)), url("/h5/game"));
            continue;
        }
        ASSERT_EQ(stack.size(), before + 1);
        auto* success = dynamic_cast<ZVWebViewController*>(stack.back().get());
        ASSERT_TRUE(success);
        // The id is one value of the query, whatever it holds; the page's own
        // parameters and fragment stay (user_id is completed on every load).
        const auto query = ZVUrlQueryOf(success->url);
        EXPECT_EQ(ZVUrlWithoutQuery(success->url), url("/h5/paid"));
        EXPECT_EQ(ZVUrlDecoded(query, "watermark_pic_id").value_or(""), "7 7&to=x");
        EXPECT_EQ(query.count("to"), 0u);
        EXPECT_EQ(ZVUrlDecoded(query, "from").value_or(""), c.from);
        // An address without # counts as having an empty fragment, which is what the first case
        // expects.
        const auto hash = success->url.find('#');
        EXPECT_EQ(hash == std::string::npos ? "" : success->url.substr(hash), c.fragment);
    }
}

// ---------------------------------------------------------------- group runs

TEST_F(WebFeaturesTest, JoiningAGroupRunAndDrawingItsRewardLeadToTheClaimPage) {
    // The runs are set up with different second values, and the cases expect different claim
    // pages: run 31 leads to /gr/claimed and run 32 to /gr/superise.
    app_->addGroupRun(31, 79);
    app_->addGroupRun(32, 80);
    struct Case {
        const char* run;
        const char* page;
    };
    for (const Case& c : {Case{"31", "/gr/claimed"}, Case{"32", "/gr/superise"}}) {
        SCOPED_TRACE(c.run);
        ui::UiTestDriver driver;
        auto web = openPushed(driver, url("/gr/attend?group_run_id=") + c.run);
        call(*web, std::string("local_action=attend&arg0=") + c.run);
        // The message panel becomes fully opaque after the server has accepted the member, so its
        // alpha serves as the sign that joining is done.
        ASSERT_TRUE(settleUntil(*web, [&] { return web->attendMessageView->alpha() == 1; }));
        auto& defaults = platform::UserDefaults::standard();
        EXPECT_EQ(defaults.stringForKey("isgrouprun"), "yes");
        EXPECT_EQ(defaults.stringForKey("lastgrouprunid"), c.run);
        // Leaves a picture of the joined screen in the test output directory, one per run because
        // the run's number is part of the name.
        ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), std::string(platform::testing::testOutputDir()) +
                                                                          "/web_group_run_joined_" + c.run + ".png"));
        driver.tap(web->joinGameOkBtn);
        // The panel fades out, so its alpha is read only after the animation has had time to end.
        advance(0.3);
        EXPECT_EQ(web->attendMessageView->alpha(), 0);

        call(*web, std::string("local_action=drawreward&args0=") + c.run);
        ASSERT_TRUE(settleUntil(*web, [&] { return ZVUrlWithoutQuery(pageUrl(*web)) == url(c.page); }));
        // The claim address names the signed-in user twice, as member_id and as user_id.
        const std::string claim = url(c.page) + "?group_run_id=" + c.run + "&member_id=" + std::to_string(uid_) +
                                  "&user_id=" + std::to_string(uid_);
        EXPECT_EQ(web->reWardRequestStr, claim);
        EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*web)), url(c.page));
        // The reward is the server's; a second draw is refused and changes nothing.
        platform::NotificationRecorder again({"NTF_HTTP_DRAW_GROUP_RUN_REWARD"});
        call(*web, std::string("local_action=drawreward&args0=") + c.run);
        // Waits for the answer to the second draw. Checking the page alone would pass even before
        // the server had replied.
        ASSERT_TRUE(runUntilTrue([&] { return again.count("NTF_HTTP_DRAW_GROUP_RUN_REWARD") == 1; }));
        runUntilIdle();
        EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*web)), url(c.page));
        if (std::string(c.page) == "/gr/superise") {
            // The surprise page loaded in place asks for a rating; its button opens the store page.
            auto praise = ui::AlertView::topAlert();
            ASSERT_TRUE(praise);
            EXPECT_EQ(praise->title, MSLocalizedString("common.praise.title"));
            // Emptied so that the comparison sees only the address opened by the alert's button.
            platform::Application::shared().clearOpenedURLs();
            praise->tapButton(1);
            EXPECT_EQ(platform::Application::shared().openedURLs(),
                      std::vector<std::string>{MSAppKit::ownAppStoreURL()});
        }
        while (auto a = ui::AlertView::topAlert()) a->dismissWithClickedButtonIndex(0, false);
        if (std::string(c.page) == "/gr/superise") {
            // Sharing the surprise page shares its claim page, and a share that
            // went out moves the page there and tells it.
            auto surprisePage = web->myWebView->page();
            // The page object was taken before the share because the web view moves on afterwards,
            // and the onZvShare call lands on the page that was showing.
            call(*web, "local_action=share");
            auto& kit = sh::SocialShareKit::shared();
            ASSERT_TRUE(kit.panel());
            EXPECT_EQ(ZVUrlWithoutQuery(kit.data(sh::kWechatSession).url), url("/gr/claimed"));
            EXPECT_TRUE(kit.panel()->tapButton(sh::SocialShareKit::displayName(sh::kWechatSession)));
            settleWeb(*web);
            EXPECT_EQ(surprisePage->callsOf("onZvShare").size(), 1u);
            EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*web)), url("/gr/claimed"));
        }
    }
    // One row for each joined run: neither a draw nor its refused repeat adds a member.
    Json members = app_->rows("group_run_members");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]["drawn"], 1);
}

TEST_F(WebFeaturesTest, SignedOutAttendAsksToSignInAndSendsNothing) {
    // Signing out has to cover the stored flag, the app's login state and the screen's own
    // isLogin, which attend consults.
    platform::UserDefaults::standard().remove("islogin");
    ZVAppInstance::setLoginState(Json());
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/gr/attend"));
    web->isLogin = false;
    call(*web, "local_action=attend&arg0=31");
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, MSLocalizedString("common.needLoginToChallenge.text"));
    // Button 0 declines, so nothing leads on to the sign-in screen and no request to join may
    // follow.
    alert->dismissWithClickedButtonIndex(0, false);
    runUntilIdle();
    EXPECT_TRUE(app_->rows("group_run_members").empty());
}

TEST_F(WebFeaturesTest, APageOpenedFromAShareDrawsTheShareReward) {
    ui::UiTestDriver driver;
    root_ = std::make_shared<ui::ViewController>();
    auto nav = driver.openInNavigation(root_);
    // Built by hand because isShareIn has to be set before the screen is shown and loads its
    // address.
    auto web = std::make_shared<ZVWebViewController>();
    web->isShareIn = true;
    web->setUrl(url("/gr/attend"));
    nav->pushViewController(web, false);
    driver.settle();
    settleWeb(*web);
    // No run id is given: on a screen opened from a share the command draws the reward for
    // sharing, which the shareReward=true in the claim address confirms.
    call(*web, "local_action=drawreward");
    ASSERT_TRUE(settleUntil(*web, [&] { return ZVUrlWithoutQuery(pageUrl(*web)) == url("/gr/shareclaimed"); }));
    EXPECT_NE(pageUrl(*web).find("user_id=" + std::to_string(uid_) + "&shareReward=true"), std::string::npos);
    EXPECT_TRUE(app_->rows("group_run_members").empty());
}

// ---------------------------------------------------------------- payments

enum class FeaturesPayKit { Alipay, Wechat };

// One outcome of a payment. The app's answer and the server's confirmation are separate fields
// because only the second decides: in AlipayNotConfirmed the app reports 9000, the server confirms
// nothing, and the page must not be told it is paid.
struct FeaturesPayCase {
    const char* name;
    FeaturesPayKit kit;
    bool appSaysPaid;     // the payment app's answer
    int appCode;          // its status (Alipay) or error code (WeChat)
    bool serverConfirms;  // the provider told the server the order is paid
    bool paid;            // what the page must be told
};

class WebPaymentTest : public WebFeaturesTest, public ::testing::WithParamInterface<FeaturesPayCase> {};

// Takes one payment from the page's command through the order on the server and the payment app to
// what the screen shows. Both kits pass the same stages and branch only where their arguments or
// interfaces differ.
TEST_P(WebPaymentTest, ThePageIsToldPaidOnlyWhenTheServerConfirms) {
    const FeaturesPayCase& c = GetParam();
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/pay"));
    const std::string back = platform::crypto::percentEncode(url("/h5/paid?order=ok"));
    // Alipay's arguments are named, while WeChat's go by position: source, order id and money in
    // arg0 to arg2, the return address in arg5. A%2D7 and 9%2E90 must reach the order decoded, as
    // A-7 and 9.90.
    if (c.kit == FeaturesPayKit::Alipay)
        call(*web, "local_action=alipay&order_id=A%2D7&pay_source=event&money=9%2E90&reUrl=" + back);
    else call(*web, "local_action=pay&arg0=event&arg1=W-7&arg2=9.90&arg5=" + back);

    // The server made the order from the page's data.
    ASSERT_TRUE(runUntilTrue([&] { return !lastOrderId().empty(); }));
    Json order = app_->rows("orders").back();
    EXPECT_EQ(order["user_id"], uid_);
    EXPECT_EQ(order["money"], "9.90");
    EXPECT_EQ(order["pay_id"], c.kit == FeaturesPayKit::Alipay ? "A-7" : "W-7");
    EXPECT_EQ(order["pay_type"], c.kit == FeaturesPayKit::Alipay ? "1" : "2");
    // The order reached the payment app.
    if (c.kit == FeaturesPayKit::Alipay) {
        ASSERT_TRUE(runUntilTrue([&] { return pay::AlipaySDK::defaultService().pendingOrder().has_value(); }));
        // The payment app is given the id the server made, not the page's own A-7; on the WeChat
        // side the same id appears in the prepay id.
        EXPECT_NE(pay::AlipaySDK::defaultService().pendingOrder()->find(lastOrderId()), std::string::npos);
    } else {
        ASSERT_TRUE(runUntilTrue([&] { return pay::WechatPayKit::shared().pendingRequest().has_value(); }));
        EXPECT_EQ(pay::WechatPayKit::shared().pendingRequest()->prepayId, "wx" + lastOrderId());
        EXPECT_EQ(pay::WechatPayKit::shared().requestAppId(),
                  platform::Settings::shared().text(ZVPayTool::kPayAppIdSetting));
        // This marker says that the next return from WeChat belongs to a payment. It must be gone
        // once the answer has been delivered.
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey("wx_callback_type"), "wx_pay");
    }

    // The other app pays (or not) and returns to the app.
    if (c.serverConfirms) { ASSERT_TRUE(app_->confirmPayment(lastOrderId())); }
    // The confirmation above comes first because the app's answer makes the client ask the server;
    // in the other order a paid case could be seen as unpaid.
    if (c.kit == FeaturesPayKit::Alipay) {
        ASSERT_TRUE(pay::AlipayDriver::deliver(std::to_string(c.appCode)));
    } else {
        ASSERT_TRUE(pay::WechatPayDriver::deliver(c.appCode));
        EXPECT_FALSE(platform::UserDefaults::standard().contains("wx_callback_type"));
        // Paying registers the kit under the payment app id. The general id must be back
        // afterwards, or later sign-ins and shares would run under the wrong one.
        EXPECT_EQ(platform::signin::WechatKit::shared().appId(), platform::Settings::shared().text("wechat.app_id"));
    }
    // Waits for either end, the failure panel or the success page, so a wrong outcome shows up in
    // the checks below and not as a timeout.
    ASSERT_TRUE(settleUntil(*web, [&] {
        return web->payFailBackView->alpha() == 1 || ZVUrlWithoutQuery(pageUrl(*web)) == url("/h5/paid");
    }));
    if (c.paid) {
        EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*web)), url("/h5/paid"));
        EXPECT_EQ(web->payFailBackView->alpha(), 0);
        ASSERT_TRUE(web->shortMsgLabel());
        EXPECT_EQ(web->shortMsgLabel()->text(), MSLocalizedString("pay.success.text"));
        if (c.kit == FeaturesPayKit::Wechat) {
            // WeChat delivers its answer again (the app is waiting for another
            // WeChat return): the settled order shows no failure.
            platform::UserDefaults::standard().setString("wx_callback_type", "wx_pay");
            ASSERT_TRUE(pay::WechatPayDriver::deliver(0));
            // The result is not used: the half second only gives a wrongly shown failure panel
            // time to appear.
            runUntil([&] { return web->payFailBackView->alpha() == 1; }, 0.5);
            settleWeb(*web);
            EXPECT_EQ(web->payFailBackView->alpha(), 0);
            EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*web)), url("/h5/paid"));
        }
    } else {
        EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*web)), url("/h5/pay"));
        EXPECT_EQ(web->payFailBackView->alpha(), 1);
        EXPECT_EQ(web->payFailView->layer().cornerRadius, 4);
        // Closing the panel only hides it; the payment page stays loaded below.
        driver.tap(web->payFailBtn);
        advance(0.2);
        EXPECT_EQ(web->payFailBackView->alpha(), 0);
        EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*web)), url("/h5/pay"));
    }
}

// Each kit is run as paid, failed, cancelled and reported paid without confirmation. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Payments, WebPaymentTest,
    ::testing::Values(FeaturesPayCase{"AlipayPaid", FeaturesPayKit::Alipay, true, 9000, true, true},
                      FeaturesPayCase{"AlipayFailed", FeaturesPayKit::Alipay, false, 4000, false, false},
                      FeaturesPayCase{"AlipayCancelled", FeaturesPayKit::Alipay, false, 6001, false, false},
                      FeaturesPayCase{"AlipayNotConfirmed", FeaturesPayKit::Alipay, true, 9000, false, false},
                      FeaturesPayCase{"WechatPaid", FeaturesPayKit::Wechat, true, 0, true, true},
                      FeaturesPayCase{"WechatFailed", FeaturesPayKit::Wechat, false, -1, false, false},
                      FeaturesPayCase{"WechatCancelled", FeaturesPayKit::Wechat, false, -2, false, false},
                      FeaturesPayCase{"WechatNotConfirmed", FeaturesPayKit::Wechat, true, 0, false, false}),
    [](const ::testing::TestParamInfo<FeaturesPayCase>& info) { return std::string(info.param.name); });

TEST_F(WebFeaturesTest, AnOrderTheServerRefusesShowsTheFailedPanelWithoutPaying) {
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/pay"));
    // The negative amount makes the server refuse the order, so the failure panel comes without
    // any payment app having been opened.
    call(*web, "local_action=alipay&order_id=A-8&pay_source=event&money=-1&reUrl=x");
    ASSERT_TRUE(settleUntil(*web, [&] { return web->payFailBackView->alpha() == 1; }));
    ASSERT_TRUE(platform::render::writeScreenPng(
        driver.window(), std::string(platform::testing::testOutputDir()) + "/web_pay_failed.png"));
    EXPECT_TRUE(app_->rows("orders").empty());
    EXPECT_FALSE(pay::AlipaySDK::defaultService().pendingOrder());
}

TEST_F(WebFeaturesTest, AnAlipayPaymentIsNotCheckedOnTheReturnFromWeChat) {
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/pay"));
    call(*web, "local_action=alipay&order_id=A-9&pay_source=event&money=1&reUrl=x");
    ASSERT_TRUE(runUntilTrue([&] { return pay::AlipaySDK::defaultService().pendingOrder().has_value(); }));
    // pay sets this flag and alipay does not, so the screen has no WeChat payment to ask about.
    EXPECT_FALSE(web->requestPay);
    platform::NotificationRecorder checks({"NTF_HTTP_CHECK_PAY_INFO"});
    // Imitates a return from WeChat while the Alipay order is still open: the flag is set, then
    // the app goes inactive and active again. The recorder already exists, so a check sent on the
    // way would be counted.
    ZVWXPayClient::shareInstance().setIsWXPayBack(true);
    platform::Application::shared().resignActive();
    platform::Application::shared().becomeActive();
    runUntilIdle();
    EXPECT_EQ(checks.count("NTF_HTTP_CHECK_PAY_INFO"), 0u);
}

TEST_F(WebFeaturesTest, TheReturnFromWeChatPayAsksTheServerOnceAndMovesOnlyThePayingScreen) {
    ui::UiTestDriver driver;
    // Two web screens share the stack, so the test can see that the return moves the one that
    // asked for the payment and leaves the lower one on its page.
    auto lower = openPushed(driver, url("/h5/game"));
    auto web = std::make_shared<ZVWebViewController>();
    web->setUrl(url("/h5/pay"));
    driver.topNavigation()->pushViewController(web, false);
    driver.settle();
    settleWeb(*web);
    call(*web, "local_action=pay&arg0=event&arg1=W-9&arg2=1&arg5=x");
    ASSERT_TRUE(runUntilTrue([&] { return pay::WechatPayKit::shared().pendingRequest().has_value(); }));
    ASSERT_TRUE(app_->confirmPayment(lastOrderId()));
    EXPECT_EQ(ZVWXPayClient::shareInstance().outTradNo, lastOrderId());
    // The page's arg5 is just x, so the success address is set on the payment client; reaching
    // /h5/paid shows that the check takes it from there.
    ZVWXPayClient::shareInstance().paySuccessUrlStr = url("/h5/paid?via=check");

    // The app becomes active after WeChat: the paying screen asks the server.
    ZVWXPayClient::shareInstance().setIsWXPayBack(true);
    platform::NotificationRecorder checks({"NTF_HTTP_CHECK_PAY_INFO"});
    platform::Application::shared().resignActive();
    platform::Application::shared().becomeActive();
    // The flag and its stored copy are already used up when activation returns, before the
    // server's answer, so another activation does not start a second check.
    EXPECT_FALSE(ZVWXPayClient::shareInstance().isWXPayBack);
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(kWeixinPayBackKey));
    ASSERT_TRUE(settleUntil(*web, [&] { return ZVUrlWithoutQuery(pageUrl(*web)) == url("/h5/paid"); }));
    EXPECT_EQ(checks.count("NTF_HTTP_CHECK_PAY_INFO"), 1u);
    EXPECT_EQ(ZVUrlWithoutQuery(pageUrl(*lower)), url("/h5/game"));
    // A second return is not checked again.
    platform::UserDefaults::standard().setBool(kWeixinPayBackKey, true);
    // Raises the stored flag and the notification by hand to imitate another return. The payment
    // is settled, so the count has to stay at one.
    platform::NotificationCenter::defaultCenter().post(kWeixinPayBackNotification, std::string("YES"));
    runUntilIdle();
    EXPECT_EQ(checks.count("NTF_HTTP_CHECK_PAY_INFO"), 1u);
}

TEST_F(WebFeaturesTest, AConfirmedPaymentWithoutSuccessPageLeavesTheScreen) {
    ui::UiTestDriver driver;
    auto web = openPushed(driver, url("/h5/pay"));
    // The page names no address that could be loaded, and none is set on the client either, so a
    // confirmed payment has nowhere to lead.
    call(*web, "local_action=pay&arg0=event&arg1=W-10&arg2=1&arg5=x");
    ASSERT_TRUE(runUntilTrue([&] { return pay::WechatPayKit::shared().pendingRequest().has_value(); }));
    ASSERT_TRUE(app_->confirmPayment(lastOrderId()));
    ZVWXPayClient::shareInstance().setIsWXPayBack(true);
    platform::Application::shared().resignActive();
    platform::Application::shared().becomeActive();
    // One controller left means that the paying screen was popped and not moved to another page.
    ASSERT_TRUE(runUntilTrue([&] { return driver.topNavigation()->viewControllers().size() == 1; }));
    EXPECT_EQ(driver.topNavigation()->viewControllers().back(), root_);
}

}  // namespace
