#pragma once

// Registers the group screens by their class names with the screen factory:
// the group list the contacts open by name, group creation and the public
// group screens, the group detail with its message settings and subject
// change, the choosers of buddies.
void ZVRegisterChatGroupScreens();
