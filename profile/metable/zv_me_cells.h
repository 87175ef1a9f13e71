#pragma once
#include <memory>
#include <string>

#include "platform/ui/collection_view.h"

class MSRoundLabel;
class MSRoundView;
class ZVMeCellModel;

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

// The cells of the table-driven Me screen, each filled from one row of the Me
// cell table. They share the title colours and the badge rule: a number badge
// ("  99+  " from 100 on) for a positive count, else a red dot when the row
// asks for one. A reused cell shows nothing of the row it showed before.
class ZVMeCell : public platform::ui::CollectionViewCell {
public:
    ZVMeCell();
    explicit ZVMeCell(const platform::Rect& frame);

    std::shared_ptr<platform::ui::Label> titleLabel;
    std::shared_ptr<MSRoundLabel> badgeLabel;
    std::shared_ptr<MSRoundView> badgeView;

    virtual void setWithModel(const ZVMeCellModel& model);
    void setRedTitle(bool red);
    void layoutSubviews() override;

    // The badge text for a count (empty for none).
    static std::string badgeText(std::int64_t badge);

protected:
    virtual void msInit();
    virtual void placeViews() = 0;
    void placeBadgesAfterTitle();
    // Icon of a row into `view`: its resource picture, else its address
    // (laid out again when the picture arrives); neither clears the icon.
    void setIcon(platform::ui::ImageView& view, const ZVMeCellModel& model);
};

// A grid cell: the icon above the title; a second text replaces the title, in green.
class ZVMeSquaredCell : public ZVMeCell {
public:
    ZVMeSquaredCell();
    std::shared_ptr<platform::ui::ImageView> iconImage;
    void setWithModel(const ZVMeCellModel& model) override;
    void setGreenTitle();

protected:
    void msInit() override;
    void placeViews() override;
};

// A full-width row: icon, title, second text and the chevron.
class ZVMeListCell : public ZVMeCell {
public:
    ZVMeListCell();
    std::shared_ptr<platform::ui::ImageView> iconImage;
    std::shared_ptr<platform::ui::Label> descLabel;
    std::shared_ptr<platform::ui::ImageView> subImage;
    void setWithModel(const ZVMeCellModel& model) override;
    void updateTitleLabelConstraints();

protected:
    void msInit() override;
    void placeViews() override;
};

// The same row without an icon.
class ZVMeListTextCell : public ZVMeCell {
public:
    ZVMeListTextCell();
    std::shared_ptr<platform::ui::Label> descLabel;
    std::shared_ptr<platform::ui::ImageView> subImage;
    void setWithModel(const ZVMeCellModel& model) override;
    void updateTitleLabelConstraints();

protected:
    void msInit() override;
    void placeViews() override;
};

// The pictures the Me screen and its cells name (icons, chevron, head
// placeholder): a picture of the bundle when it ships one, else drawn here.
struct ZVMeCellArt {
    static std::shared_ptr<platform::gfx::Image> named(const std::string& name);
};
