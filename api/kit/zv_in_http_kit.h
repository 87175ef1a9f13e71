#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "api/kit/ms_af_http_kit.h"

// The kit of the app's own API. Every request gets the common parameters
// (language, timezone, locale, ver, source, client_user_id, open_source), the
// signature `sign` over all of them and the caller's fields, and the session
// token `xyy` (never signed). Answers are judged by their `code`, and a
// session token that comes with a `user_id` is kept in the credential store.
// All four global failure notifications start off.
//
// Settings: api.source, api.open_source, api.common_params_excluded_host,
// api.sign_secret (used while the online configuration, user defaults
// "um_online_dic", has no "hmac_sha1").
class ZVInHttpKit : public MSAFHttpKit {
public:
    ZVInHttpKit();

    Json solveRequestParameter(const Json& param, const std::string& url) override;
    // The common parameters now; the signature and the session token in
    // `finish`, which may run on another thread.
    SolvedParameters solveRequestParameterInSteps(const Json& param, const std::string& url) override;
    // 0 for code 0 (or none), 1 for 1, 4004 for 4004 and 4005, 9999 for any
    // other code, also for a code that is no 32-bit integer.
    std::int64_t judgeResponse(const Json& answer) override;
    // Takes the session token from a successful answer, for the signed-in
    // user or for the user a sign-in request signs in; returns it unchanged.
    Json solveResponse(const Json& answer) override;

    // Cancels every request of the app's API still under way (each fails
    // with 9090): nothing answered to the old identity may land after a
    // sign-out.
    static void cancelRequestsInFlight();

    // The signature of a request: the parameters minus the unsigned free-text
    // fields, signed as a POST with the current secret.
    static std::string genSign(const std::string& url, const Json& param);
    // The same with a given secret (any thread).
    static std::string signWith(const std::string& url, const Json& param, const std::string& secret);
    // The HMAC key: the online "hmac_sha1" when present (even empty), else
    // the built-in setting.
    static std::string signingSecret();
    // A copy with phone_type, os, device_id and idfa added.
    static Json fillExtInfo(const Json& param);
    // A copy with md5 = the lower-case hex MD5 of the file (left out when the
    // file cannot be read).
    static Json fillFileMD5(const Json& param, const std::string& filePath);

    using MSAFHttpKit::sendFileWithUrl;
    // The upload with the part name "file".
    MSHttpOperation sendFileWithUrl(const std::string& url, const Json& param, const std::string& filePath,
                                    const std::string& fileName, MSHttpSuccessBlock success,
                                    MSHttpFailureBlock failure);

    // ---- the session token store: "<user id>_xyy" in the credential store ----
    static std::string sessionTokenEntry(std::int64_t userId);
    static std::optional<std::string> sessionTokenOfUser(std::int64_t userId);
    // An empty token removes the entry.
    static bool setSessionTokenOfUser(std::int64_t userId, const std::string& token);
    // The signed-in user's id (UserModel's shared profile), none when unknown.
    static std::optional<std::int64_t> signedInUserId();

    std::string versionName;
    std::optional<std::string> xyy;
    // Sent as client_user_id in place of the signed-in user (with `xyy` of
    // that user's session).
    std::optional<std::int64_t> clientUserId;
    std::string channel;
    bool showLoading = false;
    bool canCancelByLoading = true;
};

// The kit of outside web APIs: parameters go as given, every decoded answer
// counts as success. All four global failure notifications start off.
class ZVOutHttpKit : public MSAFHttpKit {
public:
    ZVOutHttpKit();
};
