#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/http_types.h"

// A loaded page of the web view. The headless device has no HTML or script
// engine: a page is played by this object. It knows what the HTML gave
// (title, visible text), answers the scripts the app evaluates in it
// (`document.title`, `navigator.userAgent`, `document.referrer`,
// `window.location.href` and the page's own functions), records every call,
// and acts as a page would: follows links, opens bridge addresses, submits.
namespace platform::webview {

class WebView;

// A script call the app made into the page: `onZvShare()`,
// `onFileUploadProgress(0.5)`, `getZVHybridData('user')`.
struct ScriptCall {
    std::string function;
    std::vector<std::string> arguments;  // literal values, quotes removed
    std::string script;                  // the statement as evaluated
};

// Splits a script into calls: "a(1); b('x')" -> a [1], b [x]. Property reads
// ("document.title") come back with no arguments and `isCall` false.
struct ParsedStatement {
    std::string target;  // function name or property path
    std::vector<std::string> arguments;
    bool isCall = false;
    std::string text;
};
std::vector<ParsedStatement> parseScript(const std::string& script);

// The text between <title> and </title> (entities decoded), "" when none.
std::string htmlTitle(const std::string& html);
// The visible text of an HTML body, whitespace folded (for screenshots).
std::string htmlText(const std::string& html);

class ScriptedPage {
public:
    using Function = std::function<std::string(const std::vector<std::string>& args)>;

    ScriptedPage() = default;
    virtual ~ScriptedPage() = default;

    // Set when the page loads.
    std::string url;
    std::string html;
    std::string title;  // from <title>; a script may change it
    std::string text;   // visible text
    std::string referrer;
    double contentHeight = 0;  // 0: as tall as the view

    // The page's own script functions. Calls to functions it does not define
    // answer "" (undefined), as the platform's evaluation does.
    void define(const std::string& function, Function f) { functions_[function] = std::move(f); }
    bool defines(const std::string& function) const { return functions_.count(function) > 0; }
    // Runs a script the app evaluates; the answer of the last statement.
    std::string evaluate(const std::string& script);
    const std::vector<ScriptCall>& calls() const { return calls_; }
    // The calls of one function, oldest first.
    std::vector<ScriptCall> callsOf(const std::string& function) const;

    // The page acting (as its script or the user inside it would). Each goes
    // through the web view's delegate as a navigation; false when it was
    // refused or the page is not shown in a view any more.
    bool clickLink(const std::string& url);
    // A navigation the page's script starts (location.href = ..., a bridge
    // address such as "zvbridge://share?x=1"): navigation type Other.
    bool openAddress(const std::string& url);
    // A form post from the page.
    bool submitForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields);

    // Runs after the page finished loading (the page's onload script).
    std::function<void(ScriptedPage&)> onLoad;

    WebView* view() const { return view_; }
    void attach(WebView* v) { view_ = v; }

private:
    std::string evaluateOne(const ParsedStatement& s);
    std::map<std::string, Function> functions_;
    std::vector<ScriptCall> calls_;
    WebView* view_ = nullptr;
};

// How pages are made for addresses: the app's test fixtures (and the demo)
// register scripted pages for address paths; any other address gets a plain
// page of its HTML.
class PageLibrary {
public:
    using Maker = std::function<std::shared_ptr<ScriptedPage>(const std::string& url)>;
    static PageLibrary& shared();
    // Pages for addresses whose path (without the query) is `path`.
    void define(const std::string& path, Maker maker);
    // Shorthand: a plain page that `setup` dresses.
    void define(const std::string& path, std::function<void(ScriptedPage&)> setup);
    void clear();
    std::shared_ptr<ScriptedPage> make(const std::string& url) const;

private:
    std::map<std::string, Maker> makers_;
};

}  // namespace platform::webview
