/*
 * Checks MSPreference against real files: what is written, when it is written, and what a second
 * store reads back. Most tests change one store, compare the file's exact text, then open a fresh
 * store on the same path to see only what reached the disk. The fixture provides the path and
 * gathers log lines, so warnings and errors can be checked as well. Damaged, unreadable and too
 * deeply nested files are covered along with plain values, transactions and stored models.
 */
#include "foundation/prefs/ms_preference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "foundation/json/ms_json_kit.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/device_test.h"
#include "platform/testing/file_access.h"

namespace {

namespace files = platform::files;

// A small model whose userID has a different name in JSON, so a test can tell mapped keys from
// property names.
class PrefUser : public platform::Object {
public:
    ZELVO_OBJECT(PrefUser)
    long long userID = 0;
    std::string nick;
};

}  // namespace

ZELVO_CLASS(PrefUser) {
    MSJsonSerializing json;
    // Only userID is renamed; nick has no entry here and is written under its own name.
    json.jsonKeyPathsByPropertyKey = {{"userID", "user_id"}};
    return {{{"userID", &PrefUser::userID}, {"nick", &PrefUser::nick}}, json};
}

namespace {

class MSPreferenceTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        MSLog::resetForTesting();
        // The observer captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        MSLog::setLineObserver([this](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
        // Worked out after the base class's SetUp, so the path belongs to this test's device
        // folder.
        path_ = MSFileKit::documentDirPath() + "zelvo_app_preference";
    }
    void TearDown() override {
        // Pending lines are delivered while the observer and the members it writes to still exist.
        MSLog::flush();
        MSLog::setLineObserver(nullptr);
        DeviceTest::TearDown();
    }
    // The marker tells a missing file from an empty one.
    std::string file() const { return files::read(path_).value_or("<none>"); }
    std::vector<std::string> lines() {
        // Flushing comes before the lock because the observer takes the same mutex while lines are
        // delivered.
        MSLog::flush();
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::string path_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Opening and reading a store on a missing file must leave the disk alone; the first change
// creates the file.
TEST_F(MSPreferenceTest, FirstSetCreatesTheFileWithJustThatKey) {
    EXPECT_EQ(MSPreference::initWithPath(""), nullptr);
    auto pref = MSPreference::initWithPath(path_);
    ASSERT_NE(pref, nullptr);
    EXPECT_EQ(pref->objectForKey("app_is_login_key"), std::nullopt);
    EXPECT_TRUE(pref->data().empty());
    EXPECT_FALSE(files::exists(path_));  // reading writes nothing
    pref->setObject("YES", "app_is_login_key");
    EXPECT_EQ(file(), R"({"app_is_login_key":"YES"})");
}

TEST_F(MSPreferenceTest, TransactionWritesOnceWithBothKeys) {
    auto pref = MSPreference::initWithPath(path_);
    pref->beginTransaction();
    pref->beginTransaction();  // does not nest
    EXPECT_TRUE(pref->inTransaction());
    pref->setObject("YES", "app_is_login_key");
    pref->setObject(731, "APP_USER_ID_KEY");
    // An explicit save inside a transaction writes nothing either.
    pref->save();
    EXPECT_FALSE(files::exists(path_));
    // One commit closes the transaction although it was begun twice, because the state is a single
    // flag and not a count.
    pref->commitTransaction();
    EXPECT_FALSE(pref->inTransaction());
    // Keys come out in byte order, capitals before small letters, whatever order they were set in.
    EXPECT_EQ(file(), R"({"APP_USER_ID_KEY":731,"app_is_login_key":"YES"})");

    // Sign-out removes both keys one by one, each rewriting the file.
    pref->removeByKey("app_is_login_key");
    EXPECT_EQ(file(), R"({"APP_USER_ID_KEY":731})");
    pref->removeByKey("APP_USER_ID_KEY");
    EXPECT_EQ(file(), "{}");
}

TEST_F(MSPreferenceTest, MissingValuesAndTheSetters) {
    auto pref = MSPreference::initWithPath(path_);
    pref->setObject("v", "k");
    pref->setObject(std::nullopt, "k");  // a missing value keeps the old one
    EXPECT_EQ(pref->objectForKey("k"), Json("v"));
    pref->setValue(std::nullopt, "k");  // but removes it through setValue
    EXPECT_FALSE(pref->hasKey("k"));
    pref->setInteger(5, "i");
    // This is 2^53 + 1, which a double cannot hold; going through floating point would turn the
    // final 3 into a 2.
    pref->setLongLong(9007199254740993LL, "ll");
    pref->setValue(true, "flag");
    // The writer puts the boolean true down as 1.
    EXPECT_EQ(file(), R"({"flag":1,"i":5,"ll":9007199254740993})");
    pref->clear();
    EXPECT_EQ(file(), "{}");
}

TEST_F(MSPreferenceTest, TextsSurviveASaveAndAReloadUnchanged) {
    // Quotes, a backslash, a line feed, a tab and multi-byte characters all depend on the writer's
    // escaping or must pass through it whole.
    const std::string tricky = "say \"hi\"\\ now\nnext line\t跑步";
    auto pref = MSPreference::initWithPath(path_);
    // The text is also tried inside a nested array. 1.25 is exact in binary, so plain equality
    // works after the reload.
    pref->setObject(Json{{"nested", Json::array({tricky, 1.25})}}, "obj");
    pref->setObject(tricky, "text");
    auto again = MSPreference::initWithPath(path_);
    EXPECT_EQ(again->objectForKey("text"), Json(tricky));
    EXPECT_EQ((*again->objectForKey("obj"))["nested"], Json::array({tricky, 1.25}));
}

TEST_F(MSPreferenceTest, DatesAreSecondsOrMillisecondsDependingOnTheSetter) {
    auto pref = MSPreference::initWithPath(path_);
    // The quarter second is exact in a double, and in milliseconds it is the whole number
    // 1500000000250.
    pref->setDate(1500000000.25, "seconds");
    EXPECT_EQ(pref->objectForKey("seconds"), Json(1500000000.25));
    pref->setObject(platform::dateJson(1500000000.25), "date");
    EXPECT_TRUE(platform::isDateJson(*pref->objectForKey("date")));  // still the date in this store
    auto again = MSPreference::initWithPath(path_);
    EXPECT_EQ(again->objectForKey("date"), Json(1500000000250LL));  // whole milliseconds on disk
    EXPECT_EQ(again->objectForKey("seconds"), Json(1500000000.25));
}

TEST_F(MSPreferenceTest, UnreadableFilesReadEmptyAndAreMovedAsideBeforeTheNextSave) {
    // An array, plain garbage, an object cut short and a bare text: none of them reads as a
    // dictionary.
    const std::vector<std::string> damaged = {"[1,2]", "garbage{", "{\"a\":1", "\"text\""};
    for (const auto& content : damaged) {
        files::remove(path_);
        // Copies left by the previous round are removed, or the file count at the end of the loop
        // would grow.
        for (const auto& name : files::list(MSFileKit::documentDirPath()))
            files::remove(MSFileKit::documentDirPath() + name);
        files::write(path_, content);
        auto pref = MSPreference::initWithPath(path_);
        EXPECT_TRUE(pref->data().empty()) << content;
        EXPECT_EQ(file(), content);  // untouched until a save
        pref->setObject("YES", "app_is_login_key");
        EXPECT_EQ(file(), R"({"app_is_login_key":"YES"})") << content;
        ASSERT_FALSE(pref->movedAsidePath().empty()) << content;
        EXPECT_EQ(files::read(pref->movedAsidePath()), content);
        // The damaged mark is cleared by the first move, so the folder holds just the new file and
        // one copy.
        pref->setObject("x", "second");  // moved only once
        EXPECT_EQ(files::list(MSFileKit::documentDirPath()).size(), 2u);
    }
    auto logged = lines();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& l) {
        return l.find("[WARNING]") != std::string::npos && l.find("moved aside") != std::string::npos;
    }));

    // An empty file is nothing worth keeping.
    files::write(path_, "");
    auto pref = MSPreference::initWithPath(path_);
    pref->setObject(1, "a");
    EXPECT_TRUE(pref->movedAsidePath().empty());
}

TEST_F(MSPreferenceTest, EachDamageKeepsItsOwnCopy) {
    // Two damages within one second: the second copy must not replace the first.
    for (const char* content : {"first{", "second{"}) {
        files::write(path_, content);
        // A fresh store is needed each round, since a store reads its file only once.
        auto pref = MSPreference::initWithPath(path_);
        pref->setObject("YES", "app_is_login_key");
        ASSERT_FALSE(pref->movedAsidePath().empty());
    }
    std::vector<std::string> kept;
    for (const auto& name : files::list(MSFileKit::documentDirPath()))
        if (name.find(".damaged-") != std::string::npos)
            kept.push_back(*files::read(MSFileKit::documentDirPath() + name));
    // Sorted because the order of the folder listing does not matter here, only that both contents
    // survived.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first{", "second{"}));
}

TEST_F(MSPreferenceTest, ADeeplyNestedFileIsDamagedNotACrash) {
    const int depth = 100000;  // about 200 KB, as a hand-made or broken file could be
    // The text is 200006 bytes: the brackets plus six characters for the surrounding object.
    std::string deep = "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    files::write(path_, deep);
    auto pref = MSPreference::initWithPath(path_);
    EXPECT_TRUE(pref->data().empty());
    pref->setObject("YES", "app_is_login_key");
    EXPECT_EQ(file(), R"({"app_is_login_key":"YES"})");
    ASSERT_FALSE(pref->movedAsidePath().empty());
    EXPECT_EQ(files::read(pref->movedAsidePath())->size(), deep.size());
}

// Wraps the number 1 in the given count of arrays: depth 0 gives 1 and depth 2 gives [[1]].
Json nestedArray(int depth) {
    Json v = 1;
    for (int i = 0; i < depth; ++i) v = Json::array({v});
    return v;
}

TEST_F(MSPreferenceTest, AValueTooDeepForTheFileIsRefusedAndAFileHoldingOneKeepsTheRest) {
    auto pref = MSPreference::initWithPath(path_);
    pref->setObject("YES", "app_is_login_key");
    pref->setObject(nestedArray(platform::kMaxJsonDepth - 1), "fits");  // the file's dictionary makes 256
    // One level more than fits. setObject and setValue both check before they change memory, so
    // neither key appears even in this store.
    pref->setObject(nestedArray(platform::kMaxJsonDepth), "answer");    // as a hostile sign-in answer could
    pref->setValue(nestedArray(platform::kMaxJsonDepth), "other");
    EXPECT_TRUE(pref->hasKey("fits"));
    EXPECT_FALSE(pref->hasKey("answer"));
    EXPECT_FALSE(pref->hasKey("other"));
    auto again = MSPreference::initWithPath(path_);
    EXPECT_EQ(again->objectForKey("app_is_login_key"), Json("YES"));
    EXPECT_TRUE(again->hasKey("fits"));
    EXPECT_TRUE(again->movedAsidePath().empty());

    // A file written elsewhere with one value too deep: only that value is lost to the reader.
    const std::string text = R"({"APP_USER_ID_KEY":731,"hostile":)" + std::string(300, '[') + std::string(300, ']') +
                             R"(,"app_is_login_key":"YES"})";
    // The 300 arrays pass the limit, so load drops that member, keeps the other two and marks the
    // file damaged. The next save therefore moves the original aside before it writes the
    // shortened dictionary.
    files::write(path_, text);
    auto read = MSPreference::initWithPath(path_);
    EXPECT_EQ(read->objectForKey("APP_USER_ID_KEY"), Json(731));
    EXPECT_EQ(read->objectForKey("app_is_login_key"), Json("YES"));
    EXPECT_FALSE(read->hasKey("hostile"));
    read->setInteger(2, "n");
    ASSERT_FALSE(read->movedAsidePath().empty());  // the original, whole
    EXPECT_EQ(files::read(read->movedAsidePath()), text);
    EXPECT_EQ(file(), R"({"APP_USER_ID_KEY":731,"app_is_login_key":"YES","n":2})");
}

TEST_F(MSPreferenceTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    files::write(path_, R"({"APP_USER_ID_KEY":731})");
    {
        // Lasts until the end of the block, so the file can be read again for the checks below.
        platform::testing::ScopedUnreadableFile locked(deviceRoot_, path_);
        auto pref = MSPreference::initWithPath(path_);
        EXPECT_TRUE(pref->data().empty());
        pref->setObject("YES", "app_is_login_key");  // kept in memory for this run
        EXPECT_EQ(pref->objectForKey("app_is_login_key"), Json("YES"));
        EXPECT_TRUE(pref->movedAsidePath().empty());
    }
    EXPECT_EQ(file(), R"({"APP_USER_ID_KEY":731})");
    // A single entry shows that no copy was set aside and no other file was left behind.
    EXPECT_EQ(files::list(MSFileKit::documentDirPath()).size(), 1u);
    auto logged = lines();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [](const std::string& l) { return l.find("[ERROR]") != std::string::npos; }));
    // Readable again: the next start reads it whole.
    EXPECT_EQ(MSPreference::initWithPath(path_)->objectForKey("APP_USER_ID_KEY"), Json(731));
}

TEST_F(MSPreferenceTest, NonFiniteNumbersNeverDamageTheFile) {
    auto pref = MSPreference::initWithPath(path_);
    pref->beginTransaction();
    pref->setObject("YES", "app_is_login_key");
    pref->setObject(std::numeric_limits<double>::quiet_NaN(), "pace");
    // One infinite member is enough to refuse the whole array, the 2 included.
    pref->setObject(Json::array({std::numeric_limits<double>::infinity(), 2}), "list");
    pref->commitTransaction();
    auto again = MSPreference::initWithPath(path_);
    EXPECT_EQ(again->objectForKey("app_is_login_key"), Json("YES"));
    // Refused when set: JSON would write them as null.
    EXPECT_FALSE(again->hasKey("pace"));
    EXPECT_FALSE(again->hasKey("list"));
    // Forces a save from the reloaded store; had the file read as damaged, this would have moved
    // it aside.
    again->setObject(1, "x");
    EXPECT_TRUE(again->movedAsidePath().empty());
}

TEST_F(MSPreferenceTest, StoredModelIsTheSameObjectUntilReadFromDisk) {
    auto pref = MSPreference::initWithPath(path_);
    auto user = std::make_shared<PrefUser>();
    user->userID = 731;
    user->nick = "runner";
    pref->setModel(user, "account");
    // Compares pointers: the store hands back the very object it was given, while objectForKey
    // gives its mapped dictionary.
    EXPECT_EQ(pref->modelForKey<PrefUser>("account"), user);
    EXPECT_EQ(pref->objectForKey("account"), (Json{{"user_id", 731}, {"nick", "runner"}}));
    user->nick = "renamed";  // saved as it is at the next save
    pref->setObject(1, "other");
    // The change to another key rewrites the whole file, and the model is mapped again at that
    // moment. Its properties keep their declared order, so user_id comes before nick, unlike the
    // sorted keys outside it.
    EXPECT_EQ(file(), R"({"account":{"user_id":731,"nick":"renamed"},"other":1})");

    auto again = MSPreference::initWithPath(path_);
    // A reload brings back only the dictionary; the caller has to build the model from it.
    EXPECT_EQ(again->modelForKey("account"), nullptr);
    auto read = MSJsonKit::jsonObjToObj<PrefUser>(*again->objectForKey("account"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->nick, "renamed");
    pref->setObject("plain", "account");  // a plain value replaces the object
    EXPECT_EQ(pref->modelForKey("account"), nullptr);
}

TEST_F(MSPreferenceTest, TwoStoresOnOnePathDoNotSeeEachOther) {
    auto a = MSPreference::initWithPath(path_);
    auto b = MSPreference::initWithPath(path_);
    // This call fixes what b knows, because a store never reads its file a second time.
    EXPECT_TRUE(b->data().empty());  // b loads now, before a writes
    a->setObject(1, "a");
    EXPECT_FALSE(b->hasKey("a"));
    // Every save writes the store's whole dictionary, so b's lone key replaces the file that a
    // wrote.
    b->setObject(2, "b");  // the last save decides
    EXPECT_FALSE(a->hasKey("b"));
    EXPECT_EQ(file(), R"({"b":2})");
}

TEST_F(MSPreferenceTest, DefaultPreferenceLivesInDocuments) {
    auto pref = MSPreference::defaultPreference();
    ASSERT_NE(pref, nullptr);
    // Both calls give one object, made on the first call and kept for the rest of the process.
    EXPECT_EQ(pref, MSPreference::defaultPreference());
    EXPECT_EQ(files::lastPathComponent(pref->path()), "default_pre");
}

}  // namespace
