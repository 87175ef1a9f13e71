/*
 * Shows the banned names of one group as tiles and lifts single bans through the IM client.
 * Loading the view either lays out the bans already in `group` or fetches them first; a fetch or
 * an unblock that succeeds updates `group` and rebuilds the tiles from it. `shownBans_` is the
 * copy that tile indexes refer to, so it changes only when the tiles are rebuilt. `isEditing`
 * decides whether new tiles carry the badge, and `isUpdate` whether leaving posts the
 * notification. Handlers hold the screen weakly, so a late answer after it has gone does nothing.
 */
#include "chat/groups/group_bans_view_controller.h"

#include <cmath>

#include "chat/groups/chat_groups_images.h"
#include "chat/groups/em_remark_image_view.h"
#include "chat/list/chat_list_images.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/im/im_client.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

GroupBansViewController::GroupBansViewController() { setClassName(kClassName); }

void GroupBansViewController::registerScreen() {
    ui::ScreenFactory::registerClass<GroupBansViewController>(kClassName);
}

std::shared_ptr<GroupBansViewController> GroupBansViewController::initWithGroup(const im::ImGroup& group) {
    auto screen = std::make_shared<GroupBansViewController>();
    // The group must be in place before the view loads, because viewDidLoad reads its bans and may
    // use its id to start the fetch.
    screen->group = group;
    screen->isEditing = false;
    screen->isUpdate = false;
    screen->loadViewIfNeeded();
    screen->view()->setBackgroundColor(Color::white());
    return screen;
}

// Gives an empty string when the client has no login info; no named tile matches it, so none of
// them is then kept out of editing.
std::string GroupBansViewController::loginUsername() {
    auto info = im::ImClient::shared()->loginInfo();
    return info ? info->username : std::string();
}

void GroupBansViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle(MSLocalizedString("title.groupBlackList"));
    std::weak_ptr<GroupBansViewController> weak = weakAs<GroupBansViewController>();
    auto backButton = ui::makeButton(Rect::make(0, 0, 44, 44));
    backButton->setImage(ZVChatListImage("back"));
    ui::addTarget(*backButton, weak, &GroupBansViewController::back);
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(backButton));

    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // Lets the touch go on to the view under it, so a tile's badge still works while this
    // recognizer watches the whole screen.
    tap->cancelsTouchesInView = false;
    tap->addTarget([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->tapView(g);
    });
    view()->addGestureRecognizer(tap);
    view()->addSubview(scrollView());
    fetchGroupBans();
}

const std::shared_ptr<ui::ScrollView>& GroupBansViewController::scrollView() {
    if (!scrollView_) {
        // Built on first use with a provisional frame, which placeScrollView sets again at each
        // layout. The tag holds the row count; 0 means that no tiles were laid out yet.
        scrollView_ = std::make_shared<ui::ScrollView>(Rect::make(10, 10, view()->width() - 20, kTileSize));
        scrollView_->tag = 0;
        scrollView_->setBackgroundColor(Color::clear());
        longPress_ = std::make_shared<ui::LongPressGestureRecognizer>();
        longPress_->minimumPressDuration = 0.5;
        std::weak_ptr<GroupBansViewController> weak = weakAs<GroupBansViewController>();
        longPress_->addTarget([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->longPressAction(g);
        });
        scrollView_->addGestureRecognizer(longPress_);
    }
    return scrollView_;
}

// Bans that came with the group are shown without asking the server. A failed fetch leaves the
// scroll view as it was.
void GroupBansViewController::fetchGroupBans() {
    if (!group.bans.empty()) {
        refreshScrollView();
        return;
    }
    fetching_ = true;
    std::weak_ptr<GroupBansViewController> weak = weakAs<GroupBansViewController>();
    im::ImClient::shared()->asyncFetchGroupBans(
        group.groupId, [weak](std::vector<std::string> bans, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            self->fetching_ = false;
            if (error) return;
            // The tiles show the list the server answered.
            self->group.bans = std::move(bans);
            self->refreshScrollView();
        });
}

void GroupBansViewController::refreshScrollView() {
    auto& scroll = *scrollView();
    // Walks a copy, because removing a view changes the scroll view's own list during the loop.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(scroll.subviews())) v->removeFromSuperview();
    shownBans_ = group.bans;
    const int n = static_cast<int>(shownBans_.size());
    // One more than the tiles: five names fill a row and open an empty one.
    const int rows = (n + 1 + kTilesPerRow - 1) / kTilesPerRow;
    // With 4 names the sum is (4 + 1 + 4) / 5 = 1 row, with 5 it is 10 / 5 = 2, and with none it
    // is still 1. placeScrollView takes the count from the tag, so the tag is set before that
    // call.
    scroll.tag = rows;
    laidOut_ = true;
    placeScrollView();
    scroll.setContentSize({scroll.width(), rows * kTileSize});
    if (n == 0) return;
    const std::string me = loginUsername();
    std::weak_ptr<GroupBansViewController> weak = weakAs<GroupBansViewController>();
    for (int i = 0; i < n; ++i) {
        // Index 7 gives row 1 and column 2, so its tile sits at (120, 60).
        const int r = i / kTilesPerRow, c = i % kTilesPerRow;
        auto tile = ContactView::initWithFrame(Rect::make(c * kTileSize, r * kTileSize, kTileSize, kTileSize));
        tile->index = i;
        tile->setImage(ZVChatGroupsImage("chatListCellHead"));
        tile->setRemark(shownBans_[static_cast<std::size_t>(i)]);
        // A rebuild keeps the current mode: after an unblock during editing, the new tiles show
        // their badges at once.
        if (shownBans_[static_cast<std::size_t>(i)] != me) tile->setEditing(isEditing);
        tile->setDeleteContact([weak](std::int64_t index) {
            if (auto self = weak.lock()) self->unblockAtIndex(index);
        });
        scroll.addSubview(tile);
    }
}

void GroupBansViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    placeScrollView();
}

void GroupBansViewController::placeScrollView() {
    // 10 points below the bars at first, 20 once the tiles are laid out;
    // the bars of this toolkit lie over the view's top.
    auto& scroll = *scrollView();
    // The frame is as high as the content: 7 names take 2 rows and 120 points.
    const double rows = scroll.tag > 0 ? scroll.tag : 1;
    scroll.setFrame(Rect::make(10, coveredTop() + (laidOut_ ? 20 : 10), view()->width() - 20, rows * kTileSize));
}

void GroupBansViewController::unblockAtIndex(std::int64_t index) {
    // Set when the unblock is asked for, not when it is answered, so leaving with the request in
    // flight still posts the notification.
    isUpdate = true;
    // The index is the tile's as laid out; a later layout may have moved it.
    if (index < 0 || index >= static_cast<std::int64_t>(shownBans_.size())) return;
    const std::string name = shownBans_[static_cast<std::size_t>(index)];
    ++unblocksInFlight_;
    std::weak_ptr<GroupBansViewController> weak = weakAs<GroupBansViewController>();
    im::ImClient::shared()->asyncUnblockOccupants(
        group.groupId, {name}, [weak](std::optional<im::ImGroup> updated, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            // Counted down before the error check, so that a refused request does not stay
            // counted.
            --self->unblocksInFlight_;
            if (error || !updated) return;
            // The server's group replaces the local one whole, so its bans decide which tiles
            // remain.
            self->group = *updated;
            self->refreshScrollView();
        });
}

void GroupBansViewController::setScrollViewEditing(bool editing) {
    const std::string me = loginUsername();
    for (const auto& v : scrollView()->subviews())
        if (auto* tile = dynamic_cast<ContactView*>(v.get()); tile && tile->remark() != me) tile->setEditing(editing);
}

void GroupBansViewController::longPressAction(ui::GestureRecognizer& recognizer) {
    // A long press passes through several states; only its start counts, and another one during
    // editing changes nothing.
    if (recognizer.state() != ui::GestureState::Began || isEditing) return;
    setScrollViewEditing(true);
    isEditing = true;
}

void GroupBansViewController::tapView(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureState::Ended || !isEditing) return;
    setScrollViewEditing(false);
    isEditing = false;
}

void GroupBansViewController::back() {
    if (isUpdate) platform::NotificationCenter::defaultCenter().post(kGroupBansChanged);
    if (auto nav = navigationController()) nav->popViewController(true);
}
