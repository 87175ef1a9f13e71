#pragma once
// Requests that pay money or post once carry a request key ("request_key"):
// the app makes one per attempt and sends it again when it retries after a
// lost answer. The first request under a key is served; a repeat (a retry,
// or a captured request sent again) gets the first answer back and changes
// nothing. Keys belong to the signed-in user and the path. Not for use
// outside platform/appserver.
#include "platform/appserver/app_core.h"

namespace platform::appserver {

// Serves `handler` once per key: refuses a request without a key, and one
// whose key was used by the same user on the path for other fields.
ApiReply answerOnce(AppServer::Core& core, const ApiRequest& r, ApiHandler handler);

// A route's handler behind answerOnce, for the route tables.
template <ApiHandler H>
ApiReply answeredOnce(AppServer::Core& core, const ApiRequest& r) {
    return answerOnce(core, r, H);
}

}  // namespace platform::appserver
