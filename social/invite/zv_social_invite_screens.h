#pragma once
// Registers the follow and fans lists, the address book and the two
// invitation screens with the screen factory (the wiring calls it).
void ZVRegisterSocialInviteScreens();
