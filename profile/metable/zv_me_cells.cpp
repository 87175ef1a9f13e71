/*
 * Builds, fills and lays out the collection cells of the Me screen. The concrete constructors call
 * msInit to create the subviews, so these exist before setWithModel copies a row's texts, title
 * colour, badge and icon into them. Filling computes no frames: it requests a layout, and
 * layoutSubviews then calls the subclass's placeViews, which measures the current texts and
 * pictures against the bounds. The two list rows share free functions for their second text and
 * chevron, while the grid cell places its parts itself.
 */
#include "profile/metable/zv_me_cells.h"

#include <algorithm>

#include "foundation/kit/ms_file_kit.h"
#include "foundation/models/zv_me_cell_model.h"
#include "foundation/views/ms_collection_views.h"
#include "foundation/views/ms_round_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/widgets/remote_image.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

const Color kMeCellBadge = Color::rgb255(255, 116, 83);
const Color kMeCellGrey = Color::rgb255(74, 74, 74);
const Color kMeCellRed = Color::rgb255(255, 105, 102);
const Color kMeCellGreen = Color::rgb255(28, 192, 25);
const Color kMeCellSelection = Color::rgb255(210, 210, 210);

// The huge bound leaves the text practically unconstrained, so this is its natural size; a caller
// that must stay inside the cell clamps the result itself.
platform::Size meCellTextSize(const ui::Label& l) { return l.sizeThatFits({10000, 10000}); }

// The size an icon shows at: its picture's own.
platform::Size meCellIconSize(const ui::ImageView& v) { return v.image ? v.image->size() : platform::Size{0, 0}; }

}  // namespace

// ---- the shared part

ZVMeCell::ZVMeCell() = default;
// The base constructors don't call msInit: a virtual call made here would reach only this class's
// version and skip the subclass's views. A new concrete cell must call it from its own
// constructor.
ZVMeCell::ZVMeCell(const Rect& frame) : CollectionViewCell(frame) {}

// Each view is created only while its pointer is null, so a repeated call adds no duplicates.
// Subclass versions call this one first because they build on titleLabel and the content view.
void ZVMeCell::msInit() {
    setBackgroundColor(Color::white());
    if (!selectedBackgroundView)
        selectedBackgroundView = MSCollectionBackgroundViewMgr::getColorBackgroundView(kMeCellSelection);
    if (!titleLabel) {
        titleLabel = ui::makeLabel(Rect::make(0, 0, 0, 0), 13, kMeCellGrey);
        contentView()->addSubview(titleLabel);
    }
    if (!badgeLabel) {
        badgeLabel = MSRoundLabel::initWithBgColor(kMeCellBadge, 9);
        badgeLabel->font = Font::systemFont(11);
        badgeLabel->textColor = Color::white();
        badgeLabel->setHidden(true);
        contentView()->addSubview(badgeLabel);
    }
    if (!badgeView) {
        badgeView = MSRoundView::initWithBgColor(kMeCellBadge, 4);
        badgeView->setFrame(Rect::make(0, 0, 8, 8));
        badgeView->setHidden(true);
        contentView()->addSubview(badgeView);
    }
}

// Zero and negative counts give an empty string, 7 gives "  7  " and 100 gives "  99+  ". The
// spaces matter: the badge is laid out exactly as wide as its text, so they are its side padding.
std::string ZVMeCell::badgeText(std::int64_t badge) {
    if (badge < 1) return "";
    return badge < 100 ? "  " + std::to_string(badge) + "  " : "  99+  ";
}

// Passing false puts the grey back, which also removes a red or green left by an earlier row.
void ZVMeCell::setRedTitle(bool red) { titleLabel->textColor = red ? kMeCellRed : kMeCellGrey; }

// Number and dot exclude each other: a count of 3 shows the number even when hasBadge is set, and
// the dot appears only for a count below 1 with hasBadge.
void ZVMeCell::setWithModel(const ZVMeCellModel& model) {
    titleLabel->setText(model.title);
    setRedTitle(model.shouldRedTitle);
    const std::string count = badgeText(model.badge);
    badgeLabel->setText(count);
    badgeLabel->setHidden(count.empty());
    badgeView->setHidden(!count.empty() || !model.hasBadge);
    setNeedsLayout();
}

// A picture key wins over an address. The running load is cancelled before the picture is set, or
// a late answer for the previous row could replace it.
void ZVMeCell::setIcon(ui::ImageView& view, const ZVMeCellModel& model) {
    if (!MSStringKit::isEmptyStr(model.imageKey)) {
        platform::widgets::cancelImageLoad(view);
        view.image = ZVMeCellArt::named(model.imageKey);
        return;
    }
    if (!MSStringKit::isEmptyStr(model.imageUrl)) {
        // The load may outlive the cell, so the callback holds it weakly. It must ask for layout
        // because the icon's frame comes from the picture's size, unknown until arrival.
        std::weak_ptr<ZVMeCell> weak = weakAs<ZVMeCell>();
        platform::widgets::setImageWithUrl(view, model.imageUrl, nullptr, [weak](const auto&) {
            if (auto cell = weak.lock()) cell->setNeedsLayout();
        });
        return;
    }
    // A row without an icon shows none, also in a cell that showed another row.
    platform::widgets::cancelImageLoad(view);
    view.image = nullptr;
}

void ZVMeCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    placeViews();
}

// Reads the title's frame, so the title must be placed first. A title ending at x 108 puts both
// badges at 113.
void ZVMeCell::placeBadgesAfterTitle() {
    const Rect title = titleLabel->frame();
    const auto badge = meCellTextSize(*badgeLabel);
    badgeLabel->setFrame(Rect::make(title.maxX() + 5, 6, badge.width, 18));
    badgeView->setFrame(Rect::make(title.maxX() + 5, title.minY() - 8, 8, 8));
}

// ---- the grid cell

ZVMeSquaredCell::ZVMeSquaredCell() { msInit(); }

void ZVMeSquaredCell::msInit() {
    ZVMeCell::msInit();
    if (!iconImage) {
        iconImage = ui::make<ui::ImageView>(Rect::make(0, 0, 0, 0));
        iconImage->contentMode = platform::ui::ContentMode::Center;
        contentView()->addSubview(iconImage);
    }
    titleLabel->textAlignment = ui::TextAlignment::Center;
}

void ZVMeSquaredCell::setGreenTitle() { titleLabel->textColor = kMeCellGreen; }

// The base call sets the title and its grey or red first; a non-empty second text then overrides
// both, so green wins over red. Reversing the order would lose it.
void ZVMeSquaredCell::setWithModel(const ZVMeCellModel& model) {
    setIcon(*iconImage, model);
    ZVMeCell::setWithModel(model);
    if (!MSStringKit::isEmptyStr(model.desc)) {
        titleLabel->setText(model.desc);
        setGreenTitle();
    }
}

// The icon's centre lies 13 above the middle: in a cell 100 by 90, a 24 by 24 icon goes to x 38, y
// 20. A title wider than the cell is cut to its width.
void ZVMeSquaredCell::placeViews() {
    const double w = bounds().width(), h = bounds().height();
    const auto icon = meCellIconSize(*iconImage);
    iconImage->setFrame(Rect::make((w - icon.width) / 2, h / 2 - 13 - icon.height / 2, icon.width, icon.height));
    const auto title = meCellTextSize(*titleLabel);
    const double tw = std::min(title.width, w);
    titleLabel->setFrame(Rect::make((w - tw) / 2, h - 12 - title.height, tw, title.height));
    // Here the badges follow the icon, not the title. Without a picture the icon has zero width at
    // the centre, so they start from the cell's middle.
    const Rect i = iconImage->frame();
    const auto badge = meCellTextSize(*badgeLabel);
    badgeLabel->setFrame(Rect::make(i.maxX(), 6, badge.width, 18));
    badgeView->setFrame(Rect::make(i.maxX() + 5, 12, 8, 8));
}

// ---- the list rows

namespace {

// Takes the pointers by reference to fill the members of either list cell, which share no base
// holding them.
void meListRowInit(ZVMeCell& cell, std::shared_ptr<ui::Label>& desc, std::shared_ptr<ui::ImageView>& chevron) {
    if (!desc) {
        desc = ui::makeLabel(Rect::make(0, 0, 0, 0), 17, Color::rgb255(155, 155, 155));
        cell.contentView()->addSubview(desc);
    }
    if (!chevron) {
        chevron = ui::make<ui::ImageView>(ZVMeCellArt::named("icon_sub_next"));
        cell.contentView()->addSubview(chevron);
    }
}

// Works from the right edge inwards, so the chevron must be placed before the text. With width 320
// and a chevron 8 wide, the chevron starts at 300 and a text 50 wide at 238.
void meListRowPlace(ZVMeCell& cell, double titleLeft, ui::Label& desc, ui::ImageView& chevron) {
    const double w = cell.bounds().width(), h = cell.bounds().height();
    const auto title = meCellTextSize(*cell.titleLabel);
    cell.titleLabel->setFrame(Rect::make(titleLeft, (h - title.height) / 2, title.width, title.height));
    const auto c = meCellIconSize(chevron);
    chevron.setFrame(Rect::make(w - 12 - c.width, (h - c.height) / 2, c.width, c.height));
    const auto d = meCellTextSize(desc);
    desc.setFrame(Rect::make(chevron.frame().minX() - 12 - d.width, (h - d.height) / 2, d.width, d.height));
}

void meListRowDesc(ui::Label& desc, const ZVMeCellModel& model) {
    // A reused row keeps no second text of the row before.
    desc.setText(MSStringKit::isEmptyStr(model.desc) ? "" : model.desc);
}

}  // namespace

ZVMeListCell::ZVMeListCell() { msInit(); }

void ZVMeListCell::msInit() {
    ZVMeCell::msInit();
    if (!iconImage) {
        iconImage = ui::make<ui::ImageView>(Rect::make(0, 0, 0, 0));
        iconImage->contentMode = platform::ui::ContentMode::Center;
        contentView()->addSubview(iconImage);
    }
    meListRowInit(*this, descLabel, subImage);
}

void ZVMeListCell::setWithModel(const ZVMeCellModel& model) {
    setIcon(*iconImage, model);
    ZVMeCell::setWithModel(model);
    meListRowDesc(*descLabel, model);
}

// The fixed left edge keeps titles aligned whatever the icon's size; an icon starting at 15 has 33
// points before it meets the title.
void ZVMeListCell::updateTitleLabelConstraints() { meListRowPlace(*this, 48, *descLabel, *subImage); }

void ZVMeListCell::placeViews() {
    const double h = bounds().height();
    const auto icon = meCellIconSize(*iconImage);
    iconImage->setFrame(Rect::make(15, (h - icon.height) / 2, icon.width, icon.height));
    updateTitleLabelConstraints();
    placeBadgesAfterTitle();
}

ZVMeListTextCell::ZVMeListTextCell() { msInit(); }

void ZVMeListTextCell::msInit() {
    ZVMeCell::msInit();
    meListRowInit(*this, descLabel, subImage);
}

// The row's picture key and address are ignored here, as this cell has no icon view.
void ZVMeListTextCell::setWithModel(const ZVMeCellModel& model) {
    ZVMeCell::setWithModel(model);
    meListRowDesc(*descLabel, model);
}

void ZVMeListTextCell::updateTitleLabelConstraints() { meListRowPlace(*this, 15, *descLabel, *subImage); }

// The title goes first, since the badges are positioned from its frame.
void ZVMeListTextCell::placeViews() {
    updateTitleLabelConstraints();
    placeBadgesAfterTitle();
}
