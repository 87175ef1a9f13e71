#pragma once
// The challenge screen: the group-run web host's challenge list and the
// user's own challenge record side by side in a horizontally paging scroll
// view, two buttons that switch between them (a marker under the page's
// button), and, in simplified Chinese, a button that opens the rank screen.
// Both pages are made at load and kept; a page whose view a memory warning
// released is put back at the next appearance. Main thread.
#include <cstddef>
#include <memory>

#include "platform/ui/scroll_view.h"
#include "shell/base/zv_base_view_controller.h"

class ZVWebViewController;

class ZVChallengeVC : public ZVBaseViewController, public platform::ui::ScrollViewDelegate {
public:
    static constexpr const char* kClassName = "ZVChallengeVC";
    static constexpr double kTopHeight = 64;
    static constexpr double kMarkerSeconds = 0.25;
    enum Page : std::size_t { kListPage = 0, kRecordPage = 1 };

    ZVChallengeVC();
    static void registerScreen();

    std::shared_ptr<ZVWebViewController> challengeWebViewVC, resultWebViewVC;
    std::shared_ptr<platform::ui::View> topBar;
    std::shared_ptr<platform::ui::Button> btnChallengeList, btnChallengeRecord, btnRank;
    std::shared_ptr<platform::ui::View> viewSelectBtn;
    std::shared_ptr<platform::ui::ScrollView> baskSV;
    // The page last selected (0 the list, 1 the record).
    std::size_t pageIndex = kListPage;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void onChallengeList();
    void onChallengeRecord();
    void onRank();
    // Selects page 0 (the list) or, for any other index, the record.
    void selectPage(std::size_t index);
    void recoverChallengeVC();
    void recoverResultVC();

    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

private:
    double pageWidth() const;
    platform::Rect pageFrame(std::size_t index) const;
};
