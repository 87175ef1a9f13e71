/*
 * Builds a strip of style buttons that reports the chosen style, and stacks pictures into a
 * scrollable column that can be rendered as one image. A tap goes from the button's handler to
 * storyboardAction, which moves the selection and then tells the delegate. For the long picture,
 * setAssets only stores the pictures and initData gives them to the fixed slots, so initData has
 * to follow each change of the pictures. longImage draws the subviews as they stand, and the
 * border image may be set before or after the layout.
 */
#include "sharing/collage/gl_storyboard_views.h"

#include "foundation/log/ms_log.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/bundle.h"
#include "platform/ui/makers.h"
#include "shell/uikit/ui_color_help.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

// ---- the layout chooser

GLStoryboardSelectView::GLStoryboardSelectView(const Rect& frame, int count) : View(frame), picCount(count) {}

// The strip is built after make_shared because its buttons need a weak reference to the view,
// which can't be had before a shared pointer owns it. A view made by the constructor alone has no
// strip.
std::shared_ptr<GLStoryboardSelectView> GLStoryboardSelectView::create(const Rect& frame, int count) {
    auto view = std::make_shared<GLStoryboardSelectView>(frame, count);
    view->initResource();
    return view;
}

// The strip is null when initResource never ran, hence the test.
GLStoryboardSelectView::~GLStoryboardSelectView() {
    if (storyboardView) storyboardView->removeFromSuperview();
}

// Two pictures use names without a digit: a count of 2 starts with
// "makecards_puzzle_storyboard1_icon", a count of 3 with "makecards_puzzle3_storyboard1_icon".
std::vector<std::string> GLStoryboardSelectView::iconNames(int count) {
    if (count < 2 || count > 5) return {};
    const std::string digit = count == 2 ? "" : std::to_string(count);
    std::vector<std::string> names;
    for (int k = 1; k <= 6; ++k)
        names.push_back("makecards_puzzle" + digit + "_storyboard" + std::to_string(k) + "_icon");
    return names;
}

namespace {

// The chooser's pictures are drawn at two pixels per point (a 37 x 45 point button).
std::shared_ptr<platform::gfx::Image> storyboardPicture(const std::string& name) {
    // A name the bundle lacks gives a null picture; the button is still made, so positions and
    // tags don't shift.
    const auto path = platform::Bundle::main().pathForResource(name, "png");
    return path ? platform::gfx::Image::fromFile(*path, 2) : nullptr;
}

}  // namespace

void GLStoryboardSelectView::initResource() {
    storyboardView = std::make_shared<ui::ScrollView>(Rect::make(0, 0, width(), kStripHeight));
    // The fallback is nearly the same grey: hex 45 is 69, and 69 / 255 is about 0.27.
    storyboardView->setBackgroundColor(
        UIColorHelp::colorWithHexString("#454545").value_or(Color::white(0.27)).withAlpha(0.6));
    storyboardView->showsHorizontalScrollIndicator = false;
    addSubview(storyboardView);
    const auto names = iconNames(picCount);
    const auto frameImage = storyboardPicture("makecards_puzzle_storyboard_strokr_icon");
    // The view owns the buttons, so a shared pointer in their handlers would form a cycle and
    // neither would be freed.
    auto weak = weakAs<GLStoryboardSelectView>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The 37 point button is centred in its 58 point step, with 10.5 on both sides, and in the
        // 50 point strip, with 2.5 above and below. The second one starts at 68.5.
        auto button = ui::makeButton(Rect::make(static_cast<double>(i) * kStep + 10.5, 2.5, 37, 45));
        button->setImage(storyboardPicture(names[i]));
        button->setBackgroundImage(frameImage, ui::ControlStateHighlighted);
        button->setBackgroundImage(frameImage, ui::ControlStateSelected);
        // The tag is the style number given to the delegate, so it starts at 1; a selectStyleIndex
        // of 0 means no new style was tapped yet.
        button->tag = static_cast<int>(i) + 1;
        button->accessibilityIdentifier = "storyboard-" + std::to_string(i + 1);
        button->addTarget(
            this,
            [weak](ui::Control& sender) {
                auto s = weak.lock();
                // The locked pointer keeps the view alive while the action runs; a tap after the
                // view is gone does nothing.
                if (auto* b = dynamic_cast<ui::Button*>(&sender); s && b) s->storyboardAction(*b);
            },
            ui::ControlEventTouchUpInside);
        storyboardView->addSubview(button);
        buttons.push_back(button);
    }
    // The first style is marked directly, not through storyboardAction, so building the strip
    // reports nothing. A count without icons has no button to mark.
    if (!buttons.empty()) {
        buttons.front()->setSelected(true);
        selectedStoryboardBtn = buttons.front();
    }
    storyboardView->setContentSize({static_cast<double>(names.size()) * kStep, kStripHeight});
}

void GLStoryboardSelectView::storyboardAction(ui::Button& button) {
    // Tapping the chosen style again must not report it a second time.
    if (selectedStoryboardBtn.get() == &button) return;
    selectStyleIndex = button.tag;
    if (selectedStoryboardBtn) selectedStoryboardBtn->setSelected(false);
    button.setSelected(true);
    selectedStoryboardBtn = std::static_pointer_cast<ui::Button>(button.sharedView());
    // The selection is complete before the call, so a delegate that reads the view finds the new
    // style. Without a delegate the selection still moves.
    if (auto d = delegateSelect.lock()) d->didSelectedStoryboardPicCount(picCount, selectStyleIndex);
}

// ---- the long picture

void GLPatternView::drawRect(platform::gfx::Context& context, const Rect&) {
    if (pattern) context.fillWithPattern(platform::gfx::Path::rect(bounds()), *pattern);
}

GLMeituSpliceContentView::GLMeituSpliceContentView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::white());
    boardImageView = std::make_shared<GLPatternView>(Rect{});
    boardImageView->setBackgroundColor(Color::clear());
    // The border is added before the slots and so lies beneath them; the pictures cover it except
    // in margins and gaps.
    addSubview(boardImageView);
    for (int i = 0; i < kSlots; ++i) {
        auto slot = std::make_shared<ui::ImageView>(Rect{});
        slot->tag = i + 1;
        // Filling the slot doesn't distort the picture, because initData gives the slot the
        // picture's own aspect.
        slot->contentMode = ui::ContentMode::ScaleToFill;
        contentViewArray.push_back(slot);
        addSubview(slot);
    }
}

GLMeituSpliceContentView::~GLMeituSpliceContentView() {
    for (auto& slot : contentViewArray) slot->removeFromSuperview();
    contentViewArray.clear();
    boardImageView->removeFromSuperview();
    MSLOG_DEBUG("meitu content view release");
}

void GLMeituSpliceContentView::setAssets(const std::vector<ImagePtr>& pictures) {
    assets.clear();
    for (const auto& p : pictures) {
        // Its height at the common width divides by its width.
        if (!p || p->size().width <= 0 || p->size().height <= 0) {
            MSLOG_WARNING("a long-picture picture of no size is left out");
            continue;
        }
        assets.push_back(p);
    }
}

// Stacks the pictures from the top: in a view 320 wide, two square pictures are 300 high and start
// at 10 and 315. Pictures beyond the fifth stay in `assets` but get no slot.
void GLMeituSpliceContentView::initData() {
    const double v = width();
    double y = kMargin;
    for (std::size_t i = 0; i < assets.size() && i < contentViewArray.size(); ++i) {
        const auto& picture = assets[i];
        const double h = picture->size().height * (v - 2 * kMargin) / picture->size().width;
        contentViewArray[i]->setFrame(Rect::make(kMargin, y, v - 2 * kMargin, h));
        contentViewArray[i]->image = picture;
        y += h + kGap;
    }
    // Slots are reused, so those past the end of a shorter list are emptied; otherwise they would
    // go on showing earlier pictures.
    for (std::size_t i = assets.size(); i < contentViewArray.size(); ++i) {
        contentViewArray[i]->image = nullptr;
        styleSettingWithView(*contentViewArray[i]);
    }
    // y already holds the gap after the last picture, so one more makes the bottom margin 10.
    // Without pictures the height is 10 + 5 = 15.
    setContentSize({v, y + kGap});
    boardImageView->setFrame(Rect::make(0, 0, contentSize().width, contentSize().height));
}

void GLMeituSpliceContentView::setBoarderImage(const ImagePtr& image) {
    // A new pattern shows only after a redraw; a null one takes the tiling away.
    boardImageView->pattern = image;
    boardImageView->setNeedsDisplay();
}

// Only the frames are emptied: pictures and content size stay until initData runs again.
void GLMeituSpliceContentView::resetAllView() {
    for (auto& slot : contentViewArray) styleSettingWithView(*slot);
}

void GLMeituSpliceContentView::styleSettingWithView(ui::ImageView& slot) { slot.setFrame({}); }

// The slot leaves the screen but remains in contentViewArray.
void GLMeituSpliceContentView::releaseViewWith(ui::ImageView& slot) { slot.removeFromSuperview(); }

GLMeituSpliceContentView::ImagePtr GLMeituSpliceContentView::longImage(double scale) const {
    const platform::Size size = contentSize();
    if (size.width <= 0 || size.height <= 0) return nullptr;
    // A scale of zero or less falls back to 2 pixels per point.
    platform::gfx::Context ctx(size, scale > 0 ? scale : 2, true);
    ctx.fillAll(backgroundColor().isClear() ? Color::white() : backgroundColor());
    // Subviews are drawn in their stacking order, the border before the pictures; the slots
    // without a picture have empty frames and are passed over.
    for (const auto& sub : subviews()) {
        if (sub->isHidden() || sub->frame().isEmpty()) continue;
        // Each view is drawn from its own origin, so the context is moved to its frame and put
        // back, or the offsets would add up.
        ctx.save();
        ctx.translate(sub->frame().x(), sub->frame().y());
        platform::render::drawView(*sub, ctx);
        ctx.restore();
    }
    return ctx.image();
}
