#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class NavigationController;
class UiTestDriver;
}

// Walks phone sign-in as a user would, for the device's demo: the sign-in
// screen (opened by the class named by "vc.login") is pushed on `nav`, the
// number and password are typed and the sign-in button tapped. When the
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
        std::string nick = "跑者";
        bool registerIfRefused = true;
        std::shared_ptr<platform::gfx::Image> portrait;  // a plain picture when none
        std::function<void(const std::string& step)> onScreen;
        double timeout = 15;
    };
    struct Outcome {
        bool signedIn = false;
        bool registered = false;
        std::string failure;  // what stopped the walk, "" on success
    };
    static Outcome run(platform::ui::UiTestDriver& driver, platform::ui::NavigationController& nav, const Options& options);
};
