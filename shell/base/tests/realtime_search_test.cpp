// The live filter of the chat lists: matches in source order, without
// regard to case, and only the latest request's result is delivered.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/device_test.h"
#include "shell/base/realtime_search_util.h"

namespace {

class RealtimeSearchTest : public platform::testing::DeviceTest {
protected:
    // Searches and waits for the result on the main thread.
    template <class T>
    std::optional<std::vector<T>> search(std::vector<T> source, const std::string& text,
                                         RealtimeSearchUtil::Selector<T> selector) {
        std::optional<std::vector<T>> got;
        RealtimeSearchUtil::currentUtil().realtimeSearchWithSource<T>(std::move(source), text, selector,
                                                                      [&](std::vector<T> r) { got = std::move(r); });
        runUntil([&] { return got.has_value(); }, 5);
        return got;
    }
};

struct Person {
    std::string name;
    bool hasName = true;
};

TEST_F(RealtimeSearchTest, MatchesKeepTheSourceOrderWhateverTheCase) {
    const RealtimeSearchUtil::Selector<Person> byName = [](const Person& p) {
        return p.hasName ? std::optional<std::string>(p.name) : std::nullopt;
    };
    const std::vector<Person> people = {{"xaby"}, {"ab"}, {"ba"}, {"AB-nameless", false}, {"张AB"}};
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"AB", {"xaby", "ab", "张AB"}},
        {"b", {"xaby", "ab", "ba", "张AB"}},
        {"张", {"张AB"}},
        {"zz", {}},
        {"", {"xaby", "ab", "ba", "AB-nameless", "张AB"}},  // an empty text gives every element
    };
    for (const auto& c : cases) {
        auto got = search<Person>(people, c.text, byName);
        ASSERT_TRUE(got) << c.text;
        std::vector<std::string> names;
        for (const auto& p : *got) names.push_back(p.name);
        EXPECT_EQ(names, c.names) << c.text;
    }
}

TEST_F(RealtimeSearchTest, OnlyTheLatestRequestIsDelivered) {
    auto& util = RealtimeSearchUtil::currentUtil();
    std::vector<std::string> source;
    for (int i = 0; i < 2000; ++i) source.push_back("runner " + std::to_string(i));
    // Keystrokes of one user, and a request of another list in between: each
    // result block hears only its own request, and only the latest speaks.
    std::vector<std::string> heard;
    util.realtimeSearchWithSource(source, "r", [&](std::vector<std::string>) { heard.push_back("r"); });
    util.realtimeSearchWithSource(source, "ru", [&](std::vector<std::string>) { heard.push_back("ru"); });
    std::optional<std::vector<std::string>> last;
    util.realtimeSearchWithSource(source, "runner 19", [&](std::vector<std::string> r) {
        heard.push_back("runner 19");
        last = r;
    });
    ASSERT_TRUE(runUntil([&] { return last.has_value(); }, 5));
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(heard, std::vector<std::string>{"runner 19"});
    ASSERT_EQ(last->size(), 111u);  // 19 and 190 to 199 and 1900 to 1999
    EXPECT_EQ(last->front(), "runner 19");

    // Stopped: the pending result is dropped, and a request without a block
    // starts nothing.
    bool spoke = false;
    util.realtimeSearchWithSource(source, "1", [&](std::vector<std::string>) { spoke = true; });
    util.realtimeSearchStop();
    util.realtimeSearchWithSource(source, "2", nullptr);
    runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(spoke);
}

TEST_F(RealtimeSearchTest, TheTextTestNeedsBothTexts) {
    EXPECT_FALSE(RealtimeSearchUtil::realtimeSearchString(std::nullopt, "a"));
    EXPECT_FALSE(RealtimeSearchUtil::realtimeSearchString("a", std::nullopt));
    EXPECT_TRUE(RealtimeSearchUtil::realtimeSearchString("", "abc"));
    EXPECT_FALSE(RealtimeSearchUtil::realtimeSearchString("a", ""));
    EXPECT_TRUE(RealtimeSearchUtil::realtimeSearchString("BC", "abcd"));
}

}  // namespace
