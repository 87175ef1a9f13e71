/*
 * Builds and shows an alert whose single button carries the localized OK text, then returns it.
 */
#include "shell/hud/simple_alert.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/ui/alert.h"

std::shared_ptr<platform::ui::AlertView> showSimpleAlert(const std::string& message) {
    auto alert = platform::ui::AlertView::make("", message, {}, MSLocalizedString("common.ok"));
    alert->show();
    return alert;
}
