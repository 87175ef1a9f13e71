#include "platform/appserver/app_signature.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/runtime/crypto.h"

namespace platform::appserver {

namespace {

constexpr std::array<const char*, 4> kSignatureFreeText = {"nick", "content", "feeling", "alipay_realname"};

// Percent-encodes `text` onto `out`; the first `plainJoins` "&" of the
// whole message stay plain (those after the method and after the path).
void signatureAppendEncoded(std::string& out, std::string_view text, int& plainJoins) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else if (c == '&' && plainJoins > 0) {
            out += '&';
            --plainJoins;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

// A key or value decoded once more when it holds a valid escape, then encoded.
void signatureAppendField(std::string& out, const std::string& text, int& plainJoins) {
    if (text.find('%') != std::string::npos)
        if (auto decoded = crypto::percentDecode(text)) return signatureAppendEncoded(out, *decoded, plainJoins);
    signatureAppendEncoded(out, text, plainJoins);
}

bool sameBytes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

bool AppSignature::isUnsignedField(const std::string& key) {
    return std::find(kSignatureFreeText.begin(), kSignatureFreeText.end(), key) != kSignatureFreeText.end();
}

std::string AppSignature::baseString(const std::string& path, const FieldPairs& pairs, bool withFreeText) {
    // The pairs are sorted by reference and encoded straight into the base
    // string: a form carrying a long point list is copied once, not thrice.
    std::vector<const std::pair<std::string, std::string>*> kept;
    kept.reserve(pairs.size());
    std::size_t size = 5 + path.size();
    for (const auto& p : pairs) {
        if (p.first == "sign" || p.first == "xyy") continue;
        if (!withFreeText && isUnsignedField(p.first)) continue;
        kept.push_back(&p);
        size += p.first.size() + p.second.size() + 2;
    }
    // By key; a list's pairs ("ids[]") sort under their list's key, in the
    // order they came, as the form that carried them was written.
    auto base = [](const std::string& k) { return std::string_view(k).substr(0, k.find('[')); };
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const auto* a, const auto* b) { return base(a->first) < base(b->first); });
    std::string out;
    out.reserve(size + size / 4);
    int plainJoins = 2;
    signatureAppendEncoded(out, "POST&", plainJoins);
    signatureAppendEncoded(out, path, plainJoins);
    for (const auto* p : kept) {
        signatureAppendEncoded(out, "&", plainJoins);
        signatureAppendField(out, p->first, plainJoins);
        signatureAppendEncoded(out, "=", plainJoins);
        signatureAppendField(out, p->second, plainJoins);
    }
    return out;
}

std::string AppSignature::sign(const std::string& secret, const std::string& base) {
    return crypto::base64Encode(crypto::hmacSha1(secret, base));
}

bool AppSignature::verify(const std::string& secret, const std::string& target, const std::string& hostHeader,
                          const FieldPairs& pairs, const std::string& given) {
    if (given.empty()) return false;
    // The forms a sender may have signed, the app kit's first: the path with
    // the Host header's ":port" in front, then the path alone; each without
    // the free-text fields, then with them. The pairs part of the base
    // string is the same for every path, so it is made once per form and
    // only the path in front changes; the first match ends the check.
    std::vector<std::string> paths;
    if (auto colon = hostHeader.rfind(':');
        colon != std::string::npos && hostHeader.find(']', colon) == std::string::npos)
        paths.push_back(hostHeader.substr(colon) + target);
    paths.push_back(target);
    bool hasFreeText = false;
    for (const auto& p : pairs) hasFreeText |= isUnsignedField(p.first);
    for (bool freeText : {false, true}) {
        if (freeText && !hasFreeText) break;                       // the same base string again
        const std::string tail = baseString("", pairs, freeText);  // "POST&&..." with an empty path
        for (const auto& path : paths) {
            // A path holding "&" moves which separators stay plain: made whole.
            const std::string mac = path.find('&') != std::string::npos
                                        ? crypto::hmacSha1(secret, baseString(path, pairs, freeText))
                                        : crypto::hmacSha1Parts(secret, {"POST&", crypto::percentEncode(path),
                                                                         std::string_view(tail).substr(5)});
            if (sameBytes(crypto::base64Encode(mac), given)) return true;
        }
    }
    return false;
}

}  // namespace platform::appserver
