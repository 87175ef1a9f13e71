// The application's life-cycle as the app forwards it, and the device token
// kept with the account.
#include "platform/im/im_client_core.h"

namespace platform::im {

// Registers the device token with the IM server and turns the app's life-cycle calls into work on
// the core and the store. The token is copied under the mutex, and nothing is sent while the
// client is offline, not signed in, without a token, or when that token is already recorded in
// boundToken. Recording it before the answer stops a second call from sending the same token
// twice. Coming to the front hurries a reconnect, while going to the background or ending
// checkpoints the store.
void ImClientCore::bindDeviceToken() {
    std::string token;
    {
        std::lock_guard lock(mutex);
        token = deviceToken;
    }
    if (!conn || !authenticated || token.empty() || token == boundToken) return;
    boundToken = token;
    sendIq(imPrivateSetDevice(ctx, token), [this, token](xmpp_stanza_t* answer) {
        std::optional<ImError> error;
        if (!answer) error = imError(ImErrorCode::ServerTimeout, "the IM server did not answer");
        else if (std::string(xmpp_stanza_get_type(answer)) != "result")
            error = imError(ImErrorCode::Other, "the IM server did not keep the device token");
        // Not kept: the next sign-in tries again.
        if (error && boundToken == token) boundToken.clear();
        toMain([this, error] { eachDelegate([&](ImChatDelegate& d) { d.didBindDeviceWithError(error); }); });
    });
}

namespace {

// A connection that is down is tried now; the back-off starts over.
void imReconnectNow(const std::shared_ptr<ImClientCore>& core) {
    core->post([core] {
        // Left alone when the client should be offline, already has a connection, or has never
        // connected before.
        if (!core->wantOnline || core->conn || !core->everConnected) return;
        core->reconnectWait = 0;
        core->reconnectAt = SteadyClock::now();
    });
}

void imWriteOutStore(const ImClient& client) {
    // There may be no store, in which case nothing needs writing.
    if (auto store = client.store()) store->checkpoint();
}

}  // namespace

void ImClient::applicationDidFinishLaunching(const Json&) {}
void ImClient::applicationDidBecomeActive() { imReconnectNow(core_); }
void ImClient::applicationWillEnterForeground() { imReconnectNow(core_); }
void ImClient::applicationDidEnterBackground() { imWriteOutStore(*this); }
void ImClient::applicationWillTerminate() { imWriteOutStore(*this); }
void ImClient::applicationWillResignActive() {}
void ImClient::applicationDidReceiveMemoryWarning() {}
void ImClient::applicationProtectedDataWillBecomeUnavailable() {}
void ImClient::applicationProtectedDataDidBecomeAvailable() {}
void ImClient::didFailToRegisterForRemoteNotifications(const std::string&) {}

}  // namespace platform::im
