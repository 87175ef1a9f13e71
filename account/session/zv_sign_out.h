#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The one sign-out path of the app. Every way out of a signed-in session
// (the settings screens of both editions, the account binding screen, an
// expired session, a switch to another account) calls ZVSignOut::signOut;
// nothing else signs a user out.
//
// In order: the scheduled local notifications are cancelled; every request
// of the app's API still under way is cancelled (its answer belongs to the
// old identity); the logout request goes out through its endpoint row
// (ZVSportMgr::logoutOfMid, request number 1, notices and NTF_HTTP_LOGOUT as
// the row says), still as the old user. When it has ended the user is
// forgotten (forgetUser) before NTF_HTTP_LOGOUT is posted, and the sign-out
// finishes: the settings and expiry causes ask for the device user through
// its row (ZVSportMgr::getUserIdByDeviceOfMid, request number 3, with the
// device fields), which becomes the request identity ("mydeviceuserid",
// the shared user model's id); the binding and switch causes take none.
//
// Online and offline: a logout that cannot reach the server (no network,
// server failure, cancelled) or that the server answers with an expired
// session still signs out locally. Only an explicit refusal by the server
// keeps the user signed in, on the causes the user chose (settings, binding);
// an expired session and an account switch sign out whatever the answer
// (the switch's next sign-in waits for `done`).
//
// Main thread.
class ZVSignOut {
public:
    ZVSignOut() = delete;

    enum class Cause {
        InternationalSettings,  // the international settings screen
        Settings,               // the settings screen
        Binding,                // the account binding screen
        SessionExpired,         // the session-expired prompt
        AccountSwitch,          // another account signs in next
    };

    // `signedOut` false: refused, nothing changed. `deviceUserId`: the device
    // user the app now acts as, when one was asked for and given.
    using Done = std::function<void(bool signedOut, std::optional<std::int64_t> deviceUserId)>;

    static void signOut(Cause cause, Done done = {});

    // The local half: the app preference login and "islogin" off,
    // "mydeviceuserid" and "hx_login_status" reset, the whole shared user
    // model cleared, the user's session token item and instant-messaging
    // password item removed from the credential store, the local account
    // cleared (password digest, account name, QQ open id, "myusermodel",
    // messaging log-off) and the third-party sessions (QQ, Facebook,
    // Twitter) forgotten.
    static void forgetUser(std::int64_t userId);

    // Ends a session the app holds outside the credential store (the one a
    // checked code gave a password reset that was left): its logout goes as
    // that user with that token; nothing of the signed-in state changes and
    // no result is posted. Fire and forget.
    static void endHeldSession(std::int64_t userId, const std::string& token);
};
