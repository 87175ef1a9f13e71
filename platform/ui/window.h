#pragma once
#include <memory>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class GestureRecognizer;

// The main screen: bounds and scale come from platform::Device::current().
struct Screen {
    static Rect bounds();
    static double scale();
};

inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;

// A window: the top of a view tree, with a root screen. Windows start hidden;
// makeKeyAndVisible shows one (its root screen appears then). Touches sent to
// a window are hit-tested and go to gesture recognisers, then to views.
class Window : public View {
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    // Replacing the root: the old root disappears and leaves, the new one
    // loads and appears (when the window is visible).
    void setRootViewController(std::shared_ptr<ViewController> vc);
    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    static Window* keyWindow();
    // Every live window, lowest level first (creation order within a level).
    static std::vector<Window*> windows();
    double windowLevel = kWindowLevelNormal;

    void setHidden(bool h) override;

    // Posts one layout pass for the next turn of the run loop.
    void scheduleLayout();

    // Touch delivery (window coordinates). Returns the view that was hit.
    View* touchBegan(Point p, int tapCount = 1);
    void touchMoved(Point p);
    void touchEnded(Point p);
    void touchCancelled();
    // A complete tap at a point: began then ended, tapCount taps.
    View* tapAt(Point p, int tapCount = 1);

    // Screens presented on this window, bottom first (for tests and renderers).
    std::vector<ViewController*> presentedChain() const;
    // The screen on top: the last presented, else the root, descending into
    // navigation tops and selected tabs.
    ViewController* topViewController() const;

private:
    void showRoot();
    void deliver(TouchPhase phase, Point p);
    void resolveGestures(TouchPhase phase);

    std::shared_ptr<ViewController> root_;
    bool layoutPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    struct Tracking {
        std::shared_ptr<View> view;
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        Touch touch;
        bool viewCancelled = false;
    };
    std::unique_ptr<Tracking> tracking_;
};

}  // namespace platform::ui
