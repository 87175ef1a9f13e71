/*
 * Simulates speech by time rather than sound: utterances wait in a queue, and a main-loop timer
 * set to durationOf ends the current one. speak() posts a start, startNext() records the utterance
 * and tells the delegate, and finishCurrent() stamps the end and moves straight on to the next.
 * stopSpeaking() breaks that chain. The history is shared by the synthesizers of the process and
 * guarded by a mutex, while the queue and the current utterance have no lock and belong to the
 * main loop. Writing a WAV file is a side job on a background queue and does not affect the
 * timing.
 */
#include "platform/speech/speech_synthesizer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"

// POSIX leaves this declaration to the program; the child started in writeWav inherits the
// environment through it.
extern char** environ;

namespace platform::speech {

namespace {

constexpr const char* kWriteWavSetting = "speech.write_wav";
constexpr const char* kWavFolderSetting = "speech.wav_folder";
constexpr const char* kEspeakSetting = "speech.espeak_path";

// The order matters: when just the language matches, Voice::withLanguage takes the first entry, so
// "en" gives en-US and "zh" gives zh-CN.
const std::vector<std::string>& installedLanguages() {
    static const std::vector<std::string> langs = {"en-US", "en-GB", "en-AU", "zh-CN", "zh-HK", "zh-TW",
                                                   "ja-JP", "ko-KR", "fr-FR", "de-DE", "es-ES"};
    return langs;
}

std::string lower(std::string s) {
    // The unsigned char parameter is needed because tolower is undefined for negative values,
    // which bytes above 127 can be as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx. A combining
// mark therefore counts as a character of its own.
size_t characterCount(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::mutex historyMutex;
std::vector<SpokenUtterance>& history() {
    static std::vector<SpokenUtterance> h;
    return h;
}
// Atomic because the synthesizers share it. It starts again in a new process, so file names repeat
// from run to run.
std::atomic<unsigned> wavCounter{0};

// Maps a language tag to an espeak-ng voice: "zh-HK" becomes "yue", other Chinese tags "cmn", no
// language "en-us", and the rest are just lowered, as "fr-FR" to "fr-fr".
std::string espeakVoice(const std::string& language) {
    std::string l = lower(language);
    if (l.rfind("zh", 0) == 0) return l == "zh-hk" ? "yue" : "cmn";
    if (l.empty()) return "en-us";
    return l;
}

}  // namespace

// Tries the whole tag first, ignoring case, then the part before "-". A tag without a dash is its
// own prefix, so "ja" finds ja-JP; an empty tag matches nothing.
std::optional<Voice> Voice::withLanguage(const std::string& tag) {
    const std::string want = lower(tag);
    for (const auto& l : installedLanguages())
        if (lower(l) == want) return Voice{l};
    const std::string prefix = want.substr(0, want.find('-'));
    for (const auto& l : installedLanguages())
        if (lower(l).substr(0, lower(l).find('-')) == prefix && !prefix.empty()) return Voice{l};
    return std::nullopt;
}

std::vector<Voice> Voice::speechVoices() {
    std::vector<Voice> v;
    for (const auto& l : installedLanguages()) v.push_back(Voice{l});
    return v;
}

std::shared_ptr<SpeechSynthesizer> SpeechSynthesizer::create() {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required, as
    // the callbacks get their weak pointer from weak_from_this().
    return std::shared_ptr<SpeechSynthesizer>(new SpeechSynthesizer());
}

SpeechSynthesizer::~SpeechSynthesizer() {
    if (finishTimer_) finishTimer_->invalidate();
}

double SpeechSynthesizer::durationOf(const Utterance& u) {
    const float rate = std::clamp(u.rate, kMinimumRate, kMaximumRate);
    // 0 is half the normal speed, 1 twice it.
    const double speed = rate <= 0.5f ? 0.5 + rate : 1.0 + (rate - 0.5) * 2.0;
    return 0.25 + 0.12 * static_cast<double>(characterCount(u.text)) / speed;
}

void SpeechSynthesizer::speak(UtterancePtr utterance) {
    if (!utterance) return;
    queue_.push_back(std::move(utterance));
    // One posted start is enough: later utterances just join the queue, and finishCurrent()
    // reaches them in turn.
    if (current_ || startPending_) return;
    startPending_ = true;
    std::weak_ptr<SpeechSynthesizer> weak = weak_from_this();
    RunLoop::main().post([weak] {
        if (auto self = weak.lock()) {
            self->startPending_ = false;
            // A speak() made inside the did-finish callback posts a start, but finishCurrent()
            // then starts the next utterance itself. The posted start must find that one running
            // and leave it alone.
            if (!self->current_) self->startNext();
        }
    });
}

void SpeechSynthesizer::startNext() {
    if (queue_.empty()) return;
    current_ = queue_.front();
    queue_.pop_front();
    SpokenUtterance record;
    record.text = current_->text;
    record.language = current_->voice ? current_->voice->language : "";
    record.rate = current_->rate;
    record.volume = current_->volume;
    record.startedAt = now();
    const bool wav = Settings::shared().boolean(kWriteWavSetting, false);
    if (wav) {
        std::string folder = Settings::shared().text(kWavFolderSetting, "");
        if (folder.empty()) folder = Sandbox::shared().tmpPath() + "Speech/";
        if (folder.back() != '/') folder += '/';
        files::makeDirectories(folder);
        record.wavPath = folder + "utterance-" + std::to_string(++wavCounter) + ".wav";
        // The job gets copies since it runs later on another thread. wavPath is recorded before
        // the file exists, so a reader has to wait for the file.
        GlobalQueue::defaultPriority().async([text = record.text, lang = record.language, rate = record.rate,
                                              path = record.wavPath] { writeWav(text, lang, rate, path); });
    }
    {
        std::lock_guard<std::mutex> lock(historyMutex);
        history().push_back(record);
        historyIndex_ = history().size() - 1;
    }
    // Keeps the utterance alive through the callback and the duration below, since a delegate that
    // calls stopSpeaking() clears current_.
    auto keep = current_;
    if (auto d = delegate.lock()) d->speechSynthesizerDidStart(*this, *keep);
    std::weak_ptr<SpeechSynthesizer> weak = weak_from_this();
    finishTimer_ = RunLoop::main().postAfter(durationOf(*keep), [weak] {
        if (auto self = weak.lock()) self->finishCurrent();
    });
}

void SpeechSynthesizer::finishCurrent() {
    if (!current_) return;
    auto done = current_;
    // Cleared before the delegate is told, so isSpeaking() is already false inside the callback.
    current_.reset();
    finishTimer_.reset();
    {
        std::lock_guard<std::mutex> lock(historyMutex);
        // The index can lie past the end if clearSpokenHistory() ran during the speech.
        if (historyIndex_ < history().size()) history()[historyIndex_].finishedAt = now();
    }
    if (auto d = delegate.lock()) d->speechSynthesizerDidFinish(*this, *done);
    if (!current_) startNext();
}

// Just the utterance being spoken gets a cancel callback and a cancelled mark; queued ones vanish
// without callback or record. A start still pending later finds an empty queue and does nothing.
bool SpeechSynthesizer::stopSpeaking() {
    if (!current_ && queue_.empty()) return false;
    if (finishTimer_) finishTimer_->invalidate();
    finishTimer_.reset();
    queue_.clear();
    if (auto done = current_) {
        current_.reset();
        {
            std::lock_guard<std::mutex> lock(historyMutex);
            if (historyIndex_ < history().size()) history()[historyIndex_].cancelled = true;
        }
        if (auto d = delegate.lock()) d->speechSynthesizerDidCancel(*this, *done);
    }
    return true;
}

bool SpeechSynthesizer::isSpeaking() const { return current_ != nullptr; }

size_t SpeechSynthesizer::queuedCount() const { return queue_.size(); }

std::vector<SpokenUtterance> SpeechSynthesizer::spokenHistory() {
    std::lock_guard<std::mutex> lock(historyMutex);
    return history();
}

void SpeechSynthesizer::clearSpokenHistory() {
    std::lock_guard<std::mutex> lock(historyMutex);
    history().clear();
}

// Blocks until the program has ended, which is why startNext() calls it from a background queue.
bool SpeechSynthesizer::writeWav(const std::string& text, const std::string& language, float rate,
                                 const std::string& path) {
    const std::string program = Settings::shared().text(kEspeakSetting, "/usr/bin/espeak-ng");
    // Turns the rate into words per minute: 0 gives 80, 0.5 gives 175 and 1 gives 270.
    const int wpm = 80 + static_cast<int>(std::clamp(rate, kMinimumRate, kMaximumRate) * 190);
    const std::string voice = espeakVoice(language);
    const std::string speed = std::to_string(wpm);
    // Arguments go straight to the program (no shell); "--" ends the options
    // so a text starting with "-" is spoken, not parsed.
    std::vector<const char*> argv = {program.c_str(), "-w", path.c_str(), "-v",   voice.c_str(), "-s",
                                     speed.c_str(),   "--", text.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 is the one good value.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    // Requires a normal exit, status 0 and the file itself; a child killed by a signal fails the
    // first test.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && files::exists(path);
}

}  // namespace platform::speech
