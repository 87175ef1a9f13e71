/*
 * Records the launch options and the URLs that the app forwards to one shared delegate, and counts
 * activations in a static of its own. A URL is kept when the text before its first colon passes
 * isKitScheme, which reads the app id from the settings at each call. Resetting the delegate
 * leaves the activation count alone; FBAppEvents::reset clears that.
 */
#include "platform/signin/facebook_app_delegate.h"

#include "platform/runtime/settings.h"

namespace platform::signin {

namespace {
int& activationCount() {
    static int count = 0;
    return count;
}
}  // namespace

FBApplicationDelegate& FBApplicationDelegate::sharedInstance() {
    static FBApplicationDelegate kit;
    return kit;
}

void FBApplicationDelegate::reset() { *this = FBApplicationDelegate(); }

bool FBApplicationDelegate::didFinishLaunching(const Json& launchOptions) {
    launched_ = true;
    launchOptions_ = launchOptions;
    return true;
}

bool FBApplicationDelegate::isKitScheme(const std::string& scheme) {
    if (scheme == "fbapi" || scheme == "fb-messenger-api" || scheme == "fbauth2" || scheme == "fbshareextension")
        return true;
    const std::string appId = Settings::shared().text("facebook.app_id");
    // With the app id 123 the scheme "fb123" passes; with no app id set, a bare "fb" is refused
    // instead of matching.
    return !appId.empty() && scheme == "fb" + appId;
}

bool FBApplicationDelegate::openURL(const std::string& url, const std::string&, const Json&) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || !isKitScheme(url.substr(0, colon))) return false;
    opened_.push_back(url);
    return true;
}

void FBAppEvents::activateApp() { ++activationCount(); }
int FBAppEvents::activations() { return activationCount(); }
void FBAppEvents::reset() { activationCount() = 0; }

}  // namespace platform::signin
