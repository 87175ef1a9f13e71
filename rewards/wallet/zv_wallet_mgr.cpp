#include "rewards/wallet/zv_wallet_mgr.h"

ZVWalletMgr::ZVWalletMgr() = default;
