/*
 * Fetches an upload token from the API and wraps a cloud-storage uploader made with it. Each
 * request is a form body sent through tokenRequest, and tokenAnswerOf decides whether the answer
 * can be used; a wrapper is made only after that, and its id is set last. Pictures keep the id as
 * text in photoId, voice notes as an integer in audioID. The blocking calls return the wrapper or
 * nullptr, and the others pass the same to a completion. The wrapper then forwards the delegate
 * and the file to its uploader.
 */
#include "api/upload/qiniu_simple_uploader_wrapper.h"

#include <charconv>

#include "api/kit/zv_in_http_kit.h"
#include "api/url/zv_url.h"
#include "foundation/log/ms_log.h"
#include "platform/net/http_client.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/run_loop.h"

namespace answer = platform::answer;

namespace {

// The id stays JSON here because the two kinds of upload read it differently: a picture accepts
// text or a number, a voice note needs a whole number.
struct TokenAnswer {
    std::string token;
    Json id;  // photo_id as it came
};

// Each value on its own, so that no value can add or replace a field.
std::string formBody(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    std::string body;
    for (const auto& [name, value] : pairs) {
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        // An '&' inside a value leaves as %26, so "a&b" stays one value. Names are written as they
        // are and must therefore be plain literals.
        body += platform::crypto::percentEncode(value);
    }
    return body;
}

platform::net::Request tokenRequest(std::string body, double timeout) {
    auto request = platform::net::Request::raw(QiniuSimpleUploaderWrapper::tokenUrl(), std::move(body),
                                               "application/x-www-form-urlencoded; charset=UTF-8");
    request.timeout = timeout;
    return request;
}

// The token and the id of an answer the server did not refuse.
std::optional<TokenAnswer> tokenAnswerOf(const platform::net::Result& result) {
    // The body is tested before the status, so an error status with an empty body is logged as no
    // answer.
    if (!result.ok() || result.response.body.empty()) {
        MSLOG_WARNING("upload token: no answer (%@)", result.error.description);
        return std::nullopt;
    }
    if (!result.response.isSuccessStatus()) {
        MSLOG_WARNING("upload token: refused with status %@", result.response.status);
        return std::nullopt;
    }
    Json answer = platform::parseJson(result.response.body);
    // This must come before the lookups below, because value() throws on JSON that is not an
    // object.
    if (!answer.is_object()) {
        MSLOG_WARNING("upload token: the answer is no JSON object (status %@)", result.response.status);
        return std::nullopt;
    }
    // The code is compared as text, so 0 and "0" are both accepted. A code that textOrNumber
    // cannot read turns into "" and counts as a refusal, while an answer with no code passes on to
    // the token and id tests.
    if (answer.contains("code") && answer::textOrNumber(answer["code"]).value_or("") != "0") {
        MSLOG_WARNING("upload token: refused with code %@", answer::textOrNumber(answer["code"]).value_or(""));
        return std::nullopt;
    }
    // A missing field becomes null, which the type tests below turn down just like a value of the
    // wrong type.
    const Json token = answer.value("up_token", Json());
    const Json id = answer.value("photo_id", Json());
    MSLOG_INFO("photo id:%@", id);
    if (!token.is_string() || token.get<std::string>().empty()) {
        MSLOG_WARNING("upload token: the answer holds no token");
        return std::nullopt;
    }
    // Any number will do as an id, even 0, but a text must not be empty.
    if (!(id.is_string() && !id.get<std::string>().empty()) && !id.is_number()) {
        MSLOG_WARNING("upload token: the answer holds no id");
        return std::nullopt;
    }
    return TokenAnswer{token.get<std::string>(), id};
}

std::shared_ptr<QiniuSimpleUploaderWrapper> pictureUploader(const platform::net::Result& result) {
    auto answer = tokenAnswerOf(result);
    if (!answer) return nullptr;
    auto wrapper = std::make_shared<QiniuSimpleUploaderWrapper>(answer->token);
    // A numeric id is turned into text, so 88 is kept as "88".
    wrapper->photoId = answer->id.is_string() ? answer->id.get<std::string>() : platform::stringValue(answer->id);
    return wrapper;
}

// Called before a request is built, since with an empty host tokenUrl would be a bare path.
bool hostConfigured() {
    if (!ZVURL::HOST().empty()) return true;
    MSLOG_WARNING("upload token: no API host configured");
    return false;
}

// A picture's token request without blocking; the completion runs on the main thread.
void sendPictureTokenRequest(std::string body, QiniuSimpleUploaderWrapper::Completion completion) {
    if (!hostConfigured()) {
        // The failure is posted to the main loop instead of being reported directly, so the
        // caller's completion does not run inside its own call.
        platform::RunLoop::main().post([completion] {
            if (completion) completion(nullptr);
        });
        return;
    }
    auto request = tokenRequest(std::move(body), QiniuSimpleUploaderWrapper::kTokenTimeout);
    platform::net::HttpClient::shared().send(std::move(request), [completion](const platform::net::Result& result) {
        auto wrapper = pictureUploader(result);
        // The test is needed because calling an empty std::function throws. A failed request still
        // completes, with nullptr.
        if (completion) completion(std::move(wrapper));
    });
}

}  // namespace

// Both ids are empty after construction; the functions that request a token fill in the one that
// applies.
QiniuSimpleUploaderWrapper::QiniuSimpleUploaderWrapper(std::string token)
    : uploader(platform::cloudupload::SimpleUploader::uploaderWithToken(std::move(token))) {}

// The signed request passes this same URL to genSign, so the address signed and the address called
// stay equal.
std::string QiniuSimpleUploaderWrapper::tokenUrl() { return ZVURL::HOST() + "/sport/qiniu_uptoken"; }

std::string QiniuSimpleUploaderWrapper::tokenBody(std::int64_t userId, std::int64_t activityId, const std::string& md5,
                                                  const std::string& source) {
    return formBody({{"user_id", std::to_string(userId)},
                     {"activity_id", std::to_string(activityId)},
                     {"md5", md5},
                     {"source", source}});
}

Json QiniuSimpleUploaderWrapper::extraFields(std::int64_t userId, const std::string& md5) {
    return {{"x:user_id", std::to_string(userId)}, {"x:md5", md5}};
}

std::shared_ptr<QiniuSimpleUploaderWrapper> QiniuSimpleUploaderWrapper::defaultQiniuSimpleUploader(
    std::int64_t userId, std::int64_t inActivity, const std::string& withMd5, const std::string& bySource) {
    if (!hostConfigured()) return nullptr;
    auto request = tokenRequest(tokenBody(userId, inActivity, withMd5, bySource), kTokenTimeout);
    return pictureUploader(platform::net::HttpClient::sendSynchronous(std::move(request)));
}

void QiniuSimpleUploaderWrapper::defaultQiniuSimpleUploader(std::int64_t userId, std::int64_t inActivity,
                                                            const std::string& withMd5, const std::string& bySource,
                                                            Completion completion) {
    sendPictureTokenRequest(tokenBody(userId, inActivity, withMd5, bySource), std::move(completion));
}

void QiniuSimpleUploaderWrapper::signedQiniuSimpleUploader(std::int64_t userId, std::int64_t inActivity,
                                                           const std::string& withMd5, const std::string& bySource,
                                                           Completion completion) {
    // The request kit's own common fields would replace "source" (what is
    // uploaded) with the app's channel, so the four fields go as they are,
    // signed by the kit's signature and with the signed-in user's session.
    const std::string activity = std::to_string(inActivity);
    const std::string user = std::to_string(userId);
    // The signature is taken over the plain values; encoding happens only when formBody writes
    // them. These four pairs must match the ones in the body below, or the signature would cover
    // something other than what is sent.
    const Json fields = {{"user_id", user}, {"activity_id", activity}, {"md5", withMd5}, {"source", bySource}};
    const std::string sign = ZVInHttpKit::genSign(tokenUrl(), fields);
    std::string body = formBody(
        {{"user_id", user}, {"activity_id", activity}, {"md5", withMd5}, {"source", bySource}, {"sign", sign}});
    // The session belongs to the signed-in user, who is looked up separately from the userId
    // argument. It is appended after signing and so is no part of what genSign receives. With no
    // signed-in user or no session, the request goes out without xyy.
    if (auto signedIn = ZVInHttpKit::signedInUserId()) {
        if (auto xyy = ZVInHttpKit::sessionTokenOfUser(*signedIn); xyy && !xyy->empty())
            body += "&xyy=" + platform::crypto::percentEncode(*xyy);
    }
    sendPictureTokenRequest(std::move(body), std::move(completion));
}

std::shared_ptr<QiniuSimpleUploaderWrapper> QiniuSimpleUploaderWrapper::defaultAudioQiniuSimpleUploader(
    const std::string& userId, const std::string& andRunerID, const std::string& withMd5, const std::string& bySource) {
    if (!hostConfigured()) return nullptr;
    auto request =
        tokenRequest(formBody({{"user_id", userId}, {"runner_id", andRunerID}, {"md5", withMd5}, {"source", bySource}}),
                     kAudioTokenTimeout);
    auto answer = tokenAnswerOf(platform::net::HttpClient::sendSynchronous(std::move(request)));
    if (!answer) return nullptr;
    std::int64_t id = 0;
    if (answer->id.is_number_integer()) {
        id = answer->id.get<std::int64_t>();
    } else {
        // A number with a fraction also ends up here and becomes an empty text, which is refused
        // below.
        const std::string text = answer->id.is_string() ? answer->id.get<std::string>() : "";
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        // from_chars stops at the first character that does not fit, so the end must be compared
        // too: "3021" gives 3021, while "12a" stops at the 'a' and is refused. A value too large
        // for 64 bits sets ec.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
            MSLOG_WARNING("upload token: the voice note id is no number");
            return nullptr;
        }
    }
    auto wrapper = std::make_shared<QiniuSimpleUploaderWrapper>(answer->token);
    wrapper->audioID = id;
    return wrapper;
}

void QiniuSimpleUploaderWrapper::setDelegate(std::weak_ptr<platform::cloudupload::UploaderDelegate> delegate) {
    // The reference is weak, so the caller has to keep the delegate alive until the upload has
    // ended.
    uploader->delegate = std::move(delegate);
}

void QiniuSimpleUploaderWrapper::uploadFile(const std::string& filePath, const std::optional<std::string>& key,
                                            const Json& extraParams) {
    uploader->uploadFile(filePath, key, extraParams);
}
