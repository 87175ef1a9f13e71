#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace platform::ui {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView&) { return 1; }
    virtual int numberOfRows(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<std::string> titleForRow(PickerView&, int /*row*/, int /*component*/) { return std::nullopt; }
    // A row view; `reusing` is the view the wheel had for a row before (may be null).
    virtual std::shared_ptr<View> viewForRow(PickerView&, int /*row*/, int /*component*/,
                                             std::shared_ptr<View> /*reusing*/) {
        return nullptr;
    }
    virtual double rowHeight(PickerView&, int /*component*/) { return 32; }
    virtual double widthForComponent(PickerView&, int /*component*/) { return -1; }
    virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

// Wheels of rows. Programmatic selection does not tell the delegate; a
// user spin (spinTo) does.
class PickerView : public View {
public:
    PickerView();
    explicit PickerView(const Rect& frame);
    std::weak_ptr<PickerViewDataSource> dataSource;
    std::weak_ptr<PickerViewDelegate> delegate;
    bool showsSelectionIndicator = true;

    int numberOfComponents() const;
    int numberOfRows(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);
    // Clamped to the rows there are; -1 when the component is empty.
    void selectRow(int row, int component, bool animated = false);
    int selectedRow(int component) const;
    std::optional<std::string> titleForRow(int row, int component);
    std::shared_ptr<View> viewForRow(int row, int component);
    // As a user spin: selects and calls didSelectRow. False for an empty component.
    bool spinTo(int row, int component);

private:
    void ensureCounts() const;
    mutable std::vector<int> rows_;
    mutable bool countsValid_ = false;
    mutable std::vector<int> selected_;
    std::map<std::pair<int, int>, std::shared_ptr<View>> rowViews_;
};

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

// Dates as seconds since 1970 (platform::now() style).
class DatePicker : public Control {
public:
    DatePicker();
    DatePickerMode datePickerMode = DatePickerMode::DateAndTime;
    double date() const { return date_; }
    // Clamped to the minimum and maximum; no event.
    void setDate(double seconds, bool animated = false);
    std::optional<double> minimumDate, maximumDate;
    int minuteInterval = 1;
    double countDownDuration = 0;
    std::string localeIdentifier;
    std::string timeZoneName;
    // As a user spin: sets (clamped, rounded to the minute interval) and sends value-changed.
    void spinTo(double seconds);

private:
    double date_;
};

}  // namespace platform::ui
