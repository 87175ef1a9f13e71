/*
 * Makes a callback-driven action sheet answer like a blocking call. runModal() clears the
 * delegate's result, shows the sheet and runs the main loop until a delegate callback stores an
 * index and raises the finished flag. The object holds both sheet and delegate, so it can be shown
 * again.
 */
#include "foundation/views/sui_modal_action_sheet.h"

#include "platform/runtime/run_loop.h"

void SUIModalActionSheetDelegate::actionSheetClickedButtonAtIndex(platform::ui::ActionSheet&, int index) {
    buttonIndex = index;
    finished = true;
}

// A sheet taken away without a tap also ends the wait, with its index.
void SUIModalActionSheetDelegate::actionSheetDidDismiss(platform::ui::ActionSheet&, int index) {
    // The first index reported wins: a dismissal that follows a tap does not overwrite the tapped
    // button.
    if (finished) return;
    buttonIndex = index;
    finished = true;
}

std::shared_ptr<SUIModalActionSheet> SUIModalActionSheet::make(std::string title, std::string cancelButtonTitle,
                                                               std::string destructiveButtonTitle,
                                                               std::vector<std::string> otherButtonTitles) {
    auto s = std::make_shared<SUIModalActionSheet>();
    s->delegate_ = std::make_shared<SUIModalActionSheetDelegate>();
    s->sheet_ = platform::ui::ActionSheet::make(std::move(title), s->delegate_, std::move(cancelButtonTitle),
                                                std::move(destructiveButtonTitle), std::move(otherButtonTitles));
    return s;
}

int SUIModalActionSheet::showFromToolbar(platform::ui::View* toolbar) { return runModal(toolbar); }
int SUIModalActionSheet::showFromTabBar(platform::ui::View* tabBar) { return runModal(tabBar); }
int SUIModalActionSheet::showInView(platform::ui::View* view) { return runModal(view); }

int SUIModalActionSheet::runModal(platform::ui::View* view) {
    // Cleared before showing: a flag left over from an earlier show would skip the wait and return
    // -1 at once.
    delegate_->finished = false;
    delegate_->buttonIndex = -1;
    sheet_->showInView(view);
    // The wait starts again whenever runUntil() comes back without a choice.
    auto& loop = platform::RunLoop::main();
    // The user's choice arrives as a task of the same loop.
    while (!delegate_->finished) loop.runUntil([this] { return delegate_->finished; }, 3600.0);
    buttonIndex_ = delegate_->buttonIndex;
    return buttonIndex_;
}
