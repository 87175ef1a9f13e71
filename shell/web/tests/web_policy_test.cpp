// The page policy: safe domains, cookies, page parameters, list tests.
#include "shell/web/tests/web_test_support.h"

#include "platform/runtime/clock.h"
#include "platform/webview/web_view.h"

namespace {

using platform::net::CookieStore;

// The fixture adds nothing to WebScreenTestBase; it only gives these tests a suite of their own.
// They set up settings, online values or a signed-in user, take ZVWebViewHelper's shared instance
// and compare its answers with expected ones, while the query functions are called directly.
// Settings, user defaults, the cookie store and the helper are process-wide, so order matters:
// configuration comes before sharedInstance(), and the pointer is fetched again whenever the
// configuration changes.
class WebPolicyTest : public WebScreenTestBase {};

TEST_F(WebPolicyTest, SafeDomainsAreEqualHostsOrDotSubdomains) {
    // The five entries cover the forms a list may hold: a plain domain, an IP address, two
    // patterns that match nothing, and a domain in capitals that must still match a lower-case
    // host. The address entry counts only as an equal host: 1.10.0.0.7 ends with ".10.0.0.7" and
    // is still refused, unlike h5.zelvo.cn for zelvo.cn.
    setOnline({{"safe_domain_name", "zelvo.cn,10.0.0.7,*.wild.com,.dot.com,QQ.com"}});
    auto helper = ZVWebViewHelper::sharedInstance();
    const std::pair<const char*, bool> cases[] = {
        {"https://zelvo.cn/h5/rank", true},
        {"http://h5.zelvo.cn/a?b=1", true},
        {"HTTPS://H5.ZELVO.CN/a", true},
        {"http://a.b.zelvo.cn:8080/", true},
        {"http://evilzelvo.cn/", false},       // ends with the domain, no dot before it
        {"http://zelvo.cn.evil.com/", false},  // further labels follow the domain
        {"http://xui.ptlogin2.qq.com/login", true},
        {"tel:10086", true},
        {"TEL:10086", true},
        {"Mailto:a@zelvo.cn", true},
        {"sms:10086", true},
        {"zvcall:731", true},
        {"ftp://zelvo.cn/file", false},
        {"about:blank", false},
        {"zelvo.cn/h5/rank", false},  // no scheme
        {"http://10.0.0.7/page", true},
        {"http://10.0.0.8/page", false},
        {"http://1.10.0.0.7/page", false},
        {"http://x.wild.com/", false},  // no complete host name: matches nothing
        {"http://x.dot.com/", false},
        {"https://", false},
    };
    // Streaming the address names the failing row, since every row fails on this same line.
    for (const auto& [address, safe] : cases) EXPECT_EQ(helper->isSafaDomainNameForUrl(address), safe) << address;
}

TEST_F(WebPolicyTest, BuiltInSafeListAppliesWithoutOnlineValue) {
    // Unset differs from empty. With no value the built-in list applies, which covers zelvo.cn and
    // the qq.com login host but not the test server's own host; with an empty string, set further
    // down, even h5.zelvo.cn is refused.
    platform::Settings::shared().unset(ZVWebViewHelper::kSafeDomainsSetting);
    auto helper = ZVWebViewHelper::sharedInstance();
    EXPECT_TRUE(helper->isSafaDomainNameForUrl("https://h5.zelvo.cn/main"));
    EXPECT_TRUE(helper->isSafaDomainNameForUrl("https://xui.ptlogin2.qq.com/cgi-bin/login"));
    EXPECT_FALSE(helper->isSafaDomainNameForUrl(url("/h5/main")));
    // An empty online value is a value: nothing passes but the system links.
    setOnline({{"safe_domain_name", ""}});
    helper = ZVWebViewHelper::sharedInstance();
    EXPECT_FALSE(helper->isSafaDomainNameForUrl("https://h5.zelvo.cn/main"));
    EXPECT_TRUE(helper->isSafaDomainNameForUrl("tel:1"));
}

TEST_F(WebPolicyTest, CookiesCarryIdentityAndTheTokenOnlyOverHttpsOrToThisMachine) {
    signIn();
    auto helper = ZVWebViewHelper::sharedInstance();
    platform::net::Request r;
    r.url = url("/h5/rank/index?x=1");
    // Taken before the cookies are made, so each expiry may exceed the expected value by the time
    // the call takes; the tolerance of 1 in the checks below absorbs that.
    const double now = platform::now();
    helper->setCookieWithRequest(r);

    // Indexes cookies by name. Two cookies of the same name collapse into the later one, so a size
    // check on the result counts distinct names, not stored cookies.
    auto byName = [](const std::vector<platform::net::Cookie>& list) {
        std::map<std::string, platform::net::Cookie> out;
        for (const auto& c : list) out[c.name] = c;
        return out;
    };
    auto all = byName(CookieStore::shared().allCookies());
    // ASSERT rather than EXPECT: operator[] on the map would insert a blank cookie for a missing
    // name, and the checks below dereference its expiry.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all["user_id"].value, "731");
    EXPECT_EQ(all["user_id"].path, "/");
    EXPECT_NEAR(*all["user_id"].expires, now + 3600, 1);
    EXPECT_EQ(all["sid"].value, kToken);
    EXPECT_TRUE(all["sid"].secure);
    EXPECT_FALSE(all["sid"].httpOnly);
    EXPECT_NEAR(*all["sid"].expires, now + 3600, 1);
    EXPECT_EQ(all["language"].value, MSLocalizable::shared().language());
    // The path is that of the requested page with the query "?x=1" cut off, whereas user_id is set
    // for "/" and so reaches every page of the host.
    EXPECT_EQ(all["language"].path, "/h5/rank/index");
    EXPECT_NEAR(*all["language"].expires, now + 86400, 1);
    EXPECT_EQ(all["timezone"].value, "+8");  // the device's zone is GMT+8
    EXPECT_EQ(all["locale"].value, "CN");
    for (const auto& [name, c] : all) EXPECT_EQ(c.domain, "127.0.0.1") << name;

    // This machine's page gets them all, the session token too (the
    // connection never leaves the machine, as https does not let it be read).
    auto loopback = byName(CookieStore::shared().cookiesForUrl(url("/h5/rank/index")));
    EXPECT_EQ(loopback.count("sid"), 1u);
    EXPECT_EQ(loopback.count("user_id"), 1u);
    auto https = byName(CookieStore::shared().cookiesForUrl("https://127.0.0.1/h5/rank/index"));
    EXPECT_EQ(https.count("sid"), 1u);
    // Another host gets none of them.
    EXPECT_TRUE(CookieStore::shared().cookiesForUrl("https://127.0.0.2/h5/rank/index").empty());
    // A page elsewhere over plain http gets everything but the session token.
    CookieStore::shared().removeAll();
    r.url = "http://h5.zelvo.cn/h5/rank/index?x=1";
    helper->setCookieWithRequest(r);
    auto http = byName(CookieStore::shared().cookiesForUrl("http://h5.zelvo.cn/h5/rank/index"));
    EXPECT_EQ(http.count("sid"), 0u);
    EXPECT_EQ(http.count("user_id"), 1u);
    EXPECT_EQ(http.count("locale"), 1u);
    // The token was stored even though the page was plain http; it is held back at lookup, because
    // the cookie is marked secure. The same host asked over https therefore finds it.
    EXPECT_EQ(byName(CookieStore::shared().cookiesForUrl("https://h5.zelvo.cn/h5/rank/index")).count("sid"), 1u);

    // An address without host: only the token, on the main web domain.
    CookieStore::shared().removeAll();
    r.url = "tel:10086";
    helper->setCookieWithRequest(r);
    all = byName(CookieStore::shared().allCookies());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all["sid"].domain, "zelvo.cn");
}

// Without signIn() there is no user and no session, so user_id and sid are left out and three of
// the five cookies remain.
TEST_F(WebPolicyTest, SignedOutPagesGetOnlyTheInterfaceCookies) {
    auto helper = ZVWebViewHelper::sharedInstance();
    platform::net::Request r;
    r.url = url("/h5/page");
    helper->setCookieWithRequest(r);
    std::vector<std::string> names;
    for (const auto& c : CookieStore::shared().allCookies()) names.push_back(c.name);
    // Sorted so that the comparison does not depend on the order in which the store lists its
    // cookies.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"language", "locale", "timezone"}));
}

TEST_F(WebPolicyTest, QueryValuesSplitAtTheFirstEquals) {
    auto q = ZVUrlQueryOf("https://h5.zelvo.cn/p?a=1&sig=YWJjZA==&flag&=x&a=2&e=#frag");
    // Each part of the query shows one rule: the second a replaces the first, sig keeps its
    // trailing "==", flag has no equals sign and is dropped, "=x" has no name and is dropped, "e="
    // stays as an empty value, and "#frag" is not taken into it.
    EXPECT_EQ(q, (ZVUrlQuery{{"a", "2"}, {"sig", "YWJjZA=="}, {"e", ""}}));
    EXPECT_TRUE(ZVUrlQueryOf("https://h5.zelvo.cn/p").empty());
    EXPECT_EQ(ZVUrlWithoutQuery("https://h5.zelvo.cn/p?a=1?b"), "https://h5.zelvo.cn/p");
    ZVUrlQuery enc{{"t", "%E4%BD%A0%20a"}, {"bad", "%ZZ"}, {"latin", "%FF"}};
    // The three bytes E4 BD A0 form one UTF-8 character and %20 becomes a space. The failures
    // below all give nullopt, so a caller cannot tell a missing name from a value that does not
    // decode.
    EXPECT_EQ(ZVUrlDecoded(enc, "t"), "你 a");
    EXPECT_EQ(ZVUrlDecoded(enc, "bad"), std::nullopt);
    EXPECT_EQ(ZVUrlDecoded(enc, "latin"), std::nullopt);  // not UTF-8
    EXPECT_EQ(ZVUrlDecoded(enc, "none"), std::nullopt);
}

TEST_F(WebPolicyTest, UserIdIsCompletedAndAnEmptyOneFilledInPlace) {
    signIn();
    auto helper = ZVWebViewHelper::sharedInstance();
    const std::pair<std::string, std::string> cases[] = {
        {"https://h5.zelvo.cn/p?a=1", "https://h5.zelvo.cn/p?a=1&user_id=731"},
        {"https://h5.zelvo.cn/p", "https://h5.zelvo.cn/p?user_id=731"},
        {"https://h5.zelvo.cn/p?user_id=&x=1", "https://h5.zelvo.cn/p?user_id=731&x=1"},
        {"https://h5.zelvo.cn/p?x=1&user_id=", "https://h5.zelvo.cn/p?x=1&user_id=731"},
        {"https://h5.zelvo.cn/p?user_id=5&x=1", "https://h5.zelvo.cn/p?user_id=5&x=1"},
    };
    for (const auto& [in, out] : cases) {
        platform::net::Request r;
        r.url = in;
        // The parsed query and the request come from the same address. An id already present, such
        // as 5, is kept although user 731 is signed in; an empty one is filled where it stands, so
        // the order of parameters survives.
        EXPECT_EQ(helper->formatUrlParams(ZVUrlQueryOf(in), r), out) << in;
    }
}

TEST_F(WebPolicyTest, PagesWithoutVersionReloadAsPostWithParameters) {
    signIn();
    page("/h5/form", "Form");
    auto helper = ZVWebViewHelper::sharedInstance();
    platform::webview::WebView web(platform::Rect::make(0, 0, 320, 480));

    platform::net::Request withV;
    withV.url = url("/h5/form?v=9");
    // True leaves the load to the caller: the address has a version, so the helper does not touch
    // the web view. False, as below, means the helper has started a load of its own in it.
    EXPECT_TRUE(helper->isLoadWebRequestWithDictionary(ZVUrlQueryOf(withV.url), withV, web));
    EXPECT_FALSE(web.isLoading());

    platform::net::Request r;
    // An empty v counts as missing. It is filled in place with the build and user_id is appended,
    // giving "a=1&v=<build>&user_id=731", while the body and the extra header must survive the
    // reload.
    r.url = url("/h5/form?a=1&v=");
    r.body = "name=%E4%BD%A0";
    r.headers.set("X-Page", "rank");
    EXPECT_FALSE(helper->isLoadWebRequestWithDictionary(ZVUrlQueryOf(r.url), r, web));
    // Both conditions are needed: not loading alone could also hold before the load has begun, and
    // the request count alone could be reached while the answer is still arriving. The assertion
    // also guards the dereference of sent.
    ASSERT_TRUE(runUntilTrue([&] { return !web.isLoading() && server().requestCount("/h5/form") == 1; }));
    auto sent = server().lastRequestTo("/h5/form");
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->body, "name=%E4%BD%A0");
    EXPECT_EQ(sent->header("X-Page"), "rank");
    EXPECT_EQ(web.request().url, url("/h5/form?a=1&v=" + build() + "&user_id=731"));
    EXPECT_EQ(web.request().timeout, 10);
}

TEST_F(WebPolicyTest, ListTestsUseDefaultsAndOnlineValues) {
    platform::Settings::shared().set(ZVWebViewHelper::kShopUrlSetting, "https://shop.example.com/zelvo");
    auto helper = ZVWebViewHelper::sharedInstance();
    // Letter case is ignored here: GETRANK passes.
    EXPECT_TRUE(helper->isShareShowForUrlString("https://h5.zelvo.cn/group/GETRANK?x=1"));
    EXPECT_FALSE(helper->isShareShowForUrlString("https://h5.zelvo.cn/group/other"));
    EXPECT_TRUE(helper->isFilterUrlForUrlString("https://h5.zelvo.cn/circle/viewPic?id=1"));
    EXPECT_TRUE(helper->isFilterUrlForUrlString("https://h5.zelvo.cn/circle/viewPicture2"));  // contains /viewPic
    EXPECT_FALSE(helper->isFilterUrlForUrlString("https://h5.zelvo.cn/circle/main"));
    // This match comes from the shop address set at the top of the test, not from a word list, and
    // the host's capitals make no difference.
    EXPECT_TRUE(helper->isFilterUrlForUrlString("https://SHOP.example.com/zelvo"));
    EXPECT_TRUE(helper->isWebShareInfoForUrlString("https://h5.zelvo.cn/tree/index"));
    EXPECT_TRUE(helper->isWebShareUrlForUrlString("https://h5.zelvo.cn/getRank"));
    EXPECT_FALSE(helper->isWebShareUrlForUrlString("https://h5.zelvo.cn/claimed"));

    // Empty entries: every address with "/" for the three word lists, none for share-show.
    setOnline(
        {{"share_show", ""}, {"filter_url", ""}, {"share_text_view_web_info", "a,"}, {"web_specify_share_url", "x"}});
    helper = ZVWebViewHelper::sharedInstance();
    EXPECT_FALSE(helper->isShareShowForUrlString("https://h5.zelvo.cn/getRank"));
    EXPECT_TRUE(helper->isFilterUrlForUrlString("https://h5.zelvo.cn/anything"));
    // An empty entry leaves just "/" to look for, which "tel:1" does not contain. In the same way
    // "a," splits into "a" and an empty entry, and the latter lets "/b" pass below.
    EXPECT_FALSE(helper->isFilterUrlForUrlString("tel:1"));
    EXPECT_TRUE(helper->isWebShareInfoForUrlString("https://h5.zelvo.cn/b"));
    // An online value replaces the default list instead of adding to it: getRank passed before,
    // but now only "x" is listed.
    EXPECT_FALSE(helper->isWebShareUrlForUrlString("https://h5.zelvo.cn/getRank"));
}

TEST_F(WebPolicyTest, ShareRulesAreReadFromTheirJsonText) {
    platform::UserDefaults::standard().setString("zv_share_rule",
                                                 R"([{"url":"getRank,claimed","content":"share_rank_text"}])");
    // The rule text is written straight to the user defaults, so the shared instance has to be
    // dropped for the next sharedInstance() to read it.
    ZVWebViewHelper::resetSharedInstanceForTesting();
    auto helper = ZVWebViewHelper::sharedInstance();
    ASSERT_TRUE(helper->shareRuleArray.is_array());
    EXPECT_EQ(helper->shareRuleArray[0]["content"], "share_rank_text");
    // A rule nested past what a copy may recurse, as an online configuration could send it:
    // read as no rule, so every web screen still opens.
    for (const std::string& bad :
         {std::string("[{not json"), "[" + std::string(100000, '[') + std::string(100001, ']')}) {
        // The first text is broken JSON. The second is well formed, with 100001 opening and 100001
        // closing brackets, so only its depth can make it be refused. Both must leave a null
        // value, not an empty array.
        platform::UserDefaults::standard().setString("zv_share_rule", bad);
        ZVWebViewHelper::resetSharedInstanceForTesting();
        EXPECT_TRUE(ZVWebViewHelper::sharedInstance()->shareRuleArray.is_null());
    }
}

}  // namespace
