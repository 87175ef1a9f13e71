#pragma once
#include <string>

namespace platform {

// The device's file sandbox: one root folder per device holding the app's
// home. Folder paths end in "/" (the Documents path must), except homePath(),
// which, like the platform's home directory, has no trailing slash.
//
//   <root>/Documents/        user files, the database
//   <root>/Library/          Preferences/ (defaults), Caches/, appdata/, Keychain/
//   <root>/tmp/
//   <root>/DeviceKeys/       outside the app's folders: the credential store's key
//
// The app bundle (read-only resources) is the repository's resources/ folder.
class Sandbox {
public:
    static Sandbox& shared();

    // Points the sandbox at a device folder and creates the standard folders,
    // all private to the user (0700).
    // Returns false when the folders cannot be made.
    bool setRoot(const std::string& root);
    bool hasRoot() const { return !root_.empty(); }

    std::string homePath() const;         // "<root>"
    std::string documentsPath() const;    // "<root>/Documents/"
    std::string libraryPath() const;      // "<root>/Library/"
    std::string cachesPath() const;       // "<root>/Library/Caches/"
    std::string appDataPath() const;      // "<root>/Library/appdata/"
    std::string preferencesPath() const;  // "<root>/Library/Preferences/"
    std::string keychainPath() const;     // "<root>/Library/Keychain/" (mode 0700)
    std::string tmpPath() const;          // "<root>/tmp/"
    // The device's own keys, kept outside the app's folders (mode 0700).
    // "<root>/DeviceKeys/": where earlier versions kept the credential
    // store's key (it now lives outside the device folder, SecureStore).
    std::string deviceKeysPath() const;

    // The main bundle's folder, ending in "/". Defaults to bundleSearchPath().
    std::string bundlePath() const;
    void setBundlePath(const std::string& path);

    // resources/ beside the running binary (or one or two levels up), else the
    // source tree's resources/ compiled in as a fallback.
    static std::string bundleSearchPath();

private:
    std::string root_;  // without trailing "/"
    std::string bundle_;
};

}  // namespace platform
