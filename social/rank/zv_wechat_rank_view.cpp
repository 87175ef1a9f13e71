/*
 * Describes the prompt in a builder function and joins it to the view class by name. registerNib
 * stores buildWechatRankNib under the class name; loadFromNib creates the view, whose constructor
 * binds outlets and actions, and then has the layout fill it. The outlet and action strings in the
 * builder must therefore equal those in the constructor. The title, text and open button get their
 * wording only after loading, and a tap ends in a call on the weakly held delegate.
 */
#include "social/rank/zv_wechat_rank_view.h"

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/json.h"
#include "platform/ui/screen_factory.h"
#include "shell/statistics/zv_statistics_mgr.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

const Color kWechatRankGreen = Color::rgb255(26, 173, 25);
constexpr double kWechatRankCardWidth = 270;
constexpr double kWechatRankCardHeight = 340;
constexpr double kWechatRankBannerHeight = 150;

// Makes a centred label under the given outlet name; its text stays unset until loadFromNib fills
// it.
std::shared_ptr<ui::Label> wechatRankLabel(ui::NibBuilder& b, ui::View* parent, const char* outlet, const Rect& frame,
                                           const platform::Font& font, const Color& colour) {
    auto label = b.add<ui::Label>(parent, outlet, frame);
    label->font = font;
    label->textColor = colour;
    label->textAlignment = ui::TextAlignment::Center;
    return label;
}

// One step of the podium on the card's banner, with its place on it.
void wechatRankStep(ui::NibBuilder& b, ui::View* banner, double x, double height, const char* place) {
    // The steps share the banner's bottom edge: a height of 82 starts at 150 - 82 = 68. The number
    // reaches down to 30 inside the step, so a step has to be at least that high to hold it.
    auto step = b.add<ui::View>(banner, "", Rect::make(x, kWechatRankBannerHeight - height, 56, height));
    step->setBackgroundColor(Color::white().withAlpha(0.85));
    auto number = b.add<ui::Label>(step.get(), "", Rect::make(0, 6, 56, 24));
    number->font = platform::Font::boldSystemFont(20);
    number->textColor = kWechatRankGreen;
    number->textAlignment = ui::TextAlignment::Center;
    number->setText(place);
}

// The prompt's layout: the dimmed screen, the card in its middle (banner
// with the podium, title, text, open button) and the close control on the
// card's corner.
void buildWechatRankNib(ui::NibBuilder& b) {
    auto* root = b.root().get();
    root->setBackgroundColor(Color::black().withAlpha(0.6));
    auto card =
        b.add<ui::View>(root, "imageBackView", Rect::make(25, 114, kWechatRankCardWidth, kWechatRankCardHeight));
    card->setBackgroundColor(Color::white());
    // Clipping makes the banner, which fills the card's top with square corners, follow the card's
    // rounded ones.
    card->setClipsToBounds(true);
    card->layer().cornerRadius = 10;
    auto banner = b.add<ui::View>(card.get(), "", Rect::make(0, 0, kWechatRankCardWidth, kWechatRankBannerHeight));
    banner->setBackgroundColor(kWechatRankGreen);
    // Steps 56 wide at 49, 107 and 165 leave gaps of 2 and the same margin of 49 on both sides of
    // the 270 wide card.
    wechatRankStep(b, banner.get(), 49, 56, "2");
    wechatRankStep(b, banner.get(), 107, 82, "1");
    wechatRankStep(b, banner.get(), 165, 40, "3");
    wechatRankLabel(b, card.get(), "titleLabel", Rect::make(15, 164, 240, 26), platform::Font::boldSystemFont(18),
                    Color::rgb255(51, 51, 51));
    auto text = wechatRankLabel(b, card.get(), "contentLabel", Rect::make(20, 196, 230, 62),
                                platform::Font::systemFont(14), Color::rgb255(120, 120, 120));
    text->numberOfLines = 3;
    auto open = b.add<ui::Button>(card.get(), "openBtn", Rect::make(35, 274, 200, 44));
    open->setBackgroundColor(kWechatRankGreen);
    open->setTitleColor(Color::white());
    open->layer().cornerRadius = 22;
    b.action(*open, ui::ControlEventTouchUpInside, "wechatRank:");
    // Added after the banner so that it lies in front of it; the white sign needs the green behind
    // it to be seen.
    auto close = b.add<ui::Button>(card.get(), "closeBtn", Rect::make(kWechatRankCardWidth - 40, 6, 34, 34));
    close->setTitle("×");
    close->setTitleColor(Color::white());
    b.action(*close, ui::ControlEventTouchUpInside, "wechatRankClose:");
}

}  // namespace

ZVWechatRankView::ZVWechatRankView() {
    bindOutlet("imageBackView", imageBackView);
    bindOutlet("titleLabel", titleLabel);
    bindOutlet("contentLabel", contentLabel);
    bindOutlet("openBtn", openBtn);
    bindOutlet("closeBtn", closeBtn);
    // loadFromNib returns a plain View, so the card and the delegate are also bound under property
    // names that ZVWechatRankViewDelegate declares.
    bindProperty(ZVWechatRankViewDelegate::kImageBackViewProperty, imageBackView);
    bindProperty(ZVWechatRankViewDelegate::kDelegateProperty, delegate);
    bindAction("wechatRank:", [this](ui::Responder*) { wechatRank(); });
    bindAction("wechatRankClose:", [this](ui::Responder*) { wechatRankClose(); });
}

void ZVWechatRankView::registerNib() { ui::Nib::registerNib(kClassName, buildWechatRankNib); }

std::shared_ptr<ui::View> ZVWechatRankView::loadFromNib() {
    auto prompt = std::make_shared<ZVWechatRankView>();
    // Loading fills the outlets bound in the constructor. The three used below are checked first,
    // so a layout without one of them still gives a prompt.
    if (!ui::Nib::loadInto(kClassName, *prompt)) return nullptr;
    if (prompt->titleLabel) prompt->titleLabel->setText(MSLocalizedString("ZVWechatRankView.titleLabel.text"));
    if (prompt->contentLabel) prompt->contentLabel->setText(MSLocalizedString("ZVWechatRankView.contentLabel.text"));
    if (prompt->openBtn) prompt->openBtn->setTitle(MSLocalizedString("ZVWechatRankView.openBtn.title"));
    return prompt;
}

void ZVWechatRankView::wechatRank() {
    ZVAppInstance::statisticsMgr()->event(kEventName, Json{{"open", "onclick"}});
    // Nothing here removes the prompt; that is left to the delegate. Once the delegate is gone
    // lock() gives null, and a tap on open only records the event.
    if (auto d = delegate.lock()) d->openWechatRank();
}

// Unlike wechatRank, this records no event.
void ZVWechatRankView::wechatRankClose() {
    if (auto d = delegate.lock()) d->closeWechatRank();
}
