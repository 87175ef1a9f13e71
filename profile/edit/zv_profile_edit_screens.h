#pragma once

// Registers the profile, favourite-sports, area and body-values screens and
// their interface descriptions with the screen factory (the wiring calls it).
void ZVRegisterProfileEditScreens();
