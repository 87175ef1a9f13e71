#pragma once

// Registers the group screens by their class names with the screen factory.
void ZVRegisterChatGroupScreens();
