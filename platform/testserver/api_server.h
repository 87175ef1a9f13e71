#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/json.h"

// A stand-in of the app's servers for tests: an HTTP server bound to
// 127.0.0.1 on an ephemeral port that records every request and answers from
// fixtures set per path.
namespace platform::testing {

struct RecordedPart {
    std::string name;
    std::string fileName;     // "" for a text field
    std::string contentType;  // "" when the part had none
    std::string bytes;
    bool isFile() const { return !fileName.empty(); }
};

struct RecordedRequest {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    std::string method;
    std::string path;                 // without the query
    std::string query;                // raw, without "?"
    Pairs queryParams;                // decoded, in order
    Pairs headers;                    // in arrival order (names as sent)
    Pairs form;                       // urlencoded body fields or multipart text fields, in order, duplicates kept
    std::vector<RecordedPart> parts;  // multipart parts in order (text and files)
    std::string body;                 // raw body (empty for multipart)

    std::string header(const std::string& name) const;  // "" when absent; case-insensitive
    bool hasHeader(const std::string& name) const;
    // First value of a form field / query parameter.
    std::optional<std::string> field(const std::string& name) const;
    std::vector<std::string> fields(const std::string& name) const;
    std::optional<std::string> queryParam(const std::string& name) const;
    // Form fields as an object (later duplicates win).
    Json formJson() const;
    // The body parsed as JSON (null when it is none).
    Json json() const;
    const RecordedPart* part(const std::string& name) const;
    // The Cookie header's pairs.
    std::map<std::string, std::string> cookies() const;
    std::string contentMimeType() const;  // lower-case, without parameters
};

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> setCookies;  // Set-Cookie values
    double delay = 0;                     // seconds before answering (real time)
    bool dropConnection = false;          // close the connection mid-answer

    static Answer json(const Json& body, int status = 200);
    static Answer text(std::string body, std::string contentType = "text/plain", int status = 200);
    static Answer redirect(const std::string& location, int status = 302);
    static Answer drop();
    Answer& withDelay(double seconds) {
        delay = seconds;
        return *this;
    }
    Answer& withHeader(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    Answer& withCookie(std::string setCookie) {
        setCookies.push_back(std::move(setCookie));
        return *this;
    }
};

class ApiServer {
public:
    ApiServer();
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Listens on 127.0.0.1; an ephemeral port on the first start, the same
    // port after refuseConnections(). False when it cannot listen.
    bool start();
    void stop();
    bool isRunning() const;
    int port() const { return port_; }
    std::string baseUrl() const;                     // "http://127.0.0.1:PORT"
    std::string url(const std::string& path) const;  // baseUrl() + path

    // "Network down": stops listening, connections to the port are refused.
    void refuseConnections() { stop(); }
    bool acceptConnections() { return start(); }

    // The standing answer for a path (any method), or for one method.
    void answer(const std::string& path, Answer a);
    void answer(const std::string& method, const std::string& path, Answer a);
    // Answers used once each, in order, before the standing one.
    void answerOnce(const std::string& path, Answer a);
    // Computed answers.
    void handle(const std::string& path, std::function<Answer(const RecordedRequest&)> handler);
    // For paths without a fixture: {"code": 0} unless changed.
    void setDefaultAnswer(Answer a);
    void clearAnswers();

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    std::optional<RecordedRequest> lastRequest() const;
    std::optional<RecordedRequest> lastRequestTo(const std::string& path) const;
    size_t requestCount() const;
    size_t requestCount(const std::string& path) const;
    void clearRequests();
    // Waits in real time until at least n requests have been recorded.
    bool waitForRequests(size_t n, double timeoutSeconds = 5) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace platform::testing
