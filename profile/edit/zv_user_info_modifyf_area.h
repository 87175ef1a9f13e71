#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/picker.h"
#include "profile/edit/zv_location_china_city_helper.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MSBaseResult;

// The user's area, a province and a city of the city database, picked on
// two wheels. The opener gives the area shown first; the IP location of the
// map service moves the wheels to where the phone is, as long as the user
// has not turned them. For the four municipalities the city wheel lists the
// districts (the children of the municipality's children), and the chosen
// district is the city. Completing hands both names back to the profile
// screen through the shared memory store ("province", "city"). Main thread.
class ZVUserInfoModifyfArea : public ZVBaseViewController,
                              public platform::ui::PickerViewDataSource,
                              public platform::ui::PickerViewDelegate {
public:
    static constexpr const char* kClassName = "ZVUserInfoModifyfArea";
    enum Request : int { kLocation = 1 };

    ZVUserInfoModifyfArea();
    static void registerScreen();

    void setProvince(const std::string& province, const std::string& city);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    void completeClick();
    void cancelClick();

    // Whether a province name is one of the municipalities (it begins with
    // one of their names).
    static bool isMunicipality(const std::string& province);

    // ---- wheels
    int numberOfRows(platform::ui::PickerView& picker, int component) override;
    std::shared_ptr<platform::ui::View> viewForRow(platform::ui::PickerView& picker, int row, int component,
                                                   std::shared_ptr<platform::ui::View> reusing) override;
    std::optional<std::string> titleForRow(platform::ui::PickerView& picker, int row, int component) override;
    double rowHeight(platform::ui::PickerView&, int) override { return 40; }
    void didSelectRow(platform::ui::PickerView& picker, int row, int component) override;

    const std::vector<ZVChinaCity>& provinces() const { return provinces_; }
    const std::vector<ZVChinaCity>& cities() const { return cities_; }
    const std::string& currentProvince() const { return province_; }
    const std::string& currentCity() const { return city_; }

    std::weak_ptr<platform::ui::PickerView> pickProvince, pickCity;
    std::weak_ptr<platform::ui::Button> cmpltBtn;
    std::weak_ptr<platform::ui::Label> mTitleLabel;

private:
    void putAreaOnWheels();
    void loadCities(std::size_t provinceIndex);
    void updateComplete();
    void msGetLocationFinished(const MSBaseResult& r);

    std::vector<ZVChinaCity> provinces_, cities_;
    std::string province_, city_;
    bool touched_ = false;
    ZVRequestTickets tickets_;
};
