/*
 * Runs the language lookup against a temporary main bundle built for each test. Cases add language
 * folders and loose files, then call fresh(), which re-opens the main bundle and builds a new
 * instance from the stored choice. Assertions look at bundle names, texts, file paths, user
 * defaults and posted notifications. The main bundle path and the name of the defaults key are
 * process-wide, so SetUp and TearDown set them and put them back.
 */
#include "foundation/lang/ms_localizable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/runtime/bundle.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/device_test.h"

namespace {

using Table = std::map<std::string, std::string>;

// A main bundle of our own making: language folders with their tables and
// files, so that each case shows which folder answered.
class MSLocalizableTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        bundleDir_ = (bundleRoot_.path() / "bundle").string() + "/";
        platform::files::makeDirectories(bundleDir_);
        // Saved before it is replaced. The main bundle is reset only after the new path is set, so
        // that it opens from there.
        oldBundlePath_ = platform::Sandbox::shared().bundlePath();
        platform::Sandbox::shared().setBundlePath(bundleDir_);
        platform::Bundle::resetMain();
        MSLocalizable::setMSLocalizableUDKey("ms_preferred_language_key");
    }
    void TearDown() override {
        // One test changes this static key, and it outlives any instance, so it is restored for
        // whatever test runs next.
        MSLocalizable::setMSLocalizableUDKey("ms_preferred_language_key");
        platform::Sandbox::shared().setBundlePath(oldBundlePath_);
        platform::Bundle::resetMain();
        DeviceTest::TearDown();
    }

    void addFolder(const std::string& code, Table table) {
        std::string dir = bundleDir_ + code + ".lproj/";
        platform::files::makeDirectories(dir);
        // Unless a test gives its own entry, the folder names itself, so that language() reveals
        // which folder answered.
        if (!table.count("common.language")) table["common.language"] = code;
        platform::files::write(dir + "Localizable.strings", platform::writeStringsTable(table));
    }
    void addFile(const std::string& relative) {
        std::string path = bundleDir_ + relative;
        platform::files::makeDirectories(platform::files::deletingLastPathComponent(path));
        platform::files::write(path, "x");
    }
    // Folders are listed when the main bundle opens: open it after making them.
    std::unique_ptr<MSLocalizable> fresh() {
        platform::Bundle::resetMain();
        return MSLocalizable::initPrivate();
    }
    // Reads the stored list straight from the defaults, without the fallback to the phone's list
    // that preferredLanguages() has; an unset key gives an empty vector.
    std::vector<std::string> appleLanguages() {
        std::vector<std::string> out;
        if (auto a = platform::UserDefaults::standard().arrayForKey("AppleLanguages"))
            for (const auto& v : *a) out.push_back(v.get<std::string>());
        return out;
    }

    platform::testing::TempDir bundleRoot_;
    std::string bundleDir_;
    std::string oldBundlePath_;
};

TEST_F(MSLocalizableTest, BundleListFollowsTheChosenLanguageAndItsBaseLanguage) {
    addFolder("en", {});
    addFolder("zh-Hans", {});
    addFolder("pt", {});
    addFolder("pt-BR", {});
    addFolder("de", {});
    struct Case {
        std::string code;
        std::vector<std::string> bundles;
    };
    const Case cases[] = {
        {"zh-Hans", {"zh-Hans.lproj", ""}},
        {"en", {"en.lproj", ""}},
        {"pt-BR", {"pt-BR.lproj", "pt.lproj", ""}},
        {"de-AT", {"de.lproj", ""}},  // no regional folder: its base only
        {"fr", {""}},                 // no folder at all: the main bundle
    };
    // One instance goes through all the cases, so a bundle left over from the previous choice
    // would show up as an extra name.
    auto l = fresh();
    for (const auto& c : cases) {
        l->setLanguage(c.code);
        EXPECT_EQ(l->bundleNames(), c.bundles) << c.code;
        // The code is stored as chosen even when only its base folder, or no folder at all, was
        // found.
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey("ms_preferred_language_key"), c.code);
    }
}

TEST_F(MSLocalizableTest, ChoosingALanguagePinsItOnceAtTheFrontOfThePreferredList) {
    addFolder("en", {});
    platform::setPreferredLanguages({"zh-Hans-CN", "en", "ja-JP"});
    auto l = fresh();
    l->setLanguage("en");
    // The repeat must neither duplicate "en" nor move the other entries.
    l->setLanguage("en");
    EXPECT_EQ(appleLanguages(), (std::vector<std::string>{"en", "zh-Hans-CN", "ja-JP"}));
    l->setLanguage("zh-Hans");
    // Codes are compared whole: "zh-Hans" goes in front while "zh-Hans-CN" stays, and the earlier
    // "en" moves to second place.
    EXPECT_EQ(appleLanguages(), (std::vector<std::string>{"zh-Hans", "en", "zh-Hans-CN", "ja-JP"}));
    EXPECT_EQ(l->preferredLanguages(), appleLanguages());
    // Written through to the file, not only kept in memory.
    platform::UserDefaults::resetShared();
    EXPECT_EQ(appleLanguages().front(), "zh-Hans");
}

TEST_F(MSLocalizableTest, TextLookupFallsThroughTheBundlesInOrder) {
    addFolder("zh-Hans", {{"both", "中文"}, {"only.zh", "只有中文"}});
    addFolder("en", {{"both", "English"}, {"only.main", "from the main bundle"}});
    // The phone speaks English, so the main bundle answers from en.lproj.
    platform::setPreferredLanguages({"en-US"});
    auto l = fresh();
    l->setLanguage("zh-Hans");

    struct Case {
        std::string key, value, expected;
    };
    // With an empty default a miss returns the key, so the search goes on to the main bundle;
    // "nowhere", missed by both, comes back unchanged.
    const Case cases[] = {
        {"both", "", "中文"},
        {"only.zh", "", "只有中文"},
        {"only.main", "", "from the main bundle"},
        {"nowhere", "", "nowhere"},
        // A default text is the first bundle's answer when it lacks the key.
        {"only.main", "fallback", "fallback"},
        {"nowhere", "fallback", "fallback"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(l->localizedStringForKey(c.key, c.value, ""), c.expected) << c.key << " / " << c.value;
    }
}

TEST_F(MSLocalizableTest, NamedTablesAreLookedUpInTheirOwnFiles) {
    addFolder("en", {});
    // The key "send" goes into Feedback.strings alone, so the same lookup in the default table
    // must miss and return the key.
    platform::files::write(bundleDir_ + "en.lproj/Feedback.strings", "\"send\" = \"Send feedback\";\n");
    auto l = fresh();
    l->setLanguage("en");
    EXPECT_EQ(l->localizedStringForKey("send", "", "Feedback"), "Send feedback");
    EXPECT_EQ(l->localizedStringForKey("send", "", ""), "send");
}

TEST_F(MSLocalizableTest, LanguageIsTheTableCodeAndOnlyZhHansCountsAsChinese) {
    for (const char* code : {"zh-Hans", "zh-Hant", "zh", "en"}) addFolder(code, {});
    struct Case {
        std::string code;
        bool zhHans;
    };
    // "zh" and "zh-Hant" pin down that isZhHans() compares the whole code and not a Chinese
    // prefix.
    const Case cases[] = {{"zh-Hans", true}, {"zh-Hant", false}, {"zh", false}, {"en", false}};
    auto l = fresh();
    for (const auto& c : cases) {
        l->setLanguage(c.code);
        EXPECT_EQ(l->language(), c.code);
        EXPECT_EQ(l->isZhHans(), c.zhHans) << c.code;
    }
}

TEST_F(MSLocalizableTest, ClearingTheChoiceFollowsThePhoneAgain) {
    addFolder("zh-Hans", {});
    addFolder("en", {});
    platform::setPreferredLanguages({"en-GB", "zh-Hans-CN"});
    auto l = fresh();
    l->setLanguage("zh-Hans");
    EXPECT_EQ(l->language(), "zh-Hans");

    // Created after setLanguage(), whose own post would otherwise be counted too.
    platform::NotificationRecorder recorder({NTF_MSLOCALIZABLE_SET_LANGUAGE});
    l->clearLanguage();
    EXPECT_EQ(recorder.count(NTF_MSLOCALIZABLE_SET_LANGUAGE), 1u);
    EXPECT_FALSE(platform::UserDefaults::standard().contains("AppleLanguages"));
    EXPECT_FALSE(platform::UserDefaults::standard().contains("ms_preferred_language_key"));
    EXPECT_EQ(l->bundleNames(), std::vector<std::string>{""});
    EXPECT_EQ(l->preferredLanguages(), (std::vector<std::string>{"en-GB", "zh-Hans-CN"}));
    // The main bundle now answers from en.lproj, as the phone lists "en-GB" first, so the result
    // is the table's "en" and not the phone's code.
    EXPECT_EQ(l->language(), "en");
    EXPECT_FALSE(l->isZhHans());
}

TEST_F(MSLocalizableTest, OnlyTheNotifyingFormAnnouncesTheChange) {
    addFolder("en", {});
    auto l = fresh();
    platform::NotificationRecorder recorder({NTF_MSLOCALIZABLE_SET_LANGUAGE});
    l->setLanguage("en", false);
    EXPECT_EQ(recorder.count(NTF_MSLOCALIZABLE_SET_LANGUAGE), 0u);
    l->setLanguage("en");
    EXPECT_EQ(recorder.count(NTF_MSLOCALIZABLE_SET_LANGUAGE), 1u);
}

TEST_F(MSLocalizableTest, StartsFromTheStoredChoiceUnderTheConfiguredKey) {
    addFolder("en", {{"hello", "Hello"}});
    addFolder("zh-Hans", {{"hello", "你好"}});
    // The phone prefers Chinese, so "Hello" below can only come from the stored "en".
    platform::setPreferredLanguages({"zh-Hans-CN"});

    EXPECT_EQ(fresh()->bundleNames(), std::vector<std::string>{""});  // nothing stored
    platform::UserDefaults::standard().setString("ms_preferred_language_key", "");
    EXPECT_EQ(fresh()->bundleNames(), std::vector<std::string>{""});  // empty counts as none

    MSLocalizable::setMSLocalizableUDKey("my_language");
    EXPECT_EQ(MSLocalizable::MSLocalizableUDKey(), "my_language");
    platform::UserDefaults::standard().setString("my_language", "en");
    // In place before fresh(), to show that building an instance from a stored choice posts
    // nothing.
    platform::NotificationRecorder recorder({NTF_MSLOCALIZABLE_SET_LANGUAGE});
    auto l = fresh();
    EXPECT_EQ(l->bundleNames(), (std::vector<std::string>{"en.lproj", ""}));
    EXPECT_EQ(l->localizedStringForKey("hello"), "Hello");
    EXPECT_EQ(l->language(), "en");
    EXPECT_EQ(recorder.count(NTF_MSLOCALIZABLE_SET_LANGUAGE), 0u);
}

// A screen type with the initWithNibName() that localizedViewController() looks for at compile
// time. It records its arguments; a default-made one keeps both strings empty, which tells the two
// ways of construction apart.
struct NibScreen {
    static std::shared_ptr<NibScreen> initWithNibName(const std::string& name,
                                                      std::shared_ptr<const platform::Bundle> bundle) {
        auto s = std::make_shared<NibScreen>();
        s->nibName = name;
        s->nibBundle = bundle->path();
        return s;
    }
    std::string nibName, nibBundle;
};

TEST_F(MSLocalizableTest, LayoutsAndPicturesComeFromTheFirstBundleHoldingThem) {
    addFolder("en", {});
    addFolder("zh-Hans", {});
    addFile("en.lproj/NibScreen.nib");
    addFile("en.lproj/flag.png");
    addFile("flag.png");
    addFile("photo.jpg");
    auto l = fresh();
    l->setLanguage("en");

    // flag.png exists both in en.lproj and at the root; the chosen folder comes first in the list
    // and wins.
    EXPECT_EQ(l->localizedImagePath("flag"), bundleDir_ + "en.lproj/flag.png");
    // Found only at the root, so this one falls through en.lproj to the main bundle.
    EXPECT_EQ(l->localizedImagePath("photo.jpg"), bundleDir_ + "photo.jpg");
    EXPECT_EQ(l->localizedImagePath("photo"), std::nullopt);  // "png" when no extension is given
    auto screen = l->localizedViewController<NibScreen>("NibScreen");
    EXPECT_EQ(screen->nibName, "NibScreen");
    EXPECT_EQ(screen->nibBundle, bundleDir_ + "en.lproj/");

    // The main bundle searches its own language folders as well.
    l->setLanguage("zh-Hans");
    // zh-Hans.lproj holds neither file. The picture comes from the root, while the layout exists
    // only in en.lproj: the main bundle finds it there, and the screen is given the main bundle,
    // not en.lproj.
    EXPECT_EQ(l->localizedImagePath("flag"), bundleDir_ + "flag.png");
    EXPECT_EQ(l->localizedViewController<NibScreen>("NibScreen")->nibBundle, bundleDir_);
    // No layout anywhere: a plain screen.
    EXPECT_TRUE(l->localizedViewController<NibScreen>("OtherScreen")->nibName.empty());
}

}  // namespace
