#pragma once
#include <memory>
#include <string>
#include <vector>

#include "chat/contacts/chat_ui_base.h"
#include "platform/im/im_group.h"

namespace platform::ui {
class GestureRecognizer;
class LongPressGestureRecognizer;
class ScrollView;
}  // namespace platform::ui

// The black list of one IM group: the banned user names as avatar tiles,
// five to a row. A long press shows each tile's delete badge (never on the
// signed-in user's own tile); the badge asks the IM server to lift that
// ban, and the tiles follow the group the server answers with. A tap on the
// screen leaves editing. Leaving after any unblock posts GroupBansChanged,
// on which the group detail rebuilds its members.
class GroupBansViewController : public BaseViewController {
public:
    static constexpr const char* kClassName = "GroupBansViewController";
    static constexpr const char* kGroupBansChanged = "GroupBansChanged";
    static constexpr double kTileSize = 60;
    static constexpr int kTilesPerRow = 5;

    GroupBansViewController();
    static void registerScreen();
    // Keeps the group and loads the view at once, which shows the bans the
    // group holds or, when it holds none, fetches them.
    static std::shared_ptr<GroupBansViewController> initWithGroup(const platform::im::ImGroup& group);

    platform::im::ImGroup group;
    bool isEditing = false;
    bool isUpdate = false;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    const std::shared_ptr<platform::ui::ScrollView>& scrollView();
    const std::shared_ptr<platform::ui::LongPressGestureRecognizer>& longPress() const { return longPress_; }

    void fetchGroupBans();
    void refreshScrollView();
    void setScrollViewEditing(bool editing);
    void longPressAction(platform::ui::GestureRecognizer& recognizer);
    void tapView(platform::ui::GestureRecognizer& recognizer);
    // The tile's badge: lifts the ban of the name at that index as laid out.
    void unblockAtIndex(std::int64_t index);
    void back();

    // Unblocks asked for and not answered yet.
    int unblocksInFlight() const { return unblocksInFlight_; }
    bool isFetching() const { return fetching_; }

private:
    static std::string loginUsername();
    void placeScrollView();

    std::shared_ptr<platform::ui::ScrollView> scrollView_;
    std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPress_;
    // The names as the tiles were last laid out, by index.
    std::vector<std::string> shownBans_;
    int unblocksInFlight_ = 0;
    bool fetching_ = false;
    bool laidOut_ = false;  // the tiles were laid out once
};
