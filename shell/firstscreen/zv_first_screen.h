#pragma once
#include <memory>

class MSBaseResult;
namespace platform::ui {
class ViewController;
class Window;
}  // namespace platform::ui

// What the user sees first and the sign-in restored at launch: the guide on
// the very first start, otherwise the root tab bar, possibly after signing in
// again with the stored account. Also the two ways every later change of the
// main screen puts a fresh root tab bar in a window. Main thread.
//
// Launch calls showFirstScreen(window) once, with the window it made (still
// holding its blank launch screen). Everything else here is the parts of that
// choice, callable on their own (a launch push shows viewNormalFirstController
// after routing).
class ZVFirstScreen {
public:
    ZVFirstScreen() = delete;

    // Request numbers of the launch's own requests on the shared result
    // notifications; other numbers belong to other roads and are ignored.
    static constexpr long long kReSignInMid = 1;
    static constexpr long long kPusherIndexMid = 2;
    static constexpr const char* kFirstGuideKey = "first_guid";
    static constexpr const char* kUpdateFirstOpenedKey = "IS_UPDATE_FIRST_OPENED";
    static constexpr const char* kOldUserIdKey = "ACCOUNT_OLD_USERID";

    // THE entry for the launch: the guide when "first_guid" is 0 or absent,
    // otherwise viewNormalFirstController. Registers the shell's root screens
    // with the screen factory, makes `window` the main window registered with
    // ZVTools when none is, and the window `zelvo screenshot` renders when no
    // screen provider names one.
    static void showFirstScreen(const std::shared_ptr<platform::ui::Window>& window);

    // The first-launch guide inside a navigation screen as the window's root.
    static void viewGuid(const std::shared_ptr<platform::ui::Window>& window);
    // The first screen after the guide was seen: the stored sign-in (main
    // view at once), a re-sign-in (the blank screen stays until its answer),
    // or the device user.
    static void viewNormalFirstController(const std::shared_ptr<platform::ui::Window>& window);
    // A guest's device user id back into the shared user model, then the main view.
    static void getMyDeviceUserID(const std::shared_ptr<platform::ui::Window>& window);
    // A new root tab bar as the window's root.
    static void gotoMainView(const std::shared_ptr<platform::ui::Window>& window);
    // The same on the main window registered with ZVTools, after clearing its
    // root (deep links, quick actions).
    static void gotoNewTab();

    // Results on "NTF_HTTP_LOGIN" and "NTF_HTTP_PUSHER_INDEX_IOS"; only the
    // launch's request numbers are taken.
    static void msLoginFinished(const MSBaseResult& result);
    static void msPushIndexIosFinished(const MSBaseResult& result);

    // The guide shown by viewGuid, while it is there.
    static std::shared_ptr<platform::ui::ViewController> guideViewController();
    // Whether a re-sign-in is waiting for its answer.
    static bool isReSignInPending();

    // Tests: forget the window, the guide and a pending re-sign-in.
    static void resetForTesting();
};
