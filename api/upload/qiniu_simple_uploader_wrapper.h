#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloudupload/simple_uploader.h"
#include "platform/runtime/json.h"

// An uploader of the cloud-storage kit made from an upload token of the app's
// API, with the id under which the server will know the uploaded picture (or
// voice note). Callers upload the file without a key and with the extra
// fields of extraFields(), and keep the id to name the picture afterwards.
//
// The token request is a form POST to the API host's /sport/qiniu_uptoken
// with user_id, activity_id (runner_id for a voice note), md5 and source,
// each value form-encoded on its own; the answer's "up_token" and
// "photo_id" are used only when its "code" (where present) is 0. Main thread.
class QiniuSimpleUploaderWrapper {
public:
    using Completion = std::function<void(std::shared_ptr<QiniuSimpleUploaderWrapper>)>;

    static constexpr double kTokenTimeout = 10;       // seconds
    static constexpr double kAudioTokenTimeout = 20;  // seconds

    explicit QiniuSimpleUploaderWrapper(std::string token);

    // A picture's upload: the token and the picture's id, or nullptr when no
    // usable answer arrived (no answer, a refusal, no token or no id). Blocks
    // the calling thread for up to 10 s.
    static std::shared_ptr<QiniuSimpleUploaderWrapper> defaultQiniuSimpleUploader(std::int64_t userId,
                                                                                  std::int64_t inActivity,
                                                                                  const std::string& withMd5,
                                                                                  const std::string& bySource);
    // The same without blocking: the completion runs on the main thread.
    static void defaultQiniuSimpleUploader(std::int64_t userId, std::int64_t inActivity, const std::string& withMd5,
                                           const std::string& bySource, Completion completion);
    // The same request signed with the request kit's signature and carrying
    // the signed-in user's session token, so the server knows who asks.
    // The completion runs on the main thread.
    static void signedQiniuSimpleUploader(std::int64_t userId, std::int64_t inActivity, const std::string& withMd5,
                                          const std::string& bySource, Completion completion);
    // A voice note's upload (its id in audioID); blocks for up to 20 s.
    static std::shared_ptr<QiniuSimpleUploaderWrapper> defaultAudioQiniuSimpleUploader(const std::string& userId,
                                                                                       const std::string& andRunerID,
                                                                                       const std::string& withMd5,
                                                                                       const std::string& bySource);

    // The extra fields of every upload: "x:user_id" (decimal) and "x:md5".
    static Json extraFields(std::int64_t userId, const std::string& md5);

    // The token request's URL and body, as sent.
    static std::string tokenUrl();
    static std::string tokenBody(std::int64_t userId, std::int64_t activityId, const std::string& md5,
                                 const std::string& source);

    // Forwards to the uploader.
    void setDelegate(std::weak_ptr<platform::cloudupload::UploaderDelegate> delegate);
    void uploadFile(const std::string& filePath, const std::optional<std::string>& key, const Json& extraParams);

    const std::string& token() const { return uploader->token(); }

    std::shared_ptr<platform::cloudupload::SimpleUploader> uploader;
    std::optional<std::string> photoId;   // a picture's id
    std::optional<std::int64_t> audioID;  // a voice note's id
};
