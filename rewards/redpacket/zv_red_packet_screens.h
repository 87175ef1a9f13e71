#pragma once

// Registers the red-packet screens by class name: the popup
// (ZVRewardViewController) and the list of red packets not drawn yet
// (ZVUserNotRewardViewController). Called by the wiring only.
void ZVRegisterRedPacketScreens();
