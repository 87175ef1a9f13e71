/*
 * Wraps OpenSSL's digests, HMAC, random bytes and AES-256-GCM in functions that pass raw bytes as
 * strings, and does hex, base64 and percent coding by hand. The plain digests, fileMd5Hex and
 * hmacSha1Parts all run through the incremental Digest. UUIDs and random numbers draw on
 * secureRandomBytes unless a replacement function is installed, while the nonce in seal always
 * draws on it. Decoders, seal and open answer unusable input with nullopt, but a failing random
 * generator aborts the process.
 */
#include "platform/runtime/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/runtime/files.h"

namespace platform::crypto {

namespace {

const EVP_MD* mdOf(DigestKind kind) {
    switch (kind) {
        case DigestKind::Md5: return EVP_md5();
        case DigestKind::Sha1: return EVP_sha1();
        case DigestKind::Sha256: return EVP_sha256();
        case DigestKind::Sha512: return EVP_sha512();
    }
    // Reached only by a value that no case names.
    return EVP_sha256();
}

// Guards both functions below. They are called with it held, and it is not recursive, so an
// installed function must not call back into uuidString, random32 or the setters.
std::mutex sourceMutex;
std::function<std::uint32_t()> randomSource;
std::function<std::string()> uuidGenerator;

std::string hexWith(std::string_view bytes, const char* digits) {
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes must be unsigned: 0xAF indexes digits 10 and 15, while a negative char would shift
    // to a negative index.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Returns -1 for anything but a hex digit, which the decoders test for.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length follows the hash: 20 raw bytes for SHA-1, 32 for SHA-256.
std::string hmac(const EVP_MD* md, std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(md, key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
    return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace

struct Digest::Impl {
    // Owned by the Digest: made in its constructor, freed in its destructor.
    EVP_MD_CTX* ctx = nullptr;
    // Set by the first finish(). From then on update() does nothing and finish() returns an empty
    // string, so a finalized context is never touched again.
    bool finished = false;
};

Digest::Digest(DigestKind kind) : impl_(std::make_unique<Impl>()) {
    impl_->ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(impl_->ctx, mdOf(kind), nullptr);
}

Digest::~Digest() { EVP_MD_CTX_free(impl_->ctx); }

void Digest::update(std::string_view bytes) {
    if (!impl_->finished && !bytes.empty()) EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

std::string Digest::finish() {
    if (impl_->finished) return {};
    impl_->finished = true;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(impl_->ctx, out, &len);
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string Digest::finishHex() { return toHex(finish()); }

std::string digest(DigestKind kind, std::string_view bytes) {
    Digest d(kind);
    d.update(bytes);
    return d.finish();
}

std::string md5Hex(std::string_view bytes) { return toHex(digest(DigestKind::Md5, bytes)); }
std::string sha1Hex(std::string_view bytes) { return toHex(digest(DigestKind::Sha1, bytes)); }
std::string sha256Hex(std::string_view bytes) { return toHex(digest(DigestKind::Sha256, bytes)); }
std::string sha512Hex(std::string_view bytes) { return toHex(digest(DigestKind::Sha512, bytes)); }

// Hashes the file piece by piece. When readChunks reports false, the partial hash is dropped.
std::optional<std::string> fileMd5Hex(const std::string& path) {
    Digest d(DigestKind::Md5);
    if (!files::readChunks(path, 4096, [&](std::string_view chunk) {
            d.update(chunk);
            return true;
        }))
        return std::nullopt;
    return d.finishHex();
}

std::string hmacSha1(std::string_view key, std::string_view data) { return hmac(EVP_sha1(), key, data); }

// Gives the same result as hmacSha1 over the joined parts, without building the joined string.
// Part boundaries leave no trace: {"ab", "c"} and {"a", "bc"} give the same code.
std::string hmacSha1Parts(std::string_view key, std::initializer_list<std::string_view> parts) {
    // RFC 2104 over SHA-1's 64-byte block: H(K ^ opad, H(K ^ ipad, parts)).
    constexpr std::size_t kBlock = 64;
    // Declared outside the if because key then points into it and is read in the loop below. A
    // 100-byte key shrinks to its 20-byte hash.
    std::string shortKey;
    if (key.size() > kBlock) {
        shortKey = digest(DigestKind::Sha1, key);
        key = shortKey;
    }
    // The zero fill pads a short key to the block: with a 20-byte key, bytes 20 to 63 end up as
    // plain 0x36 and 0x5c.
    unsigned char inner[kBlock] = {}, outer[kBlock] = {};
    for (std::size_t i = 0; i < key.size(); ++i) inner[i] = outer[i] = static_cast<unsigned char>(key[i]);
    for (std::size_t i = 0; i < kBlock; ++i) {
        inner[i] ^= 0x36;
        outer[i] ^= 0x5c;
    }
    Digest in(DigestKind::Sha1);
    in.update(std::string_view(reinterpret_cast<const char*>(inner), kBlock));
    for (std::string_view part : parts) in.update(part);
    const std::string innerHash = in.finish();
    Digest out(DigestKind::Sha1);
    out.update(std::string_view(reinterpret_cast<const char*>(outer), kBlock));
    out.update(innerHash);
    return out.finish();
}
std::string hmacSha256(std::string_view key, std::string_view data) { return hmac(EVP_sha256(), key, data); }

std::string toHex(std::string_view bytes) { return hexWith(bytes, "0123456789abcdef"); }
std::string toHexUpper(std::string_view bytes) { return hexWith(bytes, "0123456789ABCDEF"); }

// Takes either letter case: "4a" is 4 * 16 + 10 = 74, the letter J. Odd length or a foreign
// character fails the whole text, and empty text gives an empty string.
std::optional<std::string> fromHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
    }
    return out;
}

std::string base64Encode(std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t k) { return std::uint32_t(static_cast<unsigned char>(bytes[k])); };
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    // One byte left over fills two symbols, the second padded with zero bits: "M" is 77, giving 19
    // (T) and 16 (Q), hence "TQ==".
    if (i + 1 == bytes.size()) {
        std::uint32_t v = at(i) << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Skips whitespace and does not require padding: "TQ==" and "TQ" both decode to "M".
std::optional<std::string> base64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    int symbols = 0;
    bool padding = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        if (padding) return std::nullopt;  // data after padding
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else return std::nullopt;
        acc = (acc << 6) | std::uint32_t(v);
        bits += 6;
        ++symbols;
        // At most six bits wait between symbols, so one symbol completes at most one byte. For
        // "TQ", twelve bits arrive, the top eight make 77, and the last four are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xff);
        }
    }
    if (symbols % 4 == 1) return std::nullopt;  // a lone sextet cannot end a quantum
    return out;
}

// Works on bytes, so one UTF-8 character can become several escapes: "é" turns into "%C3%A9". The
// percent sign is escaped too unless alsoKeep lists it.
std::string percentEncode(std::string_view text, std::string_view alsoKeep) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || alsoKeep.find(char(c)) != std::string_view::npos;
        if (unreserved) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Only escapes are translated; a plus sign stays a plus sign.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow: "%4" fails with 0 + 2 >= 2, while "%41" passes.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1) {
        // Without a working RNG no key or nonce may be made; fail loudly.
        std::abort();
    }
    return out;
}

std::string uuidString() {
    {
        std::lock_guard lock(sourceMutex);
        if (uuidGenerator) return uuidGenerator();
    }
    std::string b = secureRandomBytes(16);
    // These two lines set the version 4 and variant bits: the 13th hex digit is always 4 and the
    // 17th is 8, 9, A or B. The other 122 bits stay random.
    b[6] = char((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
    b[8] = char((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
    std::string h = toHexUpper(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// An empty function brings random UUIDs back.
void setUuidGenerator(std::function<std::string()> generator) {
    std::lock_guard lock(sourceMutex);
    uuidGenerator = std::move(generator);
}

std::uint32_t random32() {
    {
        std::lock_guard lock(sourceMutex);
        if (randomSource) return randomSource();
    }
    std::string b = secureRandomBytes(4);
    std::uint32_t v;
    // Host byte order does not matter for random bits.
    std::memcpy(&v, b.data(), 4);
    return v;
}

std::uint32_t randomUniform(std::uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Rejects the low values that would bias the modulo.
    std::uint32_t min = std::uint32_t(-upperBound) % upperBound;
    // For a bound of 10, min is 2^32 mod 10 = 6. Dropping draws 0 to 5 leaves 4294967290 values, a
    // multiple of 10, so each remainder is equally likely. An installed source must sooner or
    // later return at least min, or the loop does not end.
    for (;;) {
        std::uint32_t r = random32();
        if (r >= min) return r % upperBound;
    }
}

void setRandomSource(std::function<std::uint32_t()> source) {
    std::lock_guard lock(sourceMutex);
    randomSource = std::move(source);
}

// The result is nonce, ciphertext, then tag. The nonce is fresh on each call, so sealing the same
// text twice gives different boxes. The aad is authenticated but not stored, so open needs the
// same bytes again.
std::optional<std::string> seal(std::string_view key, std::string_view plaintext, std::string_view aad) {
    if (key.size() != 32) return std::nullopt;
    std::string nonce = secureRandomBytes(12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return std::nullopt;
    std::string out = nonce;
    out.resize(12 + plaintext.size() + 16);
    auto* k = reinterpret_cast<const unsigned char*>(key.data());
    auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
    auto* dst = reinterpret_cast<unsigned char*>(out.data()) + 12;
    int len = 0, total = 0;
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, k, iv) == 1;
    // A null output buffer tells OpenSSL that the input is additional data, which has to go in
    // before the plaintext.
    if (ok && !aad.empty())
        ok = EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                               int(aad.size())) == 1;
    if (ok)
        ok = EVP_EncryptUpdate(ctx, dst, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                               int(plaintext.size())) == 1;
    total = len;
    if (ok) ok = EVP_EncryptFinal_ex(ctx, dst + total, &len) == 1;
    total += len;
    // The tag exists only once encryption is finalized, so this must follow EVP_EncryptFinal_ex.
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, dst + total) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    out.resize(12 + size_t(total) + 16);
    return out;
}

std::optional<std::string> open(std::string_view key, std::string_view box, std::string_view aad) {
    // 28 is the 12-byte nonce plus the 16-byte tag, the size of a sealed empty text. A 33-byte box
    // leaves a 5-byte body.
    if (key.size() != 32 || box.size() < 28) return std::nullopt;
    std::string_view nonce = box.substr(0, 12);
    std::string_view body = box.substr(12, box.size() - 28);
    std::string tag(box.substr(box.size() - 16));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return std::nullopt;
    std::string out(body.size() + 16, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0, total = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(nonce.data())) == 1;
    if (ok && !aad.empty())
        ok = EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                               int(aad.size())) == 1;
    if (ok)
        ok = EVP_DecryptUpdate(ctx, dst, &len, reinterpret_cast<const unsigned char*>(body.data()), int(body.size())) ==
             1;
    total = len;
    // The expected tag must be set before EVP_DecryptFinal_ex, which does the comparison.
    if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1;
    if (ok) ok = EVP_DecryptFinal_ex(ctx, dst + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    // The buffer already holds decrypted bytes here, but they must not leave unless the tag
    // matched. A wrong key, a changed box and a different aad all end in the same nullopt.
    if (!ok) return std::nullopt;
    out.resize(size_t(total));
    return out;
}

}  // namespace platform::crypto
