#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

namespace platform::widgets {

enum class RefreshState { Idle, Pulling, Refreshing, NoMoreData };

// Common part of the pull-down header and the load-more footer: a strip
// attached to a scroll view that runs a block when refreshing begins (on
// the next turn of the run loop) and keeps its strip visible until ended.
class RefreshComponent : public ui::View {
public:
    using Block = std::function<void()>;

    RefreshState state() const { return state_; }
    bool isRefreshing() const { return state_ == RefreshState::Refreshing; }
    virtual void beginRefreshing();
    virtual void endRefreshing();
    Block refreshingBlock;

    // Look settings: the text shown per state (stored, shown by the label).
    void setTitle(const std::string& title, RefreshState state);
    std::string title(RefreshState state) const;
    ui::Label* stateLabel() const { return label_.get(); }
    ui::ScrollView* scrollView() const { return scroll_; }

protected:
    RefreshComponent(ui::ScrollView* scroll, Block block, double height);
    void setState(RefreshState s);
    virtual void insetFor(bool refreshing) = 0;
    ui::ScrollView* scroll_;
    double height_;
    bool insetAdded_ = false;

private:
    RefreshState state_ = RefreshState::Idle;
    std::map<RefreshState, std::string> titles_;
    std::shared_ptr<ui::Label> label_;
};

class RefreshHeader : public RefreshComponent {
public:
    static constexpr double kHeight = 54;
    // Adds a header above the scroll view's content.
    static std::shared_ptr<RefreshHeader> attach(ui::ScrollView& scroll, Block block);
    static RefreshHeader* of(ui::ScrollView& scroll);

    RefreshHeader(ui::ScrollView* scroll, Block block);
    // As a user: pulls past the strip and lets go.
    void simulatePull();
    bool lastUpdatedTimeHidden = false;
    // When refreshing last ended (run loop clock), 0 before.
    double lastUpdatedTime() const { return lastUpdated_; }
    void endRefreshing() override;
    void layoutSubviews() override;

protected:
    void insetFor(bool refreshing) override;

private:
    double lastUpdated_ = 0;
};

class LoadMoreFooter : public RefreshComponent {
public:
    static constexpr double kHeight = 44;
    static std::shared_ptr<LoadMoreFooter> attach(ui::ScrollView& scroll, Block block);
    static LoadMoreFooter* of(ui::ScrollView& scroll);

    LoadMoreFooter(ui::ScrollView* scroll, Block block);
    // As a user: scrolls to the end of the content. Nothing when hidden or
    // when everything is loaded.
    void simulatePullUp();
    void beginRefreshing() override;
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();
    void setHidden(bool h) override;
    void layoutSubviews() override;

protected:
    void insetFor(bool refreshing) override;
};

}  // namespace platform::widgets
