#pragma once

// Registers the inbox screen and the private-message thread with the screen
// factory: the Me screen opens the inbox, the push router, the friend
// screens and a user's home page open a thread by class name.
void ZVRegisterMessageScreens();
