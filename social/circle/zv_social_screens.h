#pragma once
// Registers the circle, discover and feed screens (and the two further
// circle frames) with the screen factory by
// their class names (the root tab bar and the web bridge open them by name).
// Run at launch by the wiring.
void ZVRegisterSocialCircleScreens();
