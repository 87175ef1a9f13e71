/*
 * Shows one medal in a white window centred on a dimmed screen, with its picture, a
 * congratulation, a share button and a close button. The opener supplies the medal through the
 * bound model property; loadView builds the controls and viewDidLoad then fills them from that
 * medal. The constructor hands the base share screen this class name and a request number, and
 * dismiss picks the closing animation.
 */
#include "sharing/medal/zv_draw_medal_view_controller.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/ui/makers.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "rewards/medal/zv_medal_image_table.h"
#include "rewards/medal/zv_user_honor_view_controller.h"
#include "sharing/medal/zv_medal_view_controller.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {
constexpr int kPopupRewardRequest = 13;
// Leaves the navigation bar and tab bar as they are.
constexpr int kKeepBars = 5;
const Color kPopupGreen = Color::rgb255(28, 192, 25);
}  // namespace

ZVDrawMedalViewController::ZVDrawMedalViewController() : ZVMedalShareScreen(kClassName, kPopupRewardRequest) {
    setClassName(kClassName);
    showModel = kKeepBars;
    // An opener passes the medal in under this name, so it must match the key given to the screen
    // factory.
    bindProperty("model", model);
}

void ZVDrawMedalViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVDrawMedalViewController>(kClassName);
}

void ZVDrawMedalViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const Rect screen = ui::Screen::bounds();
    const double w = kWindowSize[0], h = kWindowSize[1];
    root->setBackgroundColor(Color::white(0, 0.5));
    windowView = ui::make<ui::View>(Rect::make((screen.width() - w) / 2, (screen.height() - h) / 2, w, h));
    windowView->setBackgroundColor(Color::white());
    medalImageView = std::make_shared<ui::ImageView>();
    // Stacked in window coordinates: picture from 40 to 210, text from 225 to 275, share button
    // from 290 to 332.
    medalImageView->setFrame(Rect::make((w - 170) / 2, 40, 170, 170));
    medalImageView->contentMode = ui::ContentMode::ScaleAspectFit;
    congratulationsLabel =
        ui::makeLabel(Rect::make(10, 225, w - 20, 50), 17, Color::rgb255(51, 51, 51), ui::TextAlignment::Center);
    // Zero lifts the line limit, so a long translation can wrap.
    congratulationsLabel->numberOfLines = 0;
    shareBtn = ui::makeButton(Rect::make(40, 290, w - 80, 42));
    shareBtn->setBackgroundColor(kPopupGreen);
    ui::addTarget(*shareBtn, weakAs<ZVDrawMedalViewController>(), &ZVDrawMedalViewController::shareClick);
    closeBtn = ui::makeButton(Rect::make(w - 44, 0, 44, 44), Color::rgb255(160, 160, 160));
    closeBtn->setTitle("×");
    if (auto* t = closeBtn->titleLabel()) t->font = platform::Font::systemFont(28);
    ui::addTarget(*closeBtn, weakAs<ZVDrawMedalViewController>(), &ZVDrawMedalViewController::closeWindow);
    for (const auto& v :
         std::initializer_list<std::shared_ptr<ui::View>>{medalImageView, congratulationsLabel, shareBtn, closeBtn})
        windowView->addSubview(v);
    root->addSubview(windowView);
}

void ZVDrawMedalViewController::viewDidLoad() {
    ZVMedalShareScreen::viewDidLoad();
    windowView->layer().cornerRadius = 8;
    windowView->layer().masksToBounds = true;
    shareBtn->layer().cornerRadius = 3;
    honorColorDic = ZVMedalImageTable::dictionary("");
    if (model) {
        // A medal with no key, or one the table lacks, yields an empty picture name; the icon URL
        // is passed along either way.
        const auto it = honorColorDic.find(model->key.value_or(""));
        showMedalPicture(*medalImageView, it != honorColorDic.end() ? it->second : std::string(),
                         model->iconUrl.value_or(""), true);
    }
    isViewAppear = true;
    // Replaces the plain share title that msLangInit writes; a later msLangInit call would put the
    // plain one back.
    shareBtn->setTitle(shareButtonTitle());
}

void ZVDrawMedalViewController::msLangInit() {
    ZVMedalShareScreen::msLangInit();
    congratulationsLabel->setText(MSLocalizedString("ZVDrawMedalViewController.congratulationsLabel.text"));
    shareBtn->setTitle(MSLocalizedString("common.share.noicon.title"));
}

void ZVDrawMedalViewController::msBindHttpNotifycation() { bindShareNotifications(); }

void ZVDrawMedalViewController::dismiss() {
    isViewAppear = false;
    // The animation type sits in a shared manager, so it is set before the dismissal begins.
    ZVControllerAnimationMgr::shareMgr()->setAnimationType(ZVControllerAnimationMgr::kAnimationDownSpring);
    dismissViewController(true);
}

// Must run before the hall, the detail or the popup is created by class name.
void ZVRegisterMedalScreens() {
    ZVUserHonorViewController::registerScreen();
    ZVMedalViewController::registerScreen();
    ZVDrawMedalViewController::registerScreen();
}
