/*
 * Sends one file as a multipart POST and turns the outcome into a delegate report. uploadFile
 * checks token, host and file, builds the form and sends it; the completion then sorts the result
 * into transport failure, refusal, unusable answer or success. Early failures are posted to the
 * main loop, so they too arrive after the call. The posted tasks and the completion hold the
 * uploader, which keeps it alive until it has reported.
 */
#include "platform/cloudupload/simple_uploader.h"

#include "platform/net/http_client.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"

namespace platform::cloudupload {

namespace {

UploadError kitError(int code, std::string message) {
    UploadError e;
    e.domain = kErrorDomain;
    e.code = code;
    e.message = std::move(message);
    return e;
}

// A body that does not parse becomes null, which can be stored as an error's answer and fails the
// later is_object checks.
Json decoded(const std::string& body) {
    Json j = parseJson(body);  // a server answer: deeper than the app reads is malformed
    return j.is_discarded() ? Json() : j;
}

std::string textOf(const Json& value) { return value.is_string() ? value.get<std::string>() : stringValue(value); }

}  // namespace

std::shared_ptr<SimpleUploader> SimpleUploader::uploaderWithToken(std::string token) {
    return std::make_shared<SimpleUploader>(std::move(token));
}

// task_ may still hold a finished task, so the pointer alone does not answer this.
bool SimpleUploader::isUploading() const { return task_ && !task_->isFinished(); }

void SimpleUploader::report(const std::string& filePath, const std::optional<UploadError>& error, const Json& ret) {
    // The delegate is held weakly; locking it once keeps it alive through both calls below, and if
    // it is gone the report is dropped.
    auto d = delegate.lock();
    if (!d) return;
    if (error) {
        d->uploadFailed(filePath, *error);
    } else {
        d->uploadProgressUpdated(filePath, 1.0f);
        d->uploadSucceeded(filePath, ret);
    }
}

void SimpleUploader::uploadFile(const std::string& filePath, const std::optional<std::string>& key,
                                const Json& extraParams) {
    // Needs an uploader owned by a shared_ptr, as uploaderWithToken makes it; otherwise
    // shared_from_this throws.
    auto self = shared_from_this();
    auto failSoon = [self, filePath](UploadError error) {
        RunLoop::main().post([self, filePath, error] { self->report(filePath, error, nullptr); });
    };
    const std::string host = Settings::shared().text(kHostSetting);
    if (token_.empty()) return failSoon(kitError(UploadErrorNoToken, "no upload token"));
    if (host.empty()) return failSoon(kitError(UploadErrorNoHost, "no upload host configured"));
    if (!files::exists(filePath)) return failSoon(kitError(UploadErrorNoFile, "no file at the path"));

    Json fields = Json::object();
    if (extraParams.is_object()) {
        for (const auto& [name, value] : extraParams.items()) {
            // An extra "key" has to be skipped here: when no key argument is given, nothing below
            // would overwrite it.
            if (name == "token" || name == "key" || name == "file" || value.is_null()) continue;
            fields[name] = textOf(value);
        }
    }
    fields["token"] = token_;
    if (key) fields["key"] = *key;

    auto request = net::Request::multipartPost(host + "/", fields, net::FilePart::fromPath("file", filePath));
    if (auto d = delegate.lock()) d->uploadProgressUpdated(filePath, 0.0f);
    // Numbers the uploads. If a second one starts before the first ends, the first's completion
    // finds 2 instead of 1 and leaves task_ alone, so cancel() and isUploading() still refer to
    // the second.
    const unsigned upload = ++uploads_;
    task_ = net::HttpClient::shared().send(std::move(request), [self, filePath, upload](const net::Result& result) {
        if (self->uploads_ == upload) self->task_.reset();
        if (!result.ok()) {
            UploadError e;
            e.domain = result.error.domain;
            e.code = result.error.code;
            e.httpStatus = result.response.status;
            e.message = result.error.description;
            return self->report(filePath, e, nullptr);
        }
        Json answer = decoded(result.response.body);
        if (!result.response.isSuccessStatus()) {
            UploadError e;
            e.domain = kErrorDomain;
            // The status doubles as the code: a 401 gives code 401 and httpStatus 401.
            e.code = result.response.status;
            e.httpStatus = result.response.status;
            e.answer = answer;
            e.message = answer.is_object() && answer.contains("error") ? textOf(answer["error"])
                                                                       : "the storage refused the upload";
            return self->report(filePath, e, nullptr);
        }
        if (!answer.is_object()) {
            UploadError e = kitError(UploadErrorBadAnswer, "the storage's answer is no JSON object");
            e.httpStatus = result.response.status;
            return self->report(filePath, e, nullptr);
        }
        self->report(filePath, std::nullopt, answer);
    });
}

void SimpleUploader::cancel() {
    // Reports nothing itself; the failure comes through the completion given to send, which also
    // clears task_.
    if (task_) task_->cancel();
}

}  // namespace platform::cloudupload
