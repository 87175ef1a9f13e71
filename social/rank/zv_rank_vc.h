#pragma once
// The rank screen: three rank pages of the circle web host (runs, walks,
// rides) in a pager without tab strip, switched by the three buttons of the
// screen's own top bar or by swiping, with a marker under the page's button
// and a share button for the page in view. Every appearance shows the page
// of the sport the home tab showed last ("footprint_show_type", read when
// the screen is built). The page screens are made when the pager first asks
// for them and kept while the screen lives. Main thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "shell/pager/view_pager_controller.h"

class ZVWebViewController;

class ZVRankVC : public ViewPagerController, public ViewPagerDataSource, public ViewPagerDelegate {
public:
    static constexpr const char* kClassName = "ZVRankVC";
    static constexpr const char* kShowTypeKey = "footprint_show_type";
    static constexpr double kTopHeight = 64;
    static constexpr double kMarkerSeconds = 0.25;
    enum Page : std::size_t { kRunPage = 0, kWalkPage = 1, kBicyclePage = 2 };

    ZVRankVC();
    static void registerScreen();

    // The page of a show type: "show_type_run" runs, "show_type_walk" walks,
    // any other text rides, none runs.
    static std::size_t pageForShowType(const std::optional<std::string>& showType);
    // The circle web host's rank page of a page index (rides beyond 1).
    static std::string pageUrl(std::size_t index);

    std::shared_ptr<ZVWebViewController> runRankWebVC, walkRankWebVC, bicycleRankWebVC;
    std::size_t pageIndex = kRunPage;
    std::optional<std::string> showType;
    std::size_t numberOfTabs = 3;

    // The screen's own top bar.
    std::shared_ptr<platform::ui::View> topBar;
    std::shared_ptr<platform::ui::Button> btnRunRank, btnWalkRank, btnBicycleRank, shareBtn, backBtn;
    std::shared_ptr<platform::ui::View> viewSelectView;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willRotate(int orientation, double duration) override;
    void msLangInit() override;

    void loadContent();
    void setNumberOfTabs(std::size_t count);
    void onRunRank();
    void onWalkRank();
    void onBicycleRank();
    void onShare();
    void goBack();
    // Sets the page in view and moves the marker under its button.
    void selectViewPagth(std::size_t index);
    // The page screen of an index (1 walks, 0 runs, any other rides); null
    // while the pager has not asked for it.
    std::shared_ptr<ZVWebViewController> pageScreen(std::size_t index) const;

    // ---- pager data source and delegate
    std::size_t numberOfTabsForViewPager(ViewPagerController& pager) override;
    std::shared_ptr<platform::ui::View> viewForTabAtIndex(ViewPagerController& pager, std::size_t index) override;
    std::optional<std::shared_ptr<platform::ui::ViewController>> contentViewControllerForTabAtIndex(
        ViewPagerController& pager, std::size_t index) override;
    bool didChangeTabToIndex(ViewPagerController& pager, std::size_t index) override;
    std::optional<double> valueForOption(ViewPagerController& pager, int option, double defaultValue) override;
    std::optional<platform::Color> colorForComponent(ViewPagerController& pager, int component,
                                                     const platform::Color& defaultColor) override;

private:
    void buildTopBar();
    void selectPage(std::size_t index);
    platform::ui::Button* pageButton(std::size_t index) const;
};
