// `zelvo serve` in one process and `zelvo demo` in another, pointed at it by
// the settings the server prints: the demo walks every step twice on the
// same device, its other people's phones and the operators' set-up reaching
// the server only over HTTP.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/zelvo_run.h"

namespace {

using platform::testing::runZelvo;
using platform::testing::ZelvoRun;

constexpr const char* kServedSettingsMark = "point a device at them with:";

// A `zelvo serve` child: started, read until it prints the device settings,
// ended with SIGTERM (as an operator's Ctrl-C) when the test is done.
class ServedStandIn {
public:
    explicit ServedStandIn(const std::string& device) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            const std::string binary = platform::testing::zelvoBinary();
            ::execl(binary.c_str(), binary.c_str(), "--device", device.c_str(), "serve", "--for", "900",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(out[0]);
            return;
        }
        // Its first lines; the settings line ends them.
        char buf[4096];
        while (printed_.find(kServedSettingsMark) == std::string::npos ||
               printed_.find('\n', printed_.find(kServedSettingsMark)) == std::string::npos) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            printed_.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        const auto at = printed_.find(kServedSettingsMark);
        if (at != std::string::npos) {
            const auto from = at + std::string(kServedSettingsMark).size();
            settings_ = printed_.substr(from, printed_.find('\n', from) - from);
        }
    }
    ~ServedStandIn() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& printed() const { return printed_; }
    // " --setting k=v ..." as printed, for a device's command line.
    const std::string& settings() const { return settings_; }

private:
    pid_t pid_ = -1;
    std::string printed_;
    std::string settings_;
};

TEST(DemoServedTest, TheDemoWalksEveryStepTwiceAgainstAServerOfAnotherProcess) {
    platform::testing::TempDir tmp;
    const std::string serverDevice = tmp.path().string() + "/server";
    ServedStandIn served(serverDevice);
    ASSERT_FALSE(served.settings().empty()) << served.printed();
    // Everything a device needs, and nothing of the stand-in's left to its
    // built-in outside hosts.
    for (const char* key :
         {"api.host=http://127.0.0.1:", "cloudupload.host=http://127.0.0.1:", "web.circle_host=http://127.0.0.1:",
          "web.safe_domains=127.0.0.1,", "api.ip_location_host=http://127.0.0.1:", "api.ip_location_access_key=",
          "im.host=127.0.0.1", "im.port=", "demo.server_data="})
        EXPECT_NE(served.settings().find(std::string("--setting ") + key), std::string::npos)
            << key << served.printed();

    const std::string phone = "--device '" + tmp.path().string() + "/phone'" + served.settings();
    ZelvoRun first = runZelvo(phone + " demo");
    ASSERT_EQ(first.code, 0) << first.out;
    // No server started by the demo itself: the served one.
    EXPECT_TRUE(first.has(" (configured)")) << first.out;
    EXPECT_TRUE(first.has("it holds 0 accounts and 0 records")) << first.out;
    EXPECT_TRUE(first.has("the server holds 2 records of user 10001")) << first.out;
    EXPECT_TRUE(first.has("the server pays the account a cash reward of 5.00")) << first.out;
    EXPECT_TRUE(first.has("discover tab: Discover")) << first.out;
    EXPECT_TRUE(first.has("accepted 林小雨's request: friends now")) << first.out;
    EXPECT_TRUE(first.has("hung up: the friend's phone heard the call end")) << first.out;
    EXPECT_TRUE(first.has("accepted 周航's friend request: 通过好友成功")) << first.out;
    EXPECT_TRUE(first.has("demo done")) << first.out;

    ZelvoRun second = runZelvo(phone + " demo");
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_TRUE(second.has("it holds 5 accounts and 2 records")) << second.out;
    EXPECT_TRUE(second.has("signed in as 13800138000: user 10001 (registered on an earlier run)")) << second.out;
    EXPECT_TRUE(second.has("the server holds 4 records of user 10001")) << second.out;
    EXPECT_TRUE(second.has("林小雨 and 周航 are friends since an earlier run")) << second.out;
    EXPECT_TRUE(second.has("demo done")) << second.out;
}

// "signed in: user N" of a `zelvo chat` run; 0 without it.
long long signedInUser(const ZelvoRun& run) {
    const std::string mark = "signed in: user ";
    const auto at = run.out.find(mark);
    return at == std::string::npos ? 0 : std::stoll(run.out.substr(at + mark.size()));
}

// Two devices of two accounts against one served server: each signs in on
// its own, a question waits at the IM server while its reader is off, the
// answer comes back, and each side shows the two in the order they were
// written.
TEST(DemoServedTest, TwoDevicesOfTwoAccountsChatThroughTheServedIMServer) {
    platform::testing::TempDir tmp;
    ServedStandIn served(tmp.path().string() + "/server");
    ASSERT_FALSE(served.settings().empty()) << served.printed();
    const std::string a = "--device '" + tmp.path().string() + "/a'" + served.settings();
    const std::string b =
        "--device '" + tmp.path().string() + "/b'" + served.settings() + " --setting demo.account_phone=13900000200";

    ZelvoRun aJoins = runZelvo(a + " chat");
    ASSERT_EQ(aJoins.code, 0) << aJoins.out;
    const std::string userA = std::to_string(signedInUser(aJoins));
    ZelvoRun bAsks = runZelvo(b + " chat --to " + userA + " --say '明早江边跑吗？' --expect 1");
    ASSERT_EQ(bAsks.code, 0) << bAsks.out;
    const std::string userB = std::to_string(signedInUser(bAsks));
    ASSERT_NE(userA, userB);
    ASSERT_NE(userA, "0");

    ZelvoRun aAnswers = runZelvo(a + " chat --to " + userB + " --say '好，六点见' --expect 2");
    ASSERT_EQ(aAnswers.code, 0) << aAnswers.out;
    const auto question = aAnswers.out.find("    " + userB + ": 明早江边跑吗？");
    const auto answer = aAnswers.out.find("    me: 好，六点见");
    ASSERT_NE(question, std::string::npos) << aAnswers.out;
    EXPECT_LT(question, answer) << aAnswers.out;

    ZelvoRun bReads = runZelvo(b + " chat --to " + userA + " --expect 2");
    ASSERT_EQ(bReads.code, 0) << bReads.out;
    const auto asked = bReads.out.find("    me: 明早江边跑吗？");
    const auto answered = bReads.out.find("    " + userA + ": 好，六点见");
    ASSERT_NE(answered, std::string::npos) << bReads.out;
    EXPECT_LT(asked, answered) << bReads.out;
    EXPECT_TRUE(bReads.has("shows 2 messages")) << bReads.out;
}

}  // namespace
