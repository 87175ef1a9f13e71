#pragma once
// One reply of the feedback thread: its text, a play button with the
// voice's length, or a picture's thumbnail; a strip telling the user's own
// replies from the support's; red while it could not be sent; its age.
#include <memory>
#include <string>

#include "platform/runtime/json.h"
#include "platform/ui/controls.h"
#include "platform/ui/table_view.h"

class UMPostTableViewCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "postCellId";
    UMPostTableViewCell();

    void configCell(const Json& reply);
    void setDuration(double seconds);
    // The age of a date (seconds since 1970) as read now: "Just now", minutes,
    // hours, then by calendar day in the device's zone: "Yesterday", "The
    // day before yesterday", else the date "MM-dd".
    static std::string humanableInfoFromDate(double date);
    static std::string humanableInfoFromDate(double date, double now);

    std::shared_ptr<platform::ui::Button> playRecordButton;
    std::shared_ptr<platform::ui::Label> durationLabel;
    platform::ui::Button* thumbImageButton();
    bool hasThumbImageButton() const { return thumbImageButton_ != nullptr; }
    std::shared_ptr<platform::ui::View> iconImageView, lineView;

    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::Button> thumbImageButton_;
};
