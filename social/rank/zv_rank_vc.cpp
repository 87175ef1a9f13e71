/*
 * Acts as data source and delegate of its own base class, the pager, and keeps a marker in step
 * with it. A tap goes through selectPage, which turns the pager and calls selectViewPagth; a page
 * change the pager reports arrives in didChangeTabToIndex, which calls selectViewPagth too.
 * pageIndex, written there, decides which page onShare addresses. The web screens are created in
 * contentViewControllerForTabAtIndex, so pageScreen can return null before that. viewDidLoad
 * builds the bar before it loads the pages and sets the titles last.
 */
#include "social/rank/zv_rank_vc.h"

#include <string>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_screen_services.h"
#include "shell/base/zv_title_bar.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

const Color kRankBarColour = Color::hex(0x2FB96B);
constexpr double kRankButtonWidth = 64;

}  // namespace

ZVRankVC::ZVRankVC() { setClassName(kClassName); }

void ZVRankVC::registerScreen() { ui::ScreenFactory::registerClass<ZVRankVC>(kClassName); }

std::size_t ZVRankVC::pageForShowType(const std::optional<std::string>& type) {
    if (!type || *type == "show_type_run") return kRunPage;
    if (*type == "show_type_walk") return kWalkPage;
    return kBicyclePage;
}

std::string ZVRankVC::pageUrl(std::size_t index) {
    // The order follows the Page enum, so a new page must be added at the same place in both.
    static const char* const pages[] = {"getRank", "getWalkRank", "getBicycleRank"};
    return ZVWebViewController::circleHost() + pages[index < 2 ? index : 2];
}

void ZVRankVC::viewDidLoad() {
    // Source and delegate are set before the base loads, so they are in place for whatever it asks
    // of them while loading.
    dataSource = weakAs<ViewPagerDataSource>();
    delegate = weakAs<ViewPagerDelegate>();
    // The pages reach down over the tab bar's place: the bar stays hidden here.
    isContentViewFill = true;
    ViewPagerController::viewDidLoad();
    isViewTab = false;
    view()->setBackgroundColor(Color::rgb255(245, 245, 245));
    buildTopBar();
    loadContent();
    pageIndex = kRunPage;
    // Read once per screen: a sport stored later counts only for a rank screen built afterwards,
    // while each appearance of this one reuses showType.
    showType = platform::UserDefaults::standard().stringForKey(kShowTypeKey);
    // Runs after buildTopBar because it leaves the titles alone while shareBtn is null.
    msLangInit();
}

void ZVRankVC::buildTopBar() {
    auto& root = *view();
    const double width = root.bounds().size.width > 0 ? root.bounds().size.width : 320;
    ZVTitleBar::Look look;
    look.color = kRankBarColour;
    look.width = width;
    look.backFont = platform::Font::systemFont(15);
    look.backFrame = Rect::make(4, 20, 44, 44);
    auto bar = ZVTitleBar::make(root, look);
    bar.title->setHidden(true);  // the page buttons stand in its place
    topBar = bar.view;
    backBtn = bar.back;
    ui::addTarget(*backBtn, weakAs<ZVRankVC>(), &ZVRankVC::goBack);
    // At width 320 left is 64 and the buttons start at 64, 128 and 192; the last ends at 256, just
    // short of the share button at 260.
    const double left = (width - 3 * kRankButtonWidth) / 2;
    auto pageBtn = [&](std::size_t i, void (ZVRankVC::*action)()) {
        auto b = ui::makeButton(Rect::make(left + static_cast<double>(i) * kRankButtonWidth, 20, kRankButtonWidth, 40));
        ui::addTarget(*b, weakAs<ZVRankVC>(), action);
        return b;
    };
    btnRunRank = pageBtn(kRunPage, &ZVRankVC::onRunRank);
    btnWalkRank = pageBtn(kWalkPage, &ZVRankVC::onWalkRank);
    btnBicycleRank = pageBtn(kBicyclePage, &ZVRankVC::onBicycleRank);
    viewSelectView = std::make_shared<ui::View>(Rect::make(left + 16, 58, kRankButtonWidth - 32, 3));
    viewSelectView->setBackgroundColor(Color::white());
    shareBtn = ui::makeButton(Rect::make(width - 60, 20, 56, 44));
    ui::addTarget(*shareBtn, weakAs<ZVRankVC>(), &ZVRankVC::onShare);
    for (const auto& v :
         std::vector<std::shared_ptr<ui::View>>{btnRunRank, btnWalkRank, btnBicycleRank, viewSelectView, shareBtn})
        topBar->addSubview(v);
    // The pager puts its pages at the back; the bar stays in front of them.
    root.addSubview(topBar);
}

void ZVRankVC::msLangInit() {
    ViewPagerController::msLangInit();
    // buildTopBar makes shareBtn after the three page buttons, so once it exists they do as well
    // and one check covers all four.
    if (!shareBtn) return;
    shareBtn->setTitle(MSLocalizedString("ZVRankVC.shareBtn.title"));
    btnRunRank->setTitle(MSLocalizedString("ZVRankVC.btnRunRank.title"));
    btnWalkRank->setTitle(MSLocalizedString("ZVRankVC.btnWalkRank.title"));
    btnBicycleRank->setTitle(MSLocalizedString("ZVRankVC.btnBicycleRank.title"));
}

void ZVRankVC::loadContent() { setNumberOfTabs(3); }

void ZVRankVC::setNumberOfTabs(std::size_t count) {
    // Stored first, because numberOfTabsForViewPager answers from this member.
    numberOfTabs = count;
    reloadData();
}

void ZVRankVC::viewWillAppear(bool animated) {
    ViewPagerController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    // The value travels as a std::string inside std::any, so an observer has to cast it to exactly
    // that type.
    platform::NotificationCenter::defaultCenter().post(kHiddenTabBarViewNotification, std::any(std::string("YES")));
    // Back on the screen: the home tab's sport again, whatever page was left.
    selectPage(pageForShowType(showType));
}

void ZVRankVC::willRotate(int orientation, double duration) {
    ViewPagerController::willRotate(orientation, duration);
    auto weak = weakAs<ZVRankVC>();
    // Waits for the length of the rotation, since valueForOption picks the tab width from the
    // view's bounds at the time it is asked. The weak reference lets the screen close meanwhile;
    // the task then does nothing.
    platform::RunLoop::main().postAfter(duration, [weak] {
        if (auto self = weak.lock()) self->setNeedsReloadOptions();
    });
}

// Sets the marker itself as well, without relying on the pager to report the change. If
// didChangeTabToIndex reports it too, the second call sets the same values.
void ZVRankVC::selectPage(std::size_t index) {
    selectTabAtIndex(index);
    selectViewPagth(index);
}

void ZVRankVC::onRunRank() { selectPage(kRunPage); }
void ZVRankVC::onWalkRank() { selectPage(kWalkPage); }
void ZVRankVC::onBicycleRank() { selectPage(kBicyclePage); }

void ZVRankVC::onShare() {
    // A page the pager has not asked for yet is null, and the tap then does nothing.
    if (auto page = pageScreen(pageIndex)) page->shareClick();
}

void ZVRankVC::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

ui::Button* ZVRankVC::pageButton(std::size_t index) const {
    if (index == kRunPage) return btnRunRank.get();
    if (index == kWalkPage) return btnWalkRank.get();
    return btnBicycleRank.get();
}

void ZVRankVC::selectViewPagth(std::size_t index) {
    // Stored before the null check, so the index is right even while the bar is not built. An
    // index of 5 becomes 2, the rides.
    pageIndex = index < kBicyclePage ? index : kBicyclePage;
    auto marker = viewSelectView;
    auto* button = pageButton(pageIndex);
    if (!marker || !button) return;
    // At width 320 the walk button spans 128 to 192, so the marker's centre goes to x 160; its
    // vertical place stays.
    const double x = button->center().x;
    ui::animate(kMarkerSeconds, [marker, x] { marker->setCenter({x, marker->center().y}); });
}

std::shared_ptr<ZVWebViewController> ZVRankVC::pageScreen(std::size_t index) const {
    if (index == kWalkPage) return walkRankWebVC;
    if (index == kRunPage) return runRankWebVC;
    return bicycleRankWebVC;
}

// ---------------------------------------------------------------- pager

std::size_t ZVRankVC::numberOfTabsForViewPager(ViewPagerController&) { return numberOfTabs; }

std::shared_ptr<ui::View> ZVRankVC::viewForTabAtIndex(ViewPagerController&, std::size_t index) {
    // The strip is off; the pager asks for its tab views all the same.
    auto label = ui::makeLabel(Rect::make(0, 0, 0, 0), 12, Color::black(), ui::TextAlignment::Center);
    label->setText("Tab #" + std::to_string(index));
    label->setBackgroundColor(Color::clear());
    label->sizeToFit();
    return label;
}

std::optional<std::shared_ptr<ui::ViewController>> ZVRankVC::contentViewControllerForTabAtIndex(ViewPagerController&,
                                                                                                std::size_t index) {
    // A reference to the member, so a screen made here is kept and later requests for the page
    // return the same one.
    auto& page = index == kRunPage ? runRankWebVC : index == kWalkPage ? walkRankWebVC : bicycleRankWebVC;
    if (!page) {
        page = std::make_shared<ZVWebViewController>();
        page->isPageView = true;
        page->isPageViewHiddenTabBar = true;
    }
    // Set on each request, also for a screen that exists already, so the address follows what
    // circleHost() returns at that time.
    page->setUrl(pageUrl(index));
    return std::static_pointer_cast<ui::ViewController>(page);
}

bool ZVRankVC::didChangeTabToIndex(ViewPagerController&, std::size_t index) {
    MSLOG_INFO("rank pager shows page %d", static_cast<long long>(index));
    selectViewPagth(index);
    return true;
}

std::optional<double> ZVRankVC::valueForOption(ViewPagerController&, int option, double) {
    switch (option) {
        case ViewPagerOptionTabHeight: return 49;
        case ViewPagerOptionTabOffset: return 36;
        case ViewPagerOptionTabWidth: {
            // Landscape: the screen wider than high.
            const auto size = view()->bounds().size;
            // A view of 320 by 568 gives 96 and one of 568 by 320 gives 128; a square counts as
            // portrait.
            return size.width > size.height ? 128 : 96;
        }
        case ViewPagerOptionTabLocation: return 1;
        case ViewPagerOptionStartFromSecondTab: return 0;
        case ViewPagerOptionCenterCurrentTab: return 1;
        case ViewPagerOptionFixFormerTabsPositions: return 1;
        case ViewPagerOptionFixLatterTabsPositions: return 1;
        default: return std::nullopt;
    }
}

std::optional<Color> ZVRankVC::colorForComponent(ViewPagerController&, int component, const Color&) {
    switch (component) {
        case ViewPagerIndicator: return Color::rgb255(255, 0, 0, 0.64);
        case ViewPagerTabsView: return Color::white(2.0 / 3, 0.32);
        case ViewPagerContent: return Color::white(1.0 / 3, 0.32);
        default: return std::nullopt;
    }
}
