/*
 * Implements the small rules the sign-in screens share: which failures stay silent, how a phone
 * number and a localised text are formatted, and how to go back to a screen by class name.
 */
#include "shell/login/zv_login_flow.h"

#include "api/kit/ms_base_result.h"
#include "platform/ui/navigation.h"

bool ZVLoginFlow::isQuietFailure(const MSBaseResult& result) {
    auto code = result.httpError();
    return code == MSHttpCodeNetUnreachable || code == MSHttpCodeServerError || code == MSHttpCodeTokenTimeout ||
           code == MSHttpCodeCancelled;
}

std::string ZVLoginFlow::groupedPhone(const std::string& phone) {
    // Counts bytes, not characters.
    if (phone.size() != 11) return phone;
    return phone.substr(0, 3) + " " + phone.substr(3, 4) + " " + phone.substr(7, 4);
}

bool ZVLoginFlow::popToFirst(platform::ui::NavigationController& nav, const std::string& className, bool animated) {
    for (const auto& vc : nav.viewControllers()) {
        if (vc && vc->className() == className) {
            // Returns at once, since popping changes the stack being walked.
            nav.popToViewController(vc.get(), animated);
            return true;
        }
    }
    return false;
}

std::string ZVLoginFlow::fill(const std::string& format, const std::string& value) {
    auto at = format.find("%@");
    if (at == std::string::npos) return format;
    // Skips the two characters of "%@"; later ones stay.
    return format.substr(0, at) + value + format.substr(at + 2);
}
