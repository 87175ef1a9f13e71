#pragma once

// The launch's hook-up of the health entries: the recorder's stop hands
// each kept record to the health export, the QQ-health sign-in lands on the
// QQ-health screen, the web bridge's "wechat_rank" opens the WeChat rank,
// and the health and QQ-health screens are registered by class name.
void ZVRegisterHealthScreens();
