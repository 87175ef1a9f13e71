/*
 * Gathers the app's static helpers: sport estimates, picture editing, window handling, sign-in
 * values, push uploads and URL fields. The formulas read body values from the user defaults and
 * fall back to figures chosen by the profile's sex. The state held here is the wired callbacks,
 * the main window and the pending deep-link parameters; only the callbacks are guarded by a mutex.
 * setServices has to run before the push uploads can send anything, and setMainWindow before the
 * window helpers have a main window to work on. Sign-in reads first move old values from the user
 * defaults into the secure store.
 */
#include "foundation/tools/zv_tools.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/net/image_downloader.h"
#include "platform/net/url.h"
#include "platform/push/cloud_push.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/widgets/image_picker.h"

using platform::UserDefaults;
using platform::gfx::Image;

namespace {

// Guards services. It is not recursive, so no callback may run while it is held.
std::mutex servicesMutex;
ZVToolsServices services;
// Builds a probe for one callback slot: the first lambda tells whether the slot is filled, the
// second empties it. Both look at the live services under the lock, so they follow later
// setServices calls.
template <class Member>
ZVHookProbe toolsServiceHook(const char* name, Member member) {
    return ZVHookProbe(
        name,
        [member] {
            std::lock_guard<std::mutex> lock(servicesMutex);
            return static_cast<bool>(services.*member);
        },
        [member] {
            std::lock_guard<std::mutex> lock(servicesMutex);
            services.*member = nullptr;
        });
}
std::shared_ptr<platform::ui::Window> mainWindow;

// Looked up by name at run time through ScreenFactory, so a renamed screen class would not be
// caught by the compiler here.
constexpr const char* kRootTabBarClass = "ZVRootTabBarController";
constexpr const char* kPushTag = "Mytag";
constexpr int kBaiduNotifyType = 3;

// Hands out a copy so that the caller can invoke a callback after the lock is released. Calling it
// under the lock would deadlock as soon as the callback reached setServices.
ZVToolsServices currentServices() {
    std::lock_guard<std::mutex> lock(servicesMutex);
    return services;
}

// Sex of the signed-in profile: 0 (also with no profile) or anything else.
bool isMale() { return static_cast<int>(platform::numberValue(UserModel::shareUserModel()->sex)) == 0; }

// Tests for the key rather than for a non-zero number, so a stored 0 is used as it is and does not
// select the default.
float bodyWeight() {
    auto& d = UserDefaults::standard();
    if (d.contains(ZVTools::kPersonWeightKey)) return static_cast<float>(d.doubleForKey(ZVTools::kPersonWeightKey));
    return static_cast<float>(ZVTools::defaultBodyWeight());
}

float bodyHeight() {
    auto& d = UserDefaults::standard();
    if (d.contains(ZVTools::kPersonHeightKey)) return static_cast<float>(d.doubleForKey(ZVTools::kPersonHeightKey));
    return static_cast<float>(ZVTools::defaultBodyHeight());
}

// The 0.65 applies only when the configuration yields no number. A configured 0 passes through,
// which is why stepWithDistance checks its divisor.
float stepLength() { return static_cast<float>(ZVOnlineConfig::number(ZVTools::kBasicStepDistanceKey).value_or(0.65)); }

// A null id and an id with empty text both count as signed out. The uploads use this as a presence
// test and send the original Json id, not this text.
std::optional<std::string> signedInUserId() {
    const Json& id = UserModel::shareUserModel()->userID;
    if (id.is_null()) return std::nullopt;
    std::string text = platform::stringValue(id);
    if (text.empty()) return std::nullopt;
    return text;
}

std::string headImageUrl(int userId, int size) {
    std::string base = platform::Settings::shared().text(ZVTools::kApiHostSetting);
    // The empty test must come first, since back() on an empty string is undefined. The slash is
    // added only when missing, so the host setting works with or without one.
    if (base.empty() || base.back() != '/') base += '/';
    return platform::net::withQueryFields(base + "sport/get_head",
                                          {platform::net::QueryField::set("user_id", std::to_string(userId)),
                                           platform::net::QueryField::set("size", std::to_string(size))});
}

// Text that cannot be decoded is kept as it came, so one bad escape does not lose the field.
std::string decodedOrRaw(std::string_view text) {
    if (auto d = platform::crypto::percentDecode(text)) return *d;
    return std::string(text);
}

// Keeps empty pieces: "a&&b" gives "a", "" and "b", and an empty text gives one empty piece, so
// the result is never empty. The views point into the caller's characters, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(sep, start);
        out.push_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return out;
}

std::shared_ptr<platform::widgets::ImagePickerController> makePicker(platform::widgets::ImagePickerSource source,
                                                                     bool allowsEditing) {
    auto picker = std::make_shared<platform::widgets::ImagePickerController>();
    picker->setSourceType(source);
    picker->allowsEditing = allowsEditing;
    return picker;
}

// Defined after servicesMutex and services, so both are constructed before these probes and
// destroyed after them.
ZVHookProbe gToolsPushTokenHook = toolsServiceHook("ZVTools.uploadPushToken", &ZVToolsServices::uploadPushToken);
ZVHookProbe gToolsReportLaunchHook = toolsServiceHook("ZVTools.reportLaunch", &ZVToolsServices::reportLaunch);

}  // namespace

// Replaces the whole set: a callback left empty in the argument is unwired, even if an earlier
// call had filled it.
void ZVTools::setServices(ZVToolsServices s) {
    std::lock_guard<std::mutex> lock(servicesMutex);
    services = std::move(s);
}

ZVTools& ZVTools::shareTool() {
    static ZVTools tool;
    return tool;
}

// Clears what is held in memory; values in the user defaults and the secure store stay.
void ZVTools::resetForTesting() {
    setServices({});
    mainWindow.reset();
    shareTool().openDic = nullptr;
}

// ---------------------------------------------------------------- formulas

double ZVTools::defaultBodyWeight() { return isMale() ? 70 : 45; }
double ZVTools::defaultBodyHeight() { return isMale() ? 170 : 156; }

// Distance in kilometres times 1.306 times body weight: 5000 m at 70 kg gives 5 * 1.306 * 70 =
// 457.1.
double ZVTools::calorieWithDistance(double metres) {
    return (metres / 1000) * 1.306 * static_cast<double>(bodyWeight());
}

// The same idea with a lower factor, applied to metres directly: 10000 m at 70 kg gives 294.
double ZVTools::calorieWithCycleDistance(double metres) { return static_cast<double>(bodyWeight()) * metres * 0.00042; }

// Scales the step length by height relative to 170 cm. With a step length of 0.65, 1000 steps give
// 650 m at 170 cm and about 596 m at 156 cm.
double ZVTools::distanceWithStep(std::int64_t steps) {
    const float metres = ((static_cast<float>(steps) * bodyHeight()) / 170.0f) * stepLength();
    return static_cast<double>(metres);
}

std::int64_t ZVTools::stepWithDistance(double metres) {
    // Metres per step, the same scaling as in distanceWithStep; change both together or the two
    // conversions stop matching. The negated test that follows also catches NaN, which "factor <=
    // 0" would let through.
    const float factor = (bodyHeight() / 170.0f) * stepLength();
    // A zero or negative height or step length gives no step length at all.
    if (!(factor > 0.0f)) return 0;
    const double steps = metres / static_cast<double>(factor);
    // Converting a double outside the 64-bit range to an integer is undefined, so such values end
    // as 0. The limits sit just inside the real ones, about 9.22e18.
    if (!std::isfinite(steps) || steps >= 9.2e18 || steps <= -9.2e18) return 0;
    // The cast drops the fraction, so a partly covered step is not counted.
    return static_cast<std::int64_t>(steps);
}

std::int64_t ZVTools::getPaceWithMileSpeed(double kmPerHour) {
    // Written as a negation so that NaN also gives 0; it keeps the division below away from zero.
    if (!(kmPerHour > 0)) return 0;
    // Converts to metres per second, then takes the seconds for 1000 m. 7 km/h is about 1.944 m/s,
    // so 514.28 s, returned as 514.
    const double pace = 1000.0 / (kmPerHour * 1000.0 / 3600.0);
    return std::isfinite(pace) ? static_cast<std::int64_t>(pace) : 0;
}

// Minutes and two-digit seconds: 514 gives 8'34" and 305 gives 5'05". Exactly 3600 still prints as
// 60'00"; the capped text starts at 3601.
std::string ZVTools::getPaceStringWithPace(std::int64_t secondsPerKm) {
    if (secondsPerKm > 3600) return ">60'00\"";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%ld'%02ld\"", static_cast<long>(secondsPerKm / 60),
                  static_cast<long>(secondsPerKm % 60));
    return buf;
}

// ---------------------------------------------------------------- images

ZVTools::ImagePtr ZVTools::imageWithImageResize(const ImagePtr& image, platform::Size size) {
    // The negated comparisons turn away NaN sizes along with zero and negative ones. The picture
    // is stretched to the size given, so a caller who wants the proportions kept must work them
    // out first.
    if (!image || !(size.width > 0) || !(size.height > 0)) return nullptr;
    platform::gfx::Context ctx(size, 1, false);
    ctx.drawImage(*image, platform::Rect{{0, 0}, size});
    return ctx.image();
}

std::optional<std::string> ZVTools::compressImage(const std::string& path) {
    auto image = Image::fromFile(path);
    // A zero width would make the factor below 0 and the divisions by it meaningless.
    if (!image || image->size().width <= 0 || image->size().height <= 0) {
        MSLOG_INFO("compress image: no picture at %@", path);
        return std::nullopt;
    }
    // One factor for both sides keeps the proportions: 1200 x 900 gives 4 and a 300 x 225 copy. A
    // picture narrower than 300 is enlarged, as 150 wide gives 0.5.
    const float factor = static_cast<float>(image->size().width / 300.0);
    auto copy = imageWithImageResize(image, {image->size().width / factor, image->size().height / factor});
    if (!copy) return std::nullopt;
    std::vector<std::uint8_t> data = copy->pngData();
    std::string extension = ".png";
    // The extension changes together with the encoder, so the file name matches the bytes written.
    if (data.empty()) {
        data = copy->jpegData(0.75);
        extension = ".jpg";
    }
    if (data.empty()) return std::nullopt;
    // Read for the log line alone; a file that cannot be examined is logged as size 0 and does not
    // stop the work.
    const auto source = platform::files::stat(path);
    MSLOG_INFO("compress image %d %d", static_cast<long long>(source ? source->size : 0),
               static_cast<long long>(data.size()));
    const std::string folder = platform::Sandbox::shared().documentsPath();
    platform::files::makeDirectories(folder);
    // A new name per call: two pictures picked within one second stay apart.
    const std::string target = folder + platform::crypto::uuidString() + extension;
    if (!platform::files::write(target, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
        MSLOG_INFO("compress image: cannot write %@", target);
        return std::nullopt;
    }
    return target;
}

// The name is used as given, extension included, and joined to the folder without a separator. The
// content is JPEG whatever the name ends in.
std::optional<std::string> ZVTools::saveImage(const ImagePtr& image, const std::string& name,
                                              double compressionQuality) {
    if (!image) return std::nullopt;
    const std::vector<std::uint8_t> data = image->jpegData(compressionQuality);
    const std::string folder = platform::Sandbox::shared().documentsPath();
    const std::string target = folder + name;
    if (data.empty() ||
        !platform::files::write(target, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) {
        MSLOG_INFO("save image: cannot write %@", target);
        return std::nullopt;
    }
    return target;
}

ZVTools::ImagePtr ZVTools::screenShot(const platform::Rect& rect, platform::ui::View& view) {
    return platform::render::snapshot(view, rect, 0, false);
}

ZVTools::ImagePtr ZVTools::grayscale(const ImagePtr& image, int type) {
    if (!image) return nullptr;
    // The filter writes into a copy, so other holders of the shared picture see no change.
    auto out = image->copy();
    std::uint8_t* bytes = out->data();
    const int w = out->pixelWidth(), h = out->pixelHeight(), stride = out->bytesPerRow();
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by bytesPerRow, not by w * 4, because a row may carry padding after its
        // last pixel.
        std::uint8_t* row = bytes + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            // Four bytes per pixel; the filters change the first three and leave the fourth alone.
            std::uint8_t* p = row + x * 4;
            switch (type) {
                case 1: {
                    // The weights add up to 256, so the shift by 8 is the matching division and
                    // the result cannot exceed 255. Bytes 100, 50, 200 give 39300 >> 8 = 153.
                    const std::uint8_t v = static_cast<std::uint8_t>((77 * p[0] + 28 * p[1] + 151 * p[2]) >> 8);
                    p[0] = p[1] = p[2] = v;
                    break;
                }
                case 2:
                    // The first byte keeps its value while the other two shrink, with fractions
                    // dropped: 101 becomes 70 here and 40 on the next line.
                    p[1] = static_cast<std::uint8_t>(p[1] * 0.7);
                    p[2] = static_cast<std::uint8_t>(p[2] * 0.4);
                    break;
                case 3:
                    // Each value is mirrored within 0 to 255, so applying this type twice restores
                    // the colours.
                    p[0] = static_cast<std::uint8_t>(255 - p[0]);
                    p[1] = static_cast<std::uint8_t>(255 - p[1]);
                    p[2] = static_cast<std::uint8_t>(255 - p[2]);
                    break;
                default: break;
            }
        }
    }
    return out;
}

void ZVTools::handleImageView(platform::ui::ImageView& imageView, const std::string& url, const ImagePtr& image,
                              int type) {
    // The downloader keeps what it fetched; otherwise the picture handed in
    // is shown as its JPEG encoding would come back from the cache.
    ImagePtr shown;
    // Cached bytes take precedence over the picture handed in. Only the cache is consulted; no
    // download is started here.
    if (auto downloader = platform::net::ImageDownloader::shared()) {
        if (auto bytes = downloader->cachedBytes(url)) shown = Image::decode(*bytes);
    }
    // Also reached when cached bytes exist but do not decode, because shown is still null then.
    if (!shown && image) shown = Image::decode(image->jpegData(1.0));
    if (shown && type != 0) shown = grayscale(shown, type);
    // With neither a usable cache entry nor a picture this assigns null, which drops whatever the
    // view showed before.
    imageView.image = shown;
    imageView.setNeedsDisplay();
}

ZVTools::ImagePtr ZVTools::viewImageFromColors(const std::vector<platform::Color>& colors, const platform::Rect& rect,
                                               int gradientType) {
    const double w = rect.width(), h = rect.height();
    if (!(w > 0) || !(h > 0)) return nullptr;
    platform::gfx::Context ctx({w, h}, 1, true);
    // Without colours there is no gradient to build, so the caller gets an undrawn picture of the
    // requested size instead of null.
    if (colors.empty()) return ctx.image();
    platform::Point start{0, 0}, end{0, h};
    switch (gradientType) {
        case 1: end = {w, 0}; break;
        case 2: end = {w, h}; break;
        // The one direction that does not begin at the origin, so both points have to be set.
        case 3:
            start = {w, 0};
            end = {0, h};
            break;
        default: break;
    }
    ctx.drawLinearGradient(platform::gfx::Gradient::evenly(colors), start, end, true, true);
    return ctx.image();
}

std::shared_ptr<platform::widgets::ImagePickerController> ZVTools::openCameraWithIsAllowsEditing(bool allowsEditing) {
    using platform::widgets::ImagePickerController;
    using platform::widgets::ImagePickerSource;
    // Checked before a picker is built, so callers must be ready for null. The photo library
    // variant makes no such check.
    if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSource::Camera)) {
        MSLOG_INFO("the camera cannot be opened on this device");
        return nullptr;
    }
    return makePicker(ImagePickerSource::Camera, allowsEditing);
}

std::shared_ptr<platform::widgets::ImagePickerController> ZVTools::openSystemImageWithIsAllowsEditing(
    bool allowsEditing) {
    return makePicker(platform::widgets::ImagePickerSource::PhotoLibrary, allowsEditing);
}

// ---------------------------------------------------------------- window

void ZVTools::setMainWindow(std::shared_ptr<platform::ui::Window> window) { mainWindow = std::move(window); }

std::shared_ptr<platform::ui::Window> ZVTools::getMainWindow() { return mainWindow; }

// Without a main window the result is a default-constructed rectangle, so layout code may run
// before setMainWindow.
platform::Rect ZVTools::getWindowFrame() { return mainWindow ? mainWindow->frame() : platform::Rect{}; }

void ZVTools::pushNotifyBackMianView() {
    using platform::ui::ScreenFactory;
    // A window keeps its present root when the factory yields no screen.
    if (mainWindow) {
        if (auto root = ScreenFactory::create(kRootTabBarClass)) mainWindow->setRootViewController(root);
    }
    auto* key = platform::ui::Window::keyWindow();
    // Skips the key window when it is the main window, which would otherwise have its new root
    // replaced by a second one. Each window gets its own screen instance.
    if (key && key != mainWindow.get()) {
        if (auto root = ScreenFactory::create(kRootTabBarClass)) key->setRootViewController(root);
    }
}

std::shared_ptr<platform::ui::Button> ZVTools::addBackBtnTo(platform::ui::ViewController* screen,
                                                            std::function<void(platform::ui::Control&)> action) {
    auto button = std::make_shared<platform::ui::Button>(platform::Rect::make(0, 20, 60, 40));
    if (auto img = platform::ui::imageNamed("back_btn"))
        button->setBackgroundImage(img, platform::ui::ControlStateNormal);
    // The screen is optional: without one the button is still built and returned, and the caller
    // can place it.
    if (screen) screen->view()->addSubview(button);
    if (action) button->addTarget(std::move(action), platform::ui::ControlEventTouchUpInside);
    return button;
}

// ---------------------------------------------------------------- sign-in values

bool ZVTools::isLogin() {
    // Only the exact text "yes" counts as signed in; a missing value or other spelling does not.
    auto v = UserDefaults::standard().stringForKey(kIsLoginKey);
    return v && *v == "yes";
}

void ZVTools::migrateLegacyLoginValues() {
    auto& d = UserDefaults::standard();
    auto& store = platform::SecureStore::shared();
    // The items are moved independently, so a failure with one does not hold back the other. Once
    // the old entries are gone, a repeated call does nothing.
    for (const char* item : {kUserAccountItem, kUserPasswordItem}) {
        if (!d.contains(item)) continue;
        auto value = d.stringForKey(item);
        // A value already in the secure store wins over the old one. If the write fails, the old
        // entry is kept and the next call tries again; removing it then would lose the value.
        if (value && !value->empty() && !store.contains(item) && !store.set(item, *value)) continue;
        d.remove(item);
    }
}

std::optional<std::string> ZVTools::getLoginAccount() {
    // Runs before the read so that a value still in the user defaults is found by this very call.
    migrateLegacyLoginValues();
    return platform::SecureStore::shared().get(kUserAccountItem);
}

std::optional<std::string> ZVTools::getLoginPassword() {
    migrateLegacyLoginValues();
    return platform::SecureStore::shared().get(kUserPasswordItem);
}

bool ZVTools::saveLoginAccount(const std::string& account, const std::string& passwordDigest) {
    auto& store = platform::SecureStore::shared();
    // The account goes first and a failure there skips the digest. A false result can therefore
    // also mean that the account was stored and the digest was not.
    return store.set(kUserAccountItem, account) && store.set(kUserPasswordItem, passwordDigest);
}

void ZVTools::clearLoginPassword() {
    platform::SecureStore::shared().remove(kUserPasswordItem);
    // The old copy has to go as well: with the secure store entry removed, the next migration
    // would otherwise move it back in.
    UserDefaults::standard().remove(kUserPasswordItem);
}

// ---------------------------------------------------------------- device

bool ZVTools::isEmpty(const std::optional<std::string>& text) {
    // A missing text, an empty one and one made of whitespace alone are treated alike.
    if (!text) return true;
    for (char c : *text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    return true;
}

std::string ZVTools::getIDFA() {
    const auto& device = platform::Device::current();
    // The user's choice to limit ad tracking is honoured.
    if (!device.advertisingTrackingEnabled) return "";
    std::string id = device.advertisingIdentifier;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

std::optional<std::string> ZVTools::getMacAddress() { return platform::Device::current().macAddress("en0"); }

std::string ZVTools::getDeviceModel() { return platform::Device::current().machine; }

bool ZVTools::isMC() {
    const auto& device = platform::Device::current();
    // Either capability is enough; a device with just one of them still counts.
    return device.stepCountingAvailable || device.activityAvailable;
}

// ---------------------------------------------------------------- pushes

void ZVTools::requestPushPermission() {
    auto& app = platform::Application::shared();
    // Asking for permission also clears the badge, so an unread count shown on the icon is lost
    // with each call.
    app.iconBadgeNumber = 0;
    platform::UserNotificationSettings settings;
    settings.alert = settings.badge = settings.sound = true;
    app.registerUserNotificationSettings(settings);
    app.registerForRemoteNotifications();
}

void ZVTools::uploadDeviceToken() {
    auto token = UserDefaults::standard().stringForKey(kPushTokenKey);
    // Nothing is queued when the token or the user is missing. The caller has to try again once
    // both are there.
    if (!token || token->empty() || !signedInUserId()) return;
    auto s = currentServices();
    if (!s.uploadPushToken) {
        MSLOG_INFO("push token upload is not wired");
        return;
    }
    s.uploadPushToken(kPushTokenRequestMid, UserModel::shareUserModel()->userID, *token);
}

void ZVTools::uploadBaiduChannelId() {
    if (!signedInUserId()) return;
    // Captures nothing, so it can be copied into callbacks that run later. It reads the services
    // and the user id when it runs, so a delayed report uses the user signed in at that moment.
    auto report = [](const std::string& channel) {
        auto s = currentServices();
        if (channel.empty() || !s.reportLaunch) return;
        s.reportLaunch(UserModel::shareUserModel()->userID, kBaiduNotifyType, "baidu", channel);
    };
    auto& push = platform::push::CloudPush::shared();
    std::string channel = push.channelId();
    // A channel that is already known is reported at once, without binding or setting the tag
    // again.
    if (!channel.empty()) {
        report(channel);
        return;
    }
    // The push service answers on its own thread; the report goes from main.
    push.bindChannel([report](const Json& result, const std::string&) {
        // A null or empty answer ends the attempt with no report; a later call starts a new one.
        if (result.is_null() || result.empty()) return;
        platform::RunLoop::main().post([report] {
            auto& p = platform::push::CloudPush::shared();
            // The tag's outcome is only logged. The report below does not wait for it, so a failed
            // tag does not hold the report back.
            p.setTag(kPushTag, [](const Json&, const std::string& error) {
                if (error.empty()) MSLOG_INFO("push tag %@ set", kPushTag);
            });
            // The channel is read again from the push service now that binding has answered;
            // report drops it if it is still empty.
            report(p.channelId());
        });
    });
}

// ---------------------------------------------------------------- URLs

Json ZVTools::getUrlDicWithUrl(const std::string& url) {
    Json dic = Json::object();
    std::string_view text(url);
    // The fragment is not part of the query.
    text = text.substr(0, text.find('#'));
    auto pieces = split(text, '?');
    // Exactly one "?" is accepted. A URL with none, or with a second one before the fragment,
    // gives an empty object rather than null.
    if (pieces.size() != 2) return dic;
    // Splitting comes before decoding, so an escaped separator stays inside its value.
    // "a=1&b=c%3Dd&a=2" gives a as "2" and b as "c=d": a repeated key keeps its last value.
    for (std::string_view part : split(pieces[1], '&')) {
        const size_t eq = part.find('=');
        // A piece without "=" is dropped, while "a=" is kept with an empty text.
        if (eq == std::string_view::npos) continue;
        // Split at the first "=": values such as Base64 keep their padding.
        dic[decodedOrRaw(part.substr(0, eq))] = decodedOrRaw(part.substr(eq + 1));
    }
    return dic;
}

// The three head-picture variants differ only in the size field they request: 80, 120 and 160.
std::string ZVTools::getUserSmallHeadImg(int userId) { return headImageUrl(userId, 80); }
std::string ZVTools::getUserHeadImg(int userId) { return headImageUrl(userId, 120); }
std::string ZVTools::getUserBigHeadImg(int userId) { return headImageUrl(userId, 160); }
