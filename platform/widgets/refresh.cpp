/*
 * Provides a refresh header above a scroll view's content and a load-more footer below it, on a
 * shared base that holds the state, the titles and the refresh cycle. Beginning a refresh sets the
 * state, makes room through the subclass's insetFor() and posts refreshingBlock to the main run
 * loop. The state stays Refreshing until an end method is called, which takes the room back.
 * insetAdded_ records whether the room is currently added, so it is neither added nor removed
 * twice.
 */
#include "platform/widgets/refresh.h"

#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"

namespace platform::widgets {

RefreshComponent::RefreshComponent(ui::ScrollView* scroll, Block block, double height)
    : refreshingBlock(std::move(block)), scroll_(scroll), height_(height) {
    label_ = ui::make<ui::Label>();
    label_->font = Font::boldSystemFont(14);
    label_->textColor = Color::rgb255(90, 90, 90);
    label_->textAlignment = ui::TextAlignment::Center;
    addSubview(label_);
}

void RefreshComponent::setTitle(const std::string& title, RefreshState s) {
    titles_[s] = title;
    // The label shows only the current state's title; others wait in the map until setState()
    // picks them.
    if (s == state_) label_->setText(title);
}

std::string RefreshComponent::title(RefreshState s) const {
    auto it = titles_.find(s);
    // A state without a title shows an empty label, as NoMoreData does for a header by default.
    return it == titles_.end() ? std::string() : it->second;
}

void RefreshComponent::setState(RefreshState s) {
    state_ = s;
    label_->setText(title(s));
}

void RefreshComponent::beginRefreshing() {
    // Ignoring a repeated call keeps the block from being posted twice for one refresh.
    if (isRefreshing()) return;
    setState(RefreshState::Refreshing);
    insetFor(true);
    std::weak_ptr<RefreshComponent> weak = std::static_pointer_cast<RefreshComponent>(sharedView());
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        // The state is checked again because the refresh may have ended before the run loop got
        // here; the block is then skipped. The weak pointer covers a component destroyed
        // meanwhile.
        if (self && self->isRefreshing() && self->refreshingBlock) self->refreshingBlock();
    });
}

void RefreshComponent::endRefreshing() {
    if (!isRefreshing()) return;
    insetFor(false);
    setState(RefreshState::Idle);
}

// --- header

RefreshHeader::RefreshHeader(ui::ScrollView* scroll, Block block)
    : RefreshComponent(scroll, std::move(block), kHeight) {
    setTitle("下拉可以刷新", RefreshState::Idle);
    setTitle("松开立即刷新", RefreshState::Pulling);
    setTitle("正在刷新数据中...", RefreshState::Refreshing);
}

std::shared_ptr<RefreshHeader> RefreshHeader::attach(ui::ScrollView& scroll, Block block) {
    // Replaces an earlier header, so that of() finds the new one.
    if (RefreshHeader* old = of(scroll)) old->removeFromSuperview();
    auto h = std::make_shared<RefreshHeader>(&scroll, std::move(block));
    // The negative y puts the header just above the content, outside the content area.
    h->setFrame(Rect::make(0, -kHeight, scroll.bounds().width(), kHeight));
    scroll.addSubview(h);
    return h;
}

RefreshHeader* RefreshHeader::of(ui::ScrollView& scroll) {
    for (auto& s : scroll.subviews())
        if (auto* h = dynamic_cast<RefreshHeader*>(s.get())) return h;
    return nullptr;
}

void RefreshHeader::layoutSubviews() {
    if (scroll_) setFrame(Rect::make(0, -kHeight, scroll_->bounds().width(), kHeight));
    stateLabel()->setFrame(bounds());
}

void RefreshHeader::insetFor(bool refreshing) {
    if (!scroll_ || refreshing == insetAdded_) return;
    EdgeInsets in = scroll_->contentInset();
    // Changes the inset by a difference, so an inset set by others survives: a top of 64 becomes
    // 64 + kHeight and later 64 again.
    in.top += refreshing ? kHeight : -kHeight;
    insetAdded_ = refreshing;
    scroll_->setContentInset(in);
    // Scrolls to the very top of the widened inset, which brings the header into view.
    if (refreshing) scroll_->setContentOffset({scroll_->contentOffset().x, -in.top});
    else if (scroll_->contentOffset().y < -in.top) scroll_->setContentOffset({scroll_->contentOffset().x, -in.top});
}

void RefreshHeader::simulatePull() {
    if (isHidden() || isRefreshing()) return;
    setState(RefreshState::Pulling);
    beginRefreshing();
}

void RefreshHeader::endRefreshing() {
    // The base makes the same check, but too late to protect lastUpdated_, which should change
    // only when a running refresh ends.
    if (!isRefreshing()) return;
    lastUpdated_ = platform::now();
    RefreshComponent::endRefreshing();
}

// --- footer

LoadMoreFooter::LoadMoreFooter(ui::ScrollView* scroll, Block block)
    : RefreshComponent(scroll, std::move(block), kHeight) {
    setTitle("点击或上拉加载更多", RefreshState::Idle);
    setTitle("正在加载更多的数据...", RefreshState::Refreshing);
    setTitle("已经全部加载完毕", RefreshState::NoMoreData);
}

std::shared_ptr<LoadMoreFooter> LoadMoreFooter::attach(ui::ScrollView& scroll, Block block) {
    if (LoadMoreFooter* old = of(scroll)) old->removeFromSuperview();
    auto f = std::make_shared<LoadMoreFooter>(&scroll, std::move(block));
    scroll.addSubview(f);
    // Gives the footer its frame right away instead of waiting for a layout pass.
    f->layoutSubviews();
    return f;
}

LoadMoreFooter* LoadMoreFooter::of(ui::ScrollView& scroll) {
    for (auto& s : scroll.subviews())
        if (auto* f = dynamic_cast<LoadMoreFooter*>(s.get())) return f;
    return nullptr;
}

void LoadMoreFooter::layoutSubviews() {
    // Sits right under the content.
    if (scroll_) setFrame(Rect::make(0, scroll_->contentSize().height, scroll_->bounds().width(), kHeight));
    stateLabel()->setFrame(bounds());
}

void LoadMoreFooter::insetFor(bool refreshing) {
    if (!scroll_ || refreshing == insetAdded_) return;
    EdgeInsets in = scroll_->contentInset();
    in.bottom += refreshing ? kHeight : -kHeight;
    insetAdded_ = refreshing;
    scroll_->setContentInset(in);
}

void LoadMoreFooter::beginRefreshing() {
    // After NoMoreData, loading stays blocked until resetNoMoreData() is called.
    if (isHidden() || state() == RefreshState::NoMoreData) return;
    RefreshComponent::beginRefreshing();
}

void LoadMoreFooter::simulatePullUp() {
    // The content may have grown since the last layout, so the footer is first moved to its
    // current end.
    layoutSubviews();
    beginRefreshing();
}

void LoadMoreFooter::endRefreshingWithNoMoreData() {
    // Does nothing when no room was added, so this can also be called outside a refresh.
    // endRefreshing() is not used because it would set Idle.
    insetFor(false);
    setState(RefreshState::NoMoreData);
}

void LoadMoreFooter::resetNoMoreData() {
    // The check keeps a refresh in progress from being reset to Idle with its inset still added.
    if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

void LoadMoreFooter::setHidden(bool h) {
    View::setHidden(h);
    // Ending the refresh gives back the bottom inset, which would otherwise leave a gap under the
    // content.
    if (h && isRefreshing()) endRefreshing();
}

}  // namespace platform::widgets
