/*
 * Shows one switch, backed by the stored export setting, with an explaining text below it. The
 * views are built once on load, and the switch is set from the setting each time the screen is
 * about to appear. A move of the switch goes to the shared health tool, which stores the choice
 * and, when turned on, asks for access. The screen keeps no copy of the setting.
 */
#include "records/health/zv_health_kit_view_controller.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "records/health/zv_health_kit_tool.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

ZVHealthKitViewController::ZVHealthKitViewController() { setClassName(kClassName); }

void ZVHealthKitViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVHealthKitViewController>(kClassName);
}

void ZVHealthKitViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::white());
    // The controls get a weak reference, so they do not keep alive the screen that owns them.
    auto weak = weakAs<ZVHealthKitViewController>();

    ZVTitleBar::Look look;
    look.color = Color::rgb255(42, 42, 59);
    look.backFont = Font::systemFont(15);
    auto bar = ZVTitleBar::make(*root, look);
    backBtn = bar.back;
    ui::addTarget(*backBtn, weak, &ZVHealthKitViewController::goback);
    labelTitle = bar.title;

    backSV = ui::make<ui::ScrollView>(Rect::make(0, 64, w, h - 64));
    backSV->setContentSize({w, kContentHeight});
    // At a width of 375 the label runs from 20 to 285 and the switch from 304 to 355, which leaves
    // 20 free on the right.
    switchLabel = ui::make<ui::Label>(Rect::make(20, 20, w - 110, 31));
    switchLabel->font = Font::systemFont(16);
    exportSwitch = ui::make<ui::Switch>(Rect::make(w - 71, 20, 51, 31));
    ui::addTarget(*exportSwitch, weak, &ZVHealthKitViewController::exportSwitchChanged, ui::ControlEventValueChanged);
    infoLabel = ui::make<ui::Label>(Rect::make(20, 71, w - 40, 100));
    infoLabel->font = Font::systemFont(14);
    infoLabel->textColor = Color::rgb255(102, 102, 102);
    infoLabel->numberOfLines = 0;
    backSV->addSubview(switchLabel);
    backSV->addSubview(exportSwitch);
    backSV->addSubview(infoLabel);
    root->addSubview(backSV);
    // Added after the scroll view, so the bar lies above it.
    root->addSubview(bar.view);
    // The call made during the base load returned early, so the texts are set here, once the
    // labels exist.
    msLangInit();
}

void ZVHealthKitViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    exportSwitch->setOn(ZVHealthKitTool::isExportOn());
}

// labelTitle stands for all three labels in the check below, so nothing may call this between its
// creation and that of infoLabel in viewDidLoad.
void ZVHealthKitViewController::msLangInit() {
    if (!labelTitle) return;  // the base screen's load asks before the views exist
    labelTitle->setText(MSLocalizedString("zVHealthKitViewController.labelTitle.text"));
    switchLabel->setText(MSLocalizedString("zVHealthKitViewController.switchLabel.text"));
    infoLabel->setText(MSLocalizedString("zVHealthKitViewController.infoLabel.text"));
}

void ZVHealthKitViewController::exportSwitchChanged() {
    auto tool = ZVHealthKitTool::shareHealthKitTool();
    if (exportSwitch->isOn()) {
        // A device without health data keeps the export off.
        if (!tool->allowHealthKit()) exportSwitch->setOn(false);
    } else {
        // Only the stored setting changes; access already granted in the health store is not
        // withdrawn.
        tool->disallowHealthKit();
    }
}

void ZVHealthKitViewController::goback() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
