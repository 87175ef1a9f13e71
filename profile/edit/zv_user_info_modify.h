#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/kit/ms_af_http_kit.h"
#include "platform/widgets/image_picker.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;
class UserModel;
namespace platform::ui {
class ImageView;
}

// The signed-in user's own profile: portrait (uploaded as soon as it is
// picked), nick, sex, area and favourite sports (sent together by the
// complete button), with the counts of follows, fans and feed posts and the
// ways to the lists, the own feed and the account binding. The area and the
// favourite sports are chosen on their own screens and come back through
// the shared memory store ("province", "city", "lovesports"), which this
// screen seeds from the profile when it loads. It never changes the shared
// profile: after a save or an upload it asks the account manager for the
// user info again. Main thread.
class ZVUserInfoModify : public ZVBaseViewController, public platform::widgets::ImagePickerDelegate {
public:
    static constexpr const char* kClassName = "ZVUserInfoModify";
    // Request labels (the numbers themselves come from the tickets).
    enum Request : int { kSave = 2, kPortrait = 2, kCounts = 3 };
    static constexpr const char* kPortraitFileName = "zelvo_portrait.png";
    // A nick has at most this many UTF-16 code units.
    static constexpr std::size_t kNickMaxUnits = 12;
    static constexpr double kPortraitSide = 300;

    ZVUserInfoModify();
    static void registerScreen();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- actions
    void sexChooserClicked();
    void kindChooserClicked();
    void districtChooserClicked();
    void doneClick();
    void goBack() override;
    void backgroundDown();
    void dynamicClick();
    void followClick();
    void followedClick();
    void bindAccount();
    void portraitClicked();

    void imagePickerDidFinishPicking(platform::widgets::ImagePickerController& picker,
                                     const platform::widgets::PickedMedia& media) override;
    void imagePickerDidCancel(platform::widgets::ImagePickerController& picker) override;

    // The sex text of a sex value: female for 1, male for anything else.
    static std::string sexText(std::int64_t sex);
    // The nick as the save sends it, or the language key of why it cannot be.
    struct NickCheck {
        std::optional<std::string> nick;
        const char* refusalKey = nullptr;
    };
    static NickCheck checkNick(const std::string& typed);
    // The head picture's address of a user at a size (80, 120 or 160).
    static std::string headUrl(const Json& userId, int size);

    std::int64_t chosenSex() const { return sex_; }
    const std::string& successMarker() const { return successUrl_; }
    const std::string& failureMarker() const { return failUrl_; }
    const std::optional<std::string>& portraitPath() const { return filePath_; }

    // ---- outlets
    std::weak_ptr<platform::ui::ImageView> imgPortrait;
    std::weak_ptr<platform::ui::TextField> textNick;
    std::weak_ptr<platform::ui::Label> sexLB, sexTitleLabel, mTitleLabel, nameTitleLabel, nameLabel, rankLabel;
    std::weak_ptr<platform::ui::Label> dynamicNumLabel, followNumLabel, followedNumLabel;
    std::weak_ptr<platform::ui::Label> areaLB, areaTitleLabel, sportLB, sportTitleLabel, bindTitleLabel;
    std::weak_ptr<platform::ui::Label> dynamicTitleLabel, followTitleLabel, followedTitleLabel;
    std::weak_ptr<platform::ui::Button> cmpltBtn, userDynamicBtn, userFollowBtn, userFollowedBtn;

private:
    void willAppearStep();
    void showPendingChoices();
    void askCounts();
    void presentPicker(const std::shared_ptr<platform::widgets::ImagePickerController>& picker);
    void uploadPortrait(const std::string& path);
    void portraitUploaded();
    void portraitFailed();
    void push(const std::shared_ptr<platform::ui::ViewController>& screen);

    void msGetUserNumFinished(const MSBaseResult& r);
    void msModifyUserInfoFinished(const MSBaseResult& r);
    void msUploadHeadFinished(const MSBaseResult& r);

    std::shared_ptr<UserModel> user_;
    std::int64_t sex_ = 0;
    std::optional<std::string> filePath_;
    std::string successUrl_, failUrl_;
    MSHttpOperation upload_;
    bool uploadDecided_ = true;
    bool laidOut_ = false;
    ZVRequestTickets tickets_;
};
