#pragma once
#include "platform/net/http_types.h"

// Errors of the sign-in kits use the platform's error record.
namespace platform::signin {

using SignInError = platform::net::NetError;

inline constexpr const char* kFacebookErrorDomain = "com.facebook.sdk.login";
inline constexpr const char* kTwitterErrorDomain = "TWTRLogInErrorDomain";

inline SignInError makeSignInError(const char* domain, int code, const std::string& description) {
    SignInError e;
    e.domain = domain;
    e.code = code;
    e.description = description;
    e.userInfo = {{"NSLocalizedDescription", description}};
    return e;
}

}  // namespace platform::signin
