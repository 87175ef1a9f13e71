#pragma once
// The Baidu offline city screen: the hot and all cities with their package
// sizes (segment 0), the packages on the phone with their progress
// (segment 1), and search, download, pause, remove and import of packages.
// It drives its own offline service; a finished package with an update
// opens its preview. Built in code in place of an interface file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/maps/baidu_map.h"
#include "platform/maps/baidu_offline_map.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

class OfflineDemoViewController : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public platform::ui::TextFieldDelegate,
                                  public platform::maps::BaiduOfflineMapDelegate {
public:
    static constexpr const char* kClassName = "OfflineDemoViewController";
    static constexpr const char* kCityCellId = "OfflineMapCityCell";

    OfflineDemoViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The controls' actions.
    void search();
    void start();
    void stop();
    void remove();
    void scan();
    void segmentChanged();
    void goBack();

    void onGetOfflineMapState(int type, int state) override;
    void showImportMesg(int count);

    // A package size: "%dB", "%dK", "%d.%dM" to the nearest tenth (whole
    // megabytes without the decimal), "%dG". 64-bit: packages may pass 2 GiB.
    static std::string getDataSizeString(std::int64_t bytes);

    // Table data source and delegate (both tables).
    int numberOfSections(platform::ui::TableView& t) override;
    int numberOfRows(platform::ui::TableView& t, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& t,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<std::string> titleForHeader(platform::ui::TableView& t, int section) override;
    bool canEditRow(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;
    bool supportsEditing() const override { return true; }
    void commitEditingStyle(platform::ui::TableView& t, platform::ui::TableViewCellEditingStyle style,
                            const platform::ui::IndexPath& ip) override;
    void didSelectRow(platform::ui::TableView& t, const platform::ui::IndexPath& ip) override;
    bool textFieldShouldReturn(platform::ui::TextField& f) override;

    std::shared_ptr<platform::ui::TextField> cityName;
    std::shared_ptr<platform::ui::Label> cityId;
    std::shared_ptr<platform::ui::Label> downloadratio;
    std::shared_ptr<platform::ui::SegmentedControl> tableviewChangeCtrl;
    std::shared_ptr<platform::ui::TableView> groupTableView;
    std::shared_ptr<platform::ui::TableView> plainTableView;
    std::shared_ptr<platform::ui::Button> searchBtn, downLoadBtn, stopBtn, scanBtn, removeBtn;

    const std::shared_ptr<platform::maps::BaiduOfflineMap>& offlineMap() const { return offlineMap_; }
    const std::vector<platform::maps::BaiduOLUpdateElement>& arraylocalDownLoadMapInfo() const { return local_; }

private:
    void buildViews();
    int numericCityId() const;
    std::shared_ptr<platform::ui::Button> addButton(const char* key, double x, double y, double w,
                                                    void (OfflineDemoViewController::*action)());

    std::shared_ptr<platform::maps::BaiduOfflineMap> offlineMap_;
    std::vector<platform::maps::BaiduOLSearchRecord> hotCities_, allCities_;
    std::vector<platform::maps::BaiduOLUpdateElement> local_;
};

// The preview of one downloaded Baidu city: a map centred on the package's
// centre and an update button for its newer package.
class OfflineDemoMapViewController : public platform::ui::ViewController {
public:
    static constexpr const char* kClassName = "OfflineDemoMapViewController";

    OfflineDemoMapViewController() = default;
    void setCityId(int id) { cityId = id; }
    void setOfflineServiceOfMapview(std::shared_ptr<platform::maps::BaiduOfflineMap> service) {
        offlineServiceOfMapview = std::move(service);
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void update();

    int cityId = 0;
    std::shared_ptr<platform::maps::BaiduOfflineMap> offlineServiceOfMapview;
    std::shared_ptr<platform::maps::BaiduMapView> mapView;

private:
    std::shared_ptr<platform::maps::BaiduMapViewDelegate> mapListener_;
};

// Both offline screens and the AMap city list, by class name (the settings
// screen opens them so).
void ZVRegisterOfflineMapScreens();
