/*
 * Draws the standard controls from fills, strokes, images and text: bars, text inputs, cell marks,
 * pickers, alerts and sheets. drawChromeContent picks a drawer by the view's dynamic type and
 * reports whether it found one, drawChromeOverlay adds a cell's accessory and separator, and
 * drawModalOverlays covers the window with the latest sheet and alert. Views nested in a control,
 * such as custom bar items, title views and picker rows, go back through drawView with the origin
 * moved to their place. Sizes are in points, and changes to clip, alpha, shadow or origin sit
 * between save and restore so they do not reach the next drawing.
 */
#include "platform/render/chrome.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"
#include "platform/graphics/text.h"
#include "platform/render/render.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/picker.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

namespace platform::render::detail {

namespace {

using gfx::Context;
using gfx::Path;

const Color kHairline = Color::black().withAlpha(0.3);
const Color kPlaceholder = Color::white(0.7);
const Color kSearchBarGrey = Color::rgb255(201, 201, 206);
const Color kChevronGrey = Color::rgb255(199, 199, 204);

// Alignments without a case of their own fall back to left.
gfx::TextAlignment gfxAlign(ui::TextAlignment a) {
    switch (a) {
        case ui::TextAlignment::Center: return gfx::TextAlignment::Center;
        case ui::TextAlignment::Right: return gfx::TextAlignment::Right;
        case ui::TextAlignment::Justified: return gfx::TextAlignment::Justified;
        default: return gfx::TextAlignment::Left;
    }
}

// Text too wide for its rectangle is cut at the end with an ellipsis instead of wrapping, which
// the fixed-height bars, fields and button rows rely on.
gfx::AttributedText oneLine(const std::string& s, const Font& f, Color c,
                            gfx::TextAlignment a = gfx::TextAlignment::Left) {
    gfx::AttributedText t(s, f, c);
    t.maxLines = 1;
    t.lineBreak = gfx::LineBreak::TruncateTail;
    t.alignment = a;
    return t;
}

// tip is the point of the arrow, h its full height and w its depth. The arms lie on the side away
// from the tip: with the tip at x 305 and w 6.5, a right-pointing mark starts at 298.5.
void chevron(Context& ctx, Point tip, double h, double w, Color c, double line, bool pointsLeft) {
    ctx.save();
    ctx.setStrokeColor(c);
    ctx.setLineWidth(line);
    ctx.setLineCap(gfx::LineCap::Round);
    ctx.setLineJoin(gfx::LineJoin::Round);
    double dx = pointsLeft ? w : -w;
    ctx.stroke(Path::polyline({{tip.x + dx, tip.y - h / 2}, tip, {tip.x + dx, tip.y + h / 2}}));
    ctx.restore();
}

// ---- navigation bar ----

double drawBarItem(ui::BarButtonItem& item, Context& ctx, double x, double midY, bool fromRight, Color tint) {
    // x is the item's left edge, or its right edge when fromRight is set, and the returned width
    // lets the caller move on to the next item. This colour reaches the title alone; a custom view
    // or image is drawn as it is.
    Color c = item.tintColor.value_or(tint);
    if (!item.enabled) c = c.withAlpha(c.a * 0.35);
    if (item.customView) {
        ui::View& cv = *item.customView;
        // Outside the view tree no layout pass reaches it: its own parts
        // (a button's picture and title) are placed here.
        cv.layoutIfNeeded();
        double w = cv.width(), h = cv.height();
        // From the right, an x of 312 and a width of 40 put the view at 272 to 312.
        double left = fromRight ? x - w : x;
        ctx.save();
        ctx.translate(left, midY - h / 2);
        drawView(cv, ctx);
        ctx.restore();
        return w;
    }
    if (item.image) {
        Size s = item.image->size();
        double left = fromRight ? x - s.width : x;
        ctx.drawImage(*item.image, Rect::make(left, midY - s.height / 2, s.width, s.height));
        return s.width;
    }
    std::string title = item.displayTitle();
    // With neither view, image nor title nothing is drawn, though the caller still adds its
    // 10-point gap.
    if (title.empty()) return 0;
    Font f = item.style == ui::BarButtonItemStyle::Done || item.systemItem == ui::BarButtonSystemItem::Done
                 ? Font::boldSystemFont(17)
                 : Font::systemFont(17);
    auto t = oneLine(title, f, c);
    // The cap keeps a long title from taking over the bar; beyond 120 points it is truncated. The
    // rectangle below is one point wider than this, so a title that just fits has some room to
    // spare.
    double w = std::min(120.0, gfx::measure(t).width);
    double left = fromRight ? x - w : x;
    ctx.drawText(t, Rect::make(left, midY - 12, w + 1, 24), gfx::VerticalAlignment::Center);
    return w;
}

// Paints the background and edge first, then the left items, then the right ones, and the title
// last, because its room depends on where both groups ended.
void drawNavigationBar(ui::NavigationBar& bar, Context& ctx, const Rect& b) {
    const ui::NavigationBarLook& look = bar.look;
    // The bar's background runs up under the status bar.
    double under = bar.frame().y() >= ui::NavigationBar::kStatusBarHeight ? ui::NavigationBar::kStatusBarHeight : 0;
    // b is in the bar's own coordinates while the test above uses its frame, so the extra strip
    // starts at a negative y; a clip to b would cut it off.
    Rect bg = Rect::make(b.x(), b.y() - under, b.width(), b.height() + under);
    if (look.backgroundImage) {
        ctx.drawImage(*look.backgroundImage, bg);
    } else {
        // An explicit bar tint wins over the style, which chooses between near black and near
        // white.
        Color c = look.barTintColor.value_or(look.barStyle == ui::BarStyle::Black ? Color::white(0.1)
                                                                                  : Color::rgb255(247, 247, 247));
        ctx.fillRect(bg, c);
    }
    // A shadow image hangs below the bar at its own height, while the default hairline takes the
    // last half point inside it.
    if (look.shadowImage)
        ctx.drawImage(*look.shadowImage, Rect::make(b.x(), b.maxY(), b.width(), look.shadowImage->size().height));
    else ctx.fillRect(Rect::make(b.x(), b.maxY() - 0.5, b.width(), 0.5), kHairline);

    ui::NavigationItem* top = bar.topItem();
    // Without a top item the bar still has its background and edge.
    if (!top) return;
    const Color tint = look.tintColor;
    const double midY = b.midY();
    // left is the running edge of the free space. With a drawn chevron and a 40-point back title
    // it goes from 8 to 27 and then to 27 + 40 + 10 = 77. Like right further down, it is measured
    // from 0, so b has to start at x 0.
    double left = 8;
    std::string back = bar.backButtonTitle();
    if (!back.empty()) {
        if (look.backIndicatorImage) {
            Size s = look.backIndicatorImage->size();
            ctx.drawImage(*look.backIndicatorImage, Rect::make(left, midY - s.height / 2, s.width, s.height));
            left += s.width + 4;
        } else {
            chevron(ctx, {left + 2, midY}, 21, 11, tint, 3, true);
            left += 19;
        }
        auto t = oneLine(back, Font::systemFont(17), tint);
        double w = std::min(100.0, gfx::measure(t).width);
        ctx.drawText(t, Rect::make(left, midY - 12, w + 1, 24), gfx::VerticalAlignment::Center);
        left += w + 10;
    }
    // A back button hides the left items unless the top item asks for both.
    if (back.empty() || top->leftItemsSupplementBackButton) {
        for (auto& item : top->leftBarButtonItems) {
            if (!item) continue;
            left += drawBarItem(*item, ctx, left, midY, false, tint) + 10;
        }
    }
    // Works inward from the right edge, so the first item in the list ends up outermost. A
    // 40-point item moves right from 312 to 262 on a 320-point bar.
    double right = b.width() - 8;
    for (auto& item : top->rightBarButtonItems) {
        if (!item) continue;
        right -= drawBarItem(*item, ctx, right, midY, true, tint) + 10;
    }
    // The title centres on the bar, kept clear of the items.
    if (top->titleView) {
        // A title view keeps its own size and is centred on the bar; it is not narrowed to the
        // room between the items.
        ui::View& tv = *top->titleView;
        ctx.save();
        ctx.translate(b.midX() - tv.width() / 2, midY - tv.height() / 2);
        drawView(tv, ctx);
        ctx.restore();
    } else if (!top->title.empty()) {
        const auto& a = look.titleTextAttributes;
        Color tc = a.color.value_or(look.barStyle == ui::BarStyle::Black ? Color::white() : Color::black());
        auto t = oneLine(top->title, a.font.value_or(Font::boldSystemFont(17)), tc, gfx::TextAlignment::Center);
        // The title stays centred, so the tighter side sets the room for both halves. With left 77
        // and right 262 around a middle of 160, that is 2 * min(83, 102) = 166 points. The outer
        // max gives 0 when items reach past the middle.
        double room = std::max(0.0, 2 * std::min(b.midX() - left, right - b.midX()));
        double w = std::min(room, gfx::measure(t).width + 2);
        // The same condition guards the restore after the text; change both together or the saved
        // states no longer pair up.
        if (a.shadowColor && !a.shadowColor->isClear()) {
            ctx.save();
            ctx.setShadow(a.shadowOffset, 0, *a.shadowColor);
        }
        ctx.drawText(t, Rect::make(b.midX() - w / 2, midY - 12, w, 24), gfx::VerticalAlignment::Center);
        if (a.shadowColor && !a.shadowColor->isClear()) ctx.restore();
    }
}

// ---- tab bar ----

void drawTabBar(ui::TabBar& bar, Context& ctx, const Rect& b) {
    if (bar.backgroundImage) ctx.drawImage(*bar.backgroundImage, b);
    else ctx.fillRect(b, bar.barTintColor.value_or(Color::rgb255(247, 247, 247)));
    // The shadow image sits above the bar, outside b, while the default hairline lies inside its
    // top edge.
    if (bar.shadowImage)
        ctx.drawImage(*bar.shadowImage, Rect::make(b.x(), b.y() - bar.shadowImage->size().height, b.width(),
                                                   bar.shadowImage->size().height));
    else ctx.fillRect(Rect::make(b.x(), b.y(), b.width(), 0.5), kHairline);
    const size_t n = bar.items.size();
    if (n == 0) return;
    // The slots share the width evenly: four items on 320 points get 80 each.
    const double w = b.width() / double(n);
    for (size_t i = 0; i < n; ++i) {
        ui::TabBarItem* item = bar.items[i];
        // A null item leaves its slot empty and the others keep their places.
        if (!item) continue;
        // Compared as int, so a negative selectedIndex selects no tab.
        const bool on = int(i) == bar.selectedIndex;
        const Rect slot = Rect::make(b.x() + w * double(i), b.y(), w, b.height());
        if (on && bar.selectionIndicatorImage) ctx.drawImage(*bar.selectionIndicatorImage, slot);
        Color c = on ? bar.tintColor : Color::rgb255(146, 146, 146);
        // A selected item without a picture for that state shows its normal one.
        ui::ImagePtr img = on && item->selectedImage ? item->selectedImage : item->image;
        // Stands in when there is no picture, because the badge below is placed from this
        // rectangle.
        Rect imageRect = Rect::make(slot.midX() - 15, slot.y() + 4, 30, 30);
        if (img) {
            Size s = img->size();
            // Centres the picture in a 30-point band that starts 4 points down: one 24 points high
            // starts at 4 + (30 - 24) / 2 = 7.
            imageRect = Rect::make(slot.midX() - s.width / 2, slot.y() + 4 + (30 - std::min(30.0, s.height)) / 2,
                                   s.width, std::min(30.0, s.height));
            ctx.drawImage(*img, imageRect);
        }
        if (!item->title.empty()) {
            // Looked up after the picture is drawn, so a colour found here changes the title
            // alone.
            auto it = item->titleTextAttributes.find(on ? ui::ControlStateSelected : ui::ControlStateNormal);
            Font f = Font::systemFont(10);
            if (it != item->titleTextAttributes.end()) {
                if (it->second.font) f = *it->second.font;
                if (it->second.color) c = *it->second.color;
            }
            // The title has a 14-point band ending 2 points above the bar's bottom, shifted by the
            // item's own adjustment.
            ctx.drawText(oneLine(item->title, f, c, gfx::TextAlignment::Center),
                         Rect::make(slot.x() + item->titlePositionAdjustment.x,
                                    slot.maxY() - 16 + item->titlePositionAdjustment.y, slot.width(), 14),
                         gfx::VerticalAlignment::Center);
        }
        if (!item->badgeValue.empty()) {
            auto t = oneLine(item->badgeValue, Font::systemFont(12), Color::white(), gfx::TextAlignment::Center);
            // The minimum equals the badge's height, so with a corner radius of 9 a single digit
            // sits in a circle and longer text stretches it into a pill.
            double bw = std::max(18.0, gfx::measure(t).width + 10);
            // Starts 6 points inside the picture's right edge so that the two overlap.
            Rect badge = Rect::make(imageRect.maxX() - 6, slot.y() + 2, bw, 18);
            ctx.setFillColor(Color::rgb255(255, 59, 48));
            ctx.fill(Path::roundedRect(badge, 9));
            ctx.drawText(t, badge, gfx::VerticalAlignment::Center);
        }
    }
}

// ---- text inputs ----

void drawMagnifier(Context& ctx, Point c, Color color) {
    ctx.save();
    ctx.setStrokeColor(color);
    ctx.setLineWidth(1.5);
    // The lens runs from -5.5 to 3.5 around c and the handle ends at 5.5, so the whole mark fills
    // an 11-point square centred on c.
    ctx.strokeEllipse(Rect::make(c.x - 5.5, c.y - 5.5, 9, 9));
    ctx.setLineCap(gfx::LineCap::Round);
    ctx.stroke(Path::polyline({{c.x + 2.5, c.y + 2.5}, {c.x + 5.5, c.y + 5.5}}));
    ctx.restore();
}

void drawTextField(ui::TextField& f, Context& ctx, const Rect& b) {
    // A field inside a search bar takes the white rounded shape whatever its borderStyle, unless
    // it has a background image, and gets the magnifier either way.
    const bool inSearchBar = dynamic_cast<ui::SearchBar*>(f.superview()) != nullptr;
    // The branches below set how much the frame takes from the text on each side; a field with a
    // background image or no border starts at 0.
    double padLeft = 0, padRight = 0;
    if (f.background) {
        ctx.drawImage(*f.background, b);
    } else if (inSearchBar || f.borderStyle == ui::TextBorderStyle::RoundedRect) {
        ctx.setFillColor(Color::white());
        ctx.fill(Path::roundedRect(b, inSearchBar ? 5 : 5));
        if (!inSearchBar) {
            ctx.setStrokeColor(Color::white(0.8));
            ctx.setLineWidth(0.5);
            // The inset of half the line width keeps the whole stroke inside the field.
            ctx.stroke(Path::roundedRect(b.insetBy(0.25, 0.25), 5));
        }
        padLeft = padRight = 7;
    } else if (f.borderStyle == ui::TextBorderStyle::Line || f.borderStyle == ui::TextBorderStyle::Bezel) {
        ctx.setStrokeColor(f.borderStyle == ui::TextBorderStyle::Line ? Color::black() : Color::white(0.6));
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
        padLeft = padRight = 4;
    }
    if (inSearchBar) {
        drawMagnifier(ctx, {b.x() + 14, b.midY()}, Color::rgb255(142, 142, 147));
        // Replaces the padding set above. The magnifier is centred at 14 and reaches to 19.5,
        // which leaves 6.5 points before the text.
        padLeft = 26;
    }
    if (f.leftView && f.leftView->superview() != &f) padLeft += f.leftView->width();
    if (f.isClearButtonVisible()) {
        Point c{b.maxX() - 14, b.midY()};
        ctx.setFillColor(Color::white(0.7));
        ctx.fillEllipse(Rect::make(c.x - 7, c.y - 7, 14, 14));
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(1.5);
        ctx.stroke(Path::polyline({{c.x - 3, c.y - 3}, {c.x + 3, c.y + 3}}));
        ctx.stroke(Path::polyline({{c.x + 3, c.y - 3}, {c.x - 3, c.y + 3}}));
        // The button spans 7 to 21 points from the right edge, so 28 leaves 7 points between it
        // and the text.
        padRight = 28;
    }
    // The paddings can add up to more than a narrow field has, so the width stops at 0.
    Rect r = Rect::make(b.x() + padLeft, b.y(), std::max(0.0, b.width() - padLeft - padRight), b.height());
    std::string shown = f.displayText();
    // The placeholder appears while the shown text is empty. Disabling the field fades typed text
    // but leaves the placeholder's colour alone.
    gfx::AttributedText t =
        shown.empty()
            ? oneLine(f.placeholder, f.font, f.placeholderColor.value_or(kPlaceholder), gfxAlign(f.textAlignment))
            : oneLine(shown, f.font, f.enabled() ? f.textColor : f.textColor.withAlpha(0.5), gfxAlign(f.textAlignment));
    if (!t.empty()) ctx.drawText(t, r, gfx::VerticalAlignment::Center);
    if (f.isEditing()) {
        // The caret follows the measured text but goes no further than one point past the text
        // area, where truncated text ends. In an empty field it stands at the start, in front of
        // the placeholder.
        double x = r.x() + (shown.empty() ? 0 : std::min(r.width(), gfx::measure(t).width)) + 1;
        ctx.fillRect(Rect::make(x, b.midY() - f.font.size * 0.6, 2, f.font.size * 1.2), f.tintColor);
    }
}

void drawTextView(ui::TextView& tv, Context& ctx) {
    if (tv.text().empty()) return;
    Rect r = tv.textRect();
    // Stretches the rectangle to the bottom of the content or of the view, whichever is lower, so
    // text longer than the view is not cut at its height. With content 400 high, a view of 200 and
    // r starting at 8, the height is 392.
    r.size.height = std::max(tv.contentSize().height, tv.height()) - r.y();
    ctx.drawText(tv.textToDraw(), r);
}

// Paints just the bar and its cancel title; the field inside is a view of its own, and
// drawTextField recognises it by its superview.
void drawSearchBar(ui::SearchBar& s, Context& ctx, const Rect& b) {
    if (s.backgroundImage) ctx.drawImage(*s.backgroundImage, b);
    else ctx.fillRect(b, s.barTintColor.value_or(kSearchBarGrey));
    ctx.fillRect(Rect::make(b.x(), b.maxY() - 0.5, b.width(), 0.5), kHairline);
    if (s.showsCancelButton) {
        auto t = oneLine(s.cancelButtonTitle, Font::systemFont(17), s.tintColor, gfx::TextAlignment::Center);
        // The title is centred in a 60-point box that ends 4 points before the bar's right edge.
        ctx.drawText(t, Rect::make(b.maxX() - 64, b.y(), 60, b.height()), gfx::VerticalAlignment::Center);
    }
}

// ---- table cells ----

void drawCellSelection(ui::TableViewCell& cell, Context& ctx, const Rect& b) {
    // A cell with its own selected background view gets no grey fill from here.
    if (cell.selectionStyle == ui::TableViewCellSelectionStyle::None || cell.selectedBackgroundView) return;
    if (cell.isSelected() || cell.isHighlighted()) ctx.fillRect(b, Color::rgb255(217, 217, 217));
}

void drawAccessory(ui::TableViewCell& cell, Context& ctx, const Rect& b) {
    // A custom accessory view takes the place of the built-in marks.
    if (cell.accessoryView) return;
    const double midY = b.midY(), right = b.maxX() - 15;
    // Inside a table the table's tint is used, even when the cell has one of its own.
    Color tint = cell.tableView() ? cell.tableView()->tintColor : cell.tintColor;
    switch (cell.accessoryType) {
        case ui::TableViewCellAccessory::None: break;
        case ui::TableViewCellAccessory::DisclosureIndicator:
            chevron(ctx, {right, midY}, 13, 6.5, kChevronGrey, 2, false);
            break;
        case ui::TableViewCellAccessory::Checkmark: {
            ctx.save();
            ctx.setStrokeColor(tint);
            ctx.setLineWidth(2);
            ctx.setLineCap(gfx::LineCap::Round);
            ctx.setLineJoin(gfx::LineJoin::Round);
            // The mark is 13 points wide and ends at right: a short stroke down to 5 below the
            // middle, then a long one up to 6 above it.
            ctx.stroke(Path::polyline({{right - 13, midY}, {right - 8, midY + 5}, {right, midY - 6}}));
            ctx.restore();
            break;
        }
        case ui::TableViewCellAccessory::DetailDisclosureButton:
        case ui::TableViewCellAccessory::DetailButton: {
            // Alone, the 22-point circle ends at right. With a chevron it moves 13 points left,
            // which leaves 6.5 points between the circle and the 6.5-point arrow.
            double cx = cell.accessoryType == ui::TableViewCellAccessory::DetailButton ? right - 11 : right - 24;
            ctx.save();
            ctx.setStrokeColor(tint);
            ctx.setLineWidth(1);
            ctx.strokeEllipse(Rect::make(cx - 11, midY - 11, 22, 22));
            ctx.restore();
            ctx.drawText(oneLine("i", Font::boldSystemFont(14), tint, gfx::TextAlignment::Center),
                         Rect::make(cx - 11, midY - 11, 22, 22), gfx::VerticalAlignment::Center);
            if (cell.accessoryType == ui::TableViewCellAccessory::DetailDisclosureButton)
                chevron(ctx, {right, midY}, 13, 6.5, kChevronGrey, 2, false);
            break;
        }
    }
}

void drawSeparator(ui::TableViewCell& cell, Context& ctx, const Rect& b) {
    ui::TableView* table = cell.tableView();
    if (!table || table->separatorStyle == ui::TableViewCellSeparatorStyle::None) return;
    const EdgeInsets& in = cell.separatorInset;
    // One device pixel: at scale 2 this is 0.5 points. The max avoids a division by zero and keeps
    // the line from growing beyond a point at scales below 1.
    const double h = 1.0 / std::max(1.0, ctx.scale());
    ctx.fillRect(Rect::make(b.x() + in.left, b.maxY() - h, std::max(0.0, b.width() - in.left - in.right), h),
                 table->separatorColor);
}

// ---- alerts and sheets ----

void drawButtonRow(Context& ctx, const Rect& r, const std::string& title, Color color, bool bold) {
    ctx.drawText(
        oneLine(title, bold ? Font::boldSystemFont(17) : Font::systemFont(17), color, gfx::TextAlignment::Center),
        r.insetBy(8, 0), gfx::VerticalAlignment::Center);
}

// Measures the texts first, because the box is centred by its full height, then draws from top to
// bottom with the same offsets. Changing a gap in one place means changing the other.
void drawAlert(ui::AlertView& a, Context& ctx, Size window) {
    const double w = 270, pad = 16;
    const Color tint = Color::rgb(0, 122 / 255.0, 1);
    gfx::AttributedText title(a.title, Font::boldSystemFont(17), Color::black());
    title.alignment = gfx::TextAlignment::Center;
    gfx::AttributedText message(a.message, Font::systemFont(13), Color::black());
    message.alignment = gfx::TextAlignment::Center;
    double th = a.title.empty() ? 0 : gfx::measure(title, w - 2 * pad).height;
    double mh = a.message.empty() ? 0 : gfx::measure(message, w - 2 * pad).height;
    // The fields are counted by asking for them in order until one is missing.
    int fields = 0;
    while (a.textFieldAtIndex(fields)) ++fields;
    const int n = a.numberOfButtons();
    const bool sideBySide = n == 2;
    // A 21-point title and a 16-point message without fields give 20 + 21 + 4 + 16 + 20 = 81. Two
    // buttons add 44, so in a window 568 high the 125-point box starts at 221.5.
    double body = 20 + th + (th > 0 && mh > 0 ? 4 : 0) + mh + fields * 30 + 20;
    // Two buttons share one row; with three the rows stack to 132 points.
    double buttons = n == 0 ? 0 : (sideBySide ? 44 : 44.0 * n);
    Rect box = Rect::make((window.width - w) / 2, (window.height - body - buttons) / 2, w, body + buttons);
    ctx.setFillColor(Color::white(0.97));
    ctx.fill(Path::roundedRect(box, 7));
    double y = box.y() + 20;
    if (th > 0) {
        ctx.drawText(title, Rect::make(box.x() + pad, y, w - 2 * pad, th));
        y += th + 4;
    }
    if (mh > 0) {
        ctx.drawText(message, Rect::make(box.x() + pad, y, w - 2 * pad, mh));
        y += mh;
    }
    for (int i = 0; i < fields; ++i) {
        ui::TextField* f = a.textFieldAtIndex(i);
        // Each field is 26 high in a 30-point step, matching the fields * 30 counted in body.
        Rect fr = Rect::make(box.x() + pad, y + 6 + i * 30, w - 2 * pad, 26);
        ctx.fillRect(fr, Color::white());
        ctx.setStrokeColor(Color::white(0.7));
        ctx.setLineWidth(0.5);
        ctx.strokeRect(fr);
        std::string shown = f->displayText();
        auto t = shown.empty() ? oneLine(f->placeholder, Font::systemFont(13), kPlaceholder)
                               : oneLine(shown, Font::systemFont(13), Color::black());
        ctx.drawText(t, fr.insetBy(4, 0), gfx::VerticalAlignment::Center);
    }
    double by = box.y() + body;
    ctx.fillRect(Rect::make(box.x(), by - 0.5, w, 0.5), Color::white(0.8));
    for (int i = 0; i < n; ++i) {
        Rect r =
            sideBySide ? Rect::make(box.x() + i * w / 2, by, w / 2, 44) : Rect::make(box.x(), by + 44.0 * i, w, 44);
        // The first button needs no line of its own, since the one across the top of the buttons
        // is already drawn.
        if (i > 0) {
            if (sideBySide) ctx.fillRect(Rect::make(r.x(), r.y(), 0.5, 44), Color::white(0.8));
            else ctx.fillRect(Rect::make(r.x(), r.y(), w, 0.5), Color::white(0.8));
        }
        drawButtonRow(ctx, r, a.buttonTitleAtIndex(i), tint, i == a.cancelButtonIndex());
    }
}

void drawSheet(ui::ActionSheet& s, Context& ctx, Size window) {
    const double margin = 8, rowH = 50, w = window.width - 2 * margin;
    const Color tint = Color::rgb(0, 122 / 255.0, 1);
    // Holds the original button indices without the cancel button, so titles and the destructive
    // index still match after the gap. Three buttons with cancel at 1 give rows 0 and 2.
    std::vector<int> rows;
    for (int i = 0; i < s.numberOfButtons(); ++i)
        if (i != s.cancelButtonIndex()) rows.push_back(i);
    gfx::AttributedText title(s.title, Font::systemFont(13), Color::white(0.55));
    title.alignment = gfx::TextAlignment::Center;
    // The extra 28 is 14 points above and below the title, taken off again where it is drawn.
    double th = s.title.empty() ? 0 : gfx::measure(title, w - 32).height + 28;
    double group = th + rowH * rows.size();
    double cancel = s.cancelButtonIndex() >= 0 ? rowH + margin : 0;
    // Built up from the bottom. In a window 568 high, two rows, no title and a cancel button give
    // 568 - 8 - 58 - 100 = 402; the group ends at 502 and the cancel button runs from 510 to 560.
    double top = window.height - margin - cancel - group;
    Rect g = Rect::make(margin, top, w, group);
    ctx.setFillColor(Color::white(0.97));
    ctx.fill(Path::roundedRect(g, 13));
    double y = top;
    if (th > 0) {
        ctx.drawText(title, Rect::make(margin + 16, y + 14, w - 32, th - 28));
        y += th;
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        // The first row gets a line just when a title stands above it.
        if (k > 0 || th > 0) ctx.fillRect(Rect::make(margin, y, w, 0.5), Color::white(0.8));
        int i = rows[k];
        drawButtonRow(ctx, Rect::make(margin, y, w, rowH), s.buttonTitleAtIndex(i),
                      i == s.destructiveButtonIndex() ? Color::rgb255(255, 59, 48) : tint, false);
        y += rowH;
    }
    // A negative index means there is no cancel button, and no space was kept for one.
    if (s.cancelButtonIndex() >= 0) {
        Rect c = Rect::make(margin, window.height - margin - rowH, w, rowH);
        ctx.setFillColor(Color::white());
        ctx.fill(Path::roundedRect(c, 13));
        drawButtonRow(ctx, c, s.buttonTitleAtIndex(s.cancelButtonIndex()), tint, true);
    }
}

// A wheel at rest: the selected row in the middle between two hairlines, two
// rows above and below it fading out, each drawn from the row view the
// delegate gives (or its title).
void drawPicker(ui::PickerView& picker, Context& ctx, const Rect& b) {
    const int components = picker.numberOfComponents();
    if (components <= 0) return;
    // Locking the weak reference keeps the delegate alive while the wheel is drawn.
    auto delegate = picker.delegate.lock();
    const double width = b.width() / components;
    ctx.save();
    // The outermost rows can stick out above and below the picker, so they are cut at its bounds.
    ctx.clip(Path::rect(b));
    for (int c = 0; c < components; ++c) {
        // The lower limit of 1 protects the division by h below; without a delegate a row is 32
        // high.
        const double h = delegate ? std::max(1.0, delegate->rowHeight(picker, c)) : 32;
        const double midY = b.y() + b.height() / 2, x = b.x() + c * width;
        const int selected = picker.selectedRow(c), rows = picker.numberOfRows(c);
        if (picker.showsSelectionIndicator) {
            ctx.fillRect(Rect::make(x, midY - h / 2, width, 0.5), kHairline);
            ctx.fillRect(Rect::make(x, midY + h / 2, width, 0.5), kHairline);
        }
        // A component with no selection shows its hairlines, if they are on, but no rows.
        if (selected < 0) continue;
        // Rows needed to fill half the height, rounded up: 216 points with 32-point rows give 108
        // / 32 = 3.4, so 4 each way. The loop bounds then drop rows outside the component.
        const int reach = static_cast<int>(std::ceil(b.height() / 2 / h));
        for (int row = std::max(0, selected - reach); row <= std::min(rows - 1, selected + reach); ++row) {
            const int away = std::abs(row - selected);
            const Rect cell = Rect::make(x, midY - h / 2 + (row - selected) * h, width, h);
            ctx.save();
            // Fades with distance: 0.4 for the neighbours, 0.2 for the next rows, and 0.15 from
            // the third on.
            ctx.setAlpha(away == 0 ? 1.0 : std::max(0.15, 0.6 - 0.2 * away));
            if (auto rowView = picker.viewForRow(row, c)) {
                // The row view is resized to fill its slot and placed at the origin, since the
                // translation below supplies the position.
                rowView->setFrame(Rect::make(0, 0, width, h));
                ctx.translate(cell.x(), cell.y());
                drawView(*rowView, ctx);
            } else if (auto title = picker.titleForRow(row, c)) {
                // Centres a 22-point text band in the row: 5 points down when the row is 32 high.
                ctx.drawText(*title, Rect::make(cell.x(), cell.y() + (h - 22) / 2, width, 22), Font::systemFont(18),
                             Color::black(), gfx::TextAlignment::Center);
            }
            ctx.restore();
        }
    }
    ctx.restore();
}

}  // namespace

// The first matching type wins and subclasses match too, so a new type derived from one listed
// here has to be tested before it. False means that nothing was drawn.
bool drawChromeContent(ui::View& v, Context& ctx, const Rect& b) {
    if (auto* bar = dynamic_cast<ui::NavigationBar*>(&v)) drawNavigationBar(*bar, ctx, b);
    else if (auto* tabs = dynamic_cast<ui::TabBar*>(&v)) drawTabBar(*tabs, ctx, b);
    else if (auto* f = dynamic_cast<ui::TextField*>(&v)) drawTextField(*f, ctx, b);
    else if (auto* tv = dynamic_cast<ui::TextView*>(&v)) drawTextView(*tv, ctx);
    else if (auto* sb = dynamic_cast<ui::SearchBar*>(&v)) drawSearchBar(*sb, ctx, b);
    else if (auto* cell = dynamic_cast<ui::TableViewCell*>(&v)) drawCellSelection(*cell, ctx, b);
    else if (auto* picker = dynamic_cast<ui::PickerView*>(&v)) drawPicker(*picker, ctx, b);
    else return false;
    return true;
}

// Separate from the content step because a cell needs both: its selection fill there, and these
// marks on top.
void drawChromeOverlay(ui::View& v, Context& ctx, const Rect& b) {
    if (auto* cell = dynamic_cast<ui::TableViewCell*>(&v)) {
        drawAccessory(*cell, ctx, b);
        drawSeparator(*cell, ctx, b);
    }
}

// The sheet comes first, so an alert shown at the same time covers it. Of several sheets or
// alerts, the last in its list is the one drawn.
void drawModalOverlays(Context& ctx, Size window) {
    auto sheets = ui::ActionSheet::shown();
    auto alerts = ui::AlertView::shown();
    if (sheets.empty() && alerts.empty()) return;
    ctx.save();
    if (!sheets.empty()) {
        ctx.fillRect(Rect{{0, 0}, window}, Color::black().withAlpha(0.4));
        drawSheet(*sheets.back(), ctx, window);
    }
    if (!alerts.empty()) {
        // Dims again over a sheet: two layers of 0.4 leave 0.6 * 0.6 = 0.36 of the screen's
        // brightness.
        ctx.fillRect(Rect{{0, 0}, window}, Color::black().withAlpha(0.4));
        drawAlert(*alerts.back(), ctx, window);
    }
    ctx.restore();
}

}  // namespace platform::render::detail
