#include "platform/appserver/app_signature.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/runtime/crypto.h"

namespace platform::appserver {

namespace {

constexpr std::array<const char*, 4> kSignatureFreeText = {"nick", "content", "feeling", "alipay_realname"};

std::string signatureDecoded(const std::string& text) {
    if (text.find('%') == std::string::npos) return text;
    auto d = crypto::percentDecode(text);
    return d ? *d : text;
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
    FieldPairs kept;
    for (const auto& p : pairs) {
        if (p.first == "sign" || p.first == "xyy") continue;
        if (!withFreeText && isUnsignedField(p.first)) continue;
        kept.push_back(p);
    }
    // By key; a list's pairs ("ids[]") sort under their list's key, in the
    // order they came, as the form that carried them was written.
    auto base = [](const std::string& k) { return std::string_view(k).substr(0, k.find('[')); };
    std::stable_sort(kept.begin(), kept.end(), [&](const auto& a, const auto& b) { return base(a.first) < base(b.first); });
    std::string message = "POST&" + path;
    for (const auto& [k, v] : kept) message += "&" + signatureDecoded(k) + "=" + signatureDecoded(v);
    const std::string encoded = crypto::percentEncode(message);
    // The "&" after the method and after the path stay plain; the others
    // stay encoded.
    std::string out;
    std::size_t start = 0;
    int joins = 0;
    for (std::size_t at; (at = encoded.find("%26", start)) != std::string::npos; start = at + 3) {
        out.append(encoded, start, at - start);
        out += joins++ < 2 ? "&" : "%26";
    }
    out.append(encoded, start, std::string::npos);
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
    if (auto colon = hostHeader.rfind(':'); colon != std::string::npos && hostHeader.find(']', colon) == std::string::npos)
        paths.push_back(hostHeader.substr(colon) + target);
    paths.push_back(target);
    bool hasFreeText = false;
    for (const auto& p : pairs) hasFreeText |= isUnsignedField(p.first);
    for (bool freeText : {false, true}) {
        if (freeText && !hasFreeText) break;  // the same base string again
        const std::string tail = baseString("", pairs, freeText);  // "POST&&..." with an empty path
        for (const auto& path : paths) {
            // A path holding "&" moves which separators stay plain: made whole.
            const std::string base = path.find('&') != std::string::npos
                                         ? baseString(path, pairs, freeText)
                                         : "POST&" + crypto::percentEncode(path) + tail.substr(5);
            if (sameBytes(sign(secret, base), given)) return true;
        }
    }
    return false;
}

}  // namespace platform::appserver
