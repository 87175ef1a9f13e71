#pragma once
#include <memory>
#include <string>

namespace platform::ui {
class AlertView;
}

// A one-button message with no title and no delegate, shown at once.
std::shared_ptr<platform::ui::AlertView> showSimpleAlert(const std::string& message);
