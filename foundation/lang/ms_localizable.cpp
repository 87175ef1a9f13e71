/*
 * Picks the interface language and resolves texts, layouts and pictures through an ordered list of
 * bundles. Choosing a language writes it to the user defaults, builds a new list and swaps it in
 * whole; lookups take a snapshot of the list and walk it until one bundle answers, outside the
 * lock. The defaults key has its own static storage and mutex, and must be set before the first
 * use of shared() if the stored choice is to be read under it.
 */
#include "foundation/lang/ms_localizable.h"

#include <algorithm>

#include "platform/runtime/bundle.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"

namespace {

constexpr const char* kAppleLanguages = "AppleLanguages";

std::mutex& udKeyMutex() {
    static std::mutex m;
    return m;
}

std::string& udKeyStorage() {
    static std::string key = "ms_preferred_language_key";
    return key;
}

std::optional<std::string> storedLanguage() {
    auto code = platform::UserDefaults::standard().stringForKey(MSLocalizable::MSLocalizableUDKey());
    if (!code || code->empty()) return std::nullopt;
    return code;
}

// The language folder named `code` in the main bundle, as its own bundle.
std::shared_ptr<const platform::Bundle> languageBundle(const std::string& code) {
    if (code.empty()) return nullptr;
    auto path = platform::Bundle::main().pathForResource(code, "lproj");
    if (!path) return nullptr;
    return platform::Bundle::bundleWithPath(*path);
}

const platform::Bundle& resolve(const std::shared_ptr<const platform::Bundle>& b) {
    return b ? *b : platform::Bundle::main();
}

}  // namespace

MSLocalizable& MSLocalizable::shared() {
    // The released pointer is never deleted, so the reference stays valid even while static
    // objects are destroyed at exit.
    static MSLocalizable* instance = initPrivate().release();
    return *instance;
}

std::unique_ptr<MSLocalizable> MSLocalizable::initPrivate() {
    std::unique_ptr<MSLocalizable> l(new MSLocalizable());
    if (auto code = storedLanguage()) {
        // No notification here: a listener calling shared() while its static is still being
        // initialised would re-enter that initialisation, which is undefined.
        l->setLanguage(*code, false);
    } else {
        l->resetLocalization();
    }
    return l;
}

MSLocalizable::MSLocalizable() : bundles_(std::make_shared<const BundleList>(BundleList{nullptr})) {}

// Copies the pointer under the lock; the caller's copy keeps that list alive and unchanged even if
// replaceBundles() swaps in another meanwhile.
std::shared_ptr<const MSLocalizable::BundleList> MSLocalizable::currentBundles() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bundles_;
}

void MSLocalizable::replaceBundles(BundleList list) {
    auto next = std::make_shared<const BundleList>(std::move(list));
    std::lock_guard<std::mutex> lock(mutex_);
    bundles_ = std::move(next);
}

std::string MSLocalizable::localizedStringForKey(const std::string& key, const std::string& value,
                                                 const std::string& table) const {
    auto list = currentBundles();
    std::string answer;
    for (const auto& b : *list) {
        answer = resolve(b).localizedString(key, value, table);
        // An answer equal to the key counts as a miss. With a non-empty `value`, a first bundle
        // lacking the key answers with that default, which ends the search before later bundles
        // are asked.
        if (answer != key) return answer;
    }
    return answer;
}

std::shared_ptr<const platform::Bundle> MSLocalizable::bundleForNib(const std::string& className) const {
    auto list = currentBundles();
    for (const auto& b : *list) {
        if (resolve(b).pathForResource(className, "nib")) {
            // Null already means "no layout" to the caller, so a hit in the main bundle is handed
            // out as a real bundle opened from its path.
            return b ? b : platform::Bundle::bundleWithPath(platform::Bundle::main().path());
        }
    }
    return nullptr;
}

std::optional<std::string> MSLocalizable::localizedImagePath(const std::string& name) const {
    std::string ext = platform::files::pathExtension(name);
    std::string base = platform::files::deletingPathExtension(name);
    if (ext.empty()) ext = "png";
    auto list = currentBundles();
    for (const auto& b : *list) {
        if (auto path = resolve(b).pathForResource(base, ext)) return path;
    }
    return std::nullopt;
}

std::vector<std::string> MSLocalizable::preferredLanguages() const {
    std::vector<std::string> out;
    // A stored list wins even when it is empty; the platform's list serves only when none is
    // stored.
    if (auto list = platform::UserDefaults::standard().arrayForKey(kAppleLanguages)) {
        for (const auto& v : *list) {
            if (v.is_string()) out.push_back(v.get<std::string>());
        }
        return out;
    }
    return platform::preferredLanguages();
}

void MSLocalizable::setLanguage(const std::string& code) { setLanguage(code, true); }

void MSLocalizable::setLanguage(const std::string& code, bool notify) {
    auto& defaults = platform::UserDefaults::standard();

    std::vector<std::string> languages = preferredLanguages();
    // Removing the code first keeps it from appearing twice: choosing "en" over {zh-Hans-CN, en,
    // ja-JP} gives {en, zh-Hans-CN, ja-JP}.
    languages.erase(std::remove(languages.begin(), languages.end(), code), languages.end());
    languages.insert(languages.begin(), code);
    defaults.setArray(kAppleLanguages, Json(languages));
    defaults.synchronize();

    defaults.setString(MSLocalizableUDKey(), code);
    defaults.synchronize();

    BundleList list;
    if (auto own = languageBundle(code)) list.push_back(std::move(own));
    // The base is the part before the first hyphen: "pt-BR" adds pt.lproj after pt-BR.lproj, and
    // "zh-Hans-CN" would try "zh", not "zh-Hans". Folders that are not found are left out.
    auto hyphen = code.find('-');
    if (hyphen != std::string::npos) {
        if (auto base = languageBundle(code.substr(0, hyphen))) list.push_back(std::move(base));
    }
    list.push_back(nullptr);
    replaceBundles(std::move(list));

    // Posted last, so that listeners fetching texts again already see the new list and the stored
    // choice.
    if (notify) platform::NotificationCenter::defaultCenter().post(NTF_MSLOCALIZABLE_SET_LANGUAGE);
}

std::string MSLocalizable::language() const {
    std::string code;
    if (auto stored = storedLanguage()) {
        code = *stored;
    } else {
        auto languages = preferredLanguages();
        if (!languages.empty()) code = languages.front();
    }
    return localizedStringForKey("common.language", code, "");
}

bool MSLocalizable::isZhHans() const { return language() == "zh-Hans"; }

void MSLocalizable::clearLanguage() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.remove(kAppleLanguages);
    defaults.remove(MSLocalizableUDKey());
    defaults.synchronize();
    resetLocalization();
    platform::NotificationCenter::defaultCenter().post(NTF_MSLOCALIZABLE_SET_LANGUAGE);
}

void MSLocalizable::resetLocalization() { replaceBundles(BundleList{nullptr}); }

std::vector<std::shared_ptr<const platform::Bundle>> MSLocalizable::bundles() const { return *currentBundles(); }

std::vector<std::string> MSLocalizable::bundleNames() const {
    std::vector<std::string> names;
    for (const auto& b : *currentBundles()) {
        names.push_back(b ? platform::files::lastPathComponent(b->path()) : std::string());
    }
    return names;
}

// Changes only where later reads and writes go; a value stored under the old key is not moved, and
// live instances keep their bundles.
void MSLocalizable::setMSLocalizableUDKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(udKeyMutex());
    udKeyStorage() = key;
}

std::string MSLocalizable::MSLocalizableUDKey() {
    std::lock_guard<std::mutex> lock(udKeyMutex());
    return udKeyStorage();
}

std::string MSLocalizedString(const std::string& key) {
    return MSLocalizable::shared().localizedStringForKey(key, "", "");
}
