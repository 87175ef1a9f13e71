/*
 * Drives two wheels, where the city list in cities_ always belongs to one province of provinces_.
 * The area given by the opener is put on the wheels first, then a location request may replace it,
 * unless the user has turned a wheel by then. Each change of province goes through loadCities,
 * which refills cities_, reloads the city wheel and updates the complete button. Completing reads
 * the rows from the wheels themselves and stores both names for the profile screen.
 */
#include "profile/edit/zv_user_info_modifyf_area.h"

#include <nlohmann/json.hpp>

#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_out_mgr.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/util/ms_app_kit.h"
#include "platform/runtime/answer_fields.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"

namespace answer = platform::answer;

namespace ui = platform::ui;

namespace {

// Finds the first entry with exactly this name. An empty name means no area was given and matches
// nothing.
std::optional<std::size_t> areaIndexOf(const std::vector<ZVChinaCity>& list, const std::string& name) {
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].cityName == name) return i;
    return std::nullopt;
}

}  // namespace

ZVUserInfoModifyfArea::ZVUserInfoModifyfArea() {
    setClassName(kClassName);
    showModel = kShowNone;
    bindOutlet("pickProvince", pickProvince);
    bindOutlet("pickCity", pickCity);
    bindOutlet("cmpltBtn", cmpltBtn);
    bindOutlet("mTitleLabel", mTitleLabel);
    bindAction("completeClick:", [this](ui::Responder*) { completeClick(); });
    bindAction("cancelClick:", [this](ui::Responder*) { cancelClick(); });
    // Both names are also bound as properties, a second way beside setProvince to hand in the
    // starting area. They are read in viewWillAppear, so they have to be set before that.
    bindProperty("province", province_);
    bindProperty("city", city_);
}

void ZVUserInfoModifyfArea::registerScreen() { ui::ScreenFactory::registerClass<ZVUserInfoModifyfArea>(kClassName); }

void ZVUserInfoModifyfArea::setProvince(const std::string& province, const std::string& city) {
    province_ = province;
    city_ = city;
}

// Tells whether a province's city wheel should list districts. It compares only the beginning, so
// if the localized text were 北京, the province 北京市 would match.
bool ZVUserInfoModifyfArea::isMunicipality(const std::string& province) {
    for (const char* key :
         {"common.cith.chongqin", "common.cith.shanghai", "common.cith.beijing", "common.cith.tianjing"}) {
        const std::string name = MSLocalizedString(key);
        // An empty text is a prefix of everything and would turn every province into a
        // municipality, and a text equal to its key is no name at all; both are passed over.
        if (!name.empty() && name != key && province.rfind(name, 0) == 0) return true;
    }
    return false;
}

void ZVUserInfoModifyfArea::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    // The provinces have to be loaded before the wheels are reloaded below, since numberOfRows
    // answers from this list.
    provinces_ = ZVLocationChinaCityHelper::sharedInstance()->getProvinceInfo();
    for (auto& wheel : {pickProvince.lock(), pickCity.lock()}) {
        if (!wheel) continue;
        wheel->dataSource = weakAs<ui::PickerViewDataSource>();
        wheel->delegate = weakAs<ui::PickerViewDelegate>();
        wheel->reloadAllComponents();
    }
    msLangInit();
}

void ZVUserInfoModifyfArea::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto b = cmpltBtn.lock()) b->setTitle(MSLocalizedString("ZVUserInfoModifyfArea.cmpltBtn.title"));
    if (auto l = mTitleLabel.lock()) l->setText(MSLocalizedString("ZVUserInfoModifyfArea.mTitleLabel.text"));
}

void ZVUserInfoModifyfArea::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_LOCATION_FROM_BAIDU", &ZVUserInfoModifyfArea::msGetLocationFinished);
}

void ZVUserInfoModifyfArea::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The given area is shown at once, so the wheels are already filled while the location request
    // is running or if it fails.
    putAreaOnWheels();
    if (touched_) return;  // the user's own turn is not undone by where the phone is
    startLoadingAnimation();
    ZVUserInstance::outMgr()->getLocationFromBaiduOfMid(tickets_.issue(kLocation),
                                                        {{"mcode", MSAppKit::getBundleID()}});
}

// Rebuilds cities_ for one province row. An index past the end leaves the list empty, which also
// disables the complete button.
void ZVUserInfoModifyfArea::loadCities(std::size_t provinceIndex) {
    cities_.clear();
    if (provinceIndex < provinces_.size()) {
        auto helper = ZVLocationChinaCityHelper::sharedInstance();
        const ZVChinaCity& province = provinces_[provinceIndex];
        if (isMunicipality(province.cityName)) {
            // A municipality has a level of groups between itself and its districts; the groups
            // are left out and the districts of all of them form one list.
            for (const auto& group : helper->getCityInfo(province))
                for (auto& district : helper->getCityInfo(group)) cities_.push_back(std::move(district));
        } else {
            // The county-level cities a province governs itself (仙桃, 济源,
            // 石河子...) sit in the database under a group of the province's
            // key and "90" (GB/T 2260); they are listed as its cities.
            const std::string direct = province.belongKey + "90";
            for (auto& city : helper->getCityInfo(province)) {
                if (city.belongKey != direct) {
                    cities_.push_back(std::move(city));
                    continue;
                }
                for (auto& county : helper->getCityInfo(city)) cities_.push_back(std::move(county));
            }
        }
    }
    // The wheel takes its row count and titles from cities_, so it must be reloaded after each
    // refill, before any row is selected in it.
    if (auto wheel = pickCity.lock()) wheel->reloadAllComponents();
    updateComplete();
}

void ZVUserInfoModifyfArea::updateComplete() {
    if (auto b = cmpltBtn.lock()) b->setEnabled(!provinces_.empty() && !cities_.empty());
}

// Moves the wheels to province_ and city_. An unknown province loads the cities of the first one
// and leaves the province wheel where it is; an unknown city leaves the city wheel alone.
void ZVUserInfoModifyfArea::putAreaOnWheels() {
    if (provinces_.empty()) {
        updateComplete();
        return;
    }
    const auto provinceIndex = areaIndexOf(provinces_, province_);
    // The cities come first because the city's row can only be looked up, and selected, in the
    // list of its own province.
    loadCities(provinceIndex.value_or(0));
    const auto cityIndex = areaIndexOf(cities_, city_);
    if (provinceIndex)
        if (auto wheel = pickProvince.lock()) wheel->selectRow(static_cast<int>(*provinceIndex), 0, false);
    if (cityIndex)
        if (auto wheel = pickCity.lock()) wheel->selectRow(static_cast<int>(*cityIndex), 0, false);
    MSLOG_INFO("area on the wheels: province %@, city %@",
               provinceIndex ? std::to_string(*provinceIndex) : std::string("none"),
               cityIndex ? std::to_string(*cityIndex) : std::string("none"));
}

void ZVUserInfoModifyfArea::msGetLocationFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kLocation)) return;
    endLoadingAnimation();
    // A wheel turned while the request was running wins over the answer, but the loading animation
    // has been ended by then in either case.
    if (!r.success || touched_) return;
    // The checks run from left to right: value() throws on anything but an object, and the const
    // [] needs a key that exists. Any other shape gives a null detail.
    const Json detail = r.data.is_object() && r.data.contains("content") && r.data["content"].is_object()
                            ? r.data["content"].value("address_detail", Json())
                            : Json();
    const std::string province = answer::text(detail, "province").value_or("");
    // For a municipality the city wheel holds districts, so the name to look for there is the
    // answer's district, not its city.
    const std::string city = answer::text(detail, isMunicipality(province) ? "district" : "city").value_or("");
    if (ZVTools::isEmpty(province) || ZVTools::isEmpty(city)) return;
    // A place the database does not hold would leave the wheels showing one
    // province over another's cities: it changes nothing.
    const auto provinceIndex = areaIndexOf(provinces_, province);
    if (!provinceIndex) return;
    // Whether the city is known shows only after loadCities has replaced the list. The earlier
    // names are kept so that a miss can restore them, and putAreaOnWheels then brings their cities
    // back.
    const std::string givenProvince = province_, givenCity = city_;
    province_ = province;
    city_ = city;
    loadCities(*provinceIndex);
    if (!areaIndexOf(cities_, city)) {
        province_ = givenProvince;
        city_ = givenCity;
        putAreaOnWheels();
        return;
    }
    province_ = province;
    city_ = city;
    putAreaOnWheels();
}

// ---------------------------------------------------------------- wheels

int ZVUserInfoModifyfArea::numberOfRows(ui::PickerView& picker, int) {
    // The wheels are told apart by address, since both use this object as their data source and
    // have one component each.
    if (&picker == pickProvince.lock().get()) return static_cast<int>(provinces_.size());
    if (&picker == pickCity.lock().get()) return static_cast<int>(cities_.size());
    return 0;
}

std::optional<std::string> ZVUserInfoModifyfArea::titleForRow(ui::PickerView& picker, int row, int) {
    const auto& list = &picker == pickProvince.lock().get() ? provinces_ : cities_;
    // Guards the index against a row that the current list does not have, for instance one from a
    // longer city list shown before.
    if (row < 0 || row >= static_cast<int>(list.size())) return std::nullopt;
    return list[static_cast<std::size_t>(row)].cityName;
}

std::shared_ptr<ui::View> ZVUserInfoModifyfArea::viewForRow(ui::PickerView& picker, int row, int component,
                                                            std::shared_ptr<ui::View> reusing) {
    // A label handed back by the wheel keeps its font, colour and size, so only its text is set
    // again.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) {
        label = ui::makeLabel(platform::Rect::make(0, 0, picker.width(), 40), 20,
                              platform::Color::black().withAlpha(0.8), ui::TextAlignment::Center);
        label->adjustsFontSizeToFitWidth = true;
        label->setBackgroundColor(platform::Color::clear());
    }
    if (auto text = titleForRow(picker, row, component)) label->setText(*text);
    return label;
}

void ZVUserInfoModifyfArea::didSelectRow(ui::PickerView& picker, int row, int) {
    // A turn of either wheel counts, and from here on a location answer no longer moves the
    // wheels.
    touched_ = true;
    if (&picker != pickProvince.lock().get()) return;
    if (row < 0 || row >= static_cast<int>(provinces_.size())) return;
    loadCities(static_cast<std::size_t>(row));
    // Turning back to the province in province_ also brings back its city; for any other province
    // city_ means nothing and is not looked up.
    if (cities_.empty() || provinces_[static_cast<std::size_t>(row)].cityName != province_) return;
    if (auto cityIndex = areaIndexOf(cities_, city_))
        if (auto wheel = pickCity.lock()) wheel->selectRow(static_cast<int>(*cityIndex), 0, false);
}

// ---------------------------------------------------------------- leaving

void ZVUserInfoModifyfArea::completeClick() {
    auto provinceWheel = pickProvince.lock();
    auto cityWheel = pickCity.lock();
    if (provinces_.empty() || cities_.empty() || !provinceWheel || !cityWheel) return;
    // The rows are read from the wheels because province_ and city_ hold the given or located area
    // and do not follow the user's turns.
    const int p = provinceWheel->selectedRow(0), c = cityWheel->selectedRow(0);
    // Both rows are checked before anything is stored, so the store gets a province and a city of
    // the same list, or neither.
    if (p < 0 || p >= static_cast<int>(provinces_.size()) || c < 0 || c >= static_cast<int>(cities_.size())) return;
    auto store = ZVSharedMemoryStore::sharedInstance();
    store->saveData(provinces_[static_cast<std::size_t>(p)].cityName, "province");
    store->saveData(cities_[static_cast<std::size_t>(c)].cityName, "city");
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Goes back without storing, so an area chosen earlier stays as it was in the store.
void ZVUserInfoModifyfArea::cancelClick() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
