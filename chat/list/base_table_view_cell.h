#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/index_path.h"
#include "platform/ui/table_view.h"

namespace platform::ui {
class LongPressGestureRecognizer;
}

class BaseTableCellDelegate {
public:
    virtual ~BaseTableCellDelegate() = default;
    virtual void cellImageViewLongPressAtIndexPath(const platform::ui::IndexPath& indexPath) = 0;
};

// The plain row of the chat's contact, group and member lists: a 34-point
// picture at (10, 8), the text 10 points right of it, a thin bottom line,
// and a long press told to the delegate with the row the cell shows.
class BaseTableViewCell : public platform::ui::TableViewCell {
public:
    BaseTableViewCell(platform::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    static std::shared_ptr<BaseTableViewCell> initWithStyle(platform::ui::TableViewCellStyle style,
                                                            const std::string& reuseIdentifier);

    std::weak_ptr<BaseTableCellDelegate> delegate;
    std::optional<platform::ui::IndexPath> indexPath;
    std::shared_ptr<platform::ui::View> bottomLineView;

    void layoutSubviews() override;
    void headerLongPress(platform::ui::GestureRecognizer& recognizer);
    platform::ui::LongPressGestureRecognizer* longPressRecognizer() const { return headerLongPress_.get(); }

private:
    std::shared_ptr<platform::ui::LongPressGestureRecognizer> headerLongPress_;
};
