/*
 * Loads the user's medals, splits them by status and lays them out as two pages of shelves in a
 * paging scroll view. Answers come back as notifications: a load refills honorArray, and
 * handleHonorInfo then rebuilds the status lists, the browsing order and both pages from it. Medal
 * models are shared pointers, so a collect that changes a model's status shows up in every list
 * that holds it. Taps and collect buttons carry plain indices, which hold because views and lists
 * are rebuilt together. The views must exist before handleHonorInfo runs.
 */
#include "rewards/medal/zv_user_honor_view_controller.h"

#include <cmath>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/filters.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "platform/widgets/refresh.h"
#include "platform/widgets/remote_image.h"
#include "rewards/medal/zv_medal_image_table.h"
#include "shell/base/zv_title_bar.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kHonorDetailClass = "ZVMedalViewController";
constexpr const char* kHonorUnlockedClass = "ZVDrawMedalViewController";
// Bases for view tags: a medal's index in its own status list is added, so the third collectable
// medal gets 202. A collectable medal's picture and its button carry the same tag.
constexpr int kOwnedTag = 100, kCollectTag = 200, kProgressTag = 300;
const Color kHonorGreen = Color::rgb255(28, 192, 25);

// A medal without a key reads as an empty string, so the table lookup and the log line need no
// check of their own.
std::string honorKeyOf(const ZVHonorModel& m) { return m.key.value_or(""); }

}  // namespace

ZVUserHonorViewController::ZVUserHonorViewController() { setClassName(kClassName); }

void ZVUserHonorViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVUserHonorViewController>(kClassName);
}

// Builds the fixed frame only. The two content views start with height 0, because the number of
// rows is known only once drawPage has the medal counts.
void ZVUserHonorViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const Rect screen = ui::Screen::bounds();
    const double W = screen.width(), H = screen.height();
    root->setBackgroundColor(Color::rgb255(245, 245, 245));
    auto look = ZVTitleBar::Look::chevron(kHonorGreen);
    look.width = W;
    auto titleBar = ZVTitleBar::make(*root, look);
    titleBar.title->setHidden(true);  // the owned / not owned switch stands in its place
    auto bar = titleBar.view;
    backBtn = titleBar.back;
    ui::addTarget(*backBtn, weakAs<ZVUserHonorViewController>(), &ZVUserHonorViewController::goBack);
    // The order of the titles must match the order of the pages below: segment 0 is the owned page
    // at offset 0, segment 1 the other page one screen width to the right.
    honorSC = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{MSLocalizedString("ZVUserHonorViewController.owned.title"),
                                 MSLocalizedString("ZVUserHonorViewController.notOwned.title")});
    honorSC->setFrame(Rect::make((W - 180) / 2, 27, 180, 30));
    honorSC->layer().borderColor = Color::white();
    honorSC->layer().borderWidth = 1;
    honorSC->layer().cornerRadius = 3;
    honorSC->tintColor = Color::white();
    // The chosen page's title in the bar's green on the white segment.
    honorSC->setTitleTextAttributes({std::nullopt, kHonorGreen}, ui::ControlStateSelected);
    honorSC->setTitleTextAttributes({std::nullopt, Color::white()}, ui::ControlStateNormal);
    ui::addTarget(*honorSC, weakAs<ZVUserHonorViewController>(), &ZVUserHonorViewController::honorChange,
                  ui::ControlEventValueChanged);
    bar->addSubview(honorSC);

    backSV = std::make_shared<ui::ScrollView>(Rect::make(0, kBarHeight, W, H - kBarHeight));
    backSV->pagingEnabled = true;
    backSV->setContentSize({2 * W, H - kBarHeight});
    // Each page is a vertical scroll view of its own inside the horizontal one, so the pages
    // scroll and refresh independently. On a 375-point screen page 0 starts at x = 0 and page 1 at
    // x = 375.
    for (int page = 0; page < 2; ++page) {
        auto sv = std::make_shared<ui::ScrollView>(Rect::make(page * W, 0, W, H - kBarHeight));
        auto content = ui::make<ui::View>(Rect::make(0, 0, W, 0));
        sv->addSubview(content);
        backSV->addSubview(sv);
        (page == 0 ? hasGetSV : noGetSV) = sv;
        (page == 0 ? hasGetContentView : noGetContentView) = content;
    }
    root->addSubview(backSV);
    root->addSubview(bar);
}

void ZVUserHonorViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    // Both dictionaries must be filled before the first drawing: medalPicture takes a key it
    // cannot find here for an unknown medal and asks the server for a thumbnail instead.
    honorColorSmallDic = ZVMedalImageTable::dictionary("_s");
    honorBlackSmallDic = ZVMedalImageTable::dictionary("_s_b");
    backSV->delegate = weakAs<ui::ScrollViewDelegate>();
    auto weak = weakAs<ZVUserHonorViewController>();
    for (const auto& sv : {hasGetSV, noGetSV}) {
        // The refresh action is handed to the scroll view's own header, so it holds the scroll
        // view and the controller weakly. Strong pointers here could keep them alive through each
        // other.
        std::weak_ptr<ui::ScrollView> scroll = sv;
        platform::widgets::RefreshHeader::attach(*sv, [weak, scroll] {
            auto self = weak.lock();
            if (!self) return;
            self->getUserHonor();
            // The pull ends by itself, whatever the answer.
            platform::RunLoop::main().postAfter(1.2, [scroll] {
                if (auto s = scroll.lock())
                    if (auto* header = platform::widgets::RefreshHeader::of(*s)) header->endRefreshing();
            });
        });
    }
    // Only the switch is set here. The matching scroll offset is set by the first run of
    // handleHonorInfo.
    honorSC->setSelectedSegmentIndex(1);
}

// Despite its name, isFirstLoad is true once the hall has been drawn. The first appearance
// therefore sends a request, and a later one for the same user sends none and keeps what is shown.
void ZVUserHonorViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Another user signed in since the hall last drew: start again.
    if (isFirstLoad && shownUser_ != UserModel::shareUserModel()->userID) {
        // Emptying the list and drawing at once takes the previous user's medals off the screen
        // before the new answer arrives.
        honorArray.clear();
        handleHonorInfo();
        // This must follow handleHonorInfo, which sets the flag to true itself. Set earlier, it
        // would be overwritten and the request below would not go out. Being false again also
        // makes the answer's drawing return to the second page.
        isFirstLoad = false;
    }
    if (!isFirstLoad) getUserHonor();
}

void ZVUserHonorViewController::msBindHttpNotifycation() {
    observeResult("NTF_HTTP_GET_USER_HONOR", &ZVUserHonorViewController::getUserHonorFinish);
    observeResult("NTF_HTTP_OPERATE_USER_HONOR", &ZVUserHonorViewController::operateUserHonorFinish);
    auto weak = weakAs<ZVUserHonorViewController>();
    platform::NotificationCenter::defaultCenter().addObserver(observerOwner(), kReloadNotification,
                                                              [weak](const platform::Notification&) {
                                                                  if (auto self = weak.lock()) self->getUserHonor();
                                                              });
}

void ZVUserHonorViewController::getUserHonor() {
    startLoadingAnimation();
    // The user is noted when the request goes out, not when it is answered, so viewWillAppear
    // compares against the user last asked for.
    shownUser_ = UserModel::shareUserModel()->userID;
    ZVUserInstance::sportMgr()->getUserHonorOfMid(tickets_.issue(kLoad), ZVDataSolver::getUserHonorUserID(shownUser_));
}

// An answer whose ticket is not accepted only ends the loading animation. A failed answer, or one
// with missing or empty infos, leaves honorArray as it was, and the hall is redrawn from the
// medals it already had.
void ZVUserHonorViewController::getUserHonorFinish(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kLoad)) return;
    const Json infos = result->success && result->data.is_object() ? result->data.value("infos", Json()) : Json();
    std::string names;
    if (infos.is_array() && !infos.empty()) {
        honorArray.clear();
        for (const Json& i : infos) {
            honorArray.push_back(ZVHonorModel::initWithDic(i));
            // Each key gets a comma in front, so two medals are logged as ",a,b".
            names += "," + honorKeyOf(*honorArray.back());
        }
    }
    handleHonorInfo();
    MSLOG_INFO("honorName == %@", names);
}

// Keeps the order of honorArray and returns the same model objects, not copies. That is why
// operateUserHonorFinish can change drawModel and count it here straight away.
ZVHonorList ZVUserHonorViewController::honorArrayWithStatus(std::int64_t status) const {
    ZVHonorList out;
    for (const auto& m : honorArray)
        if (m->statusValue() == status) out.push_back(m);
    return out;
}

// Medals in the table get a local picture centred in the whole column width, in colour when owned
// and grey otherwise. Others get a view 94 wide, centred by hand: in a 125-point column starting
// at x = 125 it begins at 125 + 15.5 = 140.5.
std::shared_ptr<ui::ImageView> ZVUserHonorViewController::medalPicture(const ZVHonorModel& m, bool owned,
                                                                       const Rect& frame) {
    const auto& names = owned ? honorColorSmallDic : honorBlackSmallDic;
    auto it = names.find(honorKeyOf(m));
    auto view = std::make_shared<ui::ImageView>();
    if (it != names.end()) {
        view->setFrame(frame);
        view->contentMode = ui::ContentMode::Center;
        view->image = ZVMedalImageTable::picture(it->second);
        return view;
    }
    // A medal the table does not know: its thumbnail from the server.
    const double w = frame.size.width;
    view->setFrame(Rect::make(frame.origin.x + (w - 94) / 2, frame.origin.y, 94, 96));
    view->contentMode = ui::ContentMode::ScaleAspectFit;
    // The image may arrive after a redraw has removed this view, so the callback holds it weakly
    // and does nothing once it is gone. The server picture is turned grey here for a medal not
    // owned; the failure picture is shown as it is.
    std::weak_ptr<ui::ImageView> weak = view;
    platform::widgets::setImageWithUrl(*view, m.iconThumbUrl.value_or(""), ui::imageNamed("medal_loading_s"),
                                       [weak, owned](const platform::widgets::ImageLoadResult& r) {
                                           auto v = weak.lock();
                                           if (!v) return;
                                           if (!r.image) v->image = ui::imageNamed("medal_fail_s");
                                           else if (!owned) v->image = platform::gfx::grayscale(*r.image);
                                       });
    return view;
}

// orderIndex is a place in honorOrderArray, not in the medal's own status list. It is fixed when
// the tap is made, so the views have to be remade whenever that order changes.
void ZVUserHonorViewController::addMedalTap(ui::View& view, std::size_t orderIndex) {
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    auto weak = weakAs<ZVUserHonorViewController>();
    tap->addTarget([weak, orderIndex](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->openMedal(orderIndex);
    });
    view.userInteractionEnabled = true;
    view.addGestureRecognizer(tap);
}

void ZVUserHonorViewController::drawPage(ui::View& page, std::size_t medals, double& height) {
    // Must come before the row count: medals is unsigned, so medals - 1 would wrap round at zero.
    if (medals == 0) return;
    const double W = screenWidth;
    const int c = columnsFor(W);
    // Rounds up to whole rows: 7 medals in 3 columns give 6 / 3 + 1 = 3. The screen must be at
    // least 100 points wide, since columnsFor gives 0 below that and c is a divisor.
    const std::size_t rows = (medals - 1) / static_cast<std::size_t>(c) + 1;
    for (std::size_t r = 0; r < rows; ++r) {
        auto shelf = ui::make<ui::View>(Rect::make(0, static_cast<double>(r) * kRowPitch + 100, W, 20));
        shelf->setBackgroundColor(Color::rgb255(231, 231, 231));
        auto line = ui::make<ui::View>(Rect::make(0, 15, W, 5));
        line->setBackgroundColor(Color::rgb255(216, 216, 216));
        shelf->addSubview(line);
        // The medals are already on the page when this runs, so the shelf goes in at the back.
        // Added on top, it would cover the feet of the pictures, which reach a few points into it.
        page.insertSubview(shelf, 0);
    }
    height = static_cast<double>(rows) * kRowPitch;
    Rect f = page.frame();
    f.size.height = height;
    page.setFrame(f);
}

void ZVUserHonorViewController::handleHonorInfo() {
    // Walks over a copy of the subview list, because removing a view changes the list being
    // walked.
    for (auto* page : {hasGetContentView.get(), noGetContentView.get()})
        for (auto& v : std::vector<std::shared_ptr<ui::View>>(page->subviews())) v->removeFromSuperview();
    screenWidth = ui::Screen::bounds().width();
    // Only the first drawing for a user moves to the second page. Later redraws, such as after a
    // pull or a collect, leave the user on the page they were on.
    if (!isFirstLoad) {
        isFirstLoad = true;
        honorSC->setSelectedSegmentIndex(1);
        backSV->setContentOffset({screenWidth, 0}, false);
    }
    honorHasGetArray = honorArrayWithStatus(ZVHonorModel::kOwned);
    honorCanGetArray = honorArrayWithStatus(ZVHonorModel::kEarned);
    honorInGetArray = honorArrayWithStatus(ZVHonorModel::kInProgress);
    // The list is refilled in place rather than replaced, because openMedal hands this same shared
    // list to the detail screen. The order owned, collectable, in progress is what the index sums
    // given to addMedalTap rely on.
    honorOrderArray->clear();
    for (const auto* list : {&honorHasGetArray, &honorCanGetArray, &honorInGetArray})
        honorOrderArray->insert(honorOrderArray->end(), list->begin(), list->end());
    UserModel::shareUserModel()->medalNum = static_cast<std::int64_t>(honorHasGetArray.size());

    const int c = columnsFor(screenWidth);
    const double w = screenWidth / c;
    for (std::size_t i = 0; i < honorHasGetArray.size(); ++i) {
        // On a 375-point screen there are 3 columns of 125, so medal 4 stands at x = 125, y = 130.
        // Its picture ends at 226, just past the top of its row's shelf at 220.
        const double x = w * static_cast<double>(i % c), y = static_cast<double>(i / c) * kRowPitch + 10;
        auto picture = medalPicture(*honorHasGetArray[i], true, Rect::make(x, y, w, 96));
        picture->tag = kOwnedTag + static_cast<int>(i);
        addMedalTap(*picture, i);
        hasGetContentView->addSubview(picture);
    }
    const std::size_t owned = honorHasGetArray.size(), t = honorCanGetArray.size();
    for (std::size_t i = 0; i < t; ++i) {
        auto cell = ui::make<ui::View>(
            Rect::make(w * static_cast<double>(i % c), static_cast<double>(i / c) * kRowPitch, w, 120));
        auto picture = medalPicture(*honorCanGetArray[i], false, Rect::make(0, 0, w, 96));
        picture->tag = kCollectTag + static_cast<int>(i);
        // Collectable medals follow the owned ones in the order: with 5 owned, the first
        // collectable one is at place 5.
        addMedalTap(*picture, owned + i);
        auto label = ui::makeLabel(Rect::make((w - 50) / 2, 95, 50, 18), 10, Color::white(), ui::TextAlignment::Center);
        label->setText(MSLocalizedString("common.getMedal.text"));
        label->setBackgroundColor(kHonorGreen);
        label->layer().cornerRadius = 3;
        label->layer().masksToBounds = true;
        // The button is 28 high against the label's 18 and is added last, so it lies over the
        // label and takes touches slightly beyond the green area.
        auto button = ui::makeButton(Rect::make((w - 50) / 2, 90, 50, 28));
        button->tag = kCollectTag + static_cast<int>(i);
        auto weak = weakAs<ZVUserHonorViewController>();
        // Unlike the tap on the picture, the button passes a place in honorCanGetArray, which is
        // what getMedalClick expects.
        const int index = static_cast<int>(i);
        button->addTarget(
            [weak, index](ui::Control&) {
                if (auto self = weak.lock()) self->getMedalClick(index);
            },
            ui::ControlEventTouchUpInside);
        for (const std::shared_ptr<ui::View>& v :
             std::initializer_list<std::shared_ptr<ui::View>>{picture, label, button})
            cell->addSubview(v);
        noGetContentView->addSubview(cell);
    }
    // In-progress medals fill the collectable row's free places first.
    const std::size_t cols = static_cast<std::size_t>(c);
    // The outer remainder turns a full last row into 0 free places. With 4 collectable medals in 3
    // columns, f is 2 and b, the top of the first row after them, is 240.
    const std::size_t f = (cols - t % cols) % cols;
    const double b = t > 0 ? static_cast<double>((t - 1) / cols) * kRowPitch + kRowPitch : 0;
    for (std::size_t i = 0; i < honorInGetArray.size(); ++i) {
        Rect frame;
        // The first f medals share a row with collectable ones and so sit at the row's very top as
        // those do; the rest stand 10 lower, like the owned ones. With t = 4 in 3 columns, medals
        // 0 and 1 go to columns 1 and 2 at y = 120, and medal 2 to column 0 at y = 250.
        if (i < f)
            frame = Rect::make(w * static_cast<double>((t + i) % cols), static_cast<double>((t + i) / cols) * kRowPitch,
                               w, 96);
        else
            frame = Rect::make(w * static_cast<double>((t + i) % cols),
                               b + static_cast<double>((i - f) / cols) * kRowPitch + 10, w, 96);
        auto picture = medalPicture(*honorInGetArray[i], false, frame);
        picture->tag = kProgressTag + static_cast<int>(i);
        addMedalTap(*picture, owned + t + i);
        noGetContentView->addSubview(picture);
    }
    drawPage(*hasGetContentView, owned, hasGetHonorBackViewLayoutHeight);
    // Both groups share one grid, so their sum gives the rows: 4 collectable and 3 in progress
    // make 7 medals, 3 rows and a height of 360.
    drawPage(*noGetContentView, t + honorInGetArray.size(), noGetHonorBackViewLayoutHeight);
    hasGetSV->setContentSize({screenWidth, hasGetHonorBackViewLayoutHeight + 20});
    noGetSV->setContentSize({screenWidth, noGetHonorBackViewLayoutHeight + 20});
}

void ZVUserHonorViewController::getMedalClick(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= honorCanGetArray.size()) return;
    // The model is kept until the answer comes, since operateUserHonorFinish takes the collected
    // medal from here and not from the answer.
    drawModel = honorCanGetArray[static_cast<std::size_t>(index)];
    ZVUserInstance::sportMgr()->operateUserHonorOfMid(
        tickets_.issue(kCollect),
        ZVDataSolver::operateUserHonorUserID(UserModel::shareUserModel()->userID, drawModel->key.value_or(""), "draw"));
    startLoadingAnimation();
}

void ZVUserHonorViewController::operateUserHonorFinish(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kCollect) || !result->success || !drawModel) return;
    // The status is changed before counting, so medalNum includes the new medal although
    // honorHasGetArray is not rebuilt yet.
    drawModel->status = ZVHonorModel::kOwned;
    UserModel::shareUserModel()->medalNum =
        static_cast<std::int64_t>(honorArrayWithStatus(ZVHonorModel::kOwned).size());
    auto popup = ui::ScreenFactory::create(kHonorUnlockedClass, {{"model", std::any(drawModel)}});
    // Without a popup there is no presentation to wait for, so the hall is redrawn at once.
    // Otherwise the redraw waits for the presentation's completion, and the medal changes page
    // only then.
    if (!popup) {
        handleHonorInfo();
        return;
    }
    popup->modalPresentationStyle = ui::PresentationStyle::Custom;
    auto animation = ZVControllerAnimationMgr::shareMgr();
    animation->setAnimationType(ZVControllerAnimationMgr::kAnimationDownSpring);
    popup->transitioningDelegate = animation;
    auto weak = weakAs<ZVUserHonorViewController>();
    presentViewController(popup, true, [weak] {
        if (auto self = weak.lock()) self->handleHonorInfo();
    });
}

void ZVUserHonorViewController::openMedal(std::size_t orderIndex) {
    if (orderIndex >= honorOrderArray->size()) return;
    // The index is cast to int because std::any gives a value back only as the exact type stored.
    // The list goes along as a shared pointer, so the detail browses the hall's own order.
    auto detail =
        ui::ScreenFactory::create(kHonorDetailClass, {{"honorModel", std::any((*honorOrderArray)[orderIndex])},
                                                      {"honorArray", std::any(honorOrderArray)},
                                                      {"showIndex", std::any(static_cast<int>(orderIndex))}});
    if (detail && navigationController()) navigationController()->pushViewController(detail, true);
}

void ZVUserHonorViewController::honorChange() {
    backSV->setContentOffset({honorSC->selectedSegmentIndex() == 0 ? 0 : screenWidth, 0}, false);
}

// Handles only the sideways pager. Rounding the offset up first absorbs a stop just short of the
// page: at width 375, an offset of 374.6 becomes 375 and gives page 1, where plain division would
// truncate to 0.
void ZVUserHonorViewController::scrollViewDidEndDecelerating(ui::ScrollView& scroll) {
    if (&scroll != backSV.get() || screenWidth <= 0) return;
    honorSC->setSelectedSegmentIndex(static_cast<int>(std::ceil(scroll.contentOffset().x) / screenWidth));
}

void ZVUserHonorViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
