/*
 * Collects a new user's nickname, sex and portrait, sends them to the server and then replaces the
 * window's root with the main tab bar. The portrait is uploaded as soon as it is picked, and
 * portrait_ records how that went; the next step is refused until it says Uploaded. Each request
 * carries a ticket that its result handler takes back, and the handlers are connected in
 * msBindHttpNotifycation. On loading, the page also asks for access to the address book and
 * uploads the phone numbers found there.
 */
#include "shell/login/zv_base_profile_view_controller.h"

#include <filesystem>

#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/contacts/address_book.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"
#include "shell/base/zv_prompt.h"
#include "shell/login/zv_login_flow.h"

namespace ui = platform::ui;
using platform::NotificationCenter;
using platform::UserDefaults;

namespace {

// Counts UTF-8 code points by skipping continuation bytes, which have the form 10xxxxxx. "输入a"
// takes 3 + 3 + 1 = 7 bytes and counts as 3. A symbol built from several code points counts more
// than once.
size_t profileCharCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

ZVBaseProfileViewController::ZVBaseProfileViewController() {
    setClassName(ZVLoginFlow::kBaseProfileClass);
    showModel = kShowNone;
    bindOutlet("textNick", textNick);
    bindOutlet("imagePortrait", imagePortrait);
    bindOutlet("nickBackView", nickBackView);
    bindOutlet("sexBackView", sexBackView);
    bindOutlet("touchToAddHeadPicLabel", touchToAddHeadPicLabel);
    bindOutlet("mTitleLabel", mTitleLabel);
    bindOutlet("nextStepBtn", nextStepBtn);
    bindOutlet("maleBtn", maleBtn);
    bindOutlet("famaleBtn", famaleBtn);
    bindAction("nextStepClick:", [this](ui::Responder*) { nextStepClick(); });
    bindAction("maleClick:", [this](ui::Responder*) { maleClick(); });
    bindAction("famaleClick:", [this](ui::Responder*) { famaleClick(); });
    bindAction("uploadPortraitClick", [this](ui::Responder*) { uploadPortraitClick(); });
    bindAction("goBack:", [this](ui::Responder*) { goBack(); });
    // The sender is the text field itself, so it gives up the focus directly, and the keyboard
    // goes with it.
    bindAction("textFiledReturnEditing:", [](ui::Responder* s) {
        if (s) s->resignFirstResponder();
    });
    bindAction("backgroundDown:", [this](ui::Responder*) {
        if (auto f = textNick.lock()) f->resignFirstResponder();
    });
}

ZVBaseProfileViewController::~ZVBaseProfileViewController() {
    // Removes what was registered under this page's owner, so a late answer cannot call into a
    // destroyed page.
    NotificationCenter::defaultCenter().removeObserver(observerOwner());
}

void ZVBaseProfileViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto f = textNick.lock()) {
        f->placeholder = "输入昵称";
        f->placeholderColor = platform::Color::rgb(0.6, 0.6, 0.6, 1);
    }
    if (auto l = mTitleLabel.lock()) l->setText(MSLocalizedString("ZVBaseProfileViewController.mTitleLabel.text"));
    if (auto l = touchToAddHeadPicLabel.lock())
        l->setText(MSLocalizedString("ZVBaseProfileViewController.touchToAddHeadPicLabel.text"));
    if (auto b = nextStepBtn.lock()) b->setTitle(MSLocalizedString("ZVBaseProfileViewController.nextStepBtn.title"));
    if (auto b = maleBtn.lock()) b->setTitle(MSLocalizedString("ZVBaseProfileViewController.maleBtn.title"));
    if (auto b = famaleBtn.lock()) b->setTitle(MSLocalizedString("ZVBaseProfileViewController.famaleBtn.title"));
}

void ZVBaseProfileViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    // The upload request sends both addresses to the server, and the redirect handler compares
    // against the first. They must therefore be filled in before a portrait can be picked.
    std::string host = platform::Settings::shared().text(ZVLoginFlow::kUploadMarkerHostSetting);
    successUrl_ = host + "/success";
    failUrl_ = host + "/fail";
    // Starts on loading and does not wait for a tap; nothing is read unless access is granted.
    uploadPhoneContact();
    // A box whose outlet is not connected locks to null and is skipped.
    for (auto& box : {nickBackView.lock(), sexBackView.lock()}) {
        if (!box) continue;
        box->layer().masksToBounds = true;
        box->layer().cornerRadius = 4;
        box->layer().borderWidth = 1;
        box->layer().borderColor = platform::Color::white(1, 0.3);
    }
    if (auto b = nextStepBtn.lock()) b->layer().cornerRadius = 4;
}

void ZVBaseProfileViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_MODIFY_USER_INFO", &ZVBaseProfileViewController::msModifyUserInfoFinished);
    observeResult("NTF_HTTP_PUSHER_INDEX_IOS", &ZVBaseProfileViewController::msPushIndexIosFinished);
    observeResult("NTF_HTTP_UPLOAD_CONTACT_INFO", &ZVBaseProfileViewController::msUploadContactInfoFinished);
    observeResult("NTF_HTTP_UPLOAD_HEAD_WEB", &ZVBaseProfileViewController::msUploadHeadFinished);
}

// ---------------------------------------------------------------- contacts

std::string ZVBaseProfileViewController::formatPhone(const std::string& text) {
    // Removes one leading country prefix, three characters long, and then every dash.
    // "+86123-4567-8901" becomes "12345678901", which has the 11 characters that
    // uploadPhoneContact asks for.
    std::string s = text;
    if (s.rfind("+86", 0) == 0 || s.rfind("+88", 0) == 0) s = s.substr(3);
    std::string out;
    for (char c : s)
        if (c != '-') out += c;
    return out;
}

void ZVBaseProfileViewController::uploadPhoneContact() {
    // The callback holds only a weak reference, so waiting for the user's answer does not keep the
    // page alive.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    platform::contacts::AddressBook::shared().requestAccess([weak](bool granted) {
        if (!granted) return;
        // The answer may come on any thread; the people are read there, the
        // request starts on the main thread as every request must.
        std::map<std::string, std::string> entries;
        for (const auto& person : platform::contacts::AddressBook::shared().people()) {
            std::string name = person.firstName + person.lastName;
            for (const auto& raw : person.phones) {
                std::string number = formatPhone(raw);
                // Keyed by number, so a number listed under two people is sent once, with the name
                // read last. Numbers that are not 11 characters long after formatting are left
                // out.
                if (number.size() == 11) entries[number] = number + ":" + name;
            }
        }
        // The list moves into the task, and the page is looked up again on the main thread because
        // it may have been closed in the meantime.
        platform::RunLoop::main().post([weak, entries = std::move(entries)] {
            auto self = std::dynamic_pointer_cast<ZVBaseProfileViewController>(weak.lock());
            if (!self) return;
            self->contactDic_ = entries;
            std::string text;
            for (const auto& [number, entry] : entries) {
                // The separator goes in front of every entry but the first, giving
                // "number:name;number:name" with none at the end. If no number qualified, the text
                // stays empty and no request is sent.
                if (!text.empty()) text += ";";
                text += entry;
            }
            if (!text.empty()) self->sendContacts(text);
        });
    });
}

void ZVBaseProfileViewController::sendContacts(const std::string& text) {
    auto model = UserModel::shareUserModel();
    ZVUserInstance::sportMgr()->uploadContactInfoOfMid(
        tickets_.issue(kUploadContact), ZVDataSolver::uploadContactInfoWithUserID(model->userID, model->phone, text));
}

void ZVBaseProfileViewController::msUploadContactInfoFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kUploadContact)) return;
    if (result->success) {
        MSLOG_INFO("contacts uploaded");
        return;
    }
    if (ZVLoginFlow::isQuietFailure(*result)) return;
    // An error without a message still raises the alert, with an empty text.
    ui::AlertView::make(MSLocalizedString("common.msg"), result->error && result->error->msg ? *result->error->msg : "",
                        {}, MSLocalizedString("common.ok"))
        ->show();
}

// ---------------------------------------------------------------- portrait

void ZVBaseProfileViewController::uploadPortraitClick() {
    // The prompt's choices hold the page weakly, so an open prompt does not keep it alive.
    auto weak = weakAs<ZVBaseProfileViewController>();
    ZVPrompt::pictureSource(view().get(), ZVPrompt::call(weak, &ZVBaseProfileViewController::takePhoto),
                            ZVPrompt::call(weak, &ZVBaseProfileViewController::LocalPhoto));
}

void ZVBaseProfileViewController::presentPicker(
    const std::shared_ptr<platform::widgets::ImagePickerController>& picker) {
    // Both sources end up here, and a null picker, when the camera or library cannot be opened,
    // simply shows nothing.
    if (!picker) return;
    // The delegate is weak, so the picker does not own the page it reports to.
    picker->delegate = weakAs<platform::widgets::ImagePickerDelegate>();
    picker->modalPresentationStyle = ui::PresentationStyle::OverCurrentContext;
    presentViewController(picker, true);
}

void ZVBaseProfileViewController::takePhoto() {
    auto picker = ZVTools::openCameraWithIsAllowsEditing(true);
    if (!picker) return;
    // The front camera is preselected, as the picture is meant to be a portrait of the user.
    picker->cameraDevice = platform::widgets::CameraDevice::Front;
    presentPicker(picker);
}

void ZVBaseProfileViewController::LocalPhoto() { presentPicker(ZVTools::openSystemImageWithIsAllowsEditing(true)); }

void ZVBaseProfileViewController::imagePickerDidFinishPicking(platform::widgets::ImagePickerController& picker,
                                                              const platform::widgets::PickedMedia& media) {
    if (media.mediaType != platform::widgets::kMediaTypeImage) return;
    // Both pickers are opened with editing allowed, so the cropped picture is preferred; the
    // original serves when there is none.
    auto image = media.editedImage ? media.editedImage : media.originalImage;
    auto scaled = ZVTools::imageWithImageResize(image, {300, 300});
    picker.dismissViewController(true);
    if (!scaled) return;
    std::string folder = platform::Sandbox::shared().documentsPath();
    // With an error code the call does not throw. If the folder cannot be made, that shows up when
    // the writes below fail.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string path = folder + kPortraitFileName;
    // JPEG is tried only when PNG fails, and to the same path. Only when both fail is the pick
    // given up, with filePath_ and the shown picture left as they were.
    if (!scaled->writePng(path) && !scaled->writeJpeg(path, 0.75)) {
        MSLOG_ERROR("the portrait could not be written");
        return;
    }
    // Set only after the file is on disk, because nextStepClick takes a non-empty path as proof
    // that a picture was chosen.
    filePath_ = path;
    if (auto iv = imagePortrait.lock()) {
        iv->image = scaled;
        iv->layer().masksToBounds = true;
        iv->layer().cornerRadius = 40;
        iv->setNeedsDisplay();
    }
    if (auto l = touchToAddHeadPicLabel.lock()) l->setHidden(true);
    uploadImg(UserModel::shareUserModel()->userID, path);
}

void ZVBaseProfileViewController::imagePickerDidCancel(platform::widgets::ImagePickerController& picker) {
    MSLOG_INFO("portrait pick cancelled");
    picker.dismissViewController(true);
}

void ZVBaseProfileViewController::uploadImg(const Json& userId, const std::string& path) {
    startLoadingAnimation();
    // Each new upload starts from Uploading, which clears an earlier Failed or Uploaded. It is set
    // before the request goes out because the redirect and result handlers both decide by this
    // state.
    portrait_ = Portrait::Uploading;
    // A user id that cannot be read from the JSON value is sent as 0.
    auto uid = ZVUserIdFromJson(userId).value_or(0);
    fileUploadRO_ = ZVUserInstance::sportMgr()->uploadHeadWebOfMid(
        tickets_.issue(kUploadHead), ZVDataSolver::uploadHeadWebUserId(uid, successUrl_, failUrl_), path, "logo_file");
    // Without a request object there is nothing to attach the handler to, so the upload counts as
    // failed at once.
    if (!fileUploadRO_) {
        portraitUploadFailed();
        return;
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    std::string success = successUrl_;
    // The server reports the outcome by redirecting to one of the two marker addresses, so the
    // redirect is the real answer to the upload. The handler captures a weak page reference and
    // its own copy of the success address.
    fileUploadRO_->setRedirectHandler(
        [weak, success](const platform::net::Request& next,
                        const platform::net::Response&) -> std::optional<platform::net::Request> {
            auto self = std::dynamic_pointer_cast<ZVBaseProfileViewController>(weak.lock());
            if (!self) return std::nullopt;
            // The match is exact. A redirect to any other address, not only the fail marker,
            // counts as a failure.
            if (next.url == success) {
                self->portrait_ = Portrait::Uploaded;
                self->endLoadingAnimation();
            } else {
                self->portraitUploadFailed();
            }
            // Both outcomes return no request, since the marker address only has to be compared,
            // not loaded.
            return std::nullopt;
        });
}

void ZVBaseProfileViewController::portraitUploadFailed() {
    // Keeps one failed upload from raising two alerts, since both the redirect and the result
    // handler can end up here. The next uploadImg sets the state back to Uploading and so allows a
    // new alert.
    if (portrait_ == Portrait::Failed) return;
    portrait_ = Portrait::Failed;
    endLoadingAnimation();
    popSingleBtnMsg(MSLocalizedString("ZVBaseProfileViewController.headUploadFail.msg"), "");
}

void ZVBaseProfileViewController::msUploadHeadFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kUploadHead)) return;
    // For example, after a redirect to the success marker the state is already Uploaded, and a
    // failure result for the same request no longer changes it.
    if (portrait_ != Portrait::Uploading) return;  // the redirect decided
    // Without the success marker only a plain success answer counts; a
    // failure is never taken for a stored portrait.
    bool plainSuccess = result->success && result->data.is_object() && result->data.contains("code");
    if (plainSuccess) {
        portrait_ = Portrait::Uploaded;
        return;
    }
    // The state still becomes Failed without an alert, so that nextStepClick asks for another try.
    if (!result->success && ZVLoginFlow::isQuietFailure(*result)) {
        portrait_ = Portrait::Failed;  // the shell reports the network itself
        return;
    }
    portraitUploadFailed();
}

// ---------------------------------------------------------------- sex and next

void ZVBaseProfileViewController::sexValueChange(platform::ui::SegmentedControl& control) {
    // The segment index is stored unchanged, so the segments must follow the order used by the
    // buttons: 0 for male, 1 for female.
    sex_ = control.selectedSegmentIndex();
}

void ZVBaseProfileViewController::maleClick() {
    // 0 stands for male and 1 for female, while -1 means no choice yet, which nextStepClick
    // rejects. The value goes to the server as it is.
    sex_ = 0;
    // The two buttons act as a pair: each tap restyles both, so that exactly the chosen one has
    // the light background.
    if (auto b = maleBtn.lock()) {
        b->setBackgroundColor(platform::Color::white(1, 0.8));
        b->setTitleColor(platform::Color::rgb255(28, 192, 25));
    }
    if (auto b = famaleBtn.lock()) {
        b->setBackgroundColor(platform::Color::clear());
        b->setTitleColor(platform::Color::white(1, 0.9));
    }
}

void ZVBaseProfileViewController::famaleClick() {
    sex_ = 1;
    // Mirrors maleClick with the colours swapped; a change to the selected look has to be made in
    // both methods.
    if (auto b = famaleBtn.lock()) {
        b->setBackgroundColor(platform::Color::white(1, 0.8));
        b->setTitleColor(platform::Color::rgb255(28, 192, 25));
    }
    if (auto b = maleBtn.lock()) {
        b->setBackgroundColor(platform::Color::clear());
        b->setTitleColor(platform::Color::white(1, 0.9));
    }
}

void ZVBaseProfileViewController::nextStepClick() {
    std::string nick = textNick.lock() ? textNick.lock()->text() : "";
    const char* msg = nullptr;
    // The checks run in order and the first that fails decides the message, so the user sees one
    // problem at a time. The variable holds a text key, which is translated only when the message
    // is shown.
    if (ZVTools::isEmpty(nick)) msg = MSLocalizedKey("ZVBaseProfileViewController.nickNull.msg");
    else if (profileCharCount(nick) >= 13) msg = MSLocalizedKey("ZVBaseProfileViewController.nickTooLong.msg");
    else if (sex_ == -1) msg = MSLocalizedKey("ZVBaseProfileViewController.sexNull.msg");
    else if (!filePath_ || filePath_->empty()) msg = MSLocalizedKey("ZVBaseProfileViewController.headNull.msg");
    // A picture counts once the server has it; a failed upload asks for
    // another try (a tap on the portrait).
    else if (portrait_ == Portrait::Failed) msg = MSLocalizedKey("ZVBaseProfileViewController.headUploadFail.msg");
    else if (portrait_ != Portrait::Uploaded) msg = MSLocalizedKey("ZVBaseProfileViewController.headNull.msg");
    if (msg) {
        popSingleBtnMsg(MSLocalizedString(msg), "");
        return;
    }
    // This model only carries the values of the request. The shared user model receives nick and
    // sex in msModifyUserInfoFinished, once the server has accepted them.
    auto model = UserModel::initWithDic(Json::object());
    model->nick = nick;
    auto uid = ZVSharedMemoryStore::sharedInstance()->userId();
    // Without a stored user id the field is sent as JSON null.
    model->userID = uid ? Json(*uid) : Json();
    model->sex = sex_;
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->modifyUserInfoOfMid(tickets_.issue(kModifyUserInfo),
                                                    ZVDataSolver::modifyUserInfo(*model));
}

void ZVBaseProfileViewController::msModifyUserInfoFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // Everything below, including the change of the root screen, happens only for the answer to
    // this page's own request.
    if (!tickets_.take(result, kModifyUserInfo)) return;
    if (!result->success) {
        if (ZVLoginFlow::isQuietFailure(*result)) return;
        ui::AlertView::make(MSLocalizedString("common.msg"),
                            result->error && result->error->msg ? *result->error->msg : "", {},
                            MSLocalizedString("common.ok"))
            ->show();
        return;
    }
    auto store = ZVSharedMemoryStore::sharedInstance();
    Json phone = store->getData(ZVSharedMemoryStore::kVerifyPhoneKey);
    // The login is saved only if a phone number is in the shared store; a missing password is
    // saved as an empty string.
    if (phone.is_string())
        ZVTools::saveLoginAccount(phone.get<std::string>(), ZVTools::getLoginPassword().value_or(""));
    UserDefaults::standard().synchronize();
    auto model = UserModel::shareUserModel();
    model->nick = textNick.lock() ? textNick.lock()->text() : "";
    model->sex = sex_;
    ZVTools::uploadBaiduChannelId();
    auto token = UserDefaults::standard().stringForKey(ZVTools::kPushTokenKey);
    // The token is sent only if one has been stored. The answer is not awaited: gotoNextStep
    // follows directly, so a slow or failed push registration does not hold up the user.
    if (!ZVTools::isEmpty(token)) {
        auto uid = store->userId();
        ZVUserInstance::sportMgr()->pusherIndexIosOfMid(
            tickets_.issue(kPushToken), ZVDataSolver::pusherIndexIos(uid ? Json(*uid) : Json(), *token));
    }
    gotoNextStep();
}

void ZVBaseProfileViewController::msPushIndexIosFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // Takes the ticket back and ignores the outcome, so a failed registration raises no alert
    // here.
    tickets_.take(result, kPushToken);
}

void ZVBaseProfileViewController::gotoNextStep() {
    auto root = ui::ScreenFactory::create(ZVLoginFlow::kRootTabBarClass);
    // If the tab bar cannot be created, the current page stays in place.
    if (!root) return;
    std::shared_ptr<ui::Window> window;
    // The key window is preferred, and the main window from ZVTools is used when there is none.
    if (auto* key = ui::Window::keyWindow()) window = key->sharedAs<ui::Window>();
    if (!window) window = ZVTools::getMainWindow();
    // Replacing the root, where a push would keep the old stack, leaves no way back to the login
    // and profile pages.
    if (window) window->setRootViewController(root);
}

void ZVBaseProfileViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
