#pragma once

// Registers the wallet screens by class name: the purse
// (ZVPurseViewController), the wallet (ZVWalletViewController), the
// withdrawal style choice and the withdrawal form. Called by the wiring only.
void ZVRegisterPurseScreens();
