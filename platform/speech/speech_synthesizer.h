#pragma once
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

namespace platform::speech {

// Rates on the platform's scale: 0 slowest, 1 fastest, 0.5 normal.
inline constexpr float kMinimumRate = 0.0f;
inline constexpr float kDefaultRate = 0.5f;
inline constexpr float kMaximumRate = 1.0f;

// A voice by BCP-47 language tag ("en-US", "zh-CN").
struct Voice {
    std::string language;
    // The installed voice for a tag (matched by language, then the prefix
    // before "-"); nullopt when none speaks it.
    static std::optional<Voice> withLanguage(const std::string& tag);
    static std::vector<Voice> speechVoices();
};

struct Utterance {
    explicit Utterance(std::string text) : text(std::move(text)) {}
    std::string text;
    float rate = kDefaultRate;
    float volume = 1.0f;
    float pitchMultiplier = 1.0f;
    std::optional<Voice> voice;  // none: the device language's voice
};
using UtterancePtr = std::shared_ptr<Utterance>;

class SpeechSynthesizer;

// Callbacks arrive on the main run loop.
class SpeechSynthesizerDelegate {
public:
    virtual ~SpeechSynthesizerDelegate() = default;
    virtual void speechSynthesizerDidStart(SpeechSynthesizer&, const Utterance&) {}
    virtual void speechSynthesizerDidFinish(SpeechSynthesizer&, const Utterance&) {}
    virtual void speechSynthesizerDidCancel(SpeechSynthesizer&, const Utterance&) {}
};

// What was said, for tests and the device report.
struct SpokenUtterance {
    std::string text;
    std::string language;
    float rate = kDefaultRate;
    float volume = 1.0f;
    double startedAt = 0;
    double finishedAt = -1;  // -1 while speaking (or when cancelled)
    bool cancelled = false;
    std::string wavPath;  // when speech files are on
};

// Speaks utterances one after another on the main run loop. An utterance
// takes a time that grows with its length and shrinks with its rate
// (durationOf), so its finish comes later on the clock, as on a phone.
// With the setting "speech.write_wav" on, each utterance is also written as
// a WAV file by espeak-ng into "speech.wav_folder" (default <tmp>/Speech/).
class SpeechSynthesizer : public std::enable_shared_from_this<SpeechSynthesizer> {
public:
    static std::shared_ptr<SpeechSynthesizer> create();
    ~SpeechSynthesizer();

    std::weak_ptr<SpeechSynthesizerDelegate> delegate;

    // Queues the utterance; it starts on a later turn of the main loop.
    void speak(UtterancePtr utterance);
    // Ends the current utterance and drops the queue (cancel callbacks).
    bool stopSpeaking();
    bool isSpeaking() const;
    size_t queuedCount() const;

    // Seconds an utterance takes: a quarter second plus 0.12 s per
    // character at the normal rate, faster rates shorter.
    static double durationOf(const Utterance& utterance);

    // Every utterance any synthesizer of the process spoke, oldest first.
    static std::vector<SpokenUtterance> spokenHistory();
    static void clearSpokenHistory();
    // Writes text as a WAV file with espeak-ng; false when it failed.
    static bool writeWav(const std::string& text, const std::string& language, float rate, const std::string& path);

private:
    SpeechSynthesizer() = default;
    void startNext();
    void finishCurrent();

    std::deque<UtterancePtr> queue_;
    UtterancePtr current_;
    size_t historyIndex_ = 0;
    bool startPending_ = false;
    std::shared_ptr<Timer> finishTimer_;
};

}  // namespace platform::speech
