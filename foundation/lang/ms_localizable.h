#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {
class Bundle;
}

// Posted (no object) after the interface language changed; screens re-apply
// their texts.
inline constexpr const char* NTF_MSLOCALIZABLE_SET_LANGUAGE = "NTF_MSLOCALIZABLE_SET_LANGUAGE";

// The app's interface language and the lookup of texts, layouts and pictures
// in its resources: the chosen language's folder, then its base language's
// folder, then the main bundle. The choice is pinned at the front of the
// platform's preferred-language list, so it outlives a change of the phone's
// language.
class MSLocalizable {
public:
    // The one instance, made on first use (safe from any thread).
    static MSLocalizable& shared();
    // A fresh instance over the stored choice, as shared() makes it. Tests use
    // it to start over; the app uses shared().
    static std::unique_ptr<MSLocalizable> initPrivate();

    MSLocalizable(const MSLocalizable&) = delete;
    MSLocalizable& operator=(const MSLocalizable&) = delete;

    // The first bundle's answer that differs from the key; the key itself (or
    // `value` when given) when no bundle has it. `table` "" = Localizable.
    std::string localizedStringForKey(const std::string& key, const std::string& value = "",
                                      const std::string& table = "") const;

    // The first bundle holding a layout "<className>.nib" (nullptr: none, build
    // the screen without a layout).
    std::shared_ptr<const platform::Bundle> bundleForNib(const std::string& className) const;
    // A new screen of class C, made from its layout in the first bundle that
    // has one when C can be made from a layout, else plainly.
    template <class C>
    std::shared_ptr<C> localizedViewController(const std::string& className) const {
        if constexpr (requires(std::string n, std::shared_ptr<const platform::Bundle> b) {
                          C::initWithNibName(n, b);
                      }) {
            if (auto bundle = bundleForNib(className)) return C::initWithNibName(className, bundle);
        }
        return std::make_shared<C>();
    }
    // Path of picture `name` ("png" when it has no extension) in the first
    // bundle that has it, read afresh by the caller; nullopt when none has it.
    std::optional<std::string> localizedImagePath(const std::string& name) const;

    // A copy of "AppleLanguages" (the phone's own list when the app set none).
    std::vector<std::string> preferredLanguages() const;

    void setLanguage(const std::string& code);
    void setLanguage(const std::string& code, bool notify);
    // The current language: "common.language" of the tables, with the chosen
    // code (or the first preferred language) as the fallback.
    std::string language() const;
    bool isZhHans() const;
    // Forgets the choice: the phone's languages apply again.
    void clearLanguage();
    // Main bundle only.
    void resetLocalization();

    // The bundles searched, first first; the main bundle (always last) is
    // listed as nullptr because it may be re-opened under us.
    std::vector<std::shared_ptr<const platform::Bundle>> bundles() const;
    // Folder names of the searched bundles ("zh-Hans.lproj", ..., "" = main).
    std::vector<std::string> bundleNames() const;

    static void setMSLocalizableUDKey(const std::string& key);
    static std::string MSLocalizableUDKey();

private:
    MSLocalizable();
    using BundleList = std::vector<std::shared_ptr<const platform::Bundle>>;
    std::shared_ptr<const BundleList> currentBundles() const;
    void replaceBundles(BundleList list);

    mutable std::mutex mutex_;
    std::shared_ptr<const BundleList> bundles_;
};

// A text of the current language with an empty default and the default table.
std::string MSLocalizedString(const std::string& key);

// Marks a literal as a text key when it is kept in a table or chosen at run
// time, so that the table checks can find it in the source.
constexpr const char* MSLocalizedKey(const char* key) { return key; }
