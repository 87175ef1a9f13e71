#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class NavigationController;
class UiTestDriver;
}  // namespace platform::ui

// Walks phone sign-in as a user would, for the device's demo: the sign-in
// screen (opened by the class named by "vc.login") is pushed on `nav` (or
// becomes its only screen when `nav` holds none, as at a launch), the
// number and password are typed and the sign-in button tapped (unless the
// screen signs in by itself with a stored number and password digest). When the
// server refuses the sign-in and `registerIfRefused` is set, the walk goes
// back to the sign-in screen's register button and registers the number:
// phone number screen, the confirmation, the code screen, the password
// screen and the basic profile (nickname, sex, a portrait from the album),
// ending on the root tab bar. `onScreen` is called with a step name
// ("sign-in", "phone-number", "code", "password", "profile", "signed-in")
// when each screen is shown, so the caller can write it as a picture.
// Answers are awaited on the main run loop (real time, `timeout` each).
struct ZVLoginWalk {
    struct Options {
        std::string phone;
        std::string password;
        std::string code = "123456";
        // Reads the code texted to the number once the code screen shows
        // (the device's demo reads where the server leaves its texts); `code`
        // is typed when unset. None stops the walk.
        std::function<std::optional<std::string>()> readCode;
        std::string nick = "跑者";
        bool registerIfRefused = true;
        std::shared_ptr<platform::gfx::Image> portrait;  // a plain picture when none
        std::function<void(const std::string& step)> onScreen;
        double timeout = 15;
    };
    struct Outcome {
        bool signedIn = false;
        bool registered = false;
        bool storedPassword = false;  // the screen signed in with the stored digest
        std::string failure;          // what stopped the walk, "" on success
    };
    static Outcome run(platform::ui::UiTestDriver& driver, platform::ui::NavigationController& nav,
                       const Options& options);
};
