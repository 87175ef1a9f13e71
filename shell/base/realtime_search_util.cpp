/*
 * Filtering takes three hops: start() stamps the request with a new generation on the caller's
 * thread, the serial queue works out the matching indices, and the main thread hands them to the
 * callback. Both later hops compare their stamp with the shared generation counter, so a newer
 * request or a stop outdates everything before it without touching the queued work. Only indices
 * travel between the hops; the caller's callback turns them back into elements.
 */
#include "shell/base/realtime_search_util.h"

#include <algorithm>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/run_loop.h"

namespace {

// Folds A to Z only. The bytes of multi-byte UTF-8 characters lie outside that range and pass
// unchanged, so "ABc" becomes "abc" but an accented capital keeps its case.
std::string searchLower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

RealtimeSearchUtil& RealtimeSearchUtil::currentUtil() {
    static RealtimeSearchUtil* util = new RealtimeSearchUtil();  // lives as long as the process
    return *util;
}

RealtimeSearchUtil::RealtimeSearchUtil() : searchQueue_(std::make_unique<platform::SerialQueue>(kQueueLabel)) {}

RealtimeSearchUtil::~RealtimeSearchUtil() = default;

void RealtimeSearchUtil::realtimeSearchWithSource(std::vector<std::string> source, const std::string& searchText,
                                                  std::function<void(std::vector<std::string>)> resultBlock) {
    realtimeSearchWithSource<std::string>(
        std::move(source), searchText, [](const std::string& s) { return std::optional<std::string>(s); },
        std::move(resultBlock));
}

void RealtimeSearchUtil::realtimeSearchStop() { ++generation_; }

bool RealtimeSearchUtil::realtimeSearchString(const std::optional<std::string>& searchText,
                                              const std::optional<std::string>& text) {
    if (!searchText || !text) return false;
    if (searchText->empty()) return true;
    if (text->empty()) return false;
    return searchLower(*text).find(searchLower(*searchText)) != std::string::npos;
}

void RealtimeSearchUtil::start(std::vector<std::optional<std::string>> texts, const std::string& searchText,
                               std::function<void(std::vector<std::size_t>)> deliver) {
    const std::uint64_t mine = ++generation_;
    auto* self = this;
    searchQueue_->async([self, mine, texts = std::move(texts), needle = searchLower(searchText),
                         deliver = std::move(deliver)]() mutable {
        // Spares the scan for outdated work: if requests 1 and 2 are still queued when 3 is made,
        // both return here and only 3 reads its texts.
        if (self->generation_.load() != mine) {
            ++self->dropped_;
            return;
        }
        std::vector<std::size_t> hits;
        // An empty needle selects every index, including elements without a text, which the loop
        // in the other branch would leave out.
        if (needle.empty()) {
            hits.resize(texts.size());
            for (std::size_t i = 0; i < hits.size(); ++i) hits[i] = i;
        } else {
            for (std::size_t i = 0; i < texts.size(); ++i)
                if (texts[i] && searchLower(*texts[i]).find(needle) != std::string::npos) hits.push_back(i);
        }
        platform::postToMain([self, mine, hits = std::move(hits), deliver = std::move(deliver)]() mutable {
            // A newer request (or a stop) came while this one was filtered.
            if (self->generation_.load() != mine) {
                ++self->dropped_;
                return;
            }
            ++self->delivered_;
            deliver(std::move(hits));
        });
    });
}
