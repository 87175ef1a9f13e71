/*
 * Lets users edit their own profile and see their follow and feed counts. Loading copies the
 * shared UserModel into the nickname field, sex_ and the shared memory store; the edits stay there
 * until doneClick gathers them into one request. The portrait takes a separate path and is
 * uploaded as soon as it is picked, its outcome read from a redirect. Each request carries a
 * ticket from tickets_, and its result handler takes that ticket before doing anything else. After
 * a successful save or upload the account manager is told to fetch the profile again, and the
 * shared model is not changed here.
 */
#include "profile/edit/zv_user_info_modify.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "account/manager/zv_account_mgr.h"
#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"
#include "platform/widgets/remote_image.h"
#include "shell/base/zv_prompt.h"
#include "shell/login/zv_login_flow.h"
#include "shell/statistics/zv_statistics_mgr.h"
#include "shell/web/zv_web_view_controller.h"

namespace answer = platform::answer;

namespace ui = platform::ui;

namespace {

// Keys of the shared memory store for the choices not yet saved. viewDidLoad fills them,
// showPendingChoices displays them and doneClick sends them.
constexpr const char* kModifyLoveSportsKey = "lovesports";
constexpr const char* kModifyProvinceKey = "province";
constexpr const char* kModifyCityKey = "city";

// Gives an empty text for an id that cannot be read as a number; askCounts takes that as having no
// user to ask for.
std::string modifyIdText(const Json& id) {
    if (auto uid = ZVUserIdFromJson(id)) return std::to_string(*uid);
    return "";
}

// UTF-16 code units of a UTF-8 text: characters beyond the basic plane count twice.
std::size_t modifyUtf16Units(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        // Bytes of the form 10xxxxxx continue a character already counted at its first byte.
        if ((c & 0xC0) == 0x80) continue;
        // A first byte of F0 or more starts a four-byte character, which takes a surrogate pair in
        // UTF-16. The bytes 61, C3 A9, F0 9F 98 80 are three characters and count 1 + 1 + 2 = 4.
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

}  // namespace

ZVUserInfoModify::ZVUserInfoModify() {
    setClassName(kClassName);
    showModel = kShowNone;
    // The list holds pointers to the members because an initializer list copies its elements: with
    // plain weak pointers the copies would be bound and the members would stay empty.
    for (auto [name, outlet] : std::initializer_list<std::pair<const char*, std::weak_ptr<ui::Label>*>>{
             {"sexLB", &sexLB},
             {"sexTitleLabel", &sexTitleLabel},
             {"mTitleLabel", &mTitleLabel},
             {"nameTitleLabel", &nameTitleLabel},
             {"nameLabel", &nameLabel},
             {"rankLabel", &rankLabel},
             {"dynamicNumLabel", &dynamicNumLabel},
             {"followNumLabel", &followNumLabel},
             {"followedNumLabel", &followedNumLabel},
             {"areaLB", &areaLB},
             {"areaTitleLabel", &areaTitleLabel},
             {"sportLB", &sportLB},
             {"sportTitleLabel", &sportTitleLabel},
             {"bindTitleLabel", &bindTitleLabel},
             {"dynamicTitleLabel", &dynamicTitleLabel},
             {"followTitleLabel", &followTitleLabel},
             {"followedTitleLabel", &followedTitleLabel}})
        bindOutlet(name, *outlet);
    bindOutlet("imgPortrait", imgPortrait);
    bindOutlet("textNick", textNick);
    bindOutlet("cmpltBtn", cmpltBtn);
    bindOutlet("userDynamicBtn", userDynamicBtn);
    bindOutlet("userFollowBtn", userFollowBtn);
    bindOutlet("userFollowedBtn", userFollowedBtn);
    using Action = void (ZVUserInfoModify::*)();
    // These methods take no sender, so one small wrapper serves them all. The names must equal
    // those used in the interface description.
    for (auto [name, action] : std::initializer_list<std::pair<const char*, Action>>{
             {"sexChooserClicked:", &ZVUserInfoModify::sexChooserClicked},
             {"kindChooserClicked:", &ZVUserInfoModify::kindChooserClicked},
             {"districtChooserClicked:", &ZVUserInfoModify::districtChooserClicked},
             {"doneClick:", &ZVUserInfoModify::doneClick},
             {"goBack:", &ZVUserInfoModify::goBack},
             {"backgroundDown:", &ZVUserInfoModify::backgroundDown},
             {"dynamicClick:", &ZVUserInfoModify::dynamicClick},
             {"followClick:", &ZVUserInfoModify::followClick},
             {"followedClick:", &ZVUserInfoModify::followedClick},
             {"bindAccount:", &ZVUserInfoModify::bindAccount}})
        bindAction(name, [this, action](ui::Responder*) { (this->*action)(); });
    // Kept apart from the table because it needs the sender, the field whose editing was ended.
    bindAction("onEditEndAndExit:", [](ui::Responder* sender) {
        if (sender) sender->resignFirstResponder();
    });
}

void ZVUserInfoModify::registerScreen() { ui::ScreenFactory::registerClass<ZVUserInfoModify>(kClassName); }

// Only 1 reads as female; 0 and any other value read as male.
std::string ZVUserInfoModify::sexText(std::int64_t sex) {
    return MSLocalizedString(sex == 1 ? "common.user.sex.female" : "common.user.sex.male");
}

// The size is part of the address, so each size is cached under an address of its own. The address
// does not change when the picture does, which is why the upload handler has to remove the cached
// copies.
std::string ZVUserInfoModify::headUrl(const Json& userId, int size) {
    return ZVURL::HOST() + MSFormatv("/sport/get_head?user_id=%@&size=%d", modifyIdText(userId), size);
}

// Returns either a nickname or the key of a refusal text, never both. The accepted text is
// returned as typed, without trimming. The limit counts UTF-16 units, and a text of exactly
// kNickMaxUnits still passes.
ZVUserInfoModify::NickCheck ZVUserInfoModify::checkNick(const std::string& typed) {
    if (ZVTools::isEmpty(typed)) return {std::nullopt, "nickname can't be blank, please fill in "};
    if (modifyUtf16Units(typed) > kNickMaxUnits) return {std::nullopt, "ZVBaseProfileViewController.nickTooLong.msg"};
    return {typed, nullptr};
}

// ---------------------------------------------------------------- load and appear

void ZVUserInfoModify::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    const std::string host = platform::Settings::shared().text(ZVLoginFlow::kUploadMarkerHostSetting);
    // The two marker addresses are sent with the portrait upload and later compared as whole texts
    // with the redirect's target, so both uses must take them from these fields.
    successUrl_ = host + "/success";
    failUrl_ = host + "/fail";
    // The shared profile is only read by this screen. Leaving without saving therefore needs no
    // undoing.
    user_ = UserModel::shareUserModel();
    if (auto f = textNick.lock()) f->setText(answer::text(user_->nick).value_or(""));
    if (auto l = nameLabel.lock()) l->setText(answer::text(user_->nick).value_or(""));
    auto store = ZVSharedMemoryStore::sharedInstance();
    // Each opening overwrites the store with the profile's values, so choices left over from an
    // abandoned edit do not come back. A value that is not text, such as null, is stored as an
    // empty text.
    store->saveData(user_->loveSports.is_string() ? user_->loveSports : Json(""), kModifyLoveSportsKey);
    store->saveData(user_->province.is_string() ? user_->province : Json(""), kModifyProvinceKey);
    store->saveData(user_->city.is_string() ? user_->city : Json(""), kModifyCityKey);
    sex_ = static_cast<std::int64_t>(platform::numberValue(user_->sex));
    if (auto iv = imgPortrait.lock()) {
        // Half of the 60-point side, which makes the portrait a circle; the mask is what cuts the
        // picture to it.
        iv->layer().cornerRadius = 30;
        iv->layer().masksToBounds = true;
        iv->userInteractionEnabled = true;
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        // The screen owns the view, the view its recognizer and the recognizer this closure. A
        // strong pointer here would close the ring and keep the screen alive after it is left.
        std::weak_ptr<ZVUserInfoModify> weak = weakAs<ZVUserInfoModify>();
        tap->addTarget([weak](ui::GestureRecognizer&) {
            if (auto self = weak.lock()) self->portraitClicked();
        });
        iv->addGestureRecognizer(tap);
        platform::widgets::setImageWithUrl(*iv, headUrl(user_->userID, 160), ui::imageNamed("default_avatar"));
    }
    // This label shows the sex from the profile and is set at loading; the chooser changes sexLB
    // alone.
    if (auto l = rankLabel.lock())
        l->setText(MSLocalizedString(sex_ == 1 ? "common.user.sex.female2" : "common.user.sex.male2"));
    msLangInit();
}

// The lines below set wording only and leave the typed nickname and the chosen values alone, so
// running them again loses no edits.
void ZVUserInfoModify::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto f = textNick.lock()) {
        f->placeholder = MSLocalizedString("ZVUserInfoModify.textNick.placeholder");
        f->placeholderColor = platform::Color::white(0.75);
    }
    struct Text {
        std::weak_ptr<ui::Label>* label;
        const char* key;
    };
    for (const Text& t : {Text{&sexTitleLabel, "ZVUserInfoModify.sexTitleLabel.text"},
                          Text{&mTitleLabel, "ZVUserInfoModify.mTitleLabel.text"},
                          Text{&nameTitleLabel, "ZVUserInfoModify.nameTitleLabel.text"},
                          Text{&areaTitleLabel, "ZVUserInfoModify.areaTitleLabel.text"},
                          Text{&sportTitleLabel, "ZVUserInfoModify.sportTitleLabel.text"},
                          Text{&bindTitleLabel, "ZVUserInfoModify.bindTitleLabel.text"},
                          Text{&dynamicTitleLabel, "ZVUserInfoModify.dynamicTitleLabel.text"},
                          Text{&followTitleLabel, "ZVUserInfoModify.followTitleLabel.text"},
                          Text{&followedTitleLabel, "ZVUserInfoModify.followedTitleLabel.text"}})
        if (auto l = t.label->lock()) l->setText(MSLocalizedString(t.key));
    if (auto b = cmpltBtn.lock()) b->setTitle(MSLocalizedString("ZVUserInfoModify.cmpltBtn.title"));
}

// The will-appear work waits for the first layout: the count buttons take
// their places from the laid-out screen.
void ZVUserInfoModify::viewWillAppear(bool animated) {
    // Before the first layout the whole call is dropped, the base class's part included;
    // viewDidLayoutSubviews makes up for both. On later appearances, such as the return from a
    // chooser, the flag is set and the work is done here.
    if (!laidOut_) return;
    ZVBaseViewController::viewWillAppear(animated);
    willAppearStep();
}

void ZVUserInfoModify::viewDidLayoutSubviews() {
    ZVBaseViewController::viewDidLayoutSubviews();
    if (laidOut_) return;
    // Set before the work starts: the new button frames may cause another layout pass, which then
    // returns at the test above.
    laidOut_ = true;
    // The base method is named explicitly. This class's own override would run willAppearStep too,
    // and the step would be done twice.
    ZVBaseViewController::viewWillAppear(false);
    willAppearStep();
}

// Runs at every appearance after the first layout, so the rows pick up what the store holds by
// then, the counts are asked for again and the statistics event is sent again.
void ZVUserInfoModify::willAppearStep() {
    if (auto l = sexLB.lock()) l->setText(sexText(sex_));
    showPendingChoices();
    // The description places the two buttons for a 320-wide page; here they share the real width,
    // for example 187.5 points each at 375. Their y and height are kept.
    const double half = view()->width() / 2;
    if (auto b = userFollowBtn.lock()) b->setFrame(platform::Rect::make(0, b->frame().y(), half, b->frame().height()));
    if (auto b = userFollowedBtn.lock())
        b->setFrame(platform::Rect::make(half, b->frame().y(), half, b->frame().height()));
    askCounts();
    ZVAppInstance::statisticsMgr()->event("modifyPersonInfo");
}

// The area and sports rows show what the next save sends.
void ZVUserInfoModify::showPendingChoices() {
    auto store = ZVSharedMemoryStore::sharedInstance();
    const std::string province = answer::text(store->getData(kModifyProvinceKey)).value_or(""),
                      city = answer::text(store->getData(kModifyCityKey)).value_or("");
    // A missing city, or one named like its province, gives a single name: "Beijing" and "Beijing"
    // show as "Beijing", while "Hebei" and "Baoding" show as "Hebei Baoding".
    if (auto l = areaLB.lock()) l->setText(city.empty() || city == province ? province : province + " " + city);
    if (auto l = sportLB.lock()) l->setText(answer::text(store->getData(kModifyLoveSportsKey)).value_or(""));
}

// Results are observed by notification name and not per request, which is why each handler starts
// by taking its ticket.
void ZVUserInfoModify::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_USER_NUM", &ZVUserInfoModify::msGetUserNumFinished);
    observeResult("NTF_HTTP_MODIFY_USER_INFO", &ZVUserInfoModify::msModifyUserInfoFinished);
    observeResult("NTF_HTTP_UPLOAD_HEAD_WEB", &ZVUserInfoModify::msUploadHeadFinished);
}

// ---------------------------------------------------------------- counts

void ZVUserInfoModify::askCounts() {
    // Without a readable id no ticket is issued and nothing is sent, so the number labels keep
    // what they show.
    if (modifyIdText(user_->userID).empty()) return;
    ZVUserInstance::sportMgr()->getUserNumOfMid(tickets_.issue(kCounts),
                                                ZVDataSolver::getUserNumWithUserID(modifyIdText(user_->userID)));
}

void ZVUserInfoModify::msGetUserNumFinished(const MSBaseResult& r) {
    // The ticket test has to come first. A result that is not for this request must not end the
    // loading animation of a running save or upload.
    if (!tickets_.take(r, kCounts)) return;
    endLoadingAnimation();
    // A failed count request shows no message; the labels are left as they were.
    if (!r.success || !r.data.is_object()) return;
    auto number = [&](const char* key) {
        // The server's number may come as a number or as text. 12.0 is rounded to an integer and
        // shows as "12" without decimals, the text "12" is used as it stands, and a missing key
        // gives an empty label.
        const Json& v = r.data.contains(key) ? r.data[key] : Json();
        if (v.is_number()) return std::to_string(static_cast<std::int64_t>(std::llround(v.get<double>())));
        return answer::text(v).value_or("");
    };
    if (auto l = followNumLabel.lock()) l->setText(number("follow_num"));
    if (auto l = followedNumLabel.lock()) l->setText(number("followed_num"));
    if (auto l = dynamicNumLabel.lock()) l->setText(number("dynamic_num"));
}

// ---------------------------------------------------------------- sex

void ZVUserInfoModify::sexChooserClicked() {
    backgroundDown();
    std::weak_ptr<ZVUserInfoModify> weak = weakAs<ZVUserInfoModify>();
    // Builds one handler per entry and keeps the sex by value, because the sheet is answered after
    // this method has returned. The choice changes only sex_ and its label; the server learns of
    // it from doneClick.
    auto choose = [weak](std::int64_t sex) {
        return [weak, sex] {
            auto self = weak.lock();
            if (!self) return;
            self->sex_ = sex;
            if (auto l = self->sexLB.lock()) l->setText(sexText(sex));
        };
    };
    ZVPrompt::sheet(view().get(), "", {MSLocalizedString("common.cancel"), nullptr},
                    {{MSLocalizedString("common.user.sex.male"), choose(0)},
                     {MSLocalizedString("common.user.sex.female"), choose(1)}});
}

// ---------------------------------------------------------------- portrait

void ZVUserInfoModify::portraitClicked() {
    backgroundDown();
    std::weak_ptr<ZVUserInfoModify> weak = weakAs<ZVUserInfoModify>();
    auto camera = [weak] {
        auto self = weak.lock();
        auto picker = self ? ZVTools::openCameraWithIsAllowsEditing(true) : nullptr;
        if (!picker) return;  // no camera: nothing happens
        picker->cameraDevice = platform::widgets::CameraDevice::Front;
        self->presentPicker(picker);
    };
    auto album = [weak] {
        if (auto self = weak.lock()) self->presentPicker(ZVTools::openSystemImageWithIsAllowsEditing(true));
    };
    ZVPrompt::pictureSource(view().get(), camera, album);
}

void ZVUserInfoModify::presentPicker(const std::shared_ptr<platform::widgets::ImagePickerController>& picker) {
    // The album path hands over its picker untested, so a missing one stops here. The camera path
    // has to test earlier because it sets the camera device first.
    if (!picker) return;
    picker->delegate = weakAs<platform::widgets::ImagePickerDelegate>();
    picker->modalPresentationStyle = ui::PresentationStyle::OverCurrentContext;
    presentViewController(picker, true);
}

void ZVUserInfoModify::imagePickerDidCancel(platform::widgets::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

void ZVUserInfoModify::imagePickerDidFinishPicking(platform::widgets::ImagePickerController& picker,
                                                   const platform::widgets::PickedMedia& media) {
    if (media.mediaType != platform::widgets::kMediaTypeImage) return;  // the picker stays
    // The cropped picture is preferred; the original serves when the picker gives no edited one.
    auto image = media.editedImage ? media.editedImage : media.originalImage;
    // 300 x 300 points whatever the crop's shape; the server keeps it as it comes.
    auto scaled = ZVTools::imageWithImageResize(image, {kPortraitSide, kPortraitSide});
    // Closed before the checks that follow, so that a failure message appears on this screen and
    // not behind the picker.
    picker.dismissViewController(true);
    if (!scaled) return;
    const std::string folder = platform::Sandbox::shared().documentsPath();
    platform::files::makeDirectories(folder);
    const std::string path = folder + kPortraitFileName;
    // PNG is tried first, and JPEG at quality 0.75 only when PNG gives no bytes. If both are
    // empty, the next test treats it like a failed write, so no empty file is uploaded.
    auto bytes = scaled->pngData();
    if (bytes.empty()) bytes = scaled->jpegData(0.75);
    if (bytes.empty() || !platform::files::writeAtomic(path, std::string(bytes.begin(), bytes.end()))) {
        MSLOG_ERROR("the portrait could not be written to %@", path);
        popSingleBtnMsg(MSLocalizedString("fail to upload the image,please try again later"), "");
        return;
    }
    filePath_ = path;
    if (auto iv = imgPortrait.lock()) {
        // A download of the old avatar may still be running and would replace the new picture when
        // it arrives, so it is cancelled before the image is set.
        platform::widgets::cancelImageLoad(*iv);
        iv->image = scaled;
        iv->layer().cornerRadius = 30;
        iv->setNeedsDisplay();
    }
    // Started before the upload because uploadPortrait can fail at once, and portraitFailed then
    // ends the animation.
    startLoadingAnimation();
    uploadPortrait(path);
}

void ZVUserInfoModify::uploadPortrait(const std::string& path) {
    const std::int64_t uid = ZVUserIdFromJson(user_->userID).value_or(0);
    // Cleared before the request goes out. Left at true from an earlier upload, it would make
    // msUploadHeadFinished keep quiet about a failure of this one.
    uploadDecided_ = false;
    upload_ = ZVUserInstance::sportMgr()->uploadHeadWebOfMid(
        tickets_.issue(kPortrait), ZVDataSolver::uploadHeadWebUserId(uid, successUrl_, failUrl_), path, "logo_file");
    // Without an upload object there is no redirect to wait for, so the failure is told
    // immediately.
    if (!upload_) {
        portraitFailed();
        return;
    }
    // The server ends the upload by sending the app to one of the two
    // markers; the redirect is read, never followed. The handler holds the
    // screen weakly: after a success the caches and the profile are renewed
    // even when the user has left the screen.
    std::weak_ptr<ZVUserInfoModify> weak = weakAs<ZVUserInfoModify>();
    // The marker and the user id are copied into the handler, which can then judge the redirect
    // and clear the caches without the screen.
    const std::string success = successUrl_;
    const Json userId = user_->userID;
    upload_->setRedirectHandler(
        [weak, success, userId](const platform::net::Request& next,
                                const platform::net::Response& redirect) -> std::optional<platform::net::Request> {
            MSLOG_INFO("portrait upload redirected from %@ to %@", MSLog::maskQuery(redirect.url),
                       MSLog::maskQuery(next.url));
            // Only an exact match with the success marker counts. The fail marker and any other
            // target are both treated as a failure.
            const bool ok = next.url == success;
            // The handler itself only compares and logs; the work on caches, account and views is
            // handed to the main run loop.
            platform::RunLoop::main().post([weak, ok, userId] {
                if (ok) {
                    // The new portrait has the same addresses as the old one, so copies cached
                    // under these three sizes would go on showing the old picture. 160 is the size
                    // this screen loads.
                    for (int size : {160, 120, 80}) platform::widgets::removeCachedImage(headUrl(userId, size));
                    ZVUserInstance::accountMgr()->setNeedGetUserInfo();
                }
                auto self = weak.lock();
                if (!self) return;
                if (ok) self->portraitUploaded();
                else self->portraitFailed();
            });
            return std::nullopt;
        });
}

void ZVUserInfoModify::portraitUploaded() {
    // Records that the outcome is known, so that a request result arriving afterwards adds no
    // second message.
    uploadDecided_ = true;
    endLoadingAnimation();
}

void ZVUserInfoModify::portraitFailed() {
    uploadDecided_ = true;
    endLoadingAnimation();
    popSingleBtnMsg(MSLocalizedString("fail to upload the image,please try again later"), "");
}

void ZVUserInfoModify::msUploadHeadFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kPortrait)) return;
    endLoadingAnimation();
    if (uploadDecided_) return;  // the redirect told
    // No marker came back: a refused or failed upload is not taken for a
    // kept picture (the network failures the shell reports itself).
    uploadDecided_ = true;
    if (r.success || ZVLoginFlow::isQuietFailure(r)) return;
    popSingleBtnMsg(MSLocalizedString("fail to upload the image,please try again later"), "");
}

// ---------------------------------------------------------------- saving

void ZVUserInfoModify::doneClick() {
    backgroundDown();
    auto store = ZVSharedMemoryStore::sharedInstance();
    // The values go into a new model and not into user_, so a refused nickname or a failed save
    // leaves the shared profile as it was.
    auto model = std::make_shared<UserModel>();
    model->userID = user_->userID;
    model->sex = sex_;
    model->loveSports = store->getData(kModifyLoveSportsKey);
    model->province = store->getData(kModifyProvinceKey);
    model->city = store->getData(kModifyCityKey);
    // If the field is gone, an empty text is checked and refused as blank, so a save without a
    // nickname is never sent.
    const auto check = checkNick(textNick.lock() ? textNick.lock()->text() : "");
    if (!check.nick) {
        // The refusal comes before the animation starts and the ticket is issued, so there is
        // nothing to take back.
        popSingleBtnMsg(MSLocalizedString(check.refusalKey), "");
        return;
    }
    model->nick = *check.nick;
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->modifyUserInfoOfMid(tickets_.issue(kSave), ZVDataSolver::modifyUserInfo(*model));
}

void ZVUserInfoModify::msModifyUserInfoFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kSave)) return;
    endLoadingAnimation();
    // On success the profile is marked for fetching and the screen closes. On failure the screen
    // stays open with the entered values, and the user can try again.
    if (r.success) {
        ZVUserInstance::accountMgr()->setNeedGetUserInfo();
        if (auto nav = navigationController()) nav->popViewController(true);
        return;
    }
    if (ZVLoginFlow::isQuietFailure(r)) return;
    popSingleBtnMsg(MSLocalizedString("fail to revise the information of the user,please try again later."), "");
}

// ---------------------------------------------------------------- ways out

void ZVUserInfoModify::push(const std::shared_ptr<ui::ViewController>& screen) {
    // Callers pass on the factory's result without testing it; an absent screen ends here and
    // nothing opens.
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

// Leaves without saving. The choices in the store are not cleared here; the next viewDidLoad
// replaces them.
void ZVUserInfoModify::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Called first by the sheet, chooser and save actions so that the keyboard is closed before they
// go on. The typed text stays in the field.
void ZVUserInfoModify::backgroundDown() {
    if (auto f = textNick.lock()) f->resignFirstResponder();
}

void ZVUserInfoModify::kindChooserClicked() {
    backgroundDown();
    // The screen is created by its registered name, so its class need not be known here, but the
    // name must stay equal to its kClassName.
    push(ui::ScreenFactory::create("ZVUserInfoModifyFavSport"));
}

void ZVUserInfoModify::districtChooserClicked() {
    backgroundDown();
    const std::string province = answer::text(user_->province).value_or(""),
                      city = answer::text(user_->city).value_or("");
    MSLOG_INFO("area shown first: %@ %@", province, city);
    push(ui::ScreenFactory::create("ZVUserInfoModifyfArea", {{"province", province}, {"city", city}}));
}

void ZVUserInfoModify::dynamicClick() {
    std::string host = platform::Settings::shared().text("web.feed_host", "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty()) return;
    auto web = std::make_shared<ZVWebViewController>();
    web->setUrl(host + MSFormatv("/feed/feedFlow?feed_type=my&user_id=%@", modifyIdText(user_->userID)));
    push(web);
}

void ZVUserInfoModify::followClick() {
    // Both count buttons open the same screen class; showType alone tells it which list is wanted,
    // 1 from here and 2 from followedClick. An id that cannot be read is passed as 0.
    push(ui::ScreenFactory::create("ZVFollowViewController",
                                   {{"userId", ZVUserIdFromJson(user_->userID).value_or(0)}, {"showType", 1}}));
}

void ZVUserInfoModify::followedClick() {
    push(ui::ScreenFactory::create("ZVFollowViewController",
                                   {{"userId", ZVUserIdFromJson(user_->userID).value_or(0)}, {"showType", 2}}));
}

// Opens the binding screen under the name held by the login flow and passes no values to it. Edits
// made on this page are neither saved nor dropped by going there.
void ZVUserInfoModify::bindAccount() { push(ui::ScreenFactory::create(ZVLoginFlow::kBindAccountClass)); }
