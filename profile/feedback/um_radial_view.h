#pragma once
// The overlay shown while a voice note is recorded: what a release will do,
// the countdown of the last seconds and the warning of a note too short.
#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace platform {
class Timer;
}

class UMRadialView : public platform::ui::View {
public:
    static constexpr double kSide = 150;
    static constexpr double kWarningSeconds = 0.8;

    explicit UMRadialView(const platform::Rect& frame);
    ~UMRadialView() override;

    void showRecordInfo();
    void showCancelInfo();
    void showWarningView();
    void showCountSecondInfo(long seconds);
    void dismiss();

    std::shared_ptr<platform::ui::ImageView> imageView;
    std::shared_ptr<platform::ui::Label> countLabel;
    platform::ui::Label* infoLabel();

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::Label> infoLabel_;
    std::shared_ptr<platform::Timer> dismissal_;
};
