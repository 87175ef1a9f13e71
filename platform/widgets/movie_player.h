#pragma once
#include <memory>
#include <string>

#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace platform {
class Timer;
}

namespace platform::widgets {

enum class PlaybackState { Stopped, Playing, Paused, Interrupted };
enum class FinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
enum class MovieScalingMode { None, AspectFit, AspectFill, Fill };

// Posted with the player as object and {"reason": FinishReason} as user info.
inline constexpr const char* kMoviePlaybackDidFinish = "platform.movie.playbackDidFinish";
inline constexpr const char* kMoviePlaybackStateDidChange = "platform.movie.playbackStateDidChange";

// A movie player surface: a black view with a poster frame. There is no
// decoder here; playback time runs on the run loop clock up to `duration`.
class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    static std::shared_ptr<MoviePlayerController> make(const std::string& contentURL);
    ~MoviePlayerController();

    const std::string& contentURL() const { return url_; }
    ui::View* view() const { return view_.get(); }
    std::shared_ptr<ui::View> sharedView() const { return view_; }
    void setPosterImage(std::shared_ptr<gfx::Image> image);

    // Seconds; 0 until known. Tests set it as the file would tell.
    double duration = 0;
    bool shouldAutoplay = true;
    bool fullscreen = false;
    MovieScalingMode scalingMode = MovieScalingMode::AspectFit;

    void prepareToPlay();
    bool isPreparedToPlay() const { return prepared_; }
    void play();
    void pause();
    // Ends playback as the user leaving the player (reason UserExited).
    void stop();
    // A file that cannot be played: ends with PlaybackError.
    void failWithError();
    PlaybackState playbackState() const { return state_; }
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double t);

private:
    explicit MoviePlayerController(std::string url);
    void setState(PlaybackState s);
    void finish(FinishReason reason);
    void tick();

    std::string url_;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<ui::ImageView> poster_;
    PlaybackState state_ = PlaybackState::Stopped;
    bool prepared_ = false;
    double position_ = 0;
    double playingSince_ = 0;  // clock time when the current play began
    std::shared_ptr<Timer> timer_;
};

}  // namespace platform::widgets
