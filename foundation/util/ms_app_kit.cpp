/*
 * Answers questions about the app and the device from the platform singletons, and guards the ways
 * out of the app. Empty platform values are turned into a fallback here, so callers see "unknown",
 * nullopt or "" depending on the method. Outgoing URLs take one path: openAppStore builds its page
 * with appStoreURL and hands it to openURL, which asks isAllowedOutsideURL, which judges the
 * scheme cut out by schemeOf.
 */
#include "foundation/util/ms_app_kit.h"

#include <algorithm>
#include <cctype>

#include "foundation/log/ms_log.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/device.h"
#include "platform/runtime/settings.h"

namespace {

constexpr const char* kStorePageSetting = "app_store.product_url";
constexpr const char* kStorePageDefault = "https://itunes.apple.com/app/idAPP_ID";
constexpr const char* kOwnSchemeSetting = "app.url_scheme";

std::string lower(std::string s) {
    // Taking unsigned char keeps the argument in the range std::tolower accepts; a negative char,
    // as in UTF-8 text, would be undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    // Also guarantees that scheme[0] exists below; "" stands for no usable scheme.
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme = url.substr(0, colon);
    bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                 std::all_of(scheme.begin(), scheme.end(),
                             [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    return valid ? lower(scheme) : "";
}

}  // namespace

std::string MSAppKit::getAppVersion() {
    std::string v = platform::Bundle::main().shortVersion();
    return v.empty() ? "unknown" : v;
}

std::optional<std::string> MSAppKit::getAppChannel() {
    std::string c = platform::Bundle::main().channel();
    if (c.empty()) return std::nullopt;
    return c;
}

std::string MSAppKit::getBundleID() {
    std::string id = platform::Bundle::main().identifier();
    return id.empty() ? "unknown" : id;
}

std::string MSAppKit::getDeviceModel() { return platform::Device::current().machine; }

std::string MSAppKit::getOSVersion() { return platform::Device::current().systemVersion; }

std::string MSAppKit::getIDFA() {
    const auto& device = platform::Device::current();
    // The user's choice to limit ad tracking is honoured: no identifier.
    if (!device.advertisingTrackingEnabled) return "";
    std::string id = device.advertisingIdentifier;
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
    return id;
}

std::optional<std::string> MSAppKit::getMacAddress() {
    const auto& device = platform::Device::current();
    auto interfaces = device.interfaces();
    bool present = std::any_of(interfaces.begin(), interfaces.end(),
                               [](const platform::InterfaceAddress& i) { return i.name == "en0"; });
    if (!present) {
        MSLOG_INFO("Error: if_nametoindex error/n");
        return std::nullopt;
    }
    auto mac = device.macAddress("en0");
    if (!mac) {
        MSLOG_INFO("Error: sysctl, take 1/n");
        return std::nullopt;
    }
    return mac;
}

bool MSAppKit::isAllowedOutsideURL(const std::string& url) {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    if (scheme == "http" || scheme == "https" || scheme == "itms" || scheme == "itms-apps") return true;
    std::string own = lower(platform::Settings::shared().text(kOwnSchemeSetting));
    return !own.empty() && scheme == own;
}

bool MSAppKit::openURL(const std::string& url) {
    // Inbox messages carry server-supplied URLs: only known kinds leave the app.
    if (!isAllowedOutsideURL(url)) {
        MSLOG_INFO("refused to open a URL of scheme %@", schemeOf(url));
        return false;
    }
    return platform::Application::shared().openURL(url);
}

std::string MSAppKit::appStoreURL(const std::string& storeId) {
    std::string page = platform::Settings::shared().text(kStorePageSetting, kStorePageDefault);
    const std::string placeholder = "APP_ID";
    auto at = page.find(placeholder);
    // A page ending in "idAPP_ID" becomes "id123" for the store id "123"; a page without the
    // placeholder gets the id appended. Only the first placeholder is replaced.
    if (at == std::string::npos) return page + storeId;
    return page.replace(at, placeholder.size(), storeId);
}

std::string MSAppKit::ownAppStoreURL() { return appStoreURL(platform::Settings::shared().text("app_store.id")); }

// Goes through openURL, so a configured store page whose scheme is not allowed is refused as well.
bool MSAppKit::openAppStore(const std::string& storeId) { return openURL(appStoreURL(storeId)); }
