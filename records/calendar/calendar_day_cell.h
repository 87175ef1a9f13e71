#pragma once
// The grid's look of one day and the grid's month layout.
#include <memory>

#include "platform/graphics/geometry.h"
#include "platform/ui/collection_view.h"
#include "records/calendar/calendar_logic.h"

namespace platform::ui {
class Label;
}

class CalendarDayCell : public platform::ui::CollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DayCell";
    static constexpr double kHeight = 45;

    explicit CalendarDayCell(const platform::Rect& frame);

    void setModel(const std::shared_ptr<CalendarDayModel>& model);
    const std::shared_ptr<CalendarDayModel>& model() const { return model_; }
    static platform::Color getDistanceColorWithDistance(double metres);

    std::shared_ptr<platform::ui::View> medal_view;  // the disc
    std::shared_ptr<platform::ui::Label> day_run;    // the disc text
    std::shared_ptr<platform::ui::View> run_point;   // the dot under the disc
    std::shared_ptr<platform::ui::Label> day_lab;    // the day number
    std::shared_ptr<platform::ui::View> selectView;  // the selection bar

private:
    std::shared_ptr<CalendarDayModel> model_;
};

// The month header the grid registers; the grid's sections have no header
// size, so it is never shown.
class CalendarMonthHeaderView : public platform::ui::CollectionReusableView {
public:
    static constexpr const char* kReuseIdentifier = "CalendarMonthHeaderView";
    using CollectionReusableView::CollectionReusableView;
};

// Seven cells of (grid width / 7) x 45 to a row, no gaps, no headers.
class CalendarMonthCollectionViewLayout : public platform::ui::FlowLayout {
public:
    explicit CalendarMonthCollectionViewLayout(const platform::Rect& gridFrame);
    bool shouldInvalidateLayoutForBoundsChange(const platform::Rect&) const override { return true; }
};
