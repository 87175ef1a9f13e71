/*
 * Lets the user choose height and weight on two wheels and stores them as whole numbers in the
 * shared preferences. On loading, the stored values, or the formulas' defaults, go to the labels
 * and set the wheels. A confirm button copies the wheel's row to its label, and the complete
 * button stores what the labels show. The labels thus carry the choice between wheel and storage,
 * and going back without completing drops it. The wheels take their rows from two lists, which
 * must be filled before the wheels are loaded.
 */
#include "profile/edit/zv_body_set_view_controller.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"

namespace ui = platform::ui;
using platform::UserDefaults;

namespace {

// Gives a number its shortest text: 65.0 becomes "65", and 65.5 goes from "65.500000" to "65.5".
std::string bodyNumberText(double v) {
    // The bound of 1e15 keeps the cast within the range of long long; larger values and infinities
    // take the path below.
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // A value such as 65.0000001 prints as "65.000000" and loses its zeros down to "65.", so the
    // point has to go too.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// The integer part of a shown value ("65.5" -> 65); 0 for no number.
long long bodyIntegerOf(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

// Ties the names used in the screen's layout to members and methods. The names have to match the
// layout exactly, including the colon at the end of each action.
ZVBodySetViewController::ZVBodySetViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
    // The table holds pointers to the weak members themselves, so that binding fills the member
    // and not a copy. Being weak, each outlet has to be locked and checked before use.
    for (auto [name, outlet] : std::initializer_list<std::pair<const char*, std::weak_ptr<ui::Label>*>>{
             {"heightLabel", &heightLabel},
             {"weightLabel", &weightLabel},
             {"mTitleLabel", &mTitleLabel},
             {"heightTitleLabel", &heightTitleLabel},
             {"heightUnitLabel", &heightUnitLabel},
             {"weightTitleLabel", &weightTitleLabel},
             {"weightUnitLabel", &weightUnitLabel},
             {"heightWeightUseTipLabel", &heightWeightUseTipLabel},
             {"setHeightTitleLabel", &setHeightTitleLabel},
             {"setHeightUnitLabel", &setHeightUnitLabel},
             {"setWeightTitleLabel", &setWeightTitleLabel},
             {"setWeightUnitLabel", &setWeightUnitLabel}})
        bindOutlet(name, *outlet);
    bindOutlet("heightSetBackView", heightSetBackView);
    bindOutlet("weightSetBackView", weightSetBackView);
    bindOutlet("shadeView", shadeView);
    bindOutlet("heightPV", heightPV);
    bindOutlet("weightPV", weightPV);
    bindOutlet("completeBtn", completeBtn);
    bindOutlet("setHeightConfirmBtn", setHeightConfirmBtn);
    bindOutlet("setWeightConfirmBtn", setWeightConfirmBtn);
    using Action = void (ZVBodySetViewController::*)();
    // Each handler keeps its own copy of the method pointer, because the loop variable is gone
    // when a tap arrives. The sender is ignored, since each action has a method of its own.
    for (auto [name, action] : std::initializer_list<std::pair<const char*, Action>>{
             {"heightClick:", &ZVBodySetViewController::heightClick},
             {"weightClick:", &ZVBodySetViewController::weightClick},
             {"heightEnsureClick:", &ZVBodySetViewController::heightEnsureClick},
             {"weightEnsureClick:", &ZVBodySetViewController::weightEnsureClick},
             {"completeClick:", &ZVBodySetViewController::completeClick},
             {"goback:", &ZVBodySetViewController::goback}})
        bindAction(name, [this, action](ui::Responder*) { (this->*action)(); });
}

// Makes the class name known to the factory, so it has to run before the screen is created by that
// name.
void ZVBodySetViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVBodySetViewController>(kClassName);
}

// The value may have been stored as an integer, a double or a text, so it is read by its stored
// type. A missing key, an empty text or another type gives nullopt, and the caller then shows the
// default. A stored 0 counts as a value and gives "0".
std::optional<std::string> ZVBodySetViewController::storedText(const char* key) {
    auto& d = UserDefaults::standard();
    auto type = d.typeOf(key);
    if (!type) return std::nullopt;
    switch (*type) {
        case platform::DefaultsType::Integer:
        case platform::DefaultsType::Unsigned: return std::to_string(d.integerForKey(key));
        case platform::DefaultsType::Double: return bodyNumberText(d.doubleForKey(key));
        case platform::DefaultsType::Text: {
            auto text = d.stringForKey(key);
            if (text && !text->empty()) return text;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

// The order matters: the lists are filled first, then the labels, then the wheels, which need both
// the lists and the shown values.
void ZVBodySetViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    auto gradient = ui::make<ui::ImageView>(root->bounds());
    gradient->image = ZVTools::viewImageFromColors(
        {platform::Color::rgb255(61, 205, 128), platform::Color::rgb255(105, 208, 25)}, root->bounds(), 2);
    // Index 0 puts the gradient behind the views from the layout; added on top, it would cover
    // them.
    root->insertSubview(gradient, 0);
    if (auto b = completeBtn.lock()) {
        // The insets of 15 keep the corners from being stretched with the button. Without the
        // image, a white rounded border is drawn in its place.
        if (auto image = ui::imageNamed("btn_trans")) b->setBackgroundImage(image->resizable({15, 15, 15, 15}));
        else {
            b->layer().borderWidth = 1;
            b->layer().borderColor = platform::Color::white();
            b->layer().cornerRadius = 22;
        }
    }
    for (auto& panel : {heightSetBackView.lock(), weightSetBackView.lock()}) {
        if (!panel) continue;
        panel->layer().cornerRadius = 5;
        panel->layer().masksToBounds = true;
    }
    // Row i stands for the minimum plus i, which the row calculation below relies on. The values
    // are appended, so this counts on running once for each screen.
    for (int h = kMinHeight; h <= kMaxHeight; ++h) heights_.push_back(std::to_string(h));
    for (int w = kMinWeight; w <= kMaxWeight; ++w) weights_.push_back(std::to_string(w));
    // Unset values show what the formulas use meanwhile; they are stored
    // only when the user completes.
    const std::string height =
        storedText(ZVTools::kPersonHeightKey).value_or(bodyNumberText(ZVTools::defaultBodyHeight()));
    const std::string weight =
        storedText(ZVTools::kPersonWeightKey).value_or(bodyNumberText(ZVTools::defaultBodyWeight()));
    if (auto l = heightLabel.lock()) l->setText(height);
    if (auto l = weightLabel.lock()) l->setText(weight);
    struct Wheel {
        std::weak_ptr<ui::PickerView>* wheel;
        const std::vector<std::string>* list;
        std::string shown;
    };
    // Both wheels get the same setup from this table, each with its own list and the text its
    // label shows.
    for (const Wheel& w : {Wheel{&heightPV, &heights_, height}, Wheel{&weightPV, &weights_, weight}}) {
        auto wheel = w.wheel->lock();
        if (!wheel) continue;
        // The data source has to be set before the reload, and the reload has to come before a row
        // is selected, since until then the wheel has no rows. The references are weak, so wheel
        // and screen do not keep each other alive.
        wheel->dataSource = weakAs<ui::PickerViewDataSource>();
        wheel->delegate = weakAs<ui::PickerViewDelegate>();
        wheel->reloadAllComponents();
        // A value not on the wheel (not whole, out of range) leaves the
        // wheel at its nearest row.
        const long long value = bodyIntegerOf(w.shown);
        const long long first = bodyIntegerOf(w.list->front());
        // The row is the value minus the first entry: a weight of "65.5" counts as 65 and gives
        // row 65 - kMinWeight. A value below the list gives row 0, one above it the last row. The
        // label keeps the original text until the user confirms.
        wheel->selectRow(
            static_cast<int>(std::clamp<long long>(value - first, 0, static_cast<long long>(w.list->size()) - 1)), 0,
            false);
    }
    // Hiding the panels also hides the shade they share, so the screen opens with neither in view.
    showPanel(heightSetBackView, false);
    showPanel(weightSetBackView, false);
    msLangInit();
}

// Sets the fixed texts in the current language. The labels holding the two numbers are left out,
// so running this again does not undo the user's choice.
void ZVBodySetViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    struct Text {
        std::weak_ptr<ui::Label>* label;
        const char* key;
    };
    for (const Text& t : {Text{&mTitleLabel, "ZVBodySetViewController.mTitleLabel.text"},
                          Text{&heightTitleLabel, "ZVBodySetViewController.heightTitleLabel.text"},
                          Text{&heightUnitLabel, "ZVBodySetViewController.heightUnitLabel.text"},
                          Text{&weightTitleLabel, "ZVBodySetViewController.weightTitleLabel.text"},
                          Text{&weightUnitLabel, "ZVBodySetViewController.weightUnitLabel.text"},
                          Text{&heightWeightUseTipLabel, "ZVBodySetViewController.heightWeightUseTipLabel.text"},
                          Text{&setHeightTitleLabel, "ZVBodySetViewController.setHeightTitleLabel.text"},
                          Text{&setHeightUnitLabel, "ZVBodySetViewController.setHeightUnitLabel.text"},
                          Text{&setWeightTitleLabel, "ZVBodySetViewController.setWeightTitleLabel.text"},
                          Text{&setWeightUnitLabel, "ZVBodySetViewController.setWeightUnitLabel.text"}})
        if (auto l = t.label->lock()) l->setText(MSLocalizedString(t.key));
    if (auto b = completeBtn.lock()) b->setTitle(MSLocalizedString("ZVBodySetViewController.completeBtn.title"));
    if (auto b = setHeightConfirmBtn.lock())
        b->setTitle(MSLocalizedString("ZVBodySetViewController.setHeightConfirmBtn.title"));
    if (auto b = setWeightConfirmBtn.lock())
        b->setTitle(MSLocalizedString("ZVBodySetViewController.setWeightConfirmBtn.title"));
}

// ---------------------------------------------------------------- panels

void ZVBodySetViewController::showPanel(const std::weak_ptr<ui::View>& panel, bool shown) {
    // The shade follows whichever panel was last shown or hidden, so this works for one open panel
    // at a time.
    if (auto p = panel.lock()) p->setHidden(!shown);
    if (auto s = shadeView.lock()) s->setHidden(!shown);
}

void ZVBodySetViewController::heightClick() { showPanel(heightSetBackView, true); }
void ZVBodySetViewController::weightClick() { showPanel(weightSetBackView, true); }

// Copies the selected row to the label and closes the panel; nothing is stored yet. A row outside
// the list, such as -1 for no selection, leaves the label as it was, and the panel closes all the
// same.
void ZVBodySetViewController::confirm(const std::weak_ptr<ui::PickerView>& wheel, const std::weak_ptr<ui::Label>& label,
                                      const std::weak_ptr<ui::View>& panel) {
    auto w = wheel.lock();
    auto l = label.lock();
    if (w && l) {
        const auto& list = listOf(*w);
        const int row = w->selectedRow(0);
        if (row >= 0 && row < static_cast<int>(list.size())) l->setText(list[static_cast<std::size_t>(row)]);
    }
    showPanel(panel, false);
}

void ZVBodySetViewController::heightEnsureClick() { confirm(heightPV, heightLabel, heightSetBackView); }
void ZVBodySetViewController::weightEnsureClick() { confirm(weightPV, weightLabel, weightSetBackView); }

// Stores what the labels show, even if no wheel was touched, so a default on display becomes a
// stored value from here on. The fraction is cut off: "65.5" is stored as 65. A label that is gone
// counts as empty text and is stored as 0.
void ZVBodySetViewController::completeClick() {
    auto& d = UserDefaults::standard();
    const auto height = heightLabel.lock(), weight = weightLabel.lock();
    d.setObject(ZVTools::kPersonHeightKey, Json(bodyIntegerOf(height ? height->text() : "")));
    d.setObject(ZVTools::kPersonWeightKey, Json(bodyIntegerOf(weight ? weight->text() : "")));
    // Writes the preferences out before the screen leaves, so the new values do not wait for a
    // later save.
    d.synchronize();
    goback();
}

// Serves both the back button and the end of completeClick; without a navigation controller it
// does nothing.
void ZVBodySetViewController::goback() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// ---------------------------------------------------------------- wheels

const std::vector<std::string>& ZVBodySetViewController::listOf(ui::PickerView& picker) const {
    // One object serves both wheels and tells them apart by address. A picker that is not the
    // height wheel is taken for the weight wheel, so a third one would need its own case here.
    return &picker == heightPV.lock().get() ? heights_ : weights_;
}

// The component number is ignored because each wheel has a single column.
int ZVBodySetViewController::numberOfRows(ui::PickerView& picker, int) {
    return static_cast<int>(listOf(picker).size());
}

std::optional<std::string> ZVBodySetViewController::titleForRow(ui::PickerView& picker, int row, int) {
    const auto& list = listOf(picker);
    // A row outside the list gives no title, so callers need not check the range before asking.
    if (row < 0 || row >= static_cast<int>(list.size())) return std::nullopt;
    return list[static_cast<std::size_t>(row)];
}

std::shared_ptr<ui::View> ZVBodySetViewController::viewForRow(ui::PickerView& picker, int row, int component,
                                                              std::shared_ptr<ui::View> reusing) {
    // The cast gives null both when no view is offered and when it is not a label; a new label is
    // made in either case, and otherwise the old one is used again.
    auto label = std::dynamic_pointer_cast<ui::Label>(reusing);
    if (!label) {
        label = ui::makeLabel(platform::Rect::make(0, 0, picker.width(), 40), 30, platform::Color::white(0.33),
                              ui::TextAlignment::Center);
        // Lets a text too wide for the wheel shrink to fit instead of being cut off.
        label->adjustsFontSizeToFitWidth = true;
    }
    if (auto text = titleForRow(picker, row, component)) label->setText(*text);
    return label;
}
