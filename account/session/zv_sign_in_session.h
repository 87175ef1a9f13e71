#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

// Where the signed-in state lives and how every method writes and clears it:
// the flags (user defaults "islogin", the app preference login), the user
// id, the session token item "<uid>_xyy" and the other secrets in the
// credential store, the shared user model, the stored profile and the device
// user. Class operations only; main thread.
//
// A sign-in writes the identity (shared user model id, token item) before it
// raises the signed-in flags, so the first request of the new session (the
// account fetch) already goes out as the new user; the launch restores the
// identity before its first request too. After a sign-out (ZVSignOut) the
// shared user model is the device user or nobody, never the signed-out user.
class ZVSignInSession {
public:
    ZVSignInSession() = delete;

    // "LoginHx": asks the root screen to sign in to instant messaging.
    static constexpr const char* kLoginHxNotification = "LoginHx";

    enum class Method {
        Phone,          // phone number and password
        Social,         // WeChat or QQ connect answer
        Registration,   // a new account with a password
        Connect,        // Facebook or Twitter connect answer
        QQHealthKnown,  // QQ-health entry, the QQ user has an account
        QQHealthNew,    // QQ-health entry, the QQ user was registered
        AutoLaunch,     // automatic sign-in at launch
        AutoPush,       // automatic sign-in after a push that launched the app
        Merge,          // two accounts merged: the surviving account takes over
    };

    // What the method knows besides the answer.
    struct Known {
        std::optional<std::string> account;         // phone number typed or registered
        std::optional<std::string> passwordDigest;  // MD5 hex of the password
    };

    // The common steps after a successful sign-in: the one implementation
    // every method ends in. Refused (false, nothing written, `done` not called)
    // when the answer names no positive user id, or carries no session token
    // (the merge and the QQ-health method of a known user may find it already
    // stored for that user); the screens then say kSignInFailedKey. When
    // another user is signed in, that user signs out first through ZVSignOut
    // (ZVSignOut::Cause::AccountSwitch: the logout goes out as that user, whose secrets
    // all go) and the steps follow its end; `done` runs once they are written,
    // so a caller's next step belongs there. The phone method's push token is
    // the sign-in screen's own request.
    using Done = std::function<void()>;
    static bool signIn(Method method, const Json& answer, const Known& known = {}, Done done = {});
    // The message of a sign-in that failed without the server's own words.
    static constexpr const char* kSignInFailedKey = "ZVLoginViewController.signInFailed.text";
    // The session items ("<uid>_xyy") and messaging passwords of every user
    // but `keep` (none: every one) and the device user's leave the
    // credential store.
    static void forgetOtherSessions(std::optional<std::int64_t> keep);

    // The profile keys kept of a server user dictionary ("myusermodel" and
    // any stored profile): never the session token or a password.
    static const std::vector<std::string>& profileKeys();
    static Json profileOnly(const Json& dic);

    // Local account clearing: "islogin" "no" (unless `keepIsLogin`), the
    // password digest and the account name emptied, the QQ open id emptied,
    // "myusermodel" removed, the messaging client logged off.
    static void clearLocalAccount(bool keepIsLogin = false);

    // Signing out is ZVSignOut::signOut (account/session/zv_sign_out.h), the
    // one path every sign-out takes.

    // Secrets kept in clear by older versions ("user_password" and the
    // "<uid>_xyy" keys in the user defaults, HUANXIN_PASSWORD_KEY in the
    // per-user preference files, tokens and passwords inside stored profile
    // dictionaries) move into the credential store or are dropped.
    static void migratePlainSecrets();

    // The launch: migration, the older login state, then the signed-in user
    // from "myusermodel", an automatic sign-in with the stored account and
    // digest, or the device user (phones only). The automatic sign-in goes
    // as the kept user with the kept session; it keeps the user signed in
    // when it cannot reach the server, gets no answer in time, or is told to
    // try later (a number locked by wrong passwords); only a server refusal
    // signs out (ZVSignOut, the session-expired cause).
    enum class LaunchOutcome { SignedIn, AutoSignInSent, DeviceUser };
    static LaunchOutcome restoreAtLaunch(std::function<void(bool signedIn)> autoSignInDone = {});

    // From the launch's automatic sign-in request until its answer: screens
    // that would ask the user to sign in wait for the end, posted as
    // kAutoSignInEndedNotification, rather than sign in a second time.
    static bool autoSignInPending();
    // Seconds the launch waits for the automatic sign-in's answer before it
    // goes on as when the server cannot be reached (the user stays signed in).
    static constexpr const char* kAutoSignInWaitSetting = "account.launch_sign_in_wait_seconds";
    static constexpr const char* kAutoSignInEndedNotification = "ZVAutoSignInEnded";
};
