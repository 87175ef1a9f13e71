#pragma once
// Registers the challenge and rank screens with the screen factory by their
// class names, and the layout of the WeChat rank prompt the home tab loads.
// Run at launch by the wiring.
void ZVRegisterSocialRankScreens();
