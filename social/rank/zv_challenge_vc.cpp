/*
 * Builds a top bar over a two-page scroll view whose pages are web view controllers added as
 * children. viewDidLoad makes all of it once. After that a tap on a page button and the end of a
 * swipe both lead to selectPage, which sets pageIndex and moves the marker and the scroll offset.
 * viewWillAppear sets the titles and passes a page with isViewDidUnload set to its recover method.
 * Building and recovering both use pageFrame, so a page comes back where it stood.
 */
#include "social/rank/zv_challenge_vc.h"

#include <cmath>

#include "api/url/zv_url.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/ui/animation.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/web/zv_web_view_controller.h"
#include "social/rank/zv_rank_vc.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

const Color kChallengeBarColour = Color::hex(0x2FB96B);
constexpr double kChallengeButtonWidth = 96;

}  // namespace

ZVChallengeVC::ZVChallengeVC() { setClassName(kClassName); }

void ZVChallengeVC::registerScreen() { ui::ScreenFactory::registerClass<ZVChallengeVC>(kClassName); }

// Falls back from screenWidth to the width of the loaded view and then to 320, so the page
// arithmetic has a width even before there is a view.
double ZVChallengeVC::pageWidth() const {
    if (screenWidth > 0) return screenWidth;
    return viewIfLoaded() ? viewIfLoaded()->bounds().size.width : 320;
}

// Takes its height from baskSV, so the scroll view must exist before a page is placed; without it
// the height is 0. With a width of 320 the list lies at x 0 and the record at x 320.
Rect ZVChallengeVC::pageFrame(std::size_t index) const {
    const double height = baskSV ? baskSV->bounds().size.height : 0;
    return Rect::make(index == kListPage ? 0 : pageWidth(), 0, pageWidth(), height);
}

void ZVChallengeVC::viewDidLoad() {
    isNoBackImage = true;
    ZVBaseViewController::viewDidLoad();
    showModel = kShowTabOnly;
    automaticallyAdjustsScrollViewInsets = false;
    auto& root = *view();
    root.setBackgroundColor(Color::rgb255(245, 245, 245));
    const double width = pageWidth();
    const double height = screenHeight > 0 ? screenHeight : root.bounds().size.height;

    // The top bar: the two page buttons with their marker, the rank button.
    topBar = std::make_shared<ui::View>(Rect::make(0, 0, width, kTopHeight));
    topBar->setBackgroundColor(kChallengeBarColour);
    // At width 320 left is (320 - 192) / 2 = 64, so the page buttons span 64 to 256 and the rank
    // button starts right there, at 320 - 64.
    const double left = (width - 2 * kChallengeButtonWidth) / 2;
    btnChallengeList = ui::makeButton(Rect::make(left, 20, kChallengeButtonWidth, 40));
    btnChallengeRecord = ui::makeButton(Rect::make(left + kChallengeButtonWidth, 20, kChallengeButtonWidth, 40));
    btnRank = ui::makeButton(Rect::make(width - 64, 20, 60, 44));
    // The marker is 40 wide and centred at left + 48, the centre of the list button, which agrees
    // with pageIndex starting at the list.
    viewSelectBtn = std::make_shared<ui::View>(Rect::make(left + 28, 58, kChallengeButtonWidth - 56, 3));
    viewSelectBtn->setBackgroundColor(Color::white());
    ui::addTarget(*btnChallengeList, weakAs<ZVChallengeVC>(), &ZVChallengeVC::onChallengeList);
    ui::addTarget(*btnChallengeRecord, weakAs<ZVChallengeVC>(), &ZVChallengeVC::onChallengeRecord);
    ui::addTarget(*btnRank, weakAs<ZVChallengeVC>(), &ZVChallengeVC::onRank);
    for (const auto& v :
         std::vector<std::shared_ptr<ui::View>>{btnChallengeList, btnChallengeRecord, viewSelectBtn, btnRank})
        topBar->addSubview(v);

    baskSV = std::make_shared<ui::ScrollView>(Rect::make(0, kTopHeight, width, height - kTopHeight));
    baskSV->pagingEnabled = true;
    baskSV->showsHorizontalScrollIndicator = false;
    baskSV->bounces = false;
    // Two page widths of content give one paging stop for each page; the content is as high as the
    // scroll view, so nothing scrolls vertically.
    baskSV->setContentSize({2 * width, height - kTopHeight});
    baskSV->delegate = weakAs<ui::ScrollViewDelegate>();
    root.addSubview(baskSV);
    root.addSubview(topBar);

    // The two pages, each under the tab bar's height, their own bars hidden.
    challengeWebViewVC = std::make_shared<ZVWebViewController>();
    challengeWebViewVC->setUrl(ZVURL::GROUP_CHALLENGE_LIST());
    challengeWebViewVC->isChallenge = true;
    resultWebViewVC = std::make_shared<ZVWebViewController>();
    resultWebViewVC->setUrl(ZVURL::GROUP_PERSONAL_RECORD());
    resultWebViewVC->isChallenge = true;

    baskSV->delaysContentTouches = false;
    addChildViewController(challengeWebViewVC);
    challengeWebViewVC->view()->setFrame(pageFrame(kListPage));
    baskSV->addSubview(challengeWebViewVC->view());
    addChildViewController(resultWebViewVC);
    resultWebViewVC->view()->setFrame(pageFrame(kRecordPage));
    baskSV->addSubview(resultWebViewVC->view());
    // The list is the page in view at first; the record page gets this call from selectPage when
    // it is chosen.
    challengeWebViewVC->didMoveToParentViewController(this);

    // The rank pages belong to the simplified-Chinese edition.
    if (!MSLocalizable::shared().isZhHans()) btnRank->setHidden(true);
}

void ZVChallengeVC::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    if (challengeWebViewVC->isViewDidUnload) recoverChallengeVC();
    if (resultWebViewVC->isViewDidUnload) recoverResultVC();
    btnChallengeList->setTitle(MSLocalizedString("ZVChallengeVC.btnChallengeList.text"));
    btnChallengeRecord->setTitle(MSLocalizedString("ZVChallengeVC.btnChallengeRecord.text"));
    btnRank->setTitle(MSLocalizedString("ZVChallengeVC.btnRank.text"));
}

// Clearing the flag keeps the next appearance from doing this again.
void ZVChallengeVC::recoverChallengeVC() {
    challengeWebViewVC->isViewDidUnload = false;
    challengeWebViewVC->view()->setFrame(pageFrame(kListPage));
    baskSV->addSubview(challengeWebViewVC->view());
}

void ZVChallengeVC::recoverResultVC() {
    resultWebViewVC->isViewDidUnload = false;
    resultWebViewVC->view()->setFrame(pageFrame(kRecordPage));
    baskSV->addSubview(resultWebViewVC->view());
}

void ZVChallengeVC::onChallengeList() { selectPage(kListPage); }
void ZVChallengeVC::onChallengeRecord() { selectPage(kRecordPage); }

void ZVChallengeVC::onRank() {
    auto rank = std::make_shared<ZVRankVC>();
    if (auto nav = navigationController()) nav->pushViewController(rank, true);
}

void ZVChallengeVC::selectPage(std::size_t index) {
    pageIndex = index == kListPage ? kListPage : kRecordPage;
    auto& page = pageIndex == kListPage ? challengeWebViewVC : resultWebViewVC;
    page->didMoveToParentViewController(this);
    auto* button = pageIndex == kListPage ? btnChallengeList.get() : btnChallengeRecord.get();
    // The block holds its own references to the marker and the scroll view, so it does not depend
    // on the screen outliving the animation.
    auto marker = viewSelectBtn;
    auto scroll = baskSV;
    const double x = button->center().x;
    const double offset = pageIndex == kListPage ? 0 : pageWidth();
    ui::animate(kMarkerSeconds, [marker, scroll, x, offset] {
        marker->setCenter({x, marker->center().y});
        // The offset is set unanimated because the surrounding block animates it, in step with the
        // marker.
        scroll->setContentOffset({offset, 0}, false);
    });
}

void ZVChallengeVC::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView != baskSV.get()) return;
    // At width 320 an offset of 320 gives 1, the record, and 0 gives the list; anything between
    // rounds up to the record. max keeps a negative offset from being cast to an unsigned type.
    const double ratio = scrollView.contentOffset().x / pageWidth();
    selectPage(static_cast<std::size_t>(std::max(0.0, std::ceil(ratio))));
}
