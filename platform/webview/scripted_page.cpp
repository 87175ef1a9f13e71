/*
 * Plays a web page without an HTML or script engine: small text scanners pull the title and
 * visible text out of HTML, and a statement splitter feeds a fixed set of property reads,
 * assignments and registered functions. evaluate runs the parsed statements in order, and
 * evaluateOne changes the page, records a call or starts a navigation. Navigations go to the
 * attached view, whose answer is passed back; with no view attached they fail. PageLibrary chooses
 * the page object for an address by its path.
 */
#include "platform/webview/scripted_page.h"

#include <cctype>

#include "platform/net/url.h"
#include "platform/webview/web_view.h"

namespace platform::webview {

namespace {

std::string trimmedPage(const std::string& s) {
    // The text to keep is the half-open range from a to b, so a string of blanks ends with a equal
    // to b and gives "". The casts matter because isspace is undefined for negative char values.
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string lowerPage(std::string s) {
    // Works byte by byte and keeps the length, so an offset found in the lowered copy also fits
    // the original text.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string decodeEntities(const std::string& s) {
    static const std::pair<const char*, const char*> kEntities[] = {{"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                                                                    {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
    std::string out;
    // A single pass whose output is not scanned again: "&amp;lt;" becomes "&lt;", not "<". An
    // entity outside the table is copied as it stands.
    for (size_t i = 0; i < s.size();) {
        bool hit = false;
        if (s[i] == '&') {
            for (auto [from, to] : kEntities) {
                size_t n = std::char_traits<char>::length(from);
                if (s.compare(i, n, from) == 0) {
                    out += to;
                    i += n;
                    hit = true;
                    break;
                }
            }
        }
        if (!hit) out += s[i++];
    }
    return out;
}

// One script literal or expression argument, as text.
std::string literalValue(const std::string& raw) {
    // Unquoted text such as 0.5 comes back trimmed but otherwise unchanged. The length test keeps
    // a lone quote from counting as both the opening and the closing one.
    std::string t = trimmedPage(raw);
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) {
        std::string out;
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            // The bound keeps an escape from swallowing the closing quote. Escapes other than n
            // and t give the character itself, so 'it\'s' becomes it's.
            if (t[i] == '\\' && i + 2 < t.size()) {
                char c = t[++i];
                out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                out += t[i];
            }
        }
        return out;
    }
    return t;
}

// Splits at a separator outside quotes and brackets.
std::vector<std::string> splitTopLevel(const std::string& s, char sep) {
    // Pieces keep their quotes and spaces for the caller to trim: "a('x;y'); b" split at ';' gives
    // "a('x;y')" and " b". An empty input gives one empty piece.
    std::vector<std::string> parts;
    std::string cur;
    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            cur += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string.
            if (c == '\\' && i + 1 < s.size()) cur += s[++i];
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        if (c == sep && depth == 0) {
            parts.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    parts.push_back(cur);
    return parts;
}

// An address as the page wrote it when it names a scheme (bridge addresses
// stay exactly as written), else resolved against the page's own.
std::string pageAddress(const std::string& base, const std::string& target) {
    size_t colon = target.find(':');
    // With no slash, find returns npos, which is greater than any colon position, so "tel:10086"
    // passes. In "/a:b" the slash comes first, so the colon belongs to the path and the address is
    // resolved.
    if (colon != std::string::npos && colon > 0 && target.find('/') > colon) {
        bool scheme = true;
        for (size_t i = 0; i < colon; ++i) {
            char c = target[i];
            scheme = scheme && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
        }
        if (scheme) return target;
    }
    return net::resolveUrl(base, target).value_or(target);
}

}  // namespace

std::vector<ParsedStatement> parseScript(const std::string& script) {
    std::vector<ParsedStatement> out;
    for (const auto& raw : splitTopLevel(script, ';')) {
        std::string t = trimmedPage(raw);
        // The piece after a closing semicolon is empty and makes no statement.
        if (t.empty()) continue;
        ParsedStatement s;
        s.text = t;
        size_t open = t.find('(');
        if (open != std::string::npos && t.back() == ')') {
            s.isCall = true;
            s.target = trimmedPage(t.substr(0, open));
            // Drops the name and both brackets: "sum(2, 40)" has 10 characters with the bracket at
            // 3, so 5 are taken, "2, 40". The blank test below is needed because splitting an
            // empty string would give "f()" one empty argument.
            std::string inner = t.substr(open + 1, t.size() - open - 2);
            if (!trimmedPage(inner).empty())
                for (const auto& a : splitTopLevel(inner, ',')) s.arguments.push_back(literalValue(a));
        } else {
            s.target = t;
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::string htmlTitle(const std::string& html) {
    std::string low = lowerPage(html);
    size_t a = low.find("<title");
    if (a == std::string::npos) return "";
    // Looking for the end of the opening tag separately allows for attributes on it. Positions
    // come from the lowered copy, but the title is cut from the original to keep its case.
    a = low.find('>', a);
    if (a == std::string::npos) return "";
    size_t b = low.find("</title>", a);
    if (b == std::string::npos) return "";
    return trimmedPage(decodeEntities(html.substr(a + 1, b - a - 1)));
}

std::string htmlText(const std::string& html) {
    std::string low = lowerPage(html);
    size_t start = low.find("<body");
    // Without a body tag the whole input is read. If the tag has no closing '>', npos + 1 wraps to
    // 0, with the same result.
    start = start == std::string::npos ? 0 : low.find('>', start) + 1;
    std::string out;
    bool inTag = false, space = false;
    for (size_t i = start; i < html.size(); ++i) {
        char c = html[i];
        if (c == '<') {
            // Script and style bodies are no visible text.
            for (const char* skip : {"<script", "<style"}) {
                if (low.compare(i, std::char_traits<char>::length(skip), skip) == 0) {
                    // skip + 1 leaves out the '<', so "<script" looks for "</script". The scan
                    // then stands on that closing tag, which inTag skips like any other; with no
                    // closing tag the rest is dropped.
                    std::string close = std::string("</") + (skip + 1);
                    size_t e = low.find(close, i);
                    i = e == std::string::npos ? html.size() : e;
                    break;
                }
            }
            inTag = true;
            space = true;
            continue;
        }
        if (inTag) {
            if (c == '>') inTag = false;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        // A space is written just before the next visible character, so runs fold into one and
        // none is left at either end. Tags count as space too: "<p>a</p><p>b</p>" gives "a b".
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    // Decoding comes last so that "&lt;b&gt;" shows as text and is not taken for a tag.
    return decodeEntities(out);
}

std::string ScriptedPage::evaluate(const std::string& script) {
    std::string last;
    for (const auto& s : parseScript(script)) last = evaluateOne(s);
    return last;
}

std::string ScriptedPage::evaluateOne(const ParsedStatement& s) {
    if (!s.isCall) {
        // Assignments the page understands: document.title = '...'.
        size_t eq = s.text.find('=');
        // An assignment answers its right-hand side, as in a script, whatever the left side is.
        // For the location properties that holds even when the navigation is refused, as the
        // result of openAddress is dropped.
        if (eq != std::string::npos && s.text.compare(eq, 2, "==") != 0) {
            std::string lhs = trimmedPage(s.text.substr(0, eq));
            std::string rhs = literalValue(s.text.substr(eq + 1));
            if (lhs == "document.title") title = rhs;
            else if (lhs == "window.location.href" || lhs == "location.href" || lhs == "document.location.href")
                openAddress(rhs);
            return rhs;
        }
        if (s.target == "document.title") return title;
        if (s.target == "document.referrer") return referrer;
        if (s.target == "window.location.href" || s.target == "location.href" || s.target == "document.URL") return url;
        if (s.target == "navigator.userAgent") return view_ ? view_->userAgent() : "";
        if (s.target == "document.body.innerText") return text;
        if (s.target == "document.body.scrollHeight" || s.target == "document.documentElement.scrollHeight")
            return std::to_string(static_cast<long>(contentHeight));
        // A defined name read without brackets runs its function with no arguments and adds
        // nothing to calls_.
        if (defines(s.target)) return functions_[s.target]({});
        return "";
    }
    // Recorded before the lookup, so calls to undefined functions are kept too, and a function
    // that evaluates further scripts has its own call listed ahead of theirs.
    calls_.push_back({s.target, s.arguments, s.text});
    auto it = functions_.find(s.target);
    return it == functions_.end() ? "" : it->second(s.arguments);
}

std::vector<ScriptCall> ScriptedPage::callsOf(const std::string& function) const {
    std::vector<ScriptCall> out;
    for (const auto& c : calls_)
        if (c.function == function) out.push_back(c);
    return out;
}

bool ScriptedPage::clickLink(const std::string& target) {
    if (!view_) return false;
    auto resolved = pageAddress(url, target);
    net::Request r;
    r.url = resolved;
    // The page's own address goes along as the referrer, as it does for forms; openAddress sends
    // none.
    r.headers.set("Referer", url);
    return view_->pageNavigates(r, NavigationType::LinkClicked);
}

bool ScriptedPage::openAddress(const std::string& target) {
    if (!view_) return false;
    net::Request r;
    r.url = pageAddress(url, target);
    return view_->pageNavigates(r, NavigationType::Other);
}

bool ScriptedPage::submitForm(const std::string& target,
                              const std::vector<std::pair<std::string, std::string>>& fields) {
    if (!view_) return false;
    net::Request r;
    r.method = net::Method::Post;
    r.url = pageAddress(url, target);
    r.body = net::encodePairs(fields);
    r.headers.set("Content-Type", "application/x-www-form-urlencoded");
    r.headers.set("Referer", url);
    return view_->pageNavigates(r, NavigationType::FormSubmitted);
}

PageLibrary& PageLibrary::shared() {
    static PageLibrary library;
    return library;
}

void PageLibrary::define(const std::string& path, Maker maker) { makers_[path] = std::move(maker); }

void PageLibrary::define(const std::string& path, std::function<void(ScriptedPage&)> setup) {
    // The maker keeps its own copy of setup and builds a new page for each load, so titles,
    // functions and recorded calls do not carry over.
    makers_[path] = [setup](const std::string&) {
        auto p = std::make_shared<ScriptedPage>();
        if (setup) setup(*p);
        return p;
    };
}

void PageLibrary::clear() { makers_.clear(); }

std::shared_ptr<ScriptedPage> PageLibrary::make(const std::string& url) const {
    if (auto parts = net::parseUrl(url)) {
        // The query plays no part in the lookup: "/h5/week?uid=7" finds the maker for "/h5/week".
        // The maker still receives the full address, and if it returns null the plain page below
        // is used.
        auto it = makers_.find(parts->path);
        if (it != makers_.end())
            if (auto p = it->second(url)) return p;
    }
    return std::make_shared<ScriptedPage>();
}

}  // namespace platform::webview
