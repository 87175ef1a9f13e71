#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// A hostile peer for the tests: a bare XMPP client on a plain socket that
// speaks the protocol by hand (PLAIN sign-in, resource binding, then any
// text the test writes), so it can send what no well-behaved client would.
// What the server sends is kept as text; the test waits for the piece it
// needs to arrive.
namespace platform::im::testing {

class ImRawPeer {
public:
    ImRawPeer() = default;
    ~ImRawPeer();
    ImRawPeer(const ImRawPeer&) = delete;
    ImRawPeer& operator=(const ImRawPeer&) = delete;

    // Connects to the shared test server and signs in as `user`; false with
    // `error` when the server refuses (or does not answer). `available`
    // sends the initial presence (offline messages then come in).
    bool signIn(const std::string& user, const std::string& password, std::string& error, bool available = true,
                const std::string& resource = "raw");
    const std::string& user() const { return user_; }
    std::string bareJid() const;
    // Writes raw text on the stream.
    void send(const std::string& xml);
    // Where the text received so far ends; a later wait may start from there.
    std::size_t mark() const;
    // Waits until `text` arrives at or after `from`; the offset it starts
    // at, or npos when the server sent no such thing within `timeoutSeconds`.
    std::size_t waitFor(const std::string& text, std::size_t from = 0, double timeoutSeconds = 15);
    // Sends an IQ (its id attribute must be `id`) and waits for its answer:
    // the answer's text from its start, or "" when none came.
    std::string request(const std::string& xml, const std::string& id, double timeoutSeconds = 15);
    // True once the server has handled everything sent before (a ping
    // answered after it on this stream).
    bool roundTrip();
    std::string received() const;
    // Puts a file on the server's file share as any user may (an upload
    // slot, then HTTP PUT): the address to fetch it from, "" when refused.
    std::string upload(const std::string& fileName, const std::string& bytes,
                       const std::string& contentType = "image/jpeg");
    // Closes the stream and the socket (also done by the destructor).
    void close();
    // A new id for a stanza of the test's.
    std::string newId();

private:
    void readLoop();
    bool sendAll(const std::string& text);
    int fd_ = -1;
    std::string user_;
    std::string domain_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::string in_;
    bool closed_ = false;
    int counter_ = 0;
};

// XML text escaped for an attribute value or element text.
std::string imXmlEscape(const std::string& text);

}  // namespace platform::im::testing
