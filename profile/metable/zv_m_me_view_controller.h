#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/json_fwd.h"
#include "platform/signin/facebook_app_invite.h"
#include "platform/ui/collection_view.h"
#include "shell/base/zv_m_base_view_controller.h"

class MSBaseResult;
class MSTouchView;
class ZVMeCellModel;

namespace platform::ui {
class Button;
class ImageView;
class Label;
}  // namespace platform::ui

// The Me screen drawn from the Me cell table: a green header band (the
// signed-in user's head picture, nick, id, level and a button to the user's
// own page, or an invitation to sign in) over a collection of the table's
// sections, grid cells three a line and full-width rows, with number badges
// and red dots. A tap runs the row's action: a screen by class name (only a
// registered one), a web page, or one of the fixed actions (messages, ranks,
// invitation, weekly report, QQ-health sync, questions, feedback, medal
// hall, friends). Actions that need an account show the sign-in prompt while
// nobody is signed in. It also finishes the QQ connection some actions start
// and follows a deep link handed to the app.
class ZVMMeViewController : public ZVMBaseViewController,
                            public platform::ui::CollectionViewDataSource,
                            public platform::ui::CollectionViewDelegate,
                            public platform::ui::CollectionViewDelegateFlowLayout,
                            public platform::signin::FBAppInviteDialogDelegate {
public:
    static constexpr const char* kClassName = "ZVMMeViewController";
    static constexpr const char* kSquaredCellId = "meVcSquaredCellId";
    static constexpr const char* kListCellId = "meVcListCellId";
    static constexpr const char* kListTextCellId = "meVcListTextCellId";
    static constexpr double kHeaderHeight = 110;

    // Row actions.
    enum Action : std::int64_t {
        kOpenScreen = 0,
        kOpenPage = 1,
        kQQRank = 2,
        kQQPk = 3,
        kWXRank = 4,
        kMessages = 5,
        kInvite = 6,
        kHealthWeek = 7,
        kSyncToQQ = 8,
        kFAQ = 9,
        kFeedback = 10,
        kHonor = 11,
        kHardware = 12,
        kFriends = 13,
    };

    ZVMMeViewController();
    ~ZVMMeViewController() override;
    static void registerScreen();

    // The instant-messaging sign-in the messages entry waits for (set by the
    // app's wiring): calls back with whether it succeeded.
    using ImSignIn = std::function<void(std::function<void(bool)> done)>;
    static void setImSignIn(ImSignIn signIn);

    void msComInit() override;
    void msDataInit() override;
    void msBind() override;
    void msStyleInit() override;
    void msLangInit() override;
    void msReLayout() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- what the screen does
    void setLoginUI(bool signedIn);
    void refreshStatusIfNeed();
    void handleAction(const ZVMeCellModel& row);
    void handleOpenUrl();
    void topTouch();
    void mergeAccount();
    void toQQRank();
    void toQQPk();
    void toWXRank();
    void toMsg();
    void toInvite();
    void toHealthWeek();
    void toSyncToQQ();
    void toFAQ();
    void toFeedback();
    void toHonor();
    void toHardware() {}
    void toFriends();

    // ---- the collection
    int numberOfSections(platform::ui::CollectionView&) override;
    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  const platform::ui::IndexPath& ip) override;
    platform::Size sizeForItem(platform::ui::CollectionView&, const platform::ui::IndexPath& ip) override;
    platform::Size referenceSizeForHeader(platform::ui::CollectionView&, int) override { return {0, 0}; }
    platform::Size referenceSizeForFooter(platform::ui::CollectionView&, int) override { return {0, 15}; }
    double minimumLineSpacingForSection(platform::ui::CollectionView&, int) override { return 0; }
    double minimumInteritemSpacingForSection(platform::ui::CollectionView&, int) override { return 0; }
    void didSelectItem(platform::ui::CollectionView&, const platform::ui::IndexPath& ip) override;

    // ---- the Facebook invite
    void appInviteDialogDidComplete(platform::signin::FBAppInviteDialog&, const Json& results) override;
    void appInviteDialogDidFail(platform::signin::FBAppInviteDialog&, const std::string& error) override;

    // ---- views
    std::shared_ptr<platform::ui::CollectionView> collectionView;
    std::shared_ptr<MSTouchView> topView;
    std::shared_ptr<platform::ui::ImageView> headView;
    std::shared_ptr<platform::ui::View> hasLoginContainer, notLoginContainer;
    std::shared_ptr<platform::ui::Label> nickLabel, idLabel, levelLabel;
    std::shared_ptr<platform::ui::Button> userInfoButton;
    std::shared_ptr<platform::ui::Label> toLoginTitleLabel, toLoginTipLabel;
    // Made at the first tap on the medal hall, pushed again at every later one.
    std::shared_ptr<platform::ui::ViewController> honorVC;

private:
    const ZVMeCellModel* rowAt(const platform::ui::IndexPath& ip) const;
    bool signedInOrPrompt();
    void push(const std::shared_ptr<platform::ui::ViewController>& screen);
    void pushWeb(const std::string& url);
    void notice(int kind, const std::string& text);
    void qqBindFinished(const std::shared_ptr<MSBaseResult>& r);

    std::shared_ptr<platform::signin::FBAppInviteDialog> inviteDialog_;
};
