/*
 * Lays out an emoji panel of 8 columns by 5 rows with send and delete at the end of the last row,
 * and passes taps outwards. The inner view tells its buttons apart by tag and reports to the outer
 * one, which merges picking and deleting into one call with a flag for its own delegate. Delegates
 * are locked at each tap, so a tap after the receiver is gone does nothing.
 */
#include "chat/input/dx_face_view.h"

#include <algorithm>

#include "chat/input/emoji.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;

FacialView::FacialView(const platform::Rect& frame) : View(frame), faces_(Emoji::allEmoji()) {}

// Both arguments are ignored; cells come from the view's own size, so the frame must be final.
// Call it once per view, since it adds buttons without removing earlier ones.
void FacialView::loadFacialView(int, platform::Size) {
    const double w = width() / 8, h = height() / 5;
    std::weak_ptr<FacialView> weak = weakAs<FacialView>();
    auto onTap = [weak](ui::Control& control) {
        if (auto self = weak.lock()) self->selected(static_cast<ui::Button&>(control));
    };

    auto remove = ui::makeButton(platform::Rect::make(7 * w, 4 * h, w, h));
    remove->setImage(ui::imageNamed("faceDelete"));
    // Must differ from every face index, as it is tested first when a tap arrives.
    remove->tag = kDeleteTag;
    remove->addTarget(this, onTap, ui::ControlEventTouchUpInside);
    addSubview(remove);

    // Starts 10 points inside the cell to its left and ends where delete begins: with 40-point
    // cells it runs from 230 to 280. Faces are added later and would lie on top, so at most 37 of
    // them stay clear of it.
    auto send = ui::makeButton(platform::Rect::make(6 * w - 10, 4 * h + 5, w + 10, h - 10), platform::Color::white(),
                               platform::Color::rgb255(10, 82, 104));
    send->setTitle(MSLocalizedString("send"));
    send->opaque = true;
    ui::addTarget(*send, weak, &FacialView::sendAction);
    addSubview(send);

    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 8; ++column) {
            const int index = row * 8 + column;
            // A short list leaves the remaining cells empty.
            if (index >= static_cast<int>(faces_.size())) continue;
            auto face = ui::makeButton(platform::Rect::make(column * w, row * h, w, h), platform::Color::black());
            face->setTitle(faces_[static_cast<std::size_t>(index)]);
            face->titleLabel()->font = platform::Font::named("AppleColorEmoji", 29);
            // The tag is the position in faces_, which selected() uses to find the emoji again:
            // row 2, column 3 is 19.
            face->tag = index;
            face->addTarget(this, onTap, ui::ControlEventTouchUpInside);
            addSubview(face);
        }
}

void FacialView::selected(ui::Button& button) {
    auto d = delegate.lock();
    if (!d) return;
    if (button.tag == kDeleteTag) {
        d->deleteSelected(std::nullopt);
    } else if (button.tag >= 0 && button.tag < static_cast<int>(faces_.size())) {
        d->selectedFacialView(faces_[static_cast<std::size_t>(button.tag)]);
    }
}

void FacialView::sendAction() {
    if (auto d = delegate.lock()) d->sendFace();
}

DXFaceView::DXFaceView(const platform::Rect& frame) : View(frame) {}

std::shared_ptr<DXFaceView> DXFaceView::initWithFrame(const platform::Rect& frame) {
    // Built outside the constructor because the inner view needs a weak pointer to its panel,
    // which exists only once a shared_ptr owns it.
    auto panel = std::make_shared<DXFaceView>(frame);
    panel->facialView =
        std::make_shared<FacialView>(platform::Rect::make(5, 5, frame.width() - 10, frame.height() - 10));
    panel->facialView->loadFacialView(1, platform::Size{30, 30});
    panel->facialView->delegate = panel->weakAs<FacialViewDelegate>();
    panel->addSubview(panel->facialView);
    return panel;
}

void DXFaceView::selectedFacialView(const std::string& face) {
    if (auto d = delegate.lock()) d->selectedFacialView(face, false);
}

void DXFaceView::deleteSelected(const std::optional<std::string>& face) {
    // A delete reaches the delegate as empty text with the flag true, so the receiver must look at
    // the flag first.
    if (auto d = delegate.lock()) d->selectedFacialView(face.value_or(""), true);
}

void DXFaceView::sendFace() {
    if (auto d = delegate.lock()) d->sendFace();
}

bool DXFaceView::stringIsFace(const std::string& text) const {
    // A panel made by the constructor alone may have no inner view; the list is then empty and no
    // text counts as a face. Otherwise the whole text must equal one emoji.
    const auto& faces = facialView ? facialView->faces() : std::vector<std::string>{};
    return std::find(faces.begin(), faces.end(), text) != faces.end();
}
