/*
 * Speaks just enough XMPP over a loopback TCP socket to sign in, exchange stanzas and upload a
 * file by HTTP. After connecting, signIn() starts a thread running readLoop(), which appends what
 * arrives to in_ under mutex_ and signals arrived_. The calling thread writes to the socket and
 * finds answers by searching in_ as plain text. in_ is never trimmed, so an offset from mark()
 * stays valid, and taking it before a send keeps older text from matching.
 */
#include "platform/im/testing/im_raw_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/im/testing/im_test_server.h"
#include "platform/runtime/crypto.h"

namespace platform::im::testing {

namespace {

std::string imRawStreamHeader(const std::string& domain) {
    return "<?xml version='1.0'?><stream:stream to='" + domain +
           "' xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";
}

// The value of `attribute` in the first `<element ...>` at or after `from`.
std::string imRawAttribute(const std::string& text, const std::string& element, const std::string& attribute,
                           std::size_t from = 0) {
    const std::size_t at = text.find("<" + element, from);
    if (at == std::string::npos) return "";
    const std::size_t end = text.find('>', at);
    for (const char quote : {'\'', '"'}) {
        const std::string key = " " + attribute + "=" + quote;
        const std::size_t k = text.find(key, at);
        if (k == std::string::npos || k > end) continue;
        const std::size_t v = k + key.size();
        return text.substr(v, text.find(quote, v) - v);
    }
    return "";
}

std::string imXmlUnescape(std::string text) {
    for (const auto& [entity, c] : {std::pair<const char*, const char*>{"&amp;", "&"},
                                    {"&apos;", "'"},
                                    {"&quot;", "\""},
                                    {"&lt;", "<"},
                                    {"&gt;", ">"}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), c);
    }
    return text;
}

// libcurl calls this for the next piece of the body and takes 0 as its end. Each call hands over
// at most size * count bytes and cuts them off the front of the string, so what is left is what
// has still to be sent.
std::size_t imRawRead(char* data, std::size_t size, std::size_t count, void* source) {
    auto* rest = static_cast<std::string*>(source);
    const std::size_t n = std::min(size * count, rest->size());
    std::memcpy(data, rest->data(), n);
    rest->erase(0, n);
    return n;
}

std::size_t imRawDiscard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

// Each input character is looked at once and written to a new string, so the & of an entity just
// written is not escaped again: a<b&c becomes a&lt;b&amp;c.
std::string imXmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&apos;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

ImRawPeer::~ImRawPeer() { close(); }

// Runs the handshake in its fixed order: stream, features, PLAIN sign-in, a second stream,
// resource binding, session. Use it once per object, because in_ and closed_ are not reset. After
// a failure, whatever was opened stays until close().
bool ImRawPeer::signIn(const std::string& user, const std::string& password, std::string& error, bool available,
                       const std::string& resource) {
    ImServer& server = sharedImServer();
    user_ = user;
    domain_ = server.domain();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = "no connection to the IM server";
        return false;
    }
    reader_ = std::thread([this] { readLoop(); });
    send(imRawStreamHeader(domain_));
    if (waitFor("</stream:features>") == std::string::npos) {
        error = "no stream features";
        return false;
    }
    // PLAIN takes an authorization identity, the user and the password with a zero byte between
    // them; the first is left empty. For user ab and password pw that is six bytes. std::string(1,
    // '\0') is needed because a "\0" literal would convert to an empty string.
    const std::string credentials = std::string(1, '\0') + user + std::string(1, '\0') + password;
    std::size_t at = mark();
    send("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>" +
         platform::crypto::base64Encode(credentials) + "</auth>");
    bool refused = false, taken = false;
    {
        // Either outcome has to end the wait, which waitFor() with its single text cannot do. A
        // timeout or a closed stream leaves taken false and so counts as a refusal.
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(15), [&] {
            taken = in_.find("<success", at) != std::string::npos;
            refused = in_.find("<failure", at) != std::string::npos;
            return taken || refused || closed_;
        });
    }
    if (!taken) {
        error = "the server refused the sign-in";
        return false;
    }
    // XMPP starts a new stream after a successful sign-in. The first stream's features are still
    // in in_, so without this offset the next wait would succeed at once.
    at = mark();
    send(imRawStreamHeader(domain_));
    if (waitFor("</stream:features>", at) == std::string::npos) {
        error = "no stream features after the sign-in";
        return false;
    }
    if (request("<iq type='set' id='bind'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><resource>" +
                    imXmlEscape(resource) + "</resource></bind></iq>",
                "bind")
            .find("type='result'") == std::string::npos) {
        error = "the resource was not bound";
        return false;
    }
    request("<iq type='set' id='session'><session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>", "session");
    if (available) send("<presence/>");
    return true;
}

std::string ImRawPeer::bareJid() const { return user_ + "@" + domain_; }

bool ImRawPeer::sendAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // The kernel may take only part of the text, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error return, where SIGPIPE would by default end the test
        // binary.
        ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void ImRawPeer::send(const std::string& xml) {
    if (fd_ >= 0) sendAll(xml);
}

void ImRawPeer::readLoop() {
    char buffer[8192];
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        std::lock_guard lock(mutex_);
        // Zero means the server closed the stream and a negative result an error. Both wake the
        // waiting thread, which then need not sit out its timeout.
        if (n <= 0) {
            closed_ = true;
            arrived_.notify_all();
            return;
        }
        in_.append(buffer, static_cast<std::size_t>(n));
        arrived_.notify_all();
    }
}

std::size_t ImRawPeer::mark() const {
    std::lock_guard lock(mutex_);
    return in_.size();
}

std::size_t ImRawPeer::waitFor(const std::string& text, std::size_t from, double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    std::size_t found = std::string::npos;
    arrived_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
        // The whole text from `from` is searched each time, so a match split over two reads is
        // found once its second part is in. Looking before testing closed_ also finds text that
        // came just before the end.
        found = in_.find(text, from);
        return found != std::string::npos || closed_;
    });
    return in_.find(text, from);
}

std::string ImRawPeer::request(const std::string& xml, const std::string& id, double timeoutSeconds) {
    const std::size_t from = mark();
    send(xml);
    // Prosody writes attributes in single quotes; either is accepted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::unique_lock lock(mutex_);
    std::size_t found = std::string::npos;
    arrived_.wait_until(lock, deadline, [&] {
        found = in_.find("id='" + id + "'", from);
        if (found == std::string::npos) found = in_.find("id=\"" + id + "\"", from);
        return found != std::string::npos || closed_;
    });
    if (found == std::string::npos) return "";
    // Goes back from the id to the < of its tag, so attributes written before the id are included.
    // The text runs on to the end of in_ and can hold later stanzas too.
    const std::size_t start = in_.rfind('<', found);
    return in_.substr(start == std::string::npos ? found : start);
}

bool ImRawPeer::roundTrip() {
    const std::string id = newId();
    const std::string answer =
        request("<iq type='get' id='" + id + "' to='" + domain_ + "'><ping xmlns='urn:xmpp:ping'/></iq>", id);
    return answer.find("type='result'") != std::string::npos || answer.find("type=\"result\"") != std::string::npos;
}

std::string ImRawPeer::received() const {
    std::lock_guard lock(mutex_);
    return in_;
}

std::string ImRawPeer::upload(const std::string& fileName, const std::string& bytes, const std::string& contentType) {
    const std::string id = newId();
    const std::string answer =
        request("<iq type='get' id='" + id + "' to='upload." + domain_ +
                    "'><request xmlns='urn:xmpp:http:upload:0' filename='" + imXmlEscape(fileName) + "' size='" +
                    std::to_string(bytes.size()) + "' content-type='" + imXmlEscape(contentType) + "'/></iq>",
                id);
    const std::string putUrl = imXmlUnescape(imRawAttribute(answer, "put", "url"));
    const std::string getUrl = imXmlUnescape(imRawAttribute(answer, "get", "url"));
    if (putUrl.empty() || getUrl.empty()) return "";
    curl_slist* headers = nullptr;
    const std::size_t header = answer.find("<header name='Authorization'>");
    if (header != std::string::npos) {
        const std::size_t v = answer.find('>', header) + 1;
        headers = curl_slist_append(
            headers, ("Authorization: " + imXmlUnescape(answer.substr(v, answer.find('<', v) - v))).c_str());
    }
    headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
    // imRawRead() consumes its source, so it gets a copy, which has to live until the transfer is
    // done.
    std::string rest = bytes;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, putUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, imRawRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &rest);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, imRawDiscard);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    // libcurl reports CURLE_OK for an HTTP error status too, so the status is checked as well.
    return rc == CURLE_OK && status >= 200 && status < 300 ? getUrl : "";
}

std::string ImRawPeer::newId() { return "raw" + std::to_string(++counter_) + "-" + platform::crypto::uuidString(); }

// Shutting the socket down makes the reader's blocked recv() return, so the join can finish. The
// descriptor is closed only after that, since the thread still uses fd_. A second call finds
// nothing left to do.
void ImRawPeer::close() {
    if (fd_ >= 0) {
        sendAll("</stream:stream>");
        ::shutdown(fd_, SHUT_RDWR);
    }
    if (reader_.joinable()) reader_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace platform::im::testing
