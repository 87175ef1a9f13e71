/*
 * Shows one medal at a time and lets one button share it or collect it, by the medal's state.
 * Appearing, stepping and the end of a collect all go through showMedalWithHonorModel, which finds
 * the medal's index again and then fills the views that loadView and viewDidLoad built. A collect
 * sends a request and waits for its answer; the medal is marked owned and the hall told to reload
 * in the completion handed to the popup's presentation. Collect and reward answers share tickets_
 * and are told apart by their request numbers.
 */
#include "sharing/medal/zv_medal_view_controller.h"

#include <cstdlib>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "rewards/medal/zv_medal_image_table.h"
#include "shell/base/zv_title_bar.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {
constexpr const char* kUnlockedClass = "ZVDrawMedalViewController";
constexpr const char* kHallReload = "NTF_ACTION_GET_USER_HONER";
// Both requests are issued from the same tickets_, so the two numbers must differ, or a collect's
// answer could be taken for a reward check's.
constexpr int kCollectRequest = 2, kDetailRewardRequest = 12;
const Color kDetailGreen = Color::rgb255(28, 192, 25);

}  // namespace

ZVMedalViewController::ZVMedalViewController() : ZVMedalShareScreen(kClassName, kDetailRewardRequest) {
    setClassName(kClassName);
    // These names are the keys under which a caller hands in the medal, the list and the index, so
    // renaming one here means changing the caller too.
    bindProperty("honorModel", honorModel);
    bindProperty("honorArray", honorArray);
    bindProperty("showIndex", showIndex);
}

void ZVMedalViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVMedalViewController>(kClassName); }

void ZVMedalViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const double W = ui::Screen::bounds().width();
    root->setBackgroundColor(Color::white());
    auto look = ZVTitleBar::Look::chevron(kDetailGreen);
    look.width = W;
    look.titleFont = platform::Font::systemFont(18);
    auto titleBar = ZVTitleBar::make(*root, look);
    auto bar = titleBar.view;
    medalTitle = titleBar.title;
    backBtn = titleBar.back;
    ui::addTarget(*backBtn, weakAs<ZVMedalViewController>(), &ZVMedalViewController::goBack);

    medalImageView = std::make_shared<ui::ImageView>();
    // Horizontal places are worked out from the screen's width: at 320 the picture starts at (320
    // - 200) / 2 = 60 and the next button at 266, leaving 10 points on the right. Vertical places
    // are fixed.
    medalImageView->setFrame(Rect::make((W - 200) / 2, 100, 200, 200));
    medalImageView->contentMode = ui::ContentMode::ScaleAspectFit;
    lastMedalBtn = ui::makeButton(Rect::make(10, 175, 44, 50), Color::rgb255(150, 150, 150));
    lastMedalBtn->setTitle("‹");
    nextMedalBtn = ui::makeButton(Rect::make(W - 54, 175, 44, 50), Color::rgb255(150, 150, 150));
    nextMedalBtn->setTitle("›");
    for (auto* b : {lastMedalBtn.get(), nextMedalBtn.get()})
        if (auto* t = b->titleLabel()) t->font = platform::Font::systemFont(40);
    ui::addTarget(*lastMedalBtn, weakAs<ZVMedalViewController>(), &ZVMedalViewController::lastMedalClick);
    ui::addTarget(*nextMedalBtn, weakAs<ZVMedalViewController>(), &ZVMedalViewController::nextMedalClick);

    medalInfoBackView = ui::make<ui::View>(Rect::make(0, 315, W, 70));
    medalName = ui::makeLabel(Rect::make(0, 5, W, 26), 20, Color::rgb255(51, 51, 51), ui::TextAlignment::Center);
    medalInfoBackView->addSubview(medalName);
    // Starts with no height and clips its content, so the bar and both counts stay out of sight
    // until layoutBelowText gives it one. They are not hidden one by one.
    progressBackView = ui::make<ui::View>(Rect::make(40, 390, W - 80, 0));
    progressBackView->setClipsToBounds(true);
    progressView = std::make_shared<ui::ProgressView>(ui::ProgressViewStyle::Bar);
    progressView->setFrame(Rect::make(0, 8, W - 80, 4));
    progressView->progressTintColor = kDetailGreen;
    progressView->trackTintColor = Color::rgb255(225, 225, 225);
    progressCurCnt = ui::makeLabel(Rect::make(0, 16, 80, 20), 13, kDetailGreen, ui::TextAlignment::Left);
    // Ends at W - 160 + 80 = W - 80 inside the progress view, level with the right end of the bar.
    progressTotalCnt =
        ui::makeLabel(Rect::make(W - 160, 16, 80, 20), 13, Color::rgb255(150, 150, 150), ui::TextAlignment::Right);
    for (const auto& v :
         std::initializer_list<std::shared_ptr<ui::View>>{progressView, progressCurCnt, progressTotalCnt})
        progressBackView->addSubview(v);
    shareBtn = ui::makeButton(Rect::make((W - 200) / 2, 410, 200, 40));
    shareBtn->setBackgroundColor(kDetailGreen);
    shareBtn->layer().cornerRadius = 3;
    ui::addTarget(*shareBtn, weakAs<ZVMedalViewController>(), &ZVMedalViewController::shareClick);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             bar, medalImageView, lastMedalBtn, nextMedalBtn, medalInfoBackView, progressBackView, shareBtn})
        root->addSubview(v);
}

void ZVMedalViewController::viewDidLoad() {
    ZVMedalShareScreen::viewDidLoad();
    const double W = ui::Screen::bounds().width();
    // Goes into medalInfoBackView, which loadView must have made by now. It covers y 37 to 67 of
    // that view's 70 points, below the name.
    medalContent = ui::makeLabel(Rect::make(0, 37, W, 30), 14, Color::rgb255(120, 120, 120), ui::TextAlignment::Center);
    medalContent->numberOfLines = 0;
    medalInfoBackView->addSubview(medalContent);
    // Both name tables must be filled before the first viewWillAppear; with empty ones each medal
    // would fall back to its picture's address.
    honorColorDic = ZVMedalImageTable::dictionary("");
    honorBlackDic = ZVMedalImageTable::dictionary("_b");
}

void ZVMedalViewController::viewWillAppear(bool animated) {
    ZVMedalShareScreen::viewWillAppear(animated);
    // Runs at each appearance, so a change made to the medal or the list while the screen was
    // covered shows on return.
    showMedalWithHonorModel(honorModel);
}

void ZVMedalViewController::msLangInit() {
    ZVMedalShareScreen::msLangInit();
    medalTitle->setText(MSLocalizedString("ZVMedalViewController.medalTitle.text"));
    // A starting title: showMedalWithHonorModel replaces it for an owned or a collectable medal,
    // and hides the button for one in progress.
    shareBtn->setTitle(MSLocalizedString("common.share.noicon.title"));
}

void ZVMedalViewController::msBindHttpNotifycation() {
    ZVMedalShareScreen::msBindHttpNotifycation();
    observeResult("NTF_HTTP_OPERATE_USER_HONOR", &ZVMedalViewController::operateUserHonorFinish);
    bindShareNotifications();
}

void ZVMedalViewController::showMedalWithHonorModel(const std::shared_ptr<ZVHonorModel>& model) {
    if (!model) return;
    // Set before followShownMedal, which searches the list for honorModel; the other way round the
    // index would follow the medal shown before.
    honorModel = model;
    followShownMedal();
    const std::string key = model->key.value_or("");
    const bool owned = model->isOwned();
    const auto& names = owned ? honorColorDic : honorBlackDic;
    const auto it = names.find(key);
    // A key missing from the table gives an empty name, and showMedalPicture then loads the
    // medal's iconUrl instead.
    const std::string localName = it != names.end() ? it->second : std::string();
    // Three states: owned shows the share button, collectable shows the same button as a collect,
    // and otherwise the progress takes its place. shareClick tests isCollectable for itself, so
    // the titles chosen here must keep matching what it does.
    if (owned) {
        progressLayoutHeight = 0;
        shareBtn->setHidden(false);
        shareBtn->setTitle(shareButtonTitle());
    } else if (model->isCollectable()) {
        progressLayoutHeight = 0;
        shareBtn->setHidden(false);
        shareBtn->setTitle(MSLocalizedString("common.getMedal.text"));
    } else {
        progressLayoutHeight = kProgressHeight;
        progressTotalCnt->setText(answer::textOrNumber(model->totalCount).value_or(""));
        progressCurCnt->setText(answer::textOrNumber(model->curCount).value_or(""));
        // No total: no progress to show.
        const float cur = static_cast<float>(answer::number(model->curCount, answer::Texts::Leading).value_or(0)),
                    total = static_cast<float>(answer::number(model->totalCount, answer::Texts::Leading).value_or(0));
        // 3 of 12 sets the bar to 0.25. A total that is missing or zero sets 0 instead of dividing
        // by zero.
        progressView->setProgress(total > 0 ? cur / total : 0.0f);
        shareBtn->setHidden(true);
    }
    showMedalPicture(*medalImageView, localName, model->iconUrl.value_or(""), owned);
    medalName->setText(model->title.value_or(""));
    medalContent->setText(model->content.value_or(""));
    lastMedalBtn->setHidden(showIndex == 0);
    // In a list of 5 the next button goes at index 4. The 1 is added to the index because size()
    // is unsigned and would wrap if 1 were taken from an empty list's 0.
    nextMedalBtn->setHidden(honorArray->size() == static_cast<std::size_t>(showIndex) + 1);
    // Comes last because it needs the progressLayoutHeight chosen above.
    layoutBelowText();
}

int ZVMedalViewController::followShownMedal() {
    if (!honorModel) return showIndex;
    for (std::size_t i = 0; i < honorArray->size(); ++i) {
        const auto& m = (*honorArray)[i];
        // The same object matches at once; after a reload put new objects in the list, the key
        // matches instead. m->key must be set, since two medals without a key would otherwise
        // compare equal. With no match showIndex keeps its old value.
        if (m == honorModel || (m && m->key && m->key == honorModel->key)) {
            showIndex = static_cast<int>(i);
            break;
        }
    }
    return showIndex;
}

void ZVMedalViewController::layoutBelowText() {
    Rect p = progressBackView->frame();
    p.size.height = progressLayoutHeight;
    progressBackView->setFrame(p);
    Rect b = shareBtn->frame();
    // With progress the button stands at 390 + 40 + 20 = 450; without it at 410, where loadView
    // first put it.
    b.origin.y = p.origin.y + progressLayoutHeight + 20;
    shareBtn->setFrame(b);
}

void ZVMedalViewController::showMedalWithIndex(int index) {
    // One test covers both ends: a step back from index 0 asks for -1, which becomes a huge value
    // as size_t and is turned away like an index past the end.
    if (static_cast<std::size_t>(index) >= honorArray->size()) return;
    showIndex = index;
    showMedalWithHonorModel((*honorArray)[static_cast<std::size_t>(index)]);
}

void ZVMedalViewController::shareClick() {
    if (!honorModel) return;
    if (!honorModel->isCollectable()) {
        shareMedal(honorModel);
        return;
    }
    ZVUserInstance::sportMgr()->operateUserHonorOfMid(
        tickets_.issue(kCollectRequest), ZVDataSolver::operateUserHonorUserID(UserModel::shareUserModel()->userID,
                                                                              honorModel->key.value_or(""), "draw"));
    // Ended by operateUserHonorFinish, which stops it before looking at the result.
    startLoadingAnimation();
}

void ZVMedalViewController::operateUserHonorFinish(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // An answer to another request or a failed collect leaves the medal and the count as they
    // were.
    if (!tickets_.take(result, kCollectRequest) || !result->success || !honorModel) return;
    auto& medals = UserModel::shareUserModel()->medalNum;
    // Raised before the popup is made, because the share card prints this count: a card shared
    // from the popup already includes the new medal. 12 becomes 13, and a null count becomes 1.
    medals = (medals.is_number() ? medals.get<std::int64_t>() : 0) + 1;
    auto collected = honorModel;
    auto weak = weakAs<ZVMedalViewController>();
    // Holds the medal strongly and the screen weakly: even if the screen has gone, the medal
    // becomes owned and the hall is told to reload. The status is set first so that the redraw
    // takes the owned branch. It redraws the screen's current honorModel, which may be another
    // medal by then.
    auto owned = [weak, collected] {
        collected->status = ZVHonorModel::kOwned;
        if (auto self = weak.lock()) self->showMedalWithHonorModel(self->honorModel);
        platform::NotificationCenter::defaultCenter().post(kHallReload);
    };
    auto popup = ui::ScreenFactory::create(kUnlockedClass, {{"model", std::any(collected)}});
    // Without a popup there is no presentation to wait for, so the medal is marked owned at once.
    if (!popup) {
        owned();
        return;
    }
    popup->modalPresentationStyle = ui::PresentationStyle::Custom;
    auto animation = ZVControllerAnimationMgr::shareMgr();
    // The animation manager is a shared object, so its type is set again right before this
    // presentation.
    animation->setAnimationType(ZVControllerAnimationMgr::kAnimationDownSpring);
    popup->transitioningDelegate = animation;
    presentViewController(popup, true, owned);
}

void ZVMedalViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
