/*
 * Gives access to a bundle directory: its Info dictionary, its resource files and its tables of
 * localized texts. Two recursive or looping readers, one for .strings and one for XML property
 * lists, work on text that toUtf8() has first brought to UTF-8, keep a position in it and give up
 * on the first error with a line number; matching writers produce the same formats. A Bundle reads
 * its Info dictionary and language folders once, when built. Lookups then walk
 * preferredLocalizations(), and string tables are parsed on first use and cached under mutex_. The
 * main bundle is created on demand and shared.
 */
#include "platform/runtime/bundle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/sandbox.h"

namespace platform {

namespace {

// An empty path stays empty; adding the slash would turn it into the file system's root.
std::string withSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Writes one code point in one to four bytes: 0x20AC falls in the three-byte range and gives E2 82
// AC. There is no upper limit here, so callers must stay at or below 0x10FFFF; surrogate pairs
// cannot exceed it and the entity reader checks it.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string utf16ToUtf8(std::string_view bytes, bool littleEndian) {
    std::string out;
    auto unit = [&](size_t i) -> std::uint32_t {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? (std::uint32_t(b) << 8 | a) : (std::uint32_t(a) << 8 | b);
    };
    // Comparing i + 1 with the size drops an odd last byte and also copes with empty input.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = unit(i);
        // A high surrogate needs a whole second unit after it, hence i + 3. The pair D83D DE00
        // becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            std::uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                // Skips the low surrogate; the loop's own step skips the high one.
                i += 2;
                continue;
            }
        }
        appendUtf8(out, u);
    }
    return out;
}

// Decides by the byte order mark alone and removes it. Text without a mark is taken as UTF-8
// already and copied unchanged, so the parsers do not meet a mark they would reject as an
// unexpected character.
std::string toUtf8(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::string(text.substr(3));
    if (text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE') return utf16ToUtf8(text.substr(2), true);
    if (text.size() >= 2 && text[0] == '\xFE' && text[1] == '\xFF') return utf16ToUtf8(text.substr(2), false);
    return std::string(text);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---- .strings

class StringsParser {
public:
    explicit StringsParser(std::string text) : s_(std::move(text)) {}

    // Reads entries until the text ends. The result is all or nothing: an error in the last entry
    // discards the earlier ones too. A key that occurs twice keeps its last value, and a text of
    // only white space and comments gives an empty table.
    std::optional<std::map<std::string, std::string>> parse(std::string* error) {
        std::map<std::string, std::string> out;
        for (;;) {
            if (!skip()) return fail(error);
            if (i_ >= s_.size()) break;
            std::string key, value;
            if (!token(key)) return fail(error);
            if (!skip()) return fail(error);
            if (i_ < s_.size() && s_[i_] == '=') {
                ++i_;
                if (!skip() || !token(value)) return fail(error, "a value after '='");
                if (!skip()) return fail(error);
            } else {
                value = key;  // "key"; stands for "key" = "key";
            }
            // The semicolon is required after the last entry as well.
            if (i_ >= s_.size() || s_[i_] != ';') return fail(error, "';'");
            ++i_;
            out[key] = value;
        }
        return out;
    }

private:
    std::nullopt_t fail(std::string* error, const char* expected = nullptr) {
        if (error) {
            int line = 1 + int(std::count(s_.begin(), s_.begin() + long(std::min(i_, s_.size())), '\n'));
            *error = "line " + std::to_string(line) + ": " +
                     (why_.empty() ? std::string("expected ") + (expected ? expected : "a quoted text") : why_);
        }
        return std::nullopt;
    }

    // Skips white space and comments; false on an unterminated comment.
    bool skip() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                auto end = s_.find("*/", i_ + 2);
                if (end == std::string::npos) {
                    why_ = "unterminated comment";
                    return false;
                }
                i_ = end + 2;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                auto end = s_.find('\n', i_);
                // A line comment may end with the text itself, which is no error, unlike an open
                // block comment.
                i_ = end == std::string::npos ? s_.size() : end + 1;
            } else {
                break;
            }
        }
        return true;
    }

    // Reads a quoted text or a bare word such as key.name-1. Comments before a token were already
    // taken by skip(), so a slash met here belongs to the word. False without a reason in why_
    // means that no token starts here.
    bool token(std::string& out) {
        if (i_ >= s_.size()) return false;
        if (s_[i_] == '"') return quoted(out);
        size_t start = i_;
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == ':' ||
                c == '/' || c == '-')
                ++i_;
            else break;
        }
        if (i_ == start) return false;
        out = s_.substr(start, i_ - start);
        return true;
    }

    // Reads exactly four hex digits at a given place without moving i_, which lets quoted() look
    // ahead at a second escape before deciding to consume it.
    bool hexUnit(size_t at, std::uint32_t& v) {
        if (at + 4 > s_.size()) return false;
        v = 0;
        for (size_t k = 0; k < 4; ++k) {
            int d = hexDigit(s_[at + k]);
            if (d < 0) return false;
            v = v * 16 + std::uint32_t(d);
        }
        return true;
    }

    // Starts on the opening quote and leaves i_ just behind the closing one. Raw line breaks are
    // accepted as part of the text.
    bool quoted(std::string& out) {
        ++i_;  // opening quote
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last character has nothing to escape; leaving the loop
            // reports the text as unterminated.
            if (i_ >= s_.size()) break;
            char e = s_[i_++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case '0': out += '\0'; break;
                case 'U':
                case 'u': {
                    std::uint32_t u;
                    if (!hexUnit(i_, u)) {
                        why_ = "bad \\U escape";
                        return false;
                    }
                    i_ += 4;
                    // An escape takes six characters, a backslash, the letter and four digits, so
                    // that many must remain. \UD83D\UDE00 joins to 0x1F600. When the second escape
                    // is no low surrogate, i_ stays put and the loop reads that escape by itself.
                    if (u >= 0xD800 && u < 0xDC00 && i_ + 6 <= s_.size() && s_[i_] == '\\' &&
                        (s_[i_ + 1] == 'U' || s_[i_ + 1] == 'u')) {
                        std::uint32_t lo;
                        if (hexUnit(i_ + 2, lo) && lo >= 0xDC00 && lo < 0xE000) {
                            i_ += 6;
                            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                        }
                    }
                    appendUtf8(out, u);
                    break;
                }
                default: out += e; break;  // \" \\ \' and anything else stand for themselves
            }
        }
        why_ = "unterminated text";
        return false;
    }

    std::string s_;
    size_t i_ = 0;
    std::string why_;
};

// Escapes what would end or alter a quoted text, in the forms StringsParser::quoted() turns back.
// Other bytes, UTF-8 included, pass through unchanged.
std::string escapeStrings(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// ---- XML property lists

class PlistParser {
public:
    explicit PlistParser(std::string_view s) : s_(s) {}

    std::optional<Json> parse(std::string* error) {
        skipMisc();
        std::string name;
        bool selfClosing = false;
        // An opening tag must come first; the XML declaration, the DOCTYPE and comments were
        // skipped just above.
        if (!openTag(name, selfClosing)) return fail(error, "expected <plist>");
        Json out;
        if (name == "plist") {
            if (selfClosing) return fail(error, "empty plist");
            skipMisc();
            if (!value(out)) return fail(error, why_.c_str());
            skipMisc();
            if (!closeTag("plist")) return fail(error, "expected </plist>");
        } else {
            // A bare value without the <plist> wrapper.
            if (!valueOf(name, selfClosing, out)) return fail(error, why_.c_str());
        }
        skipMisc();
        // Exactly one value is allowed, so anything but space, comments or declarations behind it
        // fails the whole parse.
        if (i_ != s_.size()) return fail(error, "text after the end");
        return out;
    }

private:
    std::nullopt_t fail(std::string* error, const char* what) {
        if (error) {
            int line = 1 + int(std::count(s_.begin(), s_.begin() + long(std::min(i_, s_.size())), '\n'));
            *error = "line " + std::to_string(line) + ": " + (what && *what ? what : "malformed property list");
        }
        return std::nullopt;
    }

    void skipSpace() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
    }

    // White space, <?xml ...?>, <!DOCTYPE ...>, <!-- ... -->.
    void skipMisc() {
        for (;;) {
            skipSpace();
            // Tested before the general "<!" because a comment may contain ">" and has to run to
            // its "-->". An unclosed construct moves i_ to the end, where the next read then
            // fails.
            if (s_.substr(i_, 4) == "<!--") {
                auto e = s_.find("-->", i_ + 4);
                i_ = e == std::string_view::npos ? s_.size() : e + 3;
            } else if (s_.substr(i_, 2) == "<?") {
                auto e = s_.find("?>", i_ + 2);
                i_ = e == std::string_view::npos ? s_.size() : e + 2;
            } else if (s_.substr(i_, 2) == "<!") {
                auto e = s_.find('>', i_ + 2);
                i_ = e == std::string_view::npos ? s_.size() : e + 1;
            } else {
                return;
            }
        }
    }

    // Takes one opening tag and keeps only its name: attributes are ignored, so a plist tag with a
    // version gives "plist". Both forms of an empty element, with or without a space before the
    // slash, give the bare name and set selfClosing. A closing tag is refused without moving i_.
    bool openTag(std::string& name, bool& selfClosing) {
        if (i_ >= s_.size() || s_[i_] != '<' || s_.substr(i_, 2) == "</") return false;
        auto e = s_.find('>', i_);
        if (e == std::string_view::npos) return false;
        std::string_view inner = s_.substr(i_ + 1, e - i_ - 1);
        selfClosing = !inner.empty() && inner.back() == '/';
        if (selfClosing) inner.remove_suffix(1);
        size_t n = 0;
        while (n < inner.size() && !std::isspace(static_cast<unsigned char>(inner[n]))) ++n;
        name = std::string(inner.substr(0, n));
        i_ = e + 1;
        return !name.empty();
    }

    // On a mismatch only white space has been passed, so the container loops can try the closing
    // tag first and then read an item from the same place. The check for ">" after the name keeps
    // a longer name with the same beginning from matching.
    bool closeTag(std::string_view name) {
        skipSpace();
        std::string want = "</" + std::string(name);
        if (s_.substr(i_, want.size()) != want) return false;
        size_t k = i_ + want.size();
        while (k < s_.size() && std::isspace(static_cast<unsigned char>(s_[k]))) ++k;
        if (k >= s_.size() || s_[k] != '>') return false;
        i_ = k + 1;
        return true;
    }

    // Character data up to the next '<', with entities and CDATA decoded.
    bool text(std::string& out) {
        while (i_ < s_.size()) {
            if (s_.substr(i_, 9) == "<![CDATA[") {
                auto e = s_.find("]]>", i_ + 9);
                if (e == std::string_view::npos) return false;
                out += s_.substr(i_ + 9, e - i_ - 9);
                i_ = e + 3;
                continue;
            }
            char c = s_[i_];
            // Success only at a "<", as an element's text must be followed by its closing tag;
            // reaching the end of the input is a failure.
            if (c == '<') return true;
            if (c != '&') {
                out += c;
                ++i_;
                continue;
            }
            auto semi = s_.find(';', i_);
            // The limit stops a stray "&" from pairing with a distant semicolon. The longest code
            // point forms still fit: in &#x10FFFF; the semicolon is 9 characters after the "&".
            if (semi == std::string_view::npos || semi - i_ > 10) return false;
            std::string_view ent = s_.substr(i_ + 1, semi - i_ - 1);
            if (ent == "lt") out += '<';
            else if (ent == "gt") out += '>';
            else if (ent == "amp") out += '&';
            else if (ent == "quot") out += '"';
            else if (ent == "apos") out += '\'';
            else if (!ent.empty() && ent[0] == '#') {
                std::uint32_t cp = 0;
                bool hexForm = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
                std::string_view digits = ent.substr(hexForm ? 2 : 1);
                if (digits.empty()) return false;
                for (char d : digits) {
                    int v = hexForm ? hexDigit(d) : (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : -1);
                    if (v < 0) return false;
                    cp = cp * (hexForm ? 16 : 10) + std::uint32_t(v);
                    // Checked after each digit, so cp cannot overflow however many digits, leading
                    // zeros aside, the entity has.
                    if (cp > 0x10FFFF) return false;
                }
                appendUtf8(out, cp);
            } else {
                return false;
            }
            i_ = semi + 1;
        }
        return false;
    }

    // Reads an element that holds text only. The self-closing form leaves out empty, and a nested
    // tag ends the text early, so closeTag() then fails.
    bool leaf(const std::string& name, bool selfClosing, std::string& out) {
        if (selfClosing) return true;
        if (!text(out) || !closeTag(name)) {
            why_ = "unterminated <" + name + ">";
            return false;
        }
        return true;
    }

    bool value(Json& out) {
        std::string name;
        bool selfClosing = false;
        if (!openTag(name, selfClosing)) {
            why_ = "expected a value";
            return false;
        }
        return valueOf(name, selfClosing, out);
    }

    bool valueOf(const std::string& name, bool selfClosing, Json& out) {
        // Nested containers come back here through value(), so this counter bounds the recursion
        // and with it the stack. The innermost value counts too: 512 levels pass, the 513th is
        // refused.
        if (++depth_ > 512) {
            why_ = "nested too deeply";
            return false;
        }
        bool ok = valueBody(name, selfClosing, out);
        --depth_;
        return ok;
    }

    // Turns one element, whose opening tag is already consumed, into JSON. Containers loop until
    // their closing tag and call value() for their items; the other kinds read their text through
    // leaf() and convert it. On false, out may be partly filled, but parse() returns nothing then.
    bool valueBody(const std::string& name, bool selfClosing, Json& out) {
        if (name == "dict") {
            out = Json::object();
            if (selfClosing) return true;
            for (;;) {
                skipMisc();
                if (closeTag("dict")) return true;
                std::string tag;
                bool sc = false;
                if (!openTag(tag, sc) || tag != "key") {
                    why_ = "expected <key> in <dict>";
                    return false;
                }
                std::string key;
                if (!leaf("key", sc, key)) return false;
                skipMisc();
                Json v;
                if (!value(v)) return false;
                // A repeated key overwrites the earlier value.
                out[key] = std::move(v);
            }
        }
        if (name == "array") {
            out = Json::array();
            if (selfClosing) return true;
            for (;;) {
                skipMisc();
                if (closeTag("array")) return true;
                Json v;
                if (!value(v)) return false;
                out.push_back(std::move(v));
            }
        }
        if (name == "true" || name == "false") {
            out = name == "true";
            // The pair of an opening and a closing tag with nothing but space between is accepted
            // like the self-closing form.
            return selfClosing || closeTag(name);
        }
        std::string body;
        if (!leaf(name, selfClosing, body)) return false;
        if (name == "string") {
            out = body;
            return true;
        }
        if (name == "date") {
            // Dates stay texts as written, so they cannot be told from strings afterwards, and
            // writeValue() writes them back as <string>.
            out = body;
            return true;
        }
        if (name == "integer") {
            std::string t = body;
            // Drops white space inside the number as well as around it, so "1 000" reads as 1000.
            t.erase(
                std::remove_if(t.begin(), t.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                t.end());
            if (t.empty()) {
                why_ = "empty <integer>";
                return false;
            }
            // The conversion functions set errno on overflow but do not clear it, so an old error
            // would otherwise make a good number fail below.
            errno = 0;
            char* end = nullptr;
            if (t[0] == '-') {
                long long v = std::strtoll(t.c_str(), &end, 10);
                out = std::int64_t(v);
            } else {
                // Reading without a sign reaches up to 2^64 - 1. Values that fit are stored
                // signed, so 5 has the same JSON type as -5, and only 2^63 and above become
                // unsigned.
                unsigned long long v = std::strtoull(t.c_str(), &end, 10);
                if (v <= 0x7fffffffffffffffULL) out = std::int64_t(v);
                else out = std::uint64_t(v);
            }
            // Catches overflow through errno, and leftovers such as the "x" in "12x" or a lone "-"
            // through end.
            if (errno != 0 || end == nullptr || *end != '\0') {
                why_ = "bad <integer> " + t;
                return false;
            }
            return true;
        }
        if (name == "real") {
            char* end = nullptr;
            double v = std::strtod(body.c_str(), &end);
            while (end && *end && std::isspace(static_cast<unsigned char>(*end))) ++end;
            // An end equal to the start means that no number was found, as with an empty element.
            // Space after the number was skipped above; other leftovers are an error.
            if (end == body.c_str() || (end && *end)) {
                why_ = "bad <real> " + body;
                return false;
            }
            out = v;
            return true;
        }
        if (name == "data") {
            auto bytes = crypto::base64Decode(body);
            if (!bytes) {
                why_ = "bad <data>";
                return false;
            }
            // Kept as JSON binary rather than as a text, which is how writeValue() knows to write
            // <data> again.
            out = Json::binary(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
            return true;
        }
        why_ = "unknown element <" + name + ">";
        return false;
    }

    std::string_view s_;
    // Must not pass s_.size(), since substr() throws for a start beyond the end. Being equal to it
    // is fine and gives an empty view.
    size_t i_ = 0;
    int depth_ = 0;
    std::string why_;
};

// Quotes can stay as they are because the result is used only between tags, not in attributes.
std::string xmlEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            default: out += c;
        }
    }
    return out;
}

// Whole numbers below 1e15 keep a plain form, 3 as "3.0", which fits the small buffer. Others get
// 17 significant digits, enough to read back the same double: 0.1 is written as
// 0.10000000000000001.
std::string realText(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", d);
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Writes a value and, by recursion, its contents, one tab deeper per level. Null items of an array
// are left out, so the items after them move up. A null at the top writes nothing.
void writeValue(std::string& out, const Json& v, int depth) {
    std::string indent(size_t(depth), '\t');
    switch (v.type()) {
        case Json::value_t::object:
            if (v.empty()) {
                out += indent + "<dict/>\n";
                return;
            }
            out += indent + "<dict>\n";
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it.value().is_null()) continue;  // a property list has no null
                out += indent + "\t<key>" + xmlEscape(it.key()) + "</key>\n";
                writeValue(out, it.value(), depth + 1);
            }
            out += indent + "</dict>\n";
            return;
        case Json::value_t::array:
            if (v.empty()) {
                out += indent + "<array/>\n";
                return;
            }
            out += indent + "<array>\n";
            for (const auto& e : v)
                if (!e.is_null()) writeValue(out, e, depth + 1);
            out += indent + "</array>\n";
            return;
        case Json::value_t::string:
            out += indent + "<string>" + xmlEscape(v.get<std::string>()) + "</string>\n";
            return;
        case Json::value_t::boolean: out += indent + (v.get<bool>() ? "<true/>\n" : "<false/>\n"); return;
        case Json::value_t::number_integer:
            out += indent + "<integer>" + std::to_string(v.get<std::int64_t>()) + "</integer>\n";
            return;
        case Json::value_t::number_unsigned:
            out += indent + "<integer>" + std::to_string(v.get<std::uint64_t>()) + "</integer>\n";
            return;
        case Json::value_t::number_float: out += indent + "<real>" + realText(v.get<double>()) + "</real>\n"; return;
        case Json::value_t::binary: {
            const auto& b = v.get_binary();
            out += indent + "<data>" + crypto::base64Encode(std::string(b.begin(), b.end())) + "</data>\n";
            return;
        }
        default: return;
    }
}

}  // namespace

std::optional<std::map<std::string, std::string>> parseStringsTable(std::string_view text, std::string* error) {
    return StringsParser(toUtf8(text)).parse(error);
}

// Keys and values are both quoted and escaped, so parseStringsTable() reads back the same table.
std::string writeStringsTable(const std::map<std::string, std::string>& table) {
    std::string out;
    for (const auto& [k, v] : table) out += "\"" + escapeStrings(k) + "\" = \"" + escapeStrings(v) + "\";\n";
    return out;
}

std::optional<Json> parsePropertyList(std::string_view xml, std::string* error) {
    // PlistParser holds only a view, so the converted text needs a variable that outlives the
    // parse.
    std::string utf8 = toUtf8(xml);
    return PlistParser(utf8).parse(error);
}

std::optional<Json> readPropertyListFile(const std::string& path, std::string* error) {
    auto text = files::read(path);
    if (!text) {
        if (error) *error = "cannot read " + path;
        return std::nullopt;
    }
    return parsePropertyList(*text, error);
}

std::string writePropertyList(const Json& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    writeValue(out, value, 0);
    out += "</plist>\n";
    return out;
}

bool writePropertyListFile(const std::string& path, const Json& value) {
    return files::writeAtomic(path, writePropertyList(value));
}

// ---- Bundle

namespace {
std::mutex mainMutex;
// A static inside a function is built on first use, so main() also works while other static
// objects are still being initialised.
std::unique_ptr<Bundle>& mainSlot() {
    static std::unique_ptr<Bundle> b;
    return b;
}
}  // namespace

// The lock covers both the check and the creation, so two threads asking first get the same
// bundle. Resource and text lookups happen after it is released.
Bundle& Bundle::main() {
    std::lock_guard lock(mainMutex);
    auto& b = mainSlot();
    if (!b) b = std::make_unique<Bundle>(Sandbox::shared().bundlePath());
    return *b;
}

// Destroys the current main bundle; the next main() builds one from the sandbox's path at that
// time. References obtained from main() before this call must not be used afterwards.
void Bundle::resetMain() {
    std::lock_guard lock(mainMutex);
    mainSlot().reset();
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const std::string& path) {
    if (!files::isDirectory(path)) return nullptr;
    return std::make_shared<Bundle>(path);
}

// Info.json takes precedence, and Info.plist is tried only when Info.json cannot be read, not when
// its content is no object. Without a usable dictionary info_ stays an empty object, so key
// lookups find nothing. The folder "zh-Hans.lproj" loses its six-character ending and is listed as
// "zh-Hans".
Bundle::Bundle(std::string path) : path_(withSlash(std::move(path))), info_(Json::object()) {
    if (auto text = files::read(path_ + "Info.json")) {
        Json j = parseJson(*text, true);
        if (j.is_object()) info_ = std::move(j);
    } else if (auto plist = readPropertyListFile(path_ + "Info.plist"); plist && plist->is_object()) {
        info_ = std::move(*plist);
    }
    for (const auto& name : files::list(path_))
        if (endsWith(name, ".lproj") && files::isDirectory(path_ + name))
            localizations_.push_back(name.substr(0, name.size() - 6));
}

// Returns a copy, and a JSON null for a missing key.
Json Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto it = info_.find(key);
    return it == info_.end() ? Json() : *it;
}

namespace {
// A version given as a number is still usable: 12 reads as "12". Other kinds, such as a list or a
// boolean, count as missing and give the fallback.
std::string infoText(const Json& info, const char* key, const char* fallback = "") {
    auto it = info.find(key);
    if (it == info.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return fallback;
}
}  // namespace

std::string Bundle::shortVersion() const { return infoText(info_, "CFBundleShortVersionString"); }
std::string Bundle::buildNumber() const { return infoText(info_, "CFBundleVersion"); }
std::string Bundle::identifier() const { return infoText(info_, "CFBundleIdentifier"); }
std::string Bundle::channel() const { return infoText(info_, "Channel"); }
std::string Bundle::developmentRegion() const { return infoText(info_, "CFBundleDevelopmentRegion", "en"); }

std::vector<std::string> Bundle::localizations() const { return localizations_; }

// Orders the bundle's own languages by the user's wishes. For each preferred language it tries
// script, then region, then the bare language, and stops at the first folder that exists. The
// development region and "Base" follow as fallbacks. With folders en and zh-Hant, development
// region en and the preference zh-TW, the result is zh-Hant, en.
std::vector<std::string> Bundle::preferredLocalizations() const {
    std::vector<std::string> out;
    // Compares without case but stores the folder's own spelling, as the result becomes part of a
    // path. True means that the bundle has the language, even if it was listed before, so the
    // caller does not go on to a less exact match.
    auto add = [&](const std::string& want) {
        for (const auto& have : localizations_) {
            if (lower(have) == lower(want)) {
                if (std::find(out.begin(), out.end(), have) == out.end()) out.push_back(have);
                return true;
            }
        }
        return false;
    };
    for (const auto& tag : preferredLanguages()) {
        Locale l = Locale::fromIdentifier(tag);
        std::string script = l.script;
        // Chinese tags often name only a region, while folders are named by script: TW, HK and MO
        // lead to Hant, other regions or none to Hans.
        if (l.language == "zh" && script.empty())
            script = (l.region == "TW" || l.region == "HK" || l.region == "MO") ? "Hant" : "Hans";
        bool found = false;
        if (!script.empty()) found = add(l.language + "-" + script);
        if (!found && !l.region.empty()) found = add(l.language + "-" + l.region) || add(l.language + "_" + l.region);
        if (!found) add(l.language);
    }
    add(developmentRegion());
    add("Base");
    return out;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& subdirectory) const {
    std::string file = name;
    if (!type.empty()) file += (type[0] == '.' ? "" : ".") + type;
    // Refuses two dots anywhere in the name, so "a..b" is not found either.
    if (file.empty() || file.find("..") != std::string::npos) return std::nullopt;
    std::string sub = subdirectory.empty() ? "" : withSlash(subdirectory);
    // A file outside the language folders wins over localized ones of the same name.
    std::string top = path_ + sub + file;
    if (files::exists(top)) return top;
    for (const auto& loc : preferredLocalizations()) {
        std::string p = path_ + loc + ".lproj/" + sub + file;
        if (files::exists(p)) return p;
    }
    return std::nullopt;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type,
                                                   const std::string& subdirectory,
                                                   const std::string& localization) const {
    // An empty localization means the usual search through preferred languages. A named one is
    // looked up in its own folder only, without fallback.
    if (localization.empty()) return pathForResource(name, type, subdirectory);
    std::string file = name;
    if (!type.empty()) file += (type[0] == '.' ? "" : ".") + type;
    if (file.empty() || file.find("..") != std::string::npos) return std::nullopt;
    std::string p = path_ + localization + ".lproj/" + (subdirectory.empty() ? "" : withSlash(subdirectory)) + file;
    if (files::exists(p)) return p;
    return std::nullopt;
}

std::vector<std::string> Bundle::pathsForResources(const std::string& type, const std::string& subdirectory) const {
    std::string dir = path_ + (subdirectory.empty() ? "" : withSlash(subdirectory));
    std::vector<std::string> out;
    // The extension is compared without its dot, so ".png" and "png" ask for the same files. An
    // empty type lists the whole directory, and language folders are not searched.
    std::string ext = !type.empty() && type[0] == '.' ? type.substr(1) : type;
    for (const auto& name : files::list(dir))
        if (ext.empty() || files::pathExtension(name) == ext) out.push_back(dir + name);
    return out;
}

// Returns the first table that can be read and parsed, whole; tables of several languages are not
// merged. The order is the named language alone, or a language bundle's own directory, or else the
// preferred languages and then the bundle's top. The shared pointer lets a caller keep the table
// without holding the lock.
std::shared_ptr<const std::map<std::string, std::string>> Bundle::stringTable(const std::string& table,
                                                                              const std::string& localization) const {
    std::string t = table.empty() ? "Localizable" : table;
    std::vector<std::string> folders;
    if (!localization.empty()) {
        folders.push_back(localization + ".lproj/");
    } else if (endsWith(path_, ".lproj/")) {
        folders.push_back("");  // a language bundle: its own tables
    } else {
        for (const auto& loc : preferredLocalizations()) folders.push_back(loc + ".lproj/");
        folders.push_back("");
    }
    for (const auto& folder : folders) {
        std::string path = path_ + folder + t + ".strings";
        {
            std::lock_guard lock(mutex_);
            auto it = tables_.find(path);
            if (it != tables_.end()) {
                // A null entry records an earlier failed read, so the search moves on to the next
                // folder without touching the disk.
                if (it->second) return it->second;
                continue;
            }
        }
        // Reading and parsing run without the lock, so other lookups need not wait. Two threads
        // may parse the same file at once; the later one replaces the cache entry, and both
        // results stay usable through their pointers.
        std::shared_ptr<const std::map<std::string, std::string>> parsed;
        if (auto text = files::read(path)) {
            if (auto m = parseStringsTable(*text))
                parsed = std::make_shared<const std::map<std::string, std::string>>(std::move(*m));
        }
        std::lock_guard lock(mutex_);
        // Failures are cached too, so a file added or corrected later is not noticed by this
        // Bundle object.
        tables_[path] = parsed;
        if (parsed) return parsed;
    }
    return nullptr;
}

// Looks only in the one table that stringTable() chose: a key missing there is not sought in other
// languages. An entry with an empty text counts as found and is returned as it is.
std::string Bundle::localizedString(const std::string& key, const std::string& value, const std::string& table) const {
    if (auto t = stringTable(table)) {
        auto it = t->find(key);
        if (it != t->end()) return it->second;
    }
    return value.empty() ? key : value;
}

}  // namespace platform
