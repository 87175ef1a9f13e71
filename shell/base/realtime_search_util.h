#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class SerialQueue;
}

// The chat lists' live filter: the elements whose text contains the typed
// text, without regard to case, in the source's order. The filtering runs
// on the serial queue "cn.realtimeSearch.queue"; the result comes on the
// main thread. Each request carries its own source, text and result block,
// and only the latest request's result is delivered: one superseded by a
// newer request, or stopped, is dropped wherever it is.
class RealtimeSearchUtil {
public:
    static constexpr const char* kQueueLabel = "cn.realtimeSearch.queue";
    // The text of one element; none when it has no such text (never matches
    // a text that is not empty).
    template <class T>
    using Selector = std::function<std::optional<std::string>(const T&)>;

    static RealtimeSearchUtil& currentUtil();
    ~RealtimeSearchUtil();

    // An empty text gives the whole source. A request without a result block
    // starts nothing (an earlier request still pending stays the latest).
    template <class T>
    void realtimeSearchWithSource(std::vector<T> source, const std::string& searchText, const Selector<T>& selector,
                                  std::function<void(std::vector<T>)> resultBlock) {
        if (!resultBlock) return;
        std::vector<std::optional<std::string>> texts;
        texts.reserve(source.size());
        for (const auto& e : source) texts.push_back(selector ? selector(e) : std::nullopt);
        auto elements = std::make_shared<std::vector<T>>(std::move(source));
        start(std::move(texts), searchText, [elements, block = std::move(resultBlock)](std::vector<std::size_t> hits) {
            std::vector<T> out;
            out.reserve(hits.size());
            for (auto i : hits) out.push_back((*elements)[i]);
            block(std::move(out));
        });
    }
    // Texts alone: the matching texts.
    void realtimeSearchWithSource(std::vector<std::string> source, const std::string& searchText,
                                  std::function<void(std::vector<std::string>)> resultBlock);
    // Drops the result of the request in flight (the user cancelled).
    void realtimeSearchStop();
    // Whether `text` contains `searchText` without regard to case: false when
    // either is missing, true for an empty search text.
    static bool realtimeSearchString(const std::optional<std::string>& searchText,
                                     const std::optional<std::string>& text);
    // Requests made so far, results dropped as superseded and results
    // handed to their callbacks (for tests and measurements).
    std::uint64_t requests() const { return generation_.load(); }
    std::uint64_t dropped() const { return dropped_.load(); }
    std::uint64_t delivered() const { return delivered_.load(); }

private:
    RealtimeSearchUtil();
    void start(std::vector<std::optional<std::string>> texts, const std::string& searchText,
               std::function<void(std::vector<std::size_t>)> deliver);
    std::unique_ptr<platform::SerialQueue> searchQueue_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> delivered_{0};
};
