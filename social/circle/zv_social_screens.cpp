/*
 * Gathers the registration of five screens into one call, which has to run before anything asks
 * the factory for them by name.
 */
#include "social/circle/zv_social_screens.h"

#include "social/circle/zv_circle_variants.h"
#include "social/circle/zv_circle_vc.h"
#include "social/circle/zv_discover_view_controller.h"
#include "social/circle/zv_trends_view_controller.h"

void ZVRegisterSocialCircleScreens() {
    ZVCircleVC::registerScreen();
    ZVDiscoverViewController::registerScreen();
    ZVTrendsViewController::registerScreen();
    ZVNewCircleViewController::registerScreen();
    ZVCircleMainViewController::registerScreen();
}
