#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Digests, codes and ids over OpenSSL. Bytes travel as std::string; hex
// output is lower-case.
namespace platform::crypto {

enum class DigestKind { Md5, Sha1, Sha256, Sha512 };

// Streaming digest: update() any number of times, then finish() once.
class Digest {
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(std::string_view bytes);
    std::string finish();     // raw bytes
    std::string finishHex();  // lower-case hex

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string digest(DigestKind kind, std::string_view bytes);  // raw
std::string md5Hex(std::string_view bytes);
std::string sha1Hex(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
std::string sha512Hex(std::string_view bytes);
// Reads the file in 4096-byte chunks; nullopt when it cannot be read.
std::optional<std::string> fileMd5Hex(const std::string& path);

std::string hmacSha1(std::string_view key, std::string_view data);  // raw 20 bytes
// The same over the parts' bytes one after the other, never joined.
std::string hmacSha1Parts(std::string_view key, std::initializer_list<std::string_view> parts);
std::string hmacSha256(std::string_view key, std::string_view data);  // raw 32 bytes

std::string toHex(std::string_view bytes);  // lower-case
std::string toHexUpper(std::string_view bytes);
std::optional<std::string> fromHex(std::string_view hex);

// Standard alphabet with padding, no line breaks.
std::string base64Encode(std::string_view bytes);
// Accepts missing padding and ignores whitespace; nullopt on other junk.
std::optional<std::string> base64Decode(std::string_view text);

// RFC 3986: keeps A-Z a-z 0-9 - . _ ~ (and the bytes in `alsoKeep`) and
// encodes every other byte as %XX (upper-case hex).
std::string percentEncode(std::string_view text, std::string_view alsoKeep = {});
// Strict: a '%' not followed by two hex digits gives nullopt. '+' stays '+'.
std::optional<std::string> percentDecode(std::string_view text);

// Random UUID v4, 36 upper-case characters ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
std::string uuidString();
// Replaces the generator (tests); an empty function restores the random one.
void setUuidGenerator(std::function<std::string()> generator);

// A uniformly random 32-bit value (the platform's arc4random).
std::uint32_t random32();
// Uniform in [0, upperBound); 0 when upperBound is 0.
std::uint32_t randomUniform(std::uint32_t upperBound);
// Replaces the source (tests); an empty function restores the random one.
void setRandomSource(std::function<std::uint32_t()> source);
// Cryptographically strong bytes (keys, nonces); never the injected source.
std::string secureRandomBytes(std::size_t count);

// AES-256-GCM sealing with a 32-byte key: nonce(12) | ciphertext | tag(16).
std::optional<std::string> seal(std::string_view key, std::string_view plaintext, std::string_view associatedData = {});
// nullopt when the key is wrong or the box was altered.
std::optional<std::string> open(std::string_view key, std::string_view box, std::string_view associatedData = {});

}  // namespace platform::crypto
