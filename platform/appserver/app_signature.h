#pragma once
#include <string>
#include <utility>
#include <vector>

// The server's check of the app's request signature: Base64 of HMAC-SHA1,
// under the shared secret, over "POST&<encoded path>&<encoded sorted
// pairs>". Written from the wire format on its own (not from the app's
// code), so that the two meet only on the wire.
namespace platform::appserver {

using FieldPairs = std::vector<std::pair<std::string, std::string>>;

class AppSignature {
public:
    // Fields sent but never signed.
    static bool isUnsignedField(const std::string& key);

    // The base string over the pairs as received (without "sign" and
    // "xyy"), sorted by key byte by byte (a list's "key[]" pairs under
    // "key", in arrival order), each key
    // and value percent-decoded once more when it holds a valid escape.
    // `withFreeText` keeps the unsigned free-text fields in.
    static std::string baseString(const std::string& path, const FieldPairs& pairs, bool withFreeText = false);
    static std::string sign(const std::string& secret, const std::string& base);

    // True when `given` is the signature of the pairs for the request target
    // as received ("/sport/login?a=1") or, as the app's kit signs it, with
    // the Host header's ":port" in front. The older request layer signs the
    // free-text fields too; both forms are accepted.
    static bool verify(const std::string& secret, const std::string& target, const std::string& hostHeader,
                       const FieldPairs& pairs, const std::string& given);
};

}  // namespace platform::appserver
