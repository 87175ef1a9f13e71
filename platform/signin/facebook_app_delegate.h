#pragma once
#include <string>
#include <vector>

#include "platform/runtime/json.h"

// The Facebook kit's application side: the app forwards its launch and the
// URLs of the kit's schemes ("fb" + the app id of the setting
// facebook.app_id, "fbapi", "fb-messenger-api", "fbauth2",
// "fbshareextension"), and its app events record each activation. The
// sign-in dialog itself is finished by the kit (FBLoginManager), never by a
// URL another app opens. Main thread.
namespace platform::signin {

class FBApplicationDelegate {
public:
    static FBApplicationDelegate& sharedInstance();
    void reset();

    bool didFinishLaunching(const Json& launchOptions);
    bool launched() const { return launched_; }
    const Json& launchOptions() const { return launchOptions_; }

    // Whether the URL's scheme is one of the kit's; only those are kept.
    static bool isKitScheme(const std::string& scheme);
    bool openURL(const std::string& url, const std::string& sourceApplication, const Json& annotation);
    const std::vector<std::string>& openedURLs() const { return opened_; }

private:
    bool launched_ = false;
    Json launchOptions_;
    std::vector<std::string> opened_;
};

class FBAppEvents {
public:
    static void activateApp();
    static int activations();
    static void reset();
};

}  // namespace platform::signin
