/*
 * Lets the user type a text and carries it over to the feedback conversation screen. Each change
 * of the text comes back through textViewDidChange, which switches the placeholder on or off. The
 * send button runs seedClick, which creates the conversation with the text as its draft and pushes
 * it. The text area remains the only holder of what was typed; no copy is kept in a field.
 */
#include "profile/settings/zv_feedback_view_controller.h"

#include <any>

#include "foundation/lang/ms_localizable.h"
#include "platform/ui/gesture.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "profile/settings/zv_settings_screens.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

ZVFeedbackViewController::ZVFeedbackViewController() { setClassName(kClassName); }

void ZVFeedbackViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVFeedbackViewController>(kClassName);
}

void ZVFeedbackViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto& root = *view();
    const double w = root.width() > 0 ? root.width() : 320;
    root.setBackgroundColor(Color::rgb255(244, 246, 248));
    auto bar = ZVMakeSettingsTitleBar(root);
    mTitleLabel = bar.title;
    backBtn = bar.back;
    ui::addTarget(*backBtn, weakAs<ZVFeedbackViewController>(), &ZVFeedbackViewController::goBack);

    const double top = ZVTitleBar::kHeight + 16;
    feedbackInfoTV = ui::make<ui::TextView>(Rect::make(16, top, w - 32, 180));
    feedbackInfoTV->setBackgroundColor(Color::white());
    feedbackInfoTV->font = platform::Font::systemFont(15);
    feedbackInfoTV->layer().cornerRadius = 4;
    // The placeholder depends on this: without the delegate, textViewDidChange would not run and
    // the hint would stay over the typed text.
    feedbackInfoTV->setDelegate(sharedAs<ui::TextViewDelegate>());
    root.addSubview(feedbackInfoTV);
    placeholderLabel = ui::makeLabel(Rect::make(22, top + 8, w - 44, 20), 15, Color::rgb255(180, 180, 180));
    // The label lies over the text area, so it must let touches through to the text area beneath.
    placeholderLabel->userInteractionEnabled = false;
    root.addSubview(placeholderLabel);
    sendBtn = ui::makeButton(Rect::make(16, top + 200, w - 32, 44), Color::white(), Color::rgb255(28, 192, 25));
    sendBtn->layer().cornerRadius = 4;
    ui::addTarget(*sendBtn, weakAs<ZVFeedbackViewController>(), &ZVFeedbackViewController::seedClick);
    root.addSubview(sendBtn);

    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // The root view keeps the recognizer and the controller keeps the view, so a strong capture
    // would close a cycle and the screen would never be freed.
    std::weak_ptr<ZVFeedbackViewController> weak = weakAs<ZVFeedbackViewController>();
    tap->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->view()->endEditing(true);
    });
    root.addGestureRecognizer(tap);
    msLangInit();
}

void ZVFeedbackViewController::msLangInit() {
    // Without the views there is nothing to label. Past this test showPlaceholder can use the text
    // area and the label unchecked, because viewDidLoad makes them before calling this.
    if (!mTitleLabel) return;
    mTitleLabel->setText(MSLocalizedString("ZVFeedbackViewController.mTitleLabel.text"));
    sendBtn->setTitle(MSLocalizedString("ZVFeedbackViewController.sendBtn.title"));
    showPlaceholder();
}

void ZVFeedbackViewController::showPlaceholder() {
    // The label is emptied rather than hidden, so one call serves both typing and a change of
    // language. A single space already counts as text and removes the hint.
    placeholderLabel->setText(
        feedbackInfoTV->text().empty() ? MSLocalizedString("ZVFeedbackViewController.placeholderLabel.text") : "");
}

void ZVFeedbackViewController::textViewDidChange(ui::TextView&) { showPlaceholder(); }

void ZVFeedbackViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVFeedbackViewController::seedClick() {
    view()->endEditing(true);
    auto nav = navigationController();
    // What was typed goes along into the conversation's input bar.
    auto conversation =
        ui::ScreenFactory::create("UMFeedbackViewController", {{"draftText", std::any(feedbackInfoTV->text())}});
    // Either one missing leads to the message, and the form stays open with its text intact. An
    // empty text area is not refused: the conversation then gets an empty draft.
    if (!nav || !conversation) {
        showShortMsg(MSLocalizedString("ZVFeedbackViewController.unavailable.text"));
        return;
    }
    nav->pushViewController(conversation, true);
}
