/*
 * Fills a reusable table cell from one reply's JSON and words its age. configCell chooses voice,
 * picture or text, resets what the previous reply left behind, and requests a layout;
 * layoutSubviews then places the labels, the separator and the side strip from the row's current
 * size. The age is computed when the cell is configured, so it does not advance until configCell
 * runs again.
 */
#include "profile/feedback/um_post_table_view_cell.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/feedback/um_feedback.h"
#include "platform/graphics/image.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"
#include "platform/ui/makers.h"
#include "platform/ui/window.h"
#include "profile/feedback/um_feedback_look.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

UMPostTableViewCell::UMPostTableViewCell() : TableViewCell(ui::TableViewCellStyle::Subtitle, kReuseId) {
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    playRecordButton = ui::makeButton(Rect::make(10, 5, 100, 30), Color::black());
    playRecordButton->setBackgroundImage(UMFeedbackPicture("bubble_min"));
    playRecordButton->setImage(UMFeedbackPicture("umeng_fb_audio_play_default"));
    playRecordButton->imageEdgeInsets = {0, 15, 0, 70};
    contentView()->addSubview(playRecordButton);
    durationLabel = ui::makeLabel(Rect::make(115, 5, 30, 30), 12, Color::rgb255(100, 100, 100));
    contentView()->addSubview(durationLabel);
    textLabel()->numberOfLines = 0;
    textLabel()->font = platform::Font::systemFont(14);
    textLabel()->lineBreakMode = ui::LineBreakMode::WordWrap;
    detailTextLabel()->font = platform::Font::systemFont(11);
    lineView = std::make_shared<ui::View>();
    lineView->setBackgroundColor(Color::rgb255(216, 216, 216));
    // The separator and the strip are added to the cell itself, not to contentView, because they
    // are laid out against the cell's full width and height.
    addSubview(lineView);
    iconImageView = std::make_shared<ui::View>();
    addSubview(iconImageView);
}

// Created on first use, so a cell that never shows a picture carries no extra button. The cell
// keeps ownership; callers get a plain pointer.
ui::Button* UMPostTableViewCell::thumbImageButton() {
    if (!thumbImageButton_) {
        thumbImageButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        contentView()->addSubview(thumbImageButton_);
    }
    return thumbImageButton_.get();
}

void UMPostTableViewCell::layoutSubviews() {
    // The base layout has to run first, because x below is read from the frame it gives the text
    // label.
    TableViewCell::layoutSubviews();
    // The text takes the row's height less the age line under it.
    const double x = textLabel()->frame().origin.x, w = contentView()->width() - x - 10;
    // In a row 60 high the text spans 4 to 40 and the age 40 to 56. The minimum of 16 keeps one
    // line's height in very low rows.
    textLabel()->setFrame(Rect::make(x, 4, w, std::max(16.0, height() - 24)));
    detailTextLabel()->setFrame(Rect::make(x, height() - 20, w, 16));
    // One device pixel in points: 0.5 at scale 2. The lower bound of 1 guards the division when
    // the scale is below 1.
    const double line = 1.0 / std::max(1.0, std::floor(ui::Screen::scale()));
    lineView->setFrame(Rect::make(0, height() - line, width(), line));
    iconImageView->setFrame(Rect::make(0, 0, 3, height()));
}

void UMPostTableViewCell::setDuration(double seconds) {
    // The fraction is cut off, not rounded: 7.9 seconds reads 7".
    durationLabel->setText(std::to_string(static_cast<long>(seconds)) + "\"");
}

void UMPostTableViewCell::configCell(const Json& reply) {
    // A reused cell may still show the last picture. The member is tested directly because
    // thumbImageButton() would create the button just to hide it.
    if (thumbImageButton_) thumbImageButton_->setHidden(true);
    iconImageView->setBackgroundColor(reply.value("type", "") == "user_reply" ? Color::rgb255(219, 219, 219)
                                                                              : Color::rgb255(28, 192, 25));
    // Voice is tested first, so a reply with both "audio" and "pic_id" is shown as a voice note.
    const bool voice = reply.contains("audio");
    playRecordButton->setHidden(!voice);
    durationLabel->setHidden(!voice);
    if (voice) {
        setDuration(reply.value("audio_length", 0.0));
        textLabel()->setText("\n");
    } else if (reply.contains("pic_id")) {
        auto thumb = UMFeedback::sharedInstance()->thumbImageByID(reply.value("pic_id", ""));
        // Without a thumbnail the button stays hidden, and the row has only its blank lines and
        // its age.
        if (thumb) {
            auto* button = thumbImageButton();
            button->setHidden(false);
            button->setFrame(Rect::make(13, 5, thumb->size().width, thumb->size().height));
            button->setImage(thumb);
        }
        textLabel()->setText("\n\n");
    } else {
        textLabel()->setText(reply.value("content", ""));
    }
    const Color ink = reply.value("is_failed", false) ? Color::rgb255(255, 0, 0) : Color::black();
    textLabel()->textColor = ink;
    detailTextLabel()->textColor = ink;
    // created_at is in milliseconds: 1700000000000 becomes 1700000000 seconds. A reply without a
    // numeric time counts as written now and reads "Just now".
    const double created = reply.contains("created_at") && reply["created_at"].is_number()
                               ? reply["created_at"].get<double>() / 1000
                               : platform::now();
    detailTextLabel()->setText(humanableInfoFromDate(created));
    setNeedsLayout();
}

std::string UMPostTableViewCell::humanableInfoFromDate(double date) {
    return humanableInfoFromDate(date, platform::now());
}

// Taking now as a parameter makes the result repeatable for a fixed pair of times, apart from the
// language and the time zone.
std::string UMPostTableViewCell::humanableInfoFromDate(double date, double now) {
    const double t = date - now;
    // Dates in the future also end here, so a device clock running behind never yields a negative
    // age. At exactly 60 seconds the minutes branch takes over with 1.
    if (t > -60) return UMFeedbackText("Just now");
    const double minutes = -t / 60;
    char text[64];
    if (minutes < 60) {
        // The translated text serves as the format, so each translation must keep exactly one %d.
        // The cast drops the fraction: 3599 seconds gives 59 minutes.
        std::snprintf(text, sizeof text, UMFeedbackText("%d minutes ago").c_str(), static_cast<int>(minutes));
        return text;
    }
    const double hours = minutes / 60;
    if (hours < 24) {
        std::snprintf(text, sizeof text, UMFeedbackText("%d hours ago").c_str(), static_cast<int>(hours));
        return text;
    }
    // Days go by the calendar of the device's zone.
    const auto zone = platform::currentTimeZone();
    // Counts local midnights, using the offset in force at each moment, so a daylight saving
    // change between the two dates is respected. Monday 22:00 seen on Wednesday at 09:00 is 35
    // hours old but two days back.
    auto dayOf = [&](double at) { return static_cast<long long>(std::floor((at + zone.secondsFromGMT(at)) / 86400)); };
    const long long days = dayOf(now) - dayOf(date);
    if (days == 1) return UMFeedbackText("Yesterday");
    if (days == 2) return UMFeedbackText("The day before yesterday");
    // The zone offset is added beforehand, so gmtime_r yields the local month and day.
    const std::time_t local = static_cast<std::time_t>(date + zone.secondsFromGMT(date));
    std::tm parts{};
    gmtime_r(&local, &parts);
    std::snprintf(text, sizeof text, "%02d-%02d", parts.tm_mon + 1, parts.tm_mday);
    return text;
}
