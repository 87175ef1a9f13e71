/*
 * Builds the header in two steps: the object is made first and filled afterwards, because build()
 * takes shared and weak pointers to the header itself, which requires that a shared_ptr already
 * owns it. A tap leads to toggle(), which flips the flag, switches the arrow through its
 * highlighted state and then tells the delegate. The arrow pictures come from a cache that all
 * headers share.
 */
#include "recording/offlinemap/ma_header_view.h"

#include <map>

#include "platform/graphics/context.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {
constexpr double kHeaderArrowSide = 12;
const Color kHeaderGrey = Color::white(0.85);
}  // namespace

ui::ImagePtr MAHeaderView::arrowImage(const std::string& name) {
    // Each name is looked up until it yields a picture, and the result lasts for the whole run. A
    // drawn arrow is stored the same way, so it is drawn once.
    static std::map<std::string, ui::ImagePtr> cache;
    auto& slot = cache[name];
    if (slot) return slot;
    slot = ui::imageNamed(name);
    if (slot) return slot;
    platform::gfx::Context ctx(platform::Size{kHeaderArrowSide, kHeaderArrowSide}, 2);
    ctx.setFillColor(Color::white(0.4));
    ctx.beginPath();
    // Any other name gets the arrow that points right.
    if (name == "arrow_down") {
        ctx.moveTo(Point{1, 3});
        ctx.lineTo(Point{11, 3});
        ctx.lineTo(Point{6, 10});
    } else {
        ctx.moveTo(Point{3, 1});
        ctx.lineTo(Point{10, 6});
        ctx.lineTo(Point{3, 11});
    }
    ctx.closePath();
    ctx.fillPath();
    slot = ctx.image();
    return slot;
}

MAHeaderView::MAHeaderView(const Rect& frame) : View(frame) {}

std::shared_ptr<MAHeaderView> MAHeaderView::initWithFrame(const Rect& frame, bool expanded) {
    auto header = std::make_shared<MAHeaderView>(frame);
    header->build(expanded);
    return header;
}

void MAHeaderView::build(bool isExpanded) {
    autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
    setBackgroundColor(kHeaderGrey);
    expanded = isExpanded;
    const Rect b = bounds();
    // The white body stops a point short of the bottom: the grey shows as a line.
    auto body = std::make_shared<ui::View>(Rect::make(0, 0, b.size.width, b.size.height - 1));
    body->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
    body->setBackgroundColor(Color::white());
    addSubview(body);

    expandImageView = std::make_shared<ui::ImageView>(arrowImage("arrow_right"));
    expandImageView->highlightedImage = arrowImage("arrow_down");
    const auto arrow = expandImageView->image->size();
    expandImageView->setFrame(Rect::make(0, 0, arrow.width, arrow.height));
    // Leaves 5 points to the left of the arrow: one 12 wide is centred at x = 11 and the label
    // then starts at 5 + 12 + 5 = 22.
    expandImageView->setCenter(Point{arrow.width / 2 + 5, b.size.height / 2});
    expandImageView->highlighted = expanded;
    addSubview(expandImageView);

    const double x = expandImageView->frame().origin.x + arrow.width + 5;
    label = std::make_shared<ui::Label>(Rect::make(x, 5, b.size.width - x - 5, b.size.height - 10));
    label->setBackgroundColor(Color::clear());
    label->textColor = Color::black();
    addSubview(label);

    singleTapGestureRecognizer = std::make_shared<ui::TapGestureRecognizer>();
    singleTapGestureRecognizer->delegate = std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this());
    // The header owns the recognizer, so a strong pointer in its callback would form a cycle and
    // keep the header alive.
    auto weak = weakAs<MAHeaderView>();
    singleTapGestureRecognizer->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->toggle();
    });
    addGestureRecognizer(singleTapGestureRecognizer);
}

std::string MAHeaderView::text() const { return label ? label->text() : ""; }

void MAHeaderView::setText(const std::string& text) {
    // The label exists only after build(); before that the text is dropped.
    if (label) label->setText(text);
}

void MAHeaderView::toggle() {
    expanded = !expanded;
    expandImageView->highlighted = expanded;
    expandImageView->setNeedsDisplay();
    // Called last, so the delegate finds the header already in its new state.
    if (auto d = delegate.lock()) d->headerView(*this, section, expanded);
}
