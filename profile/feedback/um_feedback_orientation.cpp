/*
 * Fits the feedback screen to the device orientation: the new value is stored, passed on to an
 * open photo and the modal bar, and the layout then runs again from it.
 */
#include "profile/feedback/um_feedback_view_controller.h"
#include "profile/feedback/um_full_screen_photo_view.h"

namespace {

bool feedbackIsPortrait(int o) { return o == 1 || o == 2; }
bool feedbackIsLandscape(int o) { return o == 3 || o == 4; }

}  // namespace

double UMFeedbackViewController::topViewOffset() const {
    if (feedbackIsPortrait(currentOrientation)) return kTitleBarHeight;
    if (feedbackIsLandscape(currentOrientation)) return 32;
    // Any other value, such as 0, leaves no space on top.
    return 0;
}

void UMFeedbackViewController::updateLayoutWithOrientation(int orientation) {
    // Stored first, since updateLayout reads it through topViewOffset.
    currentOrientation = orientation;
    if (fullScreenView) fullScreenView->setOrientation(orientation);
    if (navBar) {
        auto f = navBar->frame();
        f.size.height = feedbackIsLandscape(orientation) ? 32 : 44;
        navBar->setFrame(f);
    }
    updateLayout();
}

void UMFeedbackViewController::willRotate(int orientation, double duration) {
    ZVBaseViewController::willRotate(orientation, duration);
    updateLayoutWithOrientation(orientation);
}
