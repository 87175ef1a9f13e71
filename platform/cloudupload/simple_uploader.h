#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json.h"

namespace platform::net {
class HttpTask;
}

// The cloud-storage upload kit: an uploader made from an upload token sends
// one file with its extra fields to the storage's upload host and tells its
// delegate how it went, on the main thread.
//
// On the wire: a multipart POST to the upload host ("/"), with the text parts
// "token", "key" (only when a key is given) and the extra fields, then the
// file as the part "file". The storage answers 200 with a JSON object (the
// stored file's "hash" and "key", and the extra fields it kept); any other
// status, or a body that is no JSON object, is a failure whose "error" text
// (when the body has one) becomes the message.
//
// Setting: cloudupload.host (scheme and host, no trailing slash).
namespace platform::cloudupload {

inline constexpr const char* kHostSetting = "cloudupload.host";
inline constexpr const char* kErrorDomain = "platform.cloudupload";

// Failure codes of the kit itself; transport failures keep the transport's
// code (platform::net::NetErrorCode) and the storage's refusals their status.
enum UploadErrorCode : int {
    UploadErrorNoToken = -10,
    UploadErrorNoFile = -11,
    UploadErrorNoHost = -12,
    UploadErrorBadAnswer = -13,  // 2xx without a JSON object
};

struct UploadError {
    std::string domain;  // kErrorDomain, or the transport's domain
    int code = 0;        // an UploadErrorCode, a transport code, or the HTTP status
    int httpStatus = 0;  // 0 when there was no answer
    std::string message;
    Json answer;  // the storage's answer when it sent JSON; null otherwise
};

class UploaderDelegate {
public:
    virtual ~UploaderDelegate() = default;
    // 0 when the upload starts, 1 when the storage has taken the file.
    virtual void uploadProgressUpdated(const std::string& filePath, float percent) {
        (void)filePath;
        (void)percent;
    }
    virtual void uploadSucceeded(const std::string& filePath, const Json& ret) = 0;
    virtual void uploadFailed(const std::string& filePath, const UploadError& error) = 0;
};

class SimpleUploader : public std::enable_shared_from_this<SimpleUploader> {
public:
    static std::shared_ptr<SimpleUploader> uploaderWithToken(std::string token);
    explicit SimpleUploader(std::string token) : token_(std::move(token)) {}

    const std::string& token() const { return token_; }

    // Starts the upload (main thread) and returns at once; the delegate hears
    // exactly one of succeeded or failed, never inside this call. Extra
    // fields are texts (numbers are sent as their text); fields named
    // "token", "key" or "file" are not sent, so they cannot replace the
    // kit's own. The uploader keeps itself alive until it has reported.
    void uploadFile(const std::string& filePath, const std::optional<std::string>& key, const Json& extraParams);
    // Ends an upload under way; the delegate hears a failure (cancelled).
    void cancel();
    bool isUploading() const;

    std::weak_ptr<UploaderDelegate> delegate;

private:
    void report(const std::string& filePath, const std::optional<UploadError>& error, const Json& ret);

    std::string token_;
    std::shared_ptr<platform::net::HttpTask> task_;  // the latest upload
    unsigned uploads_ = 0;
};

}  // namespace platform::cloudupload
