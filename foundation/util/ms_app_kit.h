#pragma once
#include <optional>
#include <string>

// Facts about the app and the device, read afresh at every call, and the
// ways out of the app (URLs of other apps, the store page).
class MSAppKit {
public:
    static std::string getAppVersion();                 // "unknown" when missing
    static std::optional<std::string> getAppChannel();  // nullopt when missing
    static std::string getBundleID();                   // "unknown" when missing
    static std::string getDeviceModel();                // "iPhone7,2"
    static std::string getOSVersion();                  // "10.3.3"
    // The advertising identifier, or "" when there is none or the user limits
    // ad tracking.
    static std::string getIDFA();
    // The hardware address of "en0" as 12 upper-case hex digits; nullopt
    // when there is none.
    static std::optional<std::string> getMacAddress();

    // Opens a URL outside the app. Only web links, store links and the app's
    // own scheme leave the app; false for anything else or when nothing
    // opens it.
    static bool openURL(const std::string& url);
    // Whether openURL lets this URL leave the app.
    static bool isAllowedOutsideURL(const std::string& url);
    // The app's product page in the store, for a store id.
    static std::string appStoreURL(const std::string& storeId);
    // This app's own page there (its store id is the setting app_store.id).
    static std::string ownAppStoreURL();
    static bool openAppStore(const std::string& storeId);
};
