#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/http_types.h"
#include "platform/runtime/json.h"

// The older, delegate-based request client: a request object that collects
// form values in order, is started, and tells its delegate on the main thread.
namespace platform::net {

class FormRequest;
class HttpTask;

class FormRequestDelegate {
public:
    virtual ~FormRequestDelegate() = default;
    virtual void requestDidReceiveResponseHeaders(FormRequest& /*request*/, const Headers& /*headers*/) {}
    virtual void requestFinished(FormRequest& /*request*/) {}
    virtual void requestFailed(FormRequest& /*request*/) {}
};

class FormRequest : public std::enable_shared_from_this<FormRequest> {
public:
    static constexpr double kDefaultTimeout = 10;

    explicit FormRequest(std::string url);
    virtual ~FormRequest();
    static std::shared_ptr<FormRequest> requestWithURL(const std::string& url) {
        return std::make_shared<FormRequest>(url);
    }

    const std::string& url() const { return url_; }
    std::uint64_t identity() const { return identity_; }

    // "" picks POST when there are values or files, else GET.
    std::string requestMethod;
    double timeOutSeconds = kDefaultTimeout;
    Headers requestHeaders;
    void addRequestHeader(const std::string& name, const std::string& value) { requestHeaders.set(name, value); }
    bool useCookies = true;
    std::string userAgent;

    // Appends the pair (duplicates are kept, in order). A null value adds
    // nothing. Subclasses override to watch every value that is added.
    virtual void addPostValue(const Json& value, const std::string& key);
    // Replaces every earlier value of the key.
    virtual void setPostValue(const Json& value, const std::string& key);
    const std::vector<std::pair<std::string, std::string>>& postValues() const { return postValues_; }
    // File parts turn the body into multipart/form-data.
    void addFile(const std::string& path, const std::string& key);
    void addFile(const std::string& path, const std::string& fileName, const std::string& contentType,
                 const std::string& key);
    void addData(std::string bytes, const std::string& fileName, const std::string& contentType,
                 const std::string& key);
    const std::vector<FilePart>& fileParts() const { return files_; }
    bool isMultipart() const { return !files_.empty(); }
    // The request as it will be sent.
    Request buildRequest() const;

    // Caller's values carried on the request.
    Json userInfo;
    int tag = 0;
    // For callers that cache answers of this request.
    std::string cacheKey;
    std::int64_t cacheSeconds = 0;
    std::optional<std::string> cachedData;
    bool answeredFromCache = false;

    std::weak_ptr<FormRequestDelegate> delegate;
    std::function<void(FormRequest&)> completionBlock;
    std::function<void(FormRequest&)> failedBlock;

    // Sends asynchronously; callbacks come on the main thread. The client
    // keeps the request alive until they have run.
    void startAsynchronous();
    // Blocks until the answer or the time-out (no callbacks).
    void startSynchronous();
    // Stops the exchange and clears the delegate and the blocks: nobody is told.
    void cancel();
    void clearDelegatesAndCancel() { cancel(); }

    bool isExecuting() const { return executing_; }
    bool isFinished() const { return finished_; }
    bool isCancelled() const { return cancelled_; }

    int responseStatusCode() const { return response_.status; }
    const Headers& responseHeaders() const { return response_.headers; }
    const std::string& responseData() const { return response_.body; }
    std::string responseString() const { return response_.body; }
    const Response& response() const { return response_; }
    // ok() when the exchange worked (any status).
    const NetError& error() const { return error_; }

private:
    void handle(const Result& result);

    const std::string url_;
    const std::uint64_t identity_;
    std::vector<std::pair<std::string, std::string>> postValues_;
    std::vector<FilePart> files_;
    std::shared_ptr<HttpTask> task_;
    Response response_;
    NetError error_;
    bool executing_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
};

}  // namespace platform::net
