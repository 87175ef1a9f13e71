/*
 * Shows a red packet as two panels in the same place, a closed one with a draw button and an
 * opened one with the amount, and swaps them by animating alpha. loadFromLayout makes the view,
 * builds the controls and then sets their texts. A draw press goes to the delegate, and showOpened
 * brings the result back and swaps the panels. The close and get controls fade everything out
 * without telling the delegate.
 */
#include "rewards/redpacket/zv_draw_reward_view.h"

#include "foundation/util/zv_money.h"

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/ui/animation.h"
#include "platform/ui/makers.h"
#include "rewards/redpacket/zv_red_packet_look.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

ZVDrawRewardView::ZVDrawRewardView(const Rect& frame) : ui::View(frame) {}

std::shared_ptr<ZVDrawRewardView> ZVDrawRewardView::loadFromLayout(const Rect& frame) {
    auto v = ui::make<ZVDrawRewardView>(frame);
    // build has to come first, because msLangInit writes straight into the controls it creates.
    v->build();
    v->msLangInit();
    return v;
}

void ZVDrawRewardView::build() {
    const double w = bounds().size.width, h = bounds().size.height;
    shadeBackView = ui::make<ui::View>(bounds());
    shadeBackView->setBackgroundColor(Color::black().withAlpha(0.5));
    addSubview(shadeBackView);
    // Centres the packet: a 360 by 640 view puts it at x 50, y 150. Both panels use this frame.
    const Rect packet = Rect::make((w - 260) / 2, (h - 340) / 2, 260, 340);

    drawRewardBackView = ZVRedPacketLook::packetPanel(packet);
    drawRewardTipLabel = ZVRedPacketLook::panelText(Rect::make(20, 60, 220, 60), 18);
    drawRewardBtn = ZVRedPacketLook::openButton(Rect::make(80, 150, 100, 100));
    ui::addTarget(*drawRewardBtn, weakAs<ZVDrawRewardView>(), &ZVDrawRewardView::drawRewardClick);
    drawCloseBtn = ZVRedPacketLook::closeButton(packet.size.width);
    ui::addTarget(*drawCloseBtn, weakAs<ZVDrawRewardView>(), &ZVDrawRewardView::drawRewardCancel);
    for (const std::shared_ptr<ui::View>& c :
         std::initializer_list<std::shared_ptr<ui::View>>{drawRewardTipLabel, drawRewardBtn, drawCloseBtn})
        drawRewardBackView->addSubview(c);
    addSubview(drawRewardBackView);

    openRewardBackView = ZVRedPacketLook::packetPanel(packet);
    // Starts transparent so that the closed panel shows first; showOpened raises it.
    openRewardBackView->setAlpha(0);
    gotRewardLabel = ZVRedPacketLook::panelText(Rect::make(20, 40, 220, 30), 18);
    rewardLabel = ZVRedPacketLook::panelText(Rect::make(20, 90, 220, 60), 44);
    rewardLabel->textColor = ZVRedPacketLook::gold();
    gotRewardTipLabel = ZVRedPacketLook::panelText(Rect::make(20, 170, 220, 40), 14);
    rewarkGetBtn = ZVRedPacketLook::followUpButton(Rect::make(40, 250, 180, 44));
    ui::addTarget(*rewarkGetBtn, weakAs<ZVDrawRewardView>(), &ZVDrawRewardView::rewardGetClick);
    openCloseBtn = ZVRedPacketLook::closeButton(packet.size.width);
    ui::addTarget(*openCloseBtn, weakAs<ZVDrawRewardView>(), &ZVDrawRewardView::rewardGetCancel);
    for (const std::shared_ptr<ui::View>& c : std::initializer_list<std::shared_ptr<ui::View>>{
             gotRewardLabel, rewardLabel, gotRewardTipLabel, rewarkGetBtn, openCloseBtn})
        openRewardBackView->addSubview(c);
    addSubview(openRewardBackView);
}

void ZVDrawRewardView::msLangInit() {
    const std::string p = "drawRewardView.";
    drawRewardBtn->setTitle(MSLocalizedString(p + "drawRewardBtn.title"));
    drawRewardTipLabel->setText(MSLocalizedString(p + "drawRewardTipLabel.text"));
    gotRewardLabel->setText(MSLocalizedString(p + "gotRewardLabel.text"));
    // A zero amount stands here until showOpened sets the real one; running msLangInit again after
    // that brings the zero back.
    rewardLabel->setText(MSFormatv(MSLocalizedString(p + "rewardLabel.format"), 0));
    rewarkGetBtn->setTitle(MSLocalizedString(p + "rewarkGetBtn.title"));
    gotRewardTipLabel->setText(MSLocalizedString(p + "gotRewardTipLabel.text"));
}

void ZVDrawRewardView::drawRewardClick() {
    if (auto host = delegate.lock()) host->drawRewardViewDrawRewardClick();
}

// Changes alphas only, so the view stays in its parent. Its own alpha ends at 0, and showOpened
// does not raise that one, so a result arriving after a close stays invisible.
void ZVDrawRewardView::fadeOut(bool withOpened) {
    auto weak = weakAs<ZVDrawRewardView>();
    ui::animate(kFadeSeconds, [weak, withOpened] {
        auto self = weak.lock();
        if (!self) return;
        if (withOpened) self->openRewardBackView->setAlpha(0);
        self->drawRewardBackView->setAlpha(0);
        self->shadeBackView->setAlpha(0);
        self->setAlpha(0);
    });
}

void ZVDrawRewardView::drawRewardCancel() { fadeOut(false); }
void ZVDrawRewardView::rewardGetClick() { fadeOut(true); }
void ZVDrawRewardView::rewardGetCancel() { fadeOut(true); }

void ZVDrawRewardView::showOpened(const std::optional<std::int64_t>& fen) {
    // Set while the opened panel is still transparent, so the change of text is not seen. An empty
    // value gives the unreadable mark, not a zero amount.
    rewardLabel->setText(
        fen ? MSFormatv(MSLocalizedString("drawRewardView.rewardLabel.format"), ZVRedPacketLook::yuan(*fen))
            : std::string(ZVMoney::kUnreadable));
    auto weak = weakAs<ZVDrawRewardView>();
    ui::animate(
        kFadeSeconds,
        [weak] {
            if (auto self = weak.lock()) self->drawRewardBackView->setAlpha(0);
        },
        [weak](bool) {
            // Starts when the first fade completes, whatever its flag says, so the panels do not
            // cross-fade. The shade goes from alpha 1 down to 0.3, which over its half-transparent
            // black leaves about 0.15 of dimming.
            ui::animate(kOpenSeconds, [weak] {
                auto self = weak.lock();
                if (!self) return;
                self->shadeBackView->setAlpha(kOpenedShade);
                self->openRewardBackView->setAlpha(1);
            });
        });
}
