/*
 * Collects form values, files and settings, turns them into one HTTP request and reports how it
 * ended. Both start methods go through buildRequest, which decides whether values travel as
 * multipart fields, a query string or an encoded body. An asynchronous run ends in handle(), which
 * stores the outcome before telling the delegate and then the matching block; a synchronous run
 * only stores it. The executing flag makes a second start during a run do nothing.
 */
#include "platform/net/form_request.h"

#include <algorithm>
#include <atomic>

#include "platform/net/http_client.h"
#include "platform/net/url.h"

namespace platform::net {

namespace {
// Atomic, so requests created on different threads still get different numbers.
std::atomic<std::uint64_t> nextIdentity{1};
}

FormRequest::FormRequest(std::string url) : url_(std::move(url)), identity_(nextIdentity++) {}

FormRequest::~FormRequest() {
    if (task_) task_->cancel();
}

void FormRequest::addPostValue(const Json& value, const std::string& key) {
    if (value.is_null()) return;
    postValues_.emplace_back(key, formText(value));
}

void FormRequest::setPostValue(const Json& value, const std::string& key) {
    // The new value goes to the end: with a=1, b=2, setting a to 3 gives b=2, a=3. A null value
    // just removes the key, since addPostValue ignores it.
    postValues_.erase(
        std::remove_if(postValues_.begin(), postValues_.end(), [&](const auto& p) { return p.first == key; }),
        postValues_.end());
    addPostValue(value, key);
}

void FormRequest::addFile(const std::string& path, const std::string& key) {
    files_.push_back(FilePart::fromPath(key, path));
}

void FormRequest::addFile(const std::string& path, const std::string& fileName, const std::string& contentType,
                          const std::string& key) {
    FilePart p = FilePart::fromPath(key, path);
    // Empty arguments leave the name and type that fromPath chose.
    if (!fileName.empty()) p.fileName = fileName;
    if (!contentType.empty()) p.contentType = contentType;
    files_.push_back(std::move(p));
}

void FormRequest::addData(std::string bytes, const std::string& fileName, const std::string& contentType,
                          const std::string& key) {
    files_.push_back(FilePart::fromBytes(key, fileName.empty() ? "file" : fileName, std::move(bytes), contentType));
}

Request FormRequest::buildRequest() const {
    Request r;
    r.url = url_;
    r.timeout = timeOutSeconds;
    r.headers = requestHeaders;
    r.handleCookies = useCookies;
    r.userAgent = userAgent;
    std::string method = requestMethod;
    // With no explicit method, a request that has neither values nor files is a GET, otherwise a
    // POST.
    if (method.empty()) method = postValues_.empty() && files_.empty() ? "GET" : "POST";
    // The comparison is exact, and a string not listed here becomes Post.
    r.method = method == "GET"      ? Method::Get
               : method == "DELETE" ? Method::Delete
               : method == "PUT"    ? Method::Put
               : method == "HEAD"   ? Method::Head
                                    : Method::Post;
    // Files are tested first, so they force multipart whatever the method, and the values become
    // fields instead of a query or body.
    if (!files_.empty()) {
        r.multipart = true;
        for (const auto& [k, v] : postValues_) r.fields.push_back({k, v});
        r.files = files_;
    } else if (r.method == Method::Get || r.method == Method::Head) {
        r.url = appendQuery(url_, encodePairs(postValues_));
    } else if (!postValues_.empty() || r.method == Method::Post) {
        r.body = encodePairs(postValues_);
        // A Content-Type set by the caller is kept.
        if (!r.headers.has("Content-Type")) {
            r.headers.set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        }
    }
    return r;
}

void FormRequest::startAsynchronous() {
    if (executing_) return;
    executing_ = true;
    finished_ = false;
    cancelled_ = false;
    // The callback holds this pointer, keeping the request alive while the client keeps the
    // callback. The object must therefore already be owned by a shared_ptr.
    auto self = shared_from_this();
    task_ = HttpClient::shared().send(buildRequest(), [self](const Result& r) { self->handle(r); });
}

void FormRequest::startSynchronous() {
    if (executing_) return;
    executing_ = true;
    Result r = HttpClient::sendSynchronous(buildRequest());
    executing_ = false;
    finished_ = true;
    response_ = std::move(r.response);
    error_ = std::move(r.error);
}

void FormRequest::cancel() {
    // Listeners are dropped even when nothing is running, and before the task is cancelled, so a
    // result arriving during cancellation finds nobody to notify.
    delegate.reset();
    completionBlock = nullptr;
    failedBlock = nullptr;
    if (!executing_) return;
    cancelled_ = true;
    error_ = NetError::make(NetErrorCode::Cancelled, "cancelled", url_);
    if (task_) task_->cancel();
}

void FormRequest::handle(const Result& result) {
    executing_ = false;
    finished_ = true;
    // Drops the finished task so that a later cancel() or the destructor doesn't cancel it.
    task_.reset();
    if (result.error.isCancelled()) {
        cancelled_ = true;
        error_ = result.error;
        return;  // a cancelled request tells nobody
    }
    response_ = result.response;
    error_ = result.error;
    auto d = delegate.lock();
    if (error_.ok()) {
        if (d) d->requestDidReceiveResponseHeaders(*this, response_.headers);
        if (d) d->requestFinished(*this);
        // Tested after the delegate calls because a delegate may call cancel(), which clears the
        // block.
        if (completionBlock) completionBlock(*this);
    } else {
        if (d) d->requestFailed(*this);
        if (failedBlock) failedBlock(*this);
    }
}

}  // namespace platform::net
