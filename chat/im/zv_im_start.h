#pragma once
#include "platform/im/im_client.h"
#include "platform/runtime/json_fwd.h"

// The IM client's start at launch: the shared client registered with the
// service's settings ("im.*": the server, the app key, the push certificate's
// name), automatic sign-in off (the app signs in itself, ZVHuanxinMgr),
// automatic buddy-list fetch on, its stores in the Library folder; then the
// chat display cache made; the chat's app-wide reactions (ZVTabBarChat)
// started. A launch from an IM push posts "push_message_info" first, and the
// icon badge is cleared. Once per process; later calls register nothing new.
// The client hears the launch and, from then on, the application's
// life-cycle notifications; a device token the service could not keep shows
// an alert ("apns.failToBindDeviceToken").
void ZVStartImClient(const Json& launchOptions);

// The client's options as the "im.*" settings give them.
platform::im::ImOptions ZVImOptionsFromSettings();
// Before a sign-in: a signed-out client is pointed at the IM server the
// settings name now (the device's own server may start after the launch).
void ZVImClientFollowSettings();
