#pragma once
// A player of one sound file, as the phone's audio kit offers it. The device
// has no speaker: a player reads the file, knows its length (WAV headers are
// read; other formats count as one second) and keeps the state a real player
// would show: playing, loops, volume, the current run through the file. A
// finished run ends on the main run loop after the sound's length;
// interruptions (a call) are sent by tests or the telephony layer.
// Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Timer;
}

namespace platform::audio {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer&, bool /*successfully*/) {}
    // A WAV file whose samples end before its header says (or that has
    // none) stops there with this instead of finishing.
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer&, const std::string& /*error*/) {}
    virtual void audioPlayerBeginInterruption(AudioPlayer&) {}
    // options: 1 = the app should resume.
    virtual void audioPlayerEndInterruption(AudioPlayer&, unsigned long /*options*/) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // nullptr (and `error`) when the file cannot be read.
    static std::shared_ptr<AudioPlayer> withContentsOfFile(const std::string& path, std::string* error = nullptr);
    ~AudioPlayer();

    bool prepareToPlay();
    bool play();
    void pause();
    void stop();
    bool isPlaying() const { return playing_; }
    bool isPrepared() const { return prepared_; }

    const std::string& path() const { return path_; }
    double duration() const { return duration_; }
    float volume = 1.0f;
    // 0 plays once, n plays n + 1 times, negative loops until stopped.
    int numberOfLoops = 0;
    std::weak_ptr<AudioPlayerDelegate> delegate;
    // Runs through the file begun so far.
    int playCount() const { return playCount_; }

    // An interruption of the app's audio begins (playing stops) or ends.
    void beginInterruption();
    void endInterruption(unsigned long options);

    // Every player made and not yet destroyed (tests look at them).
    static std::vector<AudioPlayer*> livePlayers();

private:
    AudioPlayer(std::string path, double duration);
    void scheduleEnd();

    std::string path_;
    double duration_ = 1;
    double decodeFailsAt_ = -1;  // seconds into the file; negative: it decodes
    bool prepared_ = false, playing_ = false;
    int playCount_ = 0, loopsLeft_ = 0;
    std::shared_ptr<Timer> endTimer_;
};

// Remote-control events (the lock screen's and headset's play buttons) go
// to the app while it asks for them.
void beginReceivingRemoteControlEvents();
void endReceivingRemoteControlEvents();
bool isReceivingRemoteControlEvents();

}  // namespace platform::audio
