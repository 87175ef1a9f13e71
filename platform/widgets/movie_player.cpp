/*
 * Keeps playback time from the run loop clock. position_ is the time reached at the last play,
 * pause, seek or finish, and playingSince_ is the clock reading from which a running playback
 * counts on. play() arms one timer for the time left, whose tick ends playback through finish();
 * pausing, stopping and failing cancel it. State changes and the end of playback go out as
 * notifications carrying a raw pointer to the player.
 */
#include "platform/widgets/movie_player.h"

#include <algorithm>

#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"

namespace platform::widgets {

// The player must be owned by a shared_ptr, because play() and finish() take weak and shared
// references to it.
std::shared_ptr<MoviePlayerController> MoviePlayerController::make(const std::string& contentURL) {
    return std::shared_ptr<MoviePlayerController>(new MoviePlayerController(contentURL));
}

MoviePlayerController::MoviePlayerController(std::string url) : url_(std::move(url)) {
    view_ = ui::make<ui::View>(Rect::make(0, 0, 320, 240));
    view_->setBackgroundColor(Color::black());
    poster_ = ui::make<ui::ImageView>(view_->bounds());
    poster_->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
    poster_->contentMode = ui::ContentMode::ScaleAspectFit;
    view_->addSubview(poster_);
}

MoviePlayerController::~MoviePlayerController() {
    if (timer_) timer_->invalidate();
}

void MoviePlayerController::setPosterImage(std::shared_ptr<gfx::Image> image) {
    // scalingMode is read only here, so set it before the poster image.
    poster_->contentMode = scalingMode == MovieScalingMode::AspectFill ? ui::ContentMode::ScaleAspectFill
                           : scalingMode == MovieScalingMode::Fill     ? ui::ContentMode::ScaleToFill
                           : scalingMode == MovieScalingMode::None     ? ui::ContentMode::Center
                                                                       : ui::ContentMode::ScaleAspectFit;
    poster_->image = std::move(image);
}

void MoviePlayerController::prepareToPlay() {
    if (prepared_) return;
    prepared_ = true;
    if (shouldAutoplay) play();
}

double MoviePlayerController::currentPlaybackTime() const {
    double t = position_;
    // Elapsed clock time counts only while playing: position 4, started at clock 100 and read at
    // 103, gives 7.
    if (state_ == PlaybackState::Playing) t += platform::now() - playingSince_;
    // A duration of 0 means unknown, so the time is then not capped.
    return duration > 0 ? std::min(t, duration) : t;
}

void MoviePlayerController::setCurrentPlaybackTime(double t) {
    position_ = std::max(0.0, duration > 0 ? std::min(t, duration) : t);
    // Restarts the count from the new position, or time elapsed before the seek would be added to
    // it.
    playingSince_ = platform::now();
}

void MoviePlayerController::setState(PlaybackState s) {
    if (s == state_) return;
    state_ = s;
    NotificationCenter::defaultCenter().post(kMoviePlaybackStateDidChange, std::any(this));
}

void MoviePlayerController::play() {
    if (state_ == PlaybackState::Playing) return;
    prepared_ = true;
    // finish() leaves the position at the duration after a full run, so the next play starts over.
    if (duration > 0 && position_ >= duration) position_ = 0;
    // Set before the state changes, so observers that read the time during the notification get
    // the right value.
    playingSince_ = platform::now();
    setState(PlaybackState::Playing);
    if (timer_) timer_->invalidate();
    if (duration > 0) {
        std::weak_ptr<MoviePlayerController> weak = weak_from_this();
        // With duration 10 and position 4 this fires after 6 seconds. The weak pointer keeps a
        // pending timer from holding the player alive.
        timer_ = RunLoop::main().postAfter(duration - position_, [weak] {
            if (auto self = weak.lock()) self->tick();
        });
    }
}

void MoviePlayerController::tick() {
    timer_.reset();
    if (state_ == PlaybackState::Playing && currentPlaybackTime() >= duration) finish(FinishReason::PlaybackEnded);
}

void MoviePlayerController::pause() {
    if (state_ != PlaybackState::Playing) return;
    // Must come before the state changes, since currentPlaybackTime() stops adding elapsed time
    // once the state is not Playing.
    position_ = currentPlaybackTime();
    if (timer_) timer_->invalidate();
    timer_.reset();
    setState(PlaybackState::Paused);
}

void MoviePlayerController::stop() {
    if (state_ == PlaybackState::Stopped) return;
    finish(FinishReason::UserExited);
}

void MoviePlayerController::failWithError() { finish(FinishReason::PlaybackError); }

void MoviePlayerController::finish(FinishReason reason) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    // Also taken while the state may still be Playing. A natural end is pinned to exactly the
    // duration.
    position_ = reason == FinishReason::PlaybackEnded ? duration : currentPlaybackTime();
    setState(PlaybackState::Stopped);
    auto keep = shared_from_this();
    NotificationCenter::defaultCenter().post(kMoviePlaybackDidFinish, std::any(this),
                                             Json{{"reason", static_cast<int>(reason)}});
}

}  // namespace platform::widgets
