#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/runtime/json.h"

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class Button;
class Control;
class ImageView;
class View;
class ViewController;
class Window;
}  // namespace platform::ui
namespace platform::widgets {
class ImagePickerController;
}

// What the toolbox asks of the hubs and the API client. The user hub wires
// these at start-up; until then the uploads are skipped.
struct ZVToolsServices {
    // The push token upload: the sport manager's pusherIndexIosOfMid with the
    // parameters of ZVDataSolver::pusherIndexIos(userId, token).
    std::function<void(int mid, const Json& userId, const std::string& token)> uploadPushToken;
    // The launch report of the older request layer
    // (ZVNetworkService::reportLaunchWithUserId...); its answer is ignored.
    std::function<void(const Json& userId, int notifyType, const std::string& typeName, const std::string& launchId)>
        reportLaunch;
};

// The app's toolbox: sport formulas, image tools, pickers, the main window,
// the legacy sign-in values, device identifiers, push registration and token
// uploads, URL query parsing, head-picture URLs. Main thread.
class ZVTools {
public:
    using ImagePtr = std::shared_ptr<platform::gfx::Image>;

    // ---- user defaults and credential names
    static constexpr const char* kPersonWeightKey = "person_weight";
    static constexpr const char* kPersonHeightKey = "person_height";
    static constexpr const char* kBasicStepDistanceKey = "basic_step_distance";
    static constexpr const char* kIsLoginKey = "islogin";
    static constexpr const char* kPushTokenKey = "push_token";
    static constexpr const char* kUserAccountItem = "user_account";
    static constexpr const char* kUserPasswordItem = "user_password";
    static constexpr const char* kApiHostSetting = "api.host";
    static constexpr int kPushTokenRequestMid = 6;

    static void setServices(ZVToolsServices services);

    // The one shared tool; it only holds the pending deep-link parameters.
    static ZVTools& shareTool();
    // The pending deep-link parameters (a JSON object of texts), null for none.
    Json openDic;
    Json getOpenDic() const { return openDic; }
    void setOpenDic(Json dic) { openDic = std::move(dic); }

    // ---- sport formulas (metres, kilocalories)
    // The body values the formulas use while none is stored: 70 kg and
    // 170 cm for the sex 0 (also without a profile), 45 kg and 156 cm else.
    static double defaultBodyWeight();
    static double defaultBodyHeight();
    static double calorieWithDistance(double metres);
    static double calorieWithCycleDistance(double metres);
    static double distanceWithStep(std::int64_t steps);
    // 0 when the stored height or the step length makes no step length.
    static std::int64_t stepWithDistance(double metres);
    // Seconds per kilometre of a speed in km/h (0 when not positive).
    static std::int64_t getPaceWithMileSpeed(double kmPerHour);
    static std::string getPaceStringWithPace(std::int64_t secondsPerKm);

    // ---- images
    static ImagePtr imageWithImageResize(const ImagePtr& image, platform::Size size);
    // The picture at `path` drawn 300 points wide into a new PNG (JPEG when PNG
    // fails) in Documents under a new unique name; the new path, or nothing
    // when the file is no picture or cannot be written.
    static std::optional<std::string> compressImage(const std::string& path);
    // JPEG at `quality` written to Documents/<name>; the path, or nothing when
    // the picture could not be encoded or written.
    static std::optional<std::string> saveImage(const ImagePtr& image, const std::string& name,
                                                double compressionQuality);
    static ImagePtr screenShot(const platform::Rect& rect, platform::ui::View& view);
    // 1 grey, 2 warm, 3 negative; any other type copies.
    static ImagePtr grayscale(const ImagePtr& image, int type);
    static void handleImageView(platform::ui::ImageView& imageView, const std::string& url, const ImagePtr& image,
                                int type);
    // 1 left to right, 2 diagonal, 3 the other diagonal, else top to bottom.
    static ImagePtr viewImageFromColors(const std::vector<platform::Color>& colors, const platform::Rect& rect,
                                        int gradientType);
    // Nothing when the device has no camera.
    static std::shared_ptr<platform::widgets::ImagePickerController> openCameraWithIsAllowsEditing(bool allowsEditing);
    static std::shared_ptr<platform::widgets::ImagePickerController> openSystemImageWithIsAllowsEditing(
        bool allowsEditing);

    // ---- window and navigation
    static void setMainWindow(std::shared_ptr<platform::ui::Window> window);
    static std::shared_ptr<platform::ui::Window> getMainWindow();
    static platform::Rect getWindowFrame();
    static void pushNotifyBackMianView();
    static std::shared_ptr<platform::ui::Button> addBackBtnTo(platform::ui::ViewController* screen,
                                                              std::function<void(platform::ui::Control&)> action);

    // ---- legacy sign-in values
    static bool isLogin();
    static std::optional<std::string> getLoginAccount();
    static std::optional<std::string> getLoginPassword();
    // Kept in the credential store; false when it cannot be written.
    static bool saveLoginAccount(const std::string& account, const std::string& passwordDigest);
    static void clearLoginPassword();
    // Older versions kept both in the user defaults in clear: move them.
    static void migrateLegacyLoginValues();

    // ---- device
    static bool isEmpty(const std::optional<std::string>& text);
    static std::string getIDFA();
    static std::optional<std::string> getMacAddress();
    static std::string getDeviceModel();
    static bool isMC();

    // ---- pushes
    static void requestPushPermission();
    static void uploadDeviceToken();
    static void uploadBaiduChannelId();

    // ---- URLs
    static Json getUrlDicWithUrl(const std::string& url);
    static std::string getUserSmallHeadImg(int userId);
    static std::string getUserHeadImg(int userId);
    static std::string getUserBigHeadImg(int userId);

    // ---- small tools nothing in the app calls
    // Today as "yyyy-MM-dd".
    static std::string getCurrentTimeStr();
    // A Unix time as "datetime.today.format" on today's date, "MM-dd HH:mm"
    // in this year, else "yyyy-MM-dd HH:mm".
    static std::string getFormatTime(double unixTime);
    // Removes the file or folder at the path; true when nothing is left.
    static bool deleteDataWithPath(const std::string& path);
    // The cached online configuration (user defaults "um_online_dic").
    static std::optional<Json> getUmOnlineDic();
    // The main bundle's version.
    static std::string getVersion();

    static void redirectNSLogToDocumentFolder() {}

    // Tests: forget the window, the services and the pending parameters.
    static void resetForTesting();
};
