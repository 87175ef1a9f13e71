// Runs the built `zelvo` binary on a temporary device folder.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/secure_store.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/shell_run.h"
#include "platform/testing/zelvo_run.h"

namespace {

using platform::testing::runZelvo;
using platform::testing::ZelvoRun;

class ZelvoBinaryTest : public ::testing::Test {
protected:
    platform::testing::TempDir tmp_;
    std::string device() const { return "--device '" + tmp_.path().string() + "/phone'"; }
};

TEST_F(ZelvoBinaryTest, ASecondRunFindsWhatTheFirstStored) {
    ZelvoRun first = runZelvo(device() + " demo");
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find("demo runs on this device: 1"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("secret: made now"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("demo done"), std::string::npos);

    ZelvoRun second = runZelvo(device() + " demo");
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_NE(second.out.find("demo runs on this device: 2"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("secret: kept from an earlier run"), std::string::npos) << second.out;

    ZelvoRun info = runZelvo(device() + " info");
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("boots: 2"), std::string::npos) << info.out;  // info only reads
    // The demo ends signed out: its own secret and what the device user
    // holds stay; the account's number, password digest, session token and
    // IM password are gone.
    EXPECT_NE(info.out.find("secure store: 2 items"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("demo-runs.txt"), std::string::npos) << info.out;
    auto note = platform::files::read(tmp_.path().string() + "/phone/Documents/demo-runs.txt");
    ASSERT_TRUE(note);
    EXPECT_NE(note->find("run 2"), std::string::npos);
}

TEST_F(ZelvoBinaryTest, SettingsFromTheCommandLineShowButSecretsAreMasked) {
    ZelvoRun r = runZelvo(device() + " --setting api.host=127.0.0.1 --setting wechat.app_secret=hunter2 info");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("api.host = 127.0.0.1  (command line)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("wechat.app_secret = ****"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
}

// `launch` names the first screen; `screenshot` launches the app the same
// way and draws that screen.
TEST_F(ZelvoBinaryTest, AScreenshotShowsTheScreenTheLaunchShows) {
    ZelvoRun launched = runZelvo(device() + " launch");
    ASSERT_EQ(launched.code, 0) << launched.out;
    const std::string marker = "first screen: ";
    const auto at = launched.out.find(marker);
    ASSERT_NE(at, std::string::npos) << launched.out;
    const std::string first = launched.out.substr(at + marker.size(), launched.out.find('\n', at) - at - marker.size());
    EXPECT_EQ(first, "ZVGuideViewController");  // a fresh device starts with the guide

    const std::string out = tmp_.path().string() + "/first.png";
    ZelvoRun r = runZelvo(device() + " screenshot '" + out + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("(" + first + ")"), std::string::npos) << r.out;
    auto png = platform::files::read(out);
    ASSERT_TRUE(png);
    ASSERT_GT(png->size(), 24u);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // The header's size: the screen in pixels (320 x 568 points at scale 2).
    auto be32 = [&](size_t at) {
        return (unsigned char)(*png)[at] << 24 | (unsigned char)(*png)[at + 1] << 16 |
               (unsigned char)(*png)[at + 2] << 8 | (unsigned char)(*png)[at + 3];
    };
    EXPECT_EQ(be32(16), 640);
    EXPECT_EQ(be32(20), 1136);
}

// Every file of a folder with its bytes: what a run changed.
std::string folderSnapshot(const std::string& root) {
    std::string all;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)();
         it.increment(ec)) {
        all += it->path().string();
        if (it->is_regular_file()) all += "=" + platform::files::read(it->path().string()).value_or("?");
        all += "\n";
    }
    return all;
}

TEST_F(ZelvoBinaryTest, TheKeyMovesOutOfTheDeviceFolderInfoChangesNothingAndAStoreWithoutItsKeyStopsTheStart) {
    // A device of an earlier version: its sealed store's key in DeviceKeys/.
    const std::string root = tmp_.path().string() + "/phone";
    for (const char* folder : {"Documents", "Library/Preferences", "Library/Caches", "Library/appdata", "tmp"})
        ASSERT_TRUE(platform::files::makeDirectories(root + "/" + folder));
    ASSERT_TRUE(platform::SecureStore(root + "/Library/Keychain/", root + "/DeviceKeys/").set("12_xyy", "token-12"));
    ASSERT_TRUE(platform::files::exists(root + "/DeviceKeys/device.key"));
    const std::string keyStore = std::getenv(platform::SecureStore::kKeyStoreEnvironment);

    // info reads the store where it lies and leaves the folder as it was.
    const std::string before = folderSnapshot(root) + folderSnapshot(keyStore);
    ZelvoRun info = runZelvo(device() + " info");
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("secure store: 1 items"), std::string::npos) << info.out;
    EXPECT_EQ(folderSnapshot(root) + folderSnapshot(keyStore), before);

    // The next start moves the key to the user's key store, named by the device.
    ZelvoRun shot = runZelvo(device() + " screenshot '" + tmp_.path().string() + "/card.png'");
    ASSERT_EQ(shot.code, 0) << shot.out;
    EXPECT_FALSE(platform::files::exists(root + "/DeviceKeys"));
    const auto record = platform::files::read(root + "/device.json");
    ASSERT_TRUE(record);
    const Json recordJson = platform::parseJson(*record);
    const std::string id = recordJson.is_object() ? recordJson.value("id", std::string()) : std::string();
    ASSERT_FALSE(id.empty());
    const std::string key = keyStore + "/" + id + ".key";
    ASSERT_TRUE(platform::files::exists(key));
    EXPECT_EQ(runZelvo(device() + " info").out.find("secure store: 1 items") != std::string::npos, true);
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".key"), std::string::npos) << e.path();

    // Without its key the device does not start, says what to do and keeps the store.
    const std::string sealed = root + "/Library/Keychain/items.sealed";
    const auto sealedBytes = platform::files::read(sealed);
    ASSERT_TRUE(sealedBytes);
    ASSERT_TRUE(platform::files::rename(key, key + ".away"));
    ZelvoRun refused = runZelvo(device() + " screenshot '" + tmp_.path().string() + "/card2.png'");
    EXPECT_EQ(refused.code, 1) << refused.out;
    EXPECT_NE(refused.out.find("is not at " + key), std::string::npos) << refused.out;
    EXPECT_NE(refused.out.find("put the key file back there"), std::string::npos) << refused.out;
    EXPECT_EQ(platform::files::read(sealed), sealedBytes);
    EXPECT_FALSE(platform::files::exists(key));
    EXPECT_FALSE(platform::files::exists(tmp_.path().string() + "/card2.png"));
    // The key back: the device starts with everything it held.
    ASSERT_TRUE(platform::files::rename(key + ".away", key));
    ZelvoRun back = runZelvo(device() + " info");
    EXPECT_NE(back.out.find("secure store: 1 items"), std::string::npos) << back.out;
}

TEST_F(ZelvoBinaryTest, BadCommandLinesFailWithUsage) {
    for (const std::string& args :
         {device() + " nosuchverb", device(), device() + " --setting novalue info", std::string("--bogus info")}) {
        ZelvoRun r = runZelvo(args);
        EXPECT_EQ(r.code, 2) << args << "\n" << r.out;
        EXPECT_NE(r.out.find("usage: zelvo"), std::string::npos) << args;
    }
    EXPECT_FALSE(platform::files::exists(tmp_.path().string() + "/phone"));  // nothing booted
    ZelvoRun help = runZelvo("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("demo"), std::string::npos);
}

}  // namespace
