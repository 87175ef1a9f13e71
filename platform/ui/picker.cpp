/*
 * Holds what row wheels and a date wheel currently show, and tells a delegate or control target
 * when a spin changes it. The picker reads its row counts from the data source on first use and
 * keeps them until a reload; the count getters, selectRow and selectedRow go through ensureCounts
 * first, so the selection is fitted to the current counts before it is read. Without a data source
 * there are no components. The date picker limits its value in setDate, which spinTo also uses.
 */
#include "platform/ui/picker.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/clock.h"

namespace platform::ui {

PickerView::PickerView() : PickerView(Rect::make(0, 0, 320, 216)) {}
PickerView::PickerView(const Rect& frame) : View(frame) {}

void PickerView::ensureCounts() const {
    if (countsValid_) return;
    // Set before the data source is asked, so a data source that queries this picker from its
    // callback returns here instead of recursing.
    countsValid_ = true;
    auto self = const_cast<PickerView*>(this);
    auto ds = dataSource.lock();
    int n = ds ? std::max(0, ds->numberOfComponents(*self)) : 0;
    rows_.assign(size_t(n), 0);
    for (int c = 0; c < n; ++c) rows_[size_t(c)] = std::max(0, ds->numberOfRows(*self, c));
    selected_.resize(size_t(n), 0);
    for (int c = 0; c < n; ++c) {
        int& s = selected_[size_t(c)];
        // Keeps an earlier choice where it still fits: row 5 of a wheel that now has 3 rows
        // becomes 2. An empty wheel holds -1, which turns into 0 once rows appear.
        s = rows_[size_t(c)] == 0 ? -1 : std::clamp(s < 0 ? 0 : s, 0, rows_[size_t(c)] - 1);
    }
}

int PickerView::numberOfComponents() const {
    ensureCounts();
    return int(rows_.size());
}

int PickerView::numberOfRows(int c) const {
    ensureCounts();
    return c >= 0 && c < int(rows_.size()) ? rows_[size_t(c)] : 0;
}

void PickerView::reloadAllComponents() {
    countsValid_ = false;
    rowViews_.clear();
    ensureCounts();
}

void PickerView::reloadComponent(int) { reloadAllComponents(); }

void PickerView::selectRow(int row, int c, bool) {
    ensureCounts();
    if (c < 0 || c >= int(rows_.size())) return;
    int n = rows_[size_t(c)];
    selected_[size_t(c)] = n == 0 ? -1 : std::clamp(row, 0, n - 1);
}

int PickerView::selectedRow(int c) const {
    ensureCounts();
    return c >= 0 && c < int(selected_.size()) ? selected_[size_t(c)] : -1;
}

std::optional<std::string> PickerView::titleForRow(int row, int c) {
    auto d = delegate.lock();
    return d ? d->titleForRow(*this, row, c) : std::nullopt;
}

std::shared_ptr<View> PickerView::viewForRow(int row, int c) {
    auto d = delegate.lock();
    if (!d) return nullptr;
    auto& slot = rowViews_[{c, row}];
    slot = d->viewForRow(*this, row, c, slot);
    return slot;
}

bool PickerView::spinTo(int row, int c) {
    if (numberOfRows(c) == 0) return false;
    selectRow(row, c);
    // Reports the clamped row, not the requested one.
    if (auto d = delegate.lock()) d->didSelectRow(*this, selectedRow(c), c);
    return true;
}

DatePicker::DatePicker() : Control(Rect::make(0, 0, 320, 216)), date_(platform::now()) {}

void DatePicker::setDate(double s, bool) {
    if (minimumDate) s = std::max(s, *minimumDate);
    if (maximumDate) s = std::min(s, *maximumDate);
    date_ = s;
}

void DatePicker::spinTo(double s) {
    if (minuteInterval > 1) {
        double step = minuteInterval * 60.0;
        // With an interval of 15 the step is 900 s, so 1000 becomes 900. Limits apply afterwards,
        // so a limit off the step can be the result.
        s = std::round(s / step) * step;
    }
    setDate(s);
    sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace platform::ui
