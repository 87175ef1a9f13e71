#pragma once
// Registers the friend list, the new-friends screen, the add-friends screen
// and the user search with the screen factory (the wiring calls it).
void ZVRegisterSocialFriendScreens();
