/*
 * Finds web addresses, mail addresses and phone numbers in UTF-8 text, and styles, locates and
 * hit-tests them in laid-out text. Scanning works on byte offsets, but the links handed out carry
 * UTF-16 ranges. The other functions turn those ranges back into bytes of the text they are given,
 * so that text must hold the same characters as the one scanned.
 */
#include "platform/ui/link_detector.h"

#include <cctype>

namespace platform::ui {

namespace {

// Bytes of non-ASCII characters count as neither letters nor digits, so a link may start right
// after an accented letter.
bool linkAsciiAlnum(unsigned char c) { return c < 0x80 && std::isalnum(c); }

// Characters an address may hold (ASCII, no spaces or brackets of prose).
bool linkAddressChar(unsigned char c) {
    if (c >= 0x80 || c <= ' ') return false;
    return std::isalnum(c) ||
           std::string_view("-._~:/?#[]@!$&'*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
}

size_t linkTrimTrailing(const std::string& s, size_t begin, size_t end) {
    while (end > begin && std::string_view(".,;:!?'\"]").find(s[end - 1]) != std::string_view::npos) --end;
    return end;
}

// The prefix must be in lower case, as only the text is folded. at must not exceed the size of s,
// or the subtraction wraps around.
bool linkStartsWithNoCase(const std::string& s, size_t at, std::string_view prefix) {
    if (s.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != prefix[i]) return false;
    return true;
}

// A match during the scan, with end one past its last byte. Positions become UTF-16 units only
// when the scan is over.
struct LinkBytes {
    size_t begin, end;
    std::string url;
    unsigned type;
};

// Counts the units before the link and inside it. After "é " a link starts at byte 3 but at unit
// 2.
TextRange linkUnits(const std::string& s, size_t begin, size_t end) {
    return {utf16Length(s.substr(0, begin)), utf16Length(s.substr(begin, end - begin))};
}

}  // namespace

// Scans once from left to right, trying web, mail and phone in that order at each byte. A match
// moves the scan to its end, so the links come out in text order and do not overlap.
std::vector<TextLink> detectLinks(const std::string& s, unsigned types) {
    std::vector<LinkBytes> found;
    size_t i = 0;
    while (i < s.size()) {
        const bool boundary = i == 0 || !linkAsciiAlnum(static_cast<unsigned char>(s[i - 1]));
        if ((types & DataDetectorLink) && boundary &&
            (linkStartsWithNoCase(s, i, "http://") || linkStartsWithNoCase(s, i, "https://") ||
             linkStartsWithNoCase(s, i, "www."))) {
            size_t e = i;
            while (e < s.size() && linkAddressChar(static_cast<unsigned char>(s[e]))) ++e;
            e = linkTrimTrailing(s, i, e);
            std::string text = s.substr(i, e - i);
            if (text.find('.') != std::string::npos || text.find("://") + 3 < text.size()) {
                found.push_back({i, e, linkStartsWithNoCase(s, i, "www.") ? "http://" + text : text, DataDetectorLink});
                i = e;
                continue;
            }
        }
        // Mail is recognised at the "@": the name is found by walking back over bytes already
        // scanned, the domain by walking forward.
        if ((types & DataDetectorLink) && s[i] == '@' && i > 0) {
            size_t b = i;
            while (b > 0 && (linkAsciiAlnum(static_cast<unsigned char>(s[b - 1])) ||
                             std::string_view("._%+-").find(s[b - 1]) != std::string_view::npos))
                --b;
            size_t e = i + 1;
            while (e < s.size() && (linkAsciiAlnum(static_cast<unsigned char>(s[e])) || s[e] == '.' || s[e] == '-'))
                ++e;
            // Trimming stops at the "@" at the latest, so the length e - i - 1 below cannot drop
            // under zero.
            e = linkTrimTrailing(s, i, e);
            std::string domain = s.substr(i + 1, e - i - 1);
            if (b < i && domain.find('.') != std::string::npos && (found.empty() || found.back().end <= b)) {
                found.push_back({b, e, "mailto:" + s.substr(b, e - b), DataDetectorLink});
                i = e;
                continue;
            }
        }
        if ((types & DataDetectorPhoneNumber) && boundary &&
            (std::isdigit(static_cast<unsigned char>(s[i])) ||
             (s[i] == '+' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))))) {
            size_t e = i;
            std::string digits;
            if (s[e] == '+') digits += s[e++];
            size_t lastDigit = e;
            // Takes digits with single spaces or hyphens between them. A separator counts only
            // when a digit follows, so "555-0100 x" gives "5550100" and ends after the last 0.
            while (e < s.size()) {
                char c = s[e];
                if (std::isdigit(static_cast<unsigned char>(c))) {
                    digits += c;
                    lastDigit = ++e;
                } else if ((c == '-' || c == ' ') && e + 1 < s.size() &&
                           std::isdigit(static_cast<unsigned char>(s[e + 1]))) {
                    ++e;
                } else {
                    break;
                }
            }
            // A letter straight after the digits, as in "5550100th", means this is not a phone
            // number.
            const bool endsClean = lastDigit >= s.size() || !linkAsciiAlnum(static_cast<unsigned char>(s[lastDigit]));
            // A leading plus is kept in the address but does not count towards the seven digits
            // required.
            size_t count = digits.size() - (digits[0] == '+' ? 1 : 0);
            if (count >= 7 && endsClean) {
                found.push_back({i, lastDigit, "tel:" + digits, DataDetectorPhoneNumber});
                i = lastDigit;
                continue;
            }
            // Skips the whole rejected run, because a later start inside it would have fewer
            // digits and the same ending.
            i = std::max(lastDigit, i + 1);
            continue;
        }
        ++i;
    }
    std::vector<TextLink> out;
    for (const auto& f : found)
        out.push_back({linkUnits(s, f.begin, f.end), s.substr(f.begin, f.end - f.begin), f.url, f.type});
    return out;
}

// Cuts runs at link edges and recolours the pieces inside links. One run of 10 bytes with a link
// over bytes 3 to 6 becomes pieces 0-3, 3-6 and 6-10, with only the middle one changed.
gfx::AttributedText styleLinks(const gfx::AttributedText& text, const std::vector<TextLink>& links, Color color) {
    if (links.empty()) return text;
    const std::string all = text.string();
    std::vector<std::pair<size_t, size_t>> bytes;
    for (const auto& l : links) {
        size_t b = utf8Offset(all, l.range.location);
        bytes.push_back({b, utf8Offset(all, l.range.location + l.range.length)});
    }
    // Copying the whole text keeps its alignment, line limit and other settings; only the runs are
    // rebuilt.
    gfx::AttributedText out = text;
    out.runs.clear();
    size_t at = 0;
    for (const auto& run : text.runs) {
        size_t runEnd = at + run.text.size();
        size_t pos = at;
        while (pos < runEnd) {
            // The next cut: a link edge inside this run, or its end.
            size_t cut = runEnd;
            bool inLink = false;
            // Every edge considered lies beyond pos, so each piece has at least one byte and the
            // loop moves on.
            for (auto [b, e] : bytes) {
                if (pos >= b && pos < e) {
                    inLink = true;
                    cut = std::min(cut, e);
                } else if (b > pos) {
                    cut = std::min(cut, b);
                }
            }
            gfx::TextRun piece = run;
            piece.text = all.substr(pos, cut - pos);
            if (inLink) {
                piece.color = color;
                piece.underline = true;
            }
            out.runs.push_back(std::move(piece));
            pos = cut;
        }
        at = runEnd;
    }
    return out;
}

// Tries the enlarged link boxes first and the character under the point second. Where enlarged
// boxes overlap, the earlier link wins.
std::optional<TextLink> linkAtPoint(const gfx::AttributedText& text, const std::vector<TextLink>& links,
                                    const Rect& box, Point p, bool centred) {
    if (links.empty()) return std::nullopt;
    // A finger is wide: the character under the point, or a link box within a few points.
    for (const auto& l : links)
        for (const auto& r : linkRects(text, l, box, centred))
            if (r.insetBy(-4, -4).contains(p)) return l;
    long index = gfx::characterIndexAtPoint(text, box, p, centred);
    if (index < 0) return std::nullopt;
    const std::string all = text.string();
    // The layout reports a byte index, while link ranges count UTF-16 units.
    size_t unit = utf16Length(all.substr(0, static_cast<size_t>(index)));
    for (const auto& l : links)
        if (unit >= l.range.location && unit < l.range.location + l.range.length) return l;
    return std::nullopt;
}

std::vector<Rect> linkRects(const gfx::AttributedText& text, const TextLink& link, const Rect& box, bool centred) {
    const std::string all = text.string();
    return gfx::rectsForByteRange(text, box, utf8Offset(all, link.range.location),
                                  utf8Offset(all, link.range.location + link.range.length), centred);
}

}  // namespace platform::ui
