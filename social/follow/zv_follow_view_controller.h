#pragma once
// A user's follows list (showType 1) or fans list (showType 2), 20 rows a
// page from the server, with a follow button per row that the signed-in
// user changes on the spot; a row opens that user's home page.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "social/follow/zv_follow_change.h"
#include "social/follow/zv_follow_model.h"

class MSBaseResult;
class UserModel;

namespace platform::ui {
class ActivityIndicator;
class Button;
class ImageView;
}  // namespace platform::ui

// One row: portrait, nick, signature and the follow button for the row's
// state (follow, followed, followed by each other; none on the own row).
class ZVFollowCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "ZVFollowCell";
    ZVFollowCell();

    // Fills the cell; `busy` while a change of this row is under way.
    void refreshUIWithTopModel(const ZVFollowModel& model, bool busy = false);
    void layoutSubviews() override;
    void prepareForReuse() override;

    // The row's button: true to follow, false to cancel the follow.
    std::function<void(bool follow)> onFollowTapped;

    ZVFollowModel followModel;
    std::shared_ptr<platform::ui::ImageView> headIV;
    std::shared_ptr<platform::ui::Label> nicknameLabel, signLabel;
    std::shared_ptr<platform::ui::Button> addFollowBtn, followBtn, togetherFollowBtn;
    std::shared_ptr<platform::ui::ActivityIndicator> followEditAV;

    void followTapped();
    void cancelFollowClick();

private:
    void msLangInit();
    bool wired_ = false;
};

class ZVFollowViewController : public ZVBaseViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVFollowViewController";
    static constexpr int kFollows = 1, kFans = 2;
    static constexpr int kPageSize = 20;

    // The signed-in user's lists (also made by name, with "userId" for
    // another user's and "showType").
    ZVFollowViewController();
    static std::shared_ptr<ZVFollowViewController> initWithUserId(std::int64_t userId);
    static void registerScreen();

    void setShowType(int type) { showType = type; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- actions
    void addFollow();
    // The load-more footer was pulled.
    void loadMore();

    // ---- the table
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(rows().size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 80; }
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    std::shared_ptr<UserModel> userModel;
    int showType = 0;
    // The rows shown, in the server's order.
    const std::vector<ZVFollowModel>& rows() const { return rows_; }
    // Where the next page starts in the server's list.
    std::int64_t serverOffset() const { return serverOffset_; }

    // ---- outlets
    std::shared_ptr<platform::ui::Label> mTitleLabel, titleLabel, addFollowTitleLabel;
    // Said over the table once an answer came and the list is empty.
    std::shared_ptr<platform::ui::Label> emptyLabel;
    std::shared_ptr<platform::ui::TableView> followTV;
    std::shared_ptr<platform::ui::View> addFollowView;

private:
    // Where a request asks its rows: the list's head, after a row's key
    // (older rows) or before it (those who came since).
    enum class Place { Head, After, Before };
    void requestPage(Place place, std::int64_t begin, const std::string& key);
    void msUserFollowFinished(const MSBaseResult& r);
    void changeFollow(std::int64_t userId, bool follow);
    void rebuildRows();
    void placeEmptyLabel();
    bool showsOwnLists() const;
    std::int64_t shownUserId() const;

    bool isFirstAppear_ = true;
    bool answered_ = false;
    std::int64_t serverOffset_ = 0;
    // The server's rows received, in its order, each user once.
    std::vector<ZVFollowModel> received_;
    std::vector<ZVFollowModel> rows_;
    // The page requests under way: request id -> where and from which offset.
    struct PageAsk {
        Place place;
        std::int64_t begin;
    };
    std::map<std::string, PageAsk> pageRequests_;
    // The follow changes under way, by the row's user.
    std::map<std::int64_t, std::shared_ptr<ZVFollowChange>> changes_;
};
