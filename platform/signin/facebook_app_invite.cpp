/*
 * Keeps the open invite dialog in one static slot, which show fills and finish, fail or
 * resetPending empties. The slot owns the dialog, so an open one lives on when its caller lets go;
 * the delegate is held weakly and skipped once it is gone.
 */
#include "platform/signin/facebook_app_invite.h"

#include <nlohmann/json.hpp>

#include "platform/runtime/application.h"

namespace platform::signin {

namespace {

std::shared_ptr<FBAppInviteDialog>& pendingInvite() {
    static std::shared_ptr<FBAppInviteDialog> dialog;
    return dialog;
}

}  // namespace

FBAppInviteDialog::FBAppInviteDialog(FBAppInviteContent content, std::weak_ptr<FBAppInviteDialogDelegate> delegate)
    : content_(std::move(content)), delegate_(std::move(delegate)) {}

bool FBAppInviteDialog::canShow() const { return Application::shared().canOpenURL("fb://"); }

bool FBAppInviteDialog::show() {
    if (!canShow() || content_.appLinkURL.empty()) return false;
    // shared_from_this needs a dialog that a shared_ptr already owns; on a stack object it throws.
    pendingInvite() = shared_from_this();
    return true;
}

std::shared_ptr<FBAppInviteDialog> FBAppInviteDialog::pending() { return pendingInvite(); }

void FBAppInviteDialog::resetPending() { pendingInvite().reset(); }

void FBAppInviteDialog::finish(const Json& results) {
    // Emptying the slot may drop the last owner, so this reference keeps the dialog alive through
    // the delegate call.
    auto keep = shared_from_this();
    // Emptied before the callback, so a delegate that shows a new dialog from there does not lose
    // it.
    if (pendingInvite().get() == this) pendingInvite().reset();
    if (auto d = delegate_.lock()) d->appInviteDialogDidComplete(*this, results);
}

void FBAppInviteDialog::fail(const std::string& error) {
    auto keep = shared_from_this();
    if (pendingInvite().get() == this) pendingInvite().reset();
    if (auto d = delegate_.lock()) d->appInviteDialogDidFail(*this, error);
}

}  // namespace platform::signin
