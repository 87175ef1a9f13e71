// The feed screen as the user reaches it: from the discover page's "feed"
// command, its tabs from the online configuration, the bridge of its pages
// from trusted and untrusted addresses, the share of the shown page, and a
// photo topic whose picture reaches the stand-in server's storage.
#include "social/circle/tests/social_test_support.h"

#include <functional>

#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/graphics/image.h"
#include "platform/net/url.h"
#include "platform/runtime/sandbox.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/alert.h"
#include "platform/widgets/image_picker.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/circle/zv_discover_view_controller.h"
#include "social/circle/zv_trends_view_controller.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;

// EXPECT_EQ compares these with the label colours exactly, so a change of the tab colours on the
// screen must be made here too.
const platform::Color kChosen = platform::Color::rgb255(30, 185, 20);
const platform::Color kPlain = platform::Color::white(1.0 / 3);

// A test signs in first, then stores the tabs, then calls openFeed, which builds a whole new root.
// The helpers hand back null or an empty string where nothing is shown, so a test asserts the feed
// before it reads its members.
class FeedTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // The share kit is one shared object, so a panel or share data left by an earlier test
        // would otherwise satisfy the checks of this one.
        sh::SocialShareKit::shared().reset();
    }
    // The feed tabs of the online configuration, as (title, page, status).
    void setTabs(const std::vector<std::tuple<std::string, std::string, int>>& tabs, Json online = Json::object()) {
        // Starting from an explicit array makes an empty tab list store {"data":[]} rather than a
        // null "data".
        Json data = Json::array();
        for (const auto& [title, page, status] : tabs)
            data.push_back({{"title", title}, {"url", page}, {"status", status}});
        // The tab list goes in as JSON text within the configuration, not as a nested object,
        // hence the dump(). Other keys passed in `online` stay beside it.
        online[ZVTrendsViewController::kTabsKey] = Json({{"data", data}}).dump();
        // This stores the whole dictionary under the key, so a second call drops the tabs and
        // texts of the first.
        platform::UserDefaults::standard().setDictionary(ZVOnlineConfig::kDefaultsKey, online);
    }
    // The middle tab alone has status 1, so a feed opened on these tabs is expected to start at
    // index 1 and not at 0.
    void threeTabs(Json online = Json::object()) {
        setTabs({{"最新", pagesUrl("feed?type=hot"), 0},
                 {"关注", pagesUrl("feed?type=follow"), 1},
                 {"通知", pagesUrl("notice?tab=3"), 0}},
                std::move(online));
    }
    // The feed as a page opens it: the discover page's "feed" command.
    std::shared_ptr<ZVTrendsViewController> openFeed() {
        openRoot();
        auto discover = tapTab<ZVDiscoverViewController>(1);
        if (!discover) return nullptr;
        // page() can be null until the web view has loaded, so the discover page must be there
        // before a command is sent through it.
        settleWeb(*discover->webVC->myWebView);
        discover->webVC->myWebView->page()->openAddress(pagesUrl("local_call?local_action=feed"));
        settle();
        auto nav = selectedStack();
        // The feed is expected on top of the discover tab's own stack. Any other screen there
        // makes the cast null, which fails the check below and is returned to the caller.
        auto feed = nav ? std::dynamic_pointer_cast<ZVTrendsViewController>(nav->viewControllers().back()) : nullptr;
        EXPECT_TRUE(feed);
        // With no tab, or one from an untrusted host, the feed makes no request. Waiting for a
        // page then would only run into the time limit, so the wait depends on hasRequest().
        if (feed && feed->trendsWebView->hasRequest()) settleWeb(*feed->trendsWebView);
        return feed;
    }
    // The picker over the feed or over its stack.
    std::shared_ptr<platform::widgets::ImagePickerController> presentedPicker(ZVTrendsViewController& feed) {
        // Which controller holds the presented picker depends on who presented it, so the feed,
        // its stack and the root are asked in turn and the first picker found wins.
        for (ui::ViewController* vc :
             {static_cast<ui::ViewController*>(&feed), static_cast<ui::ViewController*>(feed.navigationController()),
              static_cast<ui::ViewController*>(root_.get())}) {
            // navigationController() is null for a feed that is in no stack.
            if (!vc) continue;
            if (auto p =
                    std::dynamic_pointer_cast<platform::widgets::ImagePickerController>(vc->presentedViewController()))
                return p;
        }
        return nullptr;
    }
    std::string shownPage(ZVTrendsViewController& feed) {
        // The address is that of the request, including what the screen added to the tab's
        // configured address, such as the user id.
        return feed.trendsWebView->hasRequest() ? feed.trendsWebView->request().url : "";
    }
    void backTo(ZVTrendsViewController& feed) {
        // Commands that were refused, or that only opened a sheet, leave the feed on top, and then
        // there is nothing to pop.
        if (topScreen() == &feed) return;
        selectedStack()->popToViewController(&feed, false);
        settleWeb(*feed.trendsWebView);
    }
};

// Follows the marked tab from configuration to shown page, then repeats the checks after a tap.
// The page's own title and text are checked as well as its address, which proves that the server's
// answer for this user was displayed.
TEST_F(FeedTest, TheMarkedTabOpensFirstAndATapSwitchesTabs) {
    const std::int64_t uid = signUpAndIn("13800005921");
    const std::int64_t rider = appServer().addUser("Jun");
    // The follow and the post must exist before the feed opens, because the page's text is read
    // from its first load.
    ASSERT_TRUE(appServer().addFollow(uid, rider));
    ASSERT_GT(appServer().addPost(rider, "Night ride"), 0);
    threeTabs();
    auto feed = openFeed();
    ASSERT_TRUE(feed);
    // The user id is joined with "&" because the addresses of these tabs already carry a query.
    const std::string user = "&user_id=" + std::to_string(uid);

    // The second tab carries status 1: it shows first, underlined.
    EXPECT_EQ(feed->lastInfoIndex, 1);
    EXPECT_EQ(shownPage(*feed), pagesUrl("feed?type=follow") + user);
    EXPECT_EQ(feed->trendsWebView->page()->title, "Following");
    EXPECT_NE(feed->trendsWebView->page()->text.find("Night ride by Jun"), std::string::npos);
    // Three tabs share a width of 320, about 106.67 each. The underline is centred under its tab,
    // so tab 1 gives 160 and tab 0 about 53.33.
    const double w = 320.0 / 3;
    EXPECT_DOUBLE_EQ(feed->chooseStatusView->center().x, w * 1.5);
    const char* titles[] = {"最新", "关注", "通知"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(feed->tabLabel(i)->text(), titles[i]);
        EXPECT_EQ(feed->tabLabel(i)->textColor, i == 1 ? kChosen : kPlain) << i;
        EXPECT_TRUE(ui::UiTestDriver::isVisible(feed->tabLabel(i)));
    }
    EXPECT_TRUE(ui::UiTestDriver::isVisible(driver_->findViewByText("动态")));
    screenshot("feed");

    // A tap on the first tab loads its page and moves the underline there.
    ASSERT_TRUE(driver_->tap(feed->tabLabel(0)));
    // The tap starts a new load, so the address and title are read only once the web view has
    // finished.
    ASSERT_TRUE(settleWeb(*feed->trendsWebView));
    EXPECT_EQ(feed->lastInfoIndex, 0);
    EXPECT_EQ(shownPage(*feed), pagesUrl("feed?type=hot") + user);
    EXPECT_EQ(feed->trendsWebView->page()->title, "Latest");
    EXPECT_DOUBLE_EQ(feed->chooseStatusView->center().x, w * 0.5);
    EXPECT_EQ(feed->tabLabel(0)->textColor, kChosen);
    EXPECT_EQ(feed->tabLabel(1)->textColor, kPlain);
}

// Each case opens a new feed on its own tabs. The strip is hidden as soon as one tab is
// configured, even if its page is refused, while an empty list leaves the strip visible but
// without labels.
TEST_F(FeedTest, OneTabFillsTheStripsPlaceAndAnUntrustedOrMissingTabShowsNothing) {
    signUpAndIn("13800005922");
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, std::string, int>> tabs;
        bool stripShown;
        std::string page;  // path of the page shown, "" for none
    };
    // The last address begins with a trusted domain but belongs to another host, so a check that
    // only looked for the name at the start would wrongly load it.
    const Case cases[] = {
        {"one tab", {{"最新", pagesUrl("feed?type=hot"), 0}}, false, "/h5/feed"},
        {"no tabs", {}, true, ""},
        {"a look-alike host", {{"最新", "https://zelvo.cn.evil.example/feed?type=hot", 0}}, false, ""},
    };
    for (const auto& c : cases) {
        setTabs(c.tabs);
        auto feed = openFeed();
        ASSERT_TRUE(feed) << c.name;
        EXPECT_EQ(!feed->infoTitleBackView->isHidden(), c.stripShown) << c.name;
        EXPECT_EQ(feed->tabLabel(0), nullptr) << c.name;  // no strip of labels
        if (c.page.empty()) {
            EXPECT_FALSE(feed->trendsWebView->page()) << c.name;
        } else {
            ASSERT_TRUE(feed->trendsWebView->page()) << c.name;
            // Only the path is compared, because the shown address also carries the user id.
            EXPECT_EQ(platform::net::parseUrl(shownPage(*feed))->path, c.page) << c.name;
            // With the strip gone, the web view must take the full bounds of its container.
            EXPECT_EQ(feed->trendsWebView->frame(), feed->infoBackView->bounds()) << c.name;
        }
        // Dropping the root releases this case's screens before the next openFeed builds its own.
        root_.reset();
        settle();
    }
}

TEST_F(FeedTest, BridgeCommandsActOnlyFromTheAppsOwnHosts) {
    signUpAndIn("13800005923");
    // The group run needs the id 77 that the attend command passes as arg0.
    appServer().addGroupRun(77, 500);
    threeTabs();
    auto feed = openFeed();
    ASSERT_TRUE(feed);

    struct Command {
        const char* query;
        std::function<bool(bool expected)> happened;
    };
    // The class name of the sign-in screen is itself looked up as a localized string, so the test
    // compares with the looked-up value and not with a fixed name.
    const std::string login = MSLocalizedString("vc.login");
    // The attend check captures this by reference. It is set to the current count before each
    // command, so only a request made by that command counts.
    std::size_t joins = 0;
    const Command commands[] = {
        {"local_action=attend&arg0=77",
         [&](bool expected) {
             // A join that should come gets a long wait. One that should not come can only be
             // shown by its absence, so a short wait keeps the refused hosts quick.
             return runUntilTrue([&] { return served("/sport/join_group_run") > joins; }, expected ? 10 : 0.3);
         }},
        {"local_action=start_run",
         [&](bool) {
             // The sport type is set to 3 before every command, so finding 0 proves that this
             // command changed it.
             return topScreen()->className() == "ZVRunModelViewController" &&
                    ZVSportTool::shareSportTool()->sportType == 0;
         }},
        {"local_action=login", [&](bool) { return topScreen()->className() == login; }},
        {"local_action=share",
         [&](bool) { return sh::SocialShareKit::shared().panel() && ui::ActionSheet::topSheet(); }},
        // Values are percent-decoded: "%34%32" is 42.
        {"local_action=personinfo&arg0=%34%32",
         [&](bool) {
             auto* page = dynamic_cast<ZVUserInfoViewController*>(topScreen());
             return page && !page->isOwnPage() && page->user->userID == 42;
         }},
    };
    struct Host {
        std::string address;
        bool trusted;
    };
    // The refused addresses each miss by one thing: a trusted name used as a prefix, a trusted
    // name as a suffix without a dot before it, another loopback address, and a trusted host under
    // the wrong scheme.
    const Host hosts[] = {
        {pagesUrl("local_call"), true},
        {"https://h5.zelvo.cn/local_call", true},
        {"https://zelvo.cn.evil.example/local_call", false},
        {"https://evilzelvo.cn/local_call", false},
        {"http://127.0.0.2:9/local_call", false},
        {"ftp://h5.zelvo.cn/local_call", false},
    };
    for (const auto& host : hosts) {
        for (const auto& command : commands) {
            const std::string what = host.address + "?" + command.query;
            ZVSportTool::shareSportTool()->sportType = 3;
            joins = served("/sport/join_group_run");
            feed->trendsWebView->page()->openAddress(what);
            settle();
            // The same check serves both directions: true is required from a trusted host and
            // false from any other.
            EXPECT_EQ(command.happened(host.trusted), host.trusted) << what;
            // Back to the feed, the share sheet closed and past the repeat guard.
            if (auto sheet = ui::ActionSheet::topSheet()) sheet->tapButton(sheet->cancelButtonIndex());
            sh::SocialShareKit::shared().reset();
            // Both trusted hosts send the share command in turn. Without this step in time the
            // second would fall within the repeat limit and open no panel.
            advance(ZVTrendsViewController::kShareRepeatSeconds + 1);
            feed->endLoadingAnimation();
            backTo(*feed);
        }
    }
    // One join per trusted host, the same member each time.
    ASSERT_TRUE(runUntilTrue([&] { return served("/sport/join_group_run") == 2; }));
    // The second join repeats the first for the same user and run, so two requests leave a single
    // row.
    EXPECT_EQ(appServer().rows("group_run_members").size(), 1u);

    // Two "?" give no query: nothing happens. The public site's root opens
    // nothing; any other page of the hosts opens in a web screen.
    feed->trendsWebView->page()->openAddress(pagesUrl("local_call?x=1?local_action=login"));
    settle();
    EXPECT_EQ(topScreen(), feed.get());
    feed->trendsWebView->page()->clickLink(platform::Settings::shared().text("web.static_host") + "/?from=feed");
    settle();
    EXPECT_EQ(topScreen(), feed.get());
    feed->trendsWebView->page()->clickLink(pagesUrl("notice?from=feed"));
    settle();
    auto* page = dynamic_cast<ZVWebViewController*>(topScreen());
    ASSERT_TRUE(page);
    // The new screen must receive the link's address unchanged, without the user id that the feed
    // adds to its tabs.
    EXPECT_EQ(page->url, pagesUrl("notice?from=feed"));
}

// Covers the whole share path: a rule picks a text by the page's address, the text is filled with
// the page's title, and the link is marked as shared. The second half checks the repeat limit and
// the default text.
TEST_F(FeedTest, ASharePicksTheRulesTextAndLinksBackOncePerFiveSeconds) {
    signUpAndIn("13800005924");
    // The rule lists two address parts separated by a comma. The follow page matches the second,
    // "feed", and "content" names the configuration key that holds the text.
    platform::UserDefaults::standard().setString(ZVWebViewHelper::kShareRuleDefaultsKey,
                                                 R"([{"url":"nothing,feed","content":"feed_text"}])");
    threeTabs({{"feed_text", R"({"content":"?title? on Zelvo, ?title? again"})"},
               {"zv_share_text_default", R"({"content":"Ride with Zelvo"})"}});
    auto feed = openFeed();
    ASSERT_TRUE(feed);
    auto& kit = sh::SocialShareKit::shared();

    ASSERT_TRUE(driver_->tap(feed->shareBtn));
    settle();
    ASSERT_TRUE(kit.panel());
    // The page's title is "Following", and both "?title?" marks must be replaced, not just the
    // first.
    EXPECT_EQ(kit.data(sh::kWechatSession).text, "Following on Zelvo, Following again");
    EXPECT_EQ(kit.data(sh::kWechatSession).url, shownPage(*feed) + "&is_share=true");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("wx_callback_type"), "um_share");
    kit.panel()->tapButton(kit.panel()->cancelButtonIndex());
    // Clearing the kit makes a later panel() mean a new share and not the one just cancelled.
    kit.reset();

    // The page asks again within five seconds: nothing. Later it may.
    feed->trendsWebView->page()->openAddress(pagesUrl("local_call?local_action=share"));
    settle();
    EXPECT_FALSE(kit.panel());
    // Six seconds take the clock past the five of the repeat limit, so the next request is no
    // longer ignored.
    advance(6);
    // A page no rule names is shared with the default text.
    ASSERT_TRUE(driver_->tap(feed->tabLabel(2)));
    ASSERT_TRUE(settleWeb(*feed->trendsWebView));
    feed->trendsWebView->page()->openAddress(pagesUrl("local_call?local_action=share"));
    settle();
    ASSERT_TRUE(kit.panel());
    EXPECT_EQ(kit.data(sh::kWechatSession).text, "Ride with Zelvo");
    // A page address without a query gets one.
    EXPECT_EQ(ZVTrendsViewController::shareLinkForPage("https://h5.zelvo.cn/feed"),
              "https://h5.zelvo.cn/feed?is_share=true");
}

// A fragment must stay at the end of an address, since anything added after "#" would become part
// of it and never reach the server.
TEST_F(FeedTest, ATabWithAFragmentKeepsItLastInItsAddressAndItsShareLink) {
    const std::int64_t uid = signUpAndIn("13800005925");
    // The first tab has a query and a fragment, the second only a fragment, so both ways of
    // joining the user id are met: "&" and "?".
    setTabs({{"最新", pagesUrl("feed?type=hot#top"), 1}, {"通知", pagesUrl("notice#list"), 0}});
    auto feed = openFeed();
    ASSERT_TRUE(feed);
    const std::string user = "user_id=" + std::to_string(uid);
    // Here "feed?type=hot#top" becomes "feed?type=hot&user_id=N#top", with N the new user's id.
    EXPECT_EQ(shownPage(*feed), pagesUrl("feed?type=hot&" + user + "#top"));

    auto& kit = sh::SocialShareKit::shared();
    ASSERT_TRUE(driver_->tap(feed->shareBtn));
    settle();
    ASSERT_TRUE(kit.panel());
    // The share mark goes in after the user id and still before the fragment.
    EXPECT_EQ(kit.data(sh::kWechatSession).url, pagesUrl("feed?type=hot&" + user + "&is_share=true#top"));
    kit.panel()->tapButton(kit.panel()->cancelButtonIndex());
    kit.reset();
    // The second share below comes from the same screen, so the repeat limit of the first has to
    // run out.
    advance(ZVTrendsViewController::kShareRepeatSeconds + 1);

    ASSERT_TRUE(driver_->tap(feed->tabLabel(1)));
    ASSERT_TRUE(settleWeb(*feed->trendsWebView));
    // Without a query of its own the address gets "?" before the user id, and the share mark that
    // follows is then joined with "&".
    EXPECT_EQ(shownPage(*feed), pagesUrl("notice?" + user + "#list"));
    ASSERT_TRUE(driver_->tap(feed->shareBtn));
    settle();
    ASSERT_TRUE(kit.panel());
    EXPECT_EQ(kit.data(sh::kWechatSession).url, pagesUrl("notice?" + user + "&is_share=true#list"));
    kit.panel()->tapButton(kit.panel()->cancelButtonIndex());
}

// A real picture with some content.
std::shared_ptr<platform::gfx::Image> feedPicture(double width, double height) {
    return platform::gfx::Image::filled({width, height}, platform::Color::rgb255(40, 160, 90));
}

// Lists the pictures directly reported for the documents folder, so that a test can tell whether
// an upload cleaned up after itself.
std::vector<std::string> feedPictureFiles() {
    std::vector<std::string> out;
    for (const auto& name : platform::files::list(platform::Sandbox::shared().documentsPath())) {
        // The length test comes first because size() - 4 would wrap around for a shorter name and
        // compare() would then throw.
        if (name.size() > 4 &&
            (name.compare(name.size() - 4, 4, ".png") == 0 || name.compare(name.size() - 4, 4, ".jpg") == 0))
            out.push_back(name);
    }
    return out;
}

// One picker is used twice, first for a file that must be refused and then for a picture that must
// go through. The result is checked at both ends: the server's row and stored file, and the screen
// that opens.
TEST_F(FeedTest, APhotoTopicReachesTheServersStorageAndOpensTheTopicEditor) {
    const std::int64_t uid = signUpAndIn("13800005925");
    threeTabs();
    auto feed = openFeed();
    ASSERT_TRUE(feed);

    // Not a picture: the picker stays open behind the alert.
    ASSERT_TRUE(driver_->tap(feed->addDynamicBtn));
    ASSERT_TRUE(driver_->answerSheet(MSLocalizedString("common.open_albums")));
    settle();
    auto picker = presentedPicker(*feed);
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->allowsEditing);
    picker->mediaTypes.push_back(platform::widgets::kMediaTypeMovie);  // the album holds a video too
    const std::string clip = platform::Sandbox::shared().tmpPath() + "clip.mov";
    ASSERT_TRUE(platform::files::write(clip, std::string("not a picture")));
    ASSERT_TRUE(picker->pickMovie(clip));
    settle();
    ASSERT_TRUE(driver_->topAlert());
    EXPECT_EQ(driver_->topAlert()->message, MSLocalizedString("photo.pleaseChoosePic.msg"));
    // The very same picker must still be presented, because the picture below is chosen from it.
    EXPECT_EQ(presentedPicker(*feed), picker);
    ASSERT_TRUE(driver_->answerAlert(0));

    // A picture: token, upload, then the topic editor with the picture's id.
    ASSERT_TRUE(picker->pickImage(feedPicture(600, 400)));
    // The upload takes several requests, so the test waits for the editor to appear instead of
    // counting them.
    ASSERT_TRUE(runUntilTrue([&] { return dynamic_cast<ZVWebViewController*>(topScreen()) != nullptr; }));
    settle();
    Json photos = appServer().rows("photos");
    // A single row also shows that the refused clip was never registered.
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_EQ(photos[0]["user_id"], uid);
    EXPECT_EQ(photos[0]["source"], ZVTrendsViewController::kPhotoSource);
    ASSERT_TRUE(photos[0]["file_key"].is_string());
    const std::string key = photos[0]["file_key"];
    // dump() turns the id into text, the form in which the feed keeps it and the editor's address
    // carries it.
    const std::string id = photos[0]["photo_id"].dump();
    EXPECT_EQ(feed->photoId, id);
    auto stored = platform::files::read(appServer().dataDir() + "/files/" + key);
    ASSERT_TRUE(stored);
    auto picture = platform::gfx::Image::decode(std::string_view(*stored));
    ASSERT_TRUE(picture);
    // The chosen picture is 600 wide, so the stored file must be half that. It is decoded from the
    // server's own file, which also proves that it arrived intact.
    EXPECT_DOUBLE_EQ(picture->size().width, 300);  // the reduced copy went up
    auto* editor = dynamic_cast<ZVWebViewController*>(topScreen());
    EXPECT_EQ(editor->url, pagesUrl("editDiscussion?add_dynamic=1&photo_id=" + id));
    ASSERT_TRUE(settleWeb(*editor->myWebView));
    EXPECT_EQ(editor->myWebView->page()->title, "New topic");
    EXPECT_NE(editor->myWebView->page()->text.find("Photo " + id + " is ready to post."), std::string::npos);
    // The picture's files on the device are gone with the upload.
    EXPECT_TRUE(feedPictureFiles().empty());
    screenshot("feed-topic-editor");
}

// Two ways a topic cannot start: the storage fails after a picture was chosen, or the user is not
// signed in. In the first the feed stays in place, in the second not even the choice of a picture
// source appears.
TEST_F(FeedTest, AFailedUploadSaysSoAndLeavesNoFilesAndSignedOutAsksForASignIn) {
    signUpAndIn("13800005926");
    threeTabs();
    auto feed = openFeed();
    ASSERT_TRUE(feed);
    // The storage cannot be reached.
    platform::Settings::shared().set("cloudupload.host", "http://127.0.0.1:1/storage");
    ASSERT_TRUE(driver_->tap(feed->addDynamicBtn));
    ASSERT_TRUE(driver_->answerSheet(MSLocalizedString("common.open_albums")));
    settle();
    auto picker = presentedPicker(*feed);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickImage(feedPicture(400, 400)));
    // The failure is reported only after the connection attempt ends, so the alert has to be
    // awaited.
    ASSERT_TRUE(runUntilTrue([&] { return driver_->topAlert() != nullptr; }));
    EXPECT_EQ(driver_->topAlert()->message, MSLocalizedString("photo.uploadFail.msg"));
    // No editor may open, since there is no stored photo to attach.
    EXPECT_EQ(topScreen(), feed.get());
    EXPECT_TRUE(feedPictureFiles().empty());
    ASSERT_TRUE(driver_->answerAlert(0));

    // Signed out, the add-topic image asks for a sign-in first.
    platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "no");
    // Leaving the feed lets the command below open a new one after the sign-in flag has changed.
    // openFeed is not used for this because it would build a new root.
    ASSERT_TRUE(driver_->tapBack(false));
    settle();
    auto* discover = dynamic_cast<ZVDiscoverViewController*>(topScreen());
    ASSERT_TRUE(discover);
    discover->webVC->myWebView->page()->openAddress(pagesUrl("local_call?local_action=feed"));
    settle();
    // The variable is moved to the new feed, and the old one must not be tapped any more.
    feed = std::dynamic_pointer_cast<ZVTrendsViewController>(selectedStack()->viewControllers().back());
    ASSERT_TRUE(feed);
    ASSERT_TRUE(driver_->tap(feed->addDynamicBtn));
    settle();
    ASSERT_TRUE(driver_->topAlert());
    EXPECT_EQ(driver_->topAlert()->message, MSLocalizedString("ZVBaseViewController.shouldLogin.msg"));
    EXPECT_FALSE(driver_->topSheet());
}

}  // namespace
