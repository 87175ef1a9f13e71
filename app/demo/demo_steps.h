#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace app {

class HeadlessDevice;
class DemoFrame;

struct DemoContext {
    HeadlessDevice& device;
    std::ostream& out;
    // The server and the screens (demo_frame.h); a screen step writes its
    // picture with frame->writeScreen("name").
    DemoFrame* frame = nullptr;
};

// One step of the demo: the app's main job, run by `zelvo demo` (and
// `make demo`). A step prints what it did and returns false to stop the demo
// with a failure.
struct DemoStep {
    const char* name;
    const char* summary;
    bool (*run)(DemoContext&);
};

// How long a step waits for chat to be signed in (the tab bar starts it when
// it comes on screen): a bound for a busy machine, not a pace; the wait ends
// as soon as chat is in.
constexpr double kDemoChatSignInSeconds = 60;

// Whether a chat step can go on: the app's window is up, someone is signed in
// and chat has signed in within kDemoChatSignInSeconds. Says what is missing
// when not.
bool demoChatSignedIn(DemoContext& ctx);

// The steps in order. To add one: write `bool demoSomething(DemoContext&)`
// in its own file under app/demo/, declare it below and add its row to the
// list in demo_steps.cpp.
const std::vector<DemoStep>& demoSteps();

bool demoBoot(DemoContext& ctx);
bool demoLaunch(DemoContext& ctx);
bool demoStorage(DemoContext& ctx);
bool demoLifeCycle(DemoContext& ctx);
bool demoFoundation(DemoContext& ctx);
bool demoApi(DemoContext& ctx);
bool demoServer(DemoContext& ctx);
bool demoSignIn(DemoContext& ctx);
bool demoUpload(DemoContext& ctx);
bool demoRun(DemoContext& ctx);
bool demoRedPacket(DemoContext& ctx);
bool demoMedals(DemoContext& ctx);
bool demoWallet(DemoContext& ctx);
bool demoShare(DemoContext& ctx);
bool demoHome(DemoContext& ctx);
bool demoWechatRank(DemoContext& ctx);
bool demoRide(DemoContext& ctx);
bool demoHomeAfterRide(DemoContext& ctx);
bool demoFeedback(DemoContext& ctx);
bool demoMe(DemoContext& ctx);
bool demoChatSettings(DemoContext& ctx);
bool demoChatHome(DemoContext& ctx);
bool demoChatGroups(DemoContext& ctx);
bool demoChatGroupDetail(DemoContext& ctx);
bool demoChat(DemoContext& ctx);
bool demoCall(DemoContext& ctx);
bool demoFriends(DemoContext& ctx);
bool demoMeTable(DemoContext& ctx);
bool demoSignOut(DemoContext& ctx);
bool demoSocial(DemoContext& ctx);
bool demoProfile(DemoContext& ctx);
bool demoBody(DemoContext& ctx);
bool demoFollows(DemoContext& ctx);

}  // namespace app
