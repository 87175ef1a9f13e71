#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json.h"

// The Facebook kit's app invite: a dialog in the Facebook app that sends the
// app's link to friends the user picks. It shows only while the Facebook app
// is installed (the "fb" scheme); the dialog that is open is played by tests
// through the driver below. Main thread.
namespace platform::signin {

struct FBAppInviteContent {
    std::string appLinkURL;
    std::string appInvitePreviewImageURL;  // empty: none
};

class FBAppInviteDialog;

class FBAppInviteDialogDelegate {
public:
    virtual ~FBAppInviteDialogDelegate() = default;
    // `results`, e.g. {"didComplete": 1} or {"completionGesture": "cancel"}.
    virtual void appInviteDialogDidComplete(FBAppInviteDialog& dialog, const Json& results) = 0;
    virtual void appInviteDialogDidFail(FBAppInviteDialog& dialog, const std::string& error) = 0;
};

class FBAppInviteDialog : public std::enable_shared_from_this<FBAppInviteDialog> {
public:
    FBAppInviteDialog(FBAppInviteContent content, std::weak_ptr<FBAppInviteDialogDelegate> delegate);

    const FBAppInviteContent& content() const { return content_; }
    bool canShow() const;
    // False when it cannot show; otherwise the dialog stays open until the
    // Facebook app answers (tests: the driver).
    bool show();

    // ---- the Facebook app's side (drivers)
    static std::shared_ptr<FBAppInviteDialog> pending();
    static void resetPending();
    void finish(const Json& results);
    void fail(const std::string& error);

private:
    FBAppInviteContent content_;
    std::weak_ptr<FBAppInviteDialogDelegate> delegate_;
};

}  // namespace platform::signin
