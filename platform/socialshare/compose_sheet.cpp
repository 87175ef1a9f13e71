/*
 * Runs a compose sheet from creation to its single answer per presentation. The text, image and
 * link can be set only while the sheet is not presented; present() adds it to a process-wide list,
 * and send() or cancel() ends in finish(), which takes it off again and reports the result. The
 * list shares ownership, so a presented sheet lives on even when its creator lets go of it.
 */
#include "platform/socialshare/compose_sheet.h"

#include <algorithm>

#include "platform/runtime/application.h"
#include "platform/socialshare/social_share_kit.h"

namespace platform::share {

namespace {
std::vector<std::shared_ptr<ComposeSheet>>& composeSheetsShown() {
    static std::vector<std::shared_ptr<ComposeSheet>> sheets;
    return sheets;
}
size_t& composeSheetsSent() {
    static size_t n = 0;
    return n;
}
}  // namespace

bool ComposeSheet::isAvailableForServiceType(const std::string& service) {
    if (service == kServiceFacebook) return Application::shared().canOpenURL("fb://");
    if (service == kServiceTwitter) return Application::shared().canOpenURL("twitter://");
    return false;
}

std::shared_ptr<ComposeSheet> ComposeSheet::composeViewControllerForServiceType(const std::string& service) {
    if (!isAvailableForServiceType(service)) return nullptr;
    auto sheet = std::make_shared<ComposeSheet>();
    sheet->service_ = service;
    return sheet;
}

bool ComposeSheet::setInitialText(const std::string& text) {
    if (presented_) return false;
    text_ = text;
    return true;
}
bool ComposeSheet::addImage(std::shared_ptr<gfx::Image> image) {
    if (presented_ || !image) return false;
    image_ = std::move(image);
    return true;
}
bool ComposeSheet::addURL(const std::string& url) {
    if (presented_ || url.empty()) return false;
    url_ = url;
    return true;
}

void ComposeSheet::present() {
    if (presented_) return;
    presented_ = true;
    // shared_from_this needs a sheet already held by a shared_ptr, as the factory function returns
    // it.
    composeSheetsShown().push_back(shared_from_this());
}

void ComposeSheet::send() {
    if (!presented_) return;
    // The counter rises even when the write fails, so a number is not used twice until reset().
    // The "compose" subfolder keeps these files apart from the share kit's, which count from 1 as
    // well.
    const bool written = writeOutbox(SocialShareKit::shared().outboxPath() / "compose", ++composeSheetsSent(), service_,
                                     "", text_, url_, image_, image_ ? "image" : "text")
                             .has_value();
    // The platform's sheet knows no failure: a post that did not go is no Done.
    finish(written ? Result::Done : Result::Cancelled);
}

void ComposeSheet::cancel() {
    if (presented_) finish(Result::Cancelled);
}

void ComposeSheet::finish(Result r) {
    // Cleared before the handler runs, so the handler may present the sheet again.
    presented_ = false;
    // The list may hold the last other reference; self keeps the sheet and its handler alive until
    // this returns.
    auto self = shared_from_this();
    auto& shown = composeSheetsShown();
    shown.erase(std::remove(shown.begin(), shown.end(), self), shown.end());
    if (completionHandler) completionHandler(r);
}

// Returns a copy, so a caller can send or cancel sheets while looping over it.
std::vector<std::shared_ptr<ComposeSheet>> ComposeSheet::presented() { return composeSheetsShown(); }
std::shared_ptr<ComposeSheet> ComposeSheet::top() {
    auto& s = composeSheetsShown();
    return s.empty() ? nullptr : s.back();
}
void ComposeSheet::reset() {
    // Drops the sheets without calling their handlers.
    composeSheetsShown().clear();
    composeSheetsSent() = 0;
}

}  // namespace platform::share
