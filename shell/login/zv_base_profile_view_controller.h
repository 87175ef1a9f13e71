#pragma once
#include <cstdint>
#include <map>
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
class SegmentedControl;
}  // namespace platform::ui

// The basic profile screen, the last step of registration: nickname, sex
// and a portrait (uploaded at once), then the profile is saved and the main
// view replaces the registration stack. While it is shown the phone numbers
// of the address book are uploaded for friend matching. Main thread.
class ZVBaseProfileViewController : public ZVBaseViewController, public platform::widgets::ImagePickerDelegate {
public:
    enum Request : int { kModifyUserInfo = 1, kUploadContact = 1, kUploadHead = 3, kPushToken = 3 };
    enum class Portrait { None, Uploading, Uploaded, Failed };
    static constexpr const char* kPortraitFileName = "zelvo_portrait.png";

    ZVBaseProfileViewController();
    ~ZVBaseProfileViewController() override;

    std::int64_t sex() const { return sex_; }
    const std::optional<std::string>& filePath() const { return filePath_; }
    Portrait portrait() const { return portrait_; }
    const std::string& pUploadSuccessUrl() const { return successUrl_; }
    const std::string& pUploadFailUrl() const { return failUrl_; }
    const std::map<std::string, std::string>& contactDic() const { return contactDic_; }

    std::weak_ptr<platform::ui::TextField> textNick;
    std::weak_ptr<platform::ui::ImageView> imagePortrait;
    std::weak_ptr<platform::ui::View> nickBackView, sexBackView;
    std::weak_ptr<platform::ui::Label> touchToAddHeadPicLabel, mTitleLabel;
    std::weak_ptr<platform::ui::Button> nextStepBtn, maleBtn, famaleBtn;

    void viewDidLoad() override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void nextStepClick();
    void maleClick();
    void famaleClick();
    // The action of a segmented sex control, where a layout has one: the
    // selected segment is the sex (0 male, 1 female).
    void sexValueChange(platform::ui::SegmentedControl& control);
    void uploadPortraitClick();
    void takePhoto();
    void LocalPhoto();
    void uploadPhoneContact();
    static std::string formatPhone(const std::string& text);
    void gotoNextStep();
    void goBack() override;

    void imagePickerDidFinishPicking(platform::widgets::ImagePickerController& picker,
                                     const platform::widgets::PickedMedia& media) override;
    void imagePickerDidCancel(platform::widgets::ImagePickerController& picker) override;

    void msModifyUserInfoFinished(const std::shared_ptr<MSBaseResult>& result);
    void msPushIndexIosFinished(const std::shared_ptr<MSBaseResult>& result);
    void msUploadContactInfoFinished(const std::shared_ptr<MSBaseResult>& result);
    void msUploadHeadFinished(const std::shared_ptr<MSBaseResult>& result);

private:
    void presentPicker(const std::shared_ptr<platform::widgets::ImagePickerController>& picker);
    void uploadImg(const Json& userId, const std::string& path);
    void portraitUploadFailed();
    void sendContacts(const std::string& text);

    std::int64_t sex_ = -1;
    std::optional<std::string> filePath_;
    Portrait portrait_ = Portrait::None;
    std::string successUrl_, failUrl_;
    std::map<std::string, std::string> contactDic_;
    MSHttpOperation fileUploadRO_;
    ZVRequestTickets tickets_;
};
