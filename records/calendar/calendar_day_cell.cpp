/*
 * Draws one calendar day as a coloured disc with a medal text, a dot, a day number and a selection
 * bar, and sizes the grid so that seven days fill a row. The constructor builds the parts once;
 * setModel then shows or hides them for whichever day the cell is given. Colour and text of the
 * disc come from the day's distance in metres.
 */
#include "records/calendar/calendar_day_cell.h"

#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/ui/label.h"

using platform::Color;
using platform::Rect;
namespace ui = platform::ui;

CalendarDayCell::CalendarDayCell(const Rect& frame) : ui::CollectionViewCell(frame) {
    double w = frame.size.width;
    run_point = ui::make<ui::View>(Rect::make((w - 4) / 2, 13, 4, 4));
    run_point->layer().cornerRadius = 2;
    run_point->setBackgroundColor(Color::white(2.0 / 3));
    addSubview(run_point);

    medal_view = ui::make<ui::View>(Rect::make((w - 20) / 2, 5, 20, 20));
    medal_view->layer().cornerRadius = 10;
    medal_view->setClipsToBounds(true);
    addSubview(medal_view);
    day_run = ui::make<ui::Label>(Rect::make(0, 0, 20, 20));
    day_run->textColor = Color::white();
    day_run->font = platform::Font::boldSystemFont(10);
    day_run->textAlignment = ui::TextAlignment::Center;
    medal_view->addSubview(day_run);

    day_lab = ui::make<ui::Label>(Rect::make(0, 25, w, 15));
    day_lab->font = platform::Font::systemFont(9);
    day_lab->textAlignment = ui::TextAlignment::Center;
    addSubview(day_lab);

    selectView = ui::make<ui::View>(Rect::make((w - 16) / 2, 40, 16, 2));
    selectView->setBackgroundColor(Color::rgb255(64, 187, 255));
    addSubview(selectView);
}

// The app's distance ladder; under 2 km no medal.
Color CalendarDayCell::getDistanceColorWithDistance(double d) {
    return d < 2000 ? Color::clear() : ZVSportTool::getDistanceColorWithDistance(d);
}

// Cells are reused, so each path has to set every part's visibility; a part left out would keep
// the previous day's state. Null and neighbour-month days hide everything and leave a blank cell.
void CalendarDayCell::setModel(const std::shared_ptr<CalendarDayModel>& model) {
    model_ = model;
    if (!model || model->style == CalendarDayModel::kNeighbour) {
        day_lab->setHidden(true);
        run_point->setHidden(true);
        medal_view->setHidden(true);
        selectView->setHidden(true);
        return;
    }
    day_lab->setHidden(false);
    medal_view->setHidden(false);
    day_lab->setText(MSFormatv("%lu", model->day));
    medal_view->setBackgroundColor(getDistanceColorWithDistance(model->distance));
    day_run->setText(ZVSportTool::getMedalMileWithDistance(model->distance));
    selectView->setHidden(true);
    if (model->distance > 0) {
        run_point->setHidden(false);
        day_lab->textColor = Color::white();
    } else {
        run_point->setHidden(true);
        day_lab->textColor = Color::rgb255(153, 153, 153);
    }
    // Has to come after the distance branch, because the selection blue overrides the white or
    // grey number set there.
    if (model->style == CalendarDayModel::kSelected) {
        day_lab->textColor = Color::rgb255(64, 187, 255);
        selectView->setHidden(false);
    }
    day_lab->setNeedsDisplay();
}

CalendarMonthCollectionViewLayout::CalendarMonthCollectionViewLayout(const Rect& gridFrame) {
    // A seventh of the width per cell works only with the zero spacing and insets below; any gap
    // would push the seventh day onto the next row.
    itemSize = {gridFrame.size.width / 7, CalendarDayCell::kHeight};
    minimumLineSpacing = 0;
    minimumInteritemSpacing = 0;
    sectionInset = {};
}
