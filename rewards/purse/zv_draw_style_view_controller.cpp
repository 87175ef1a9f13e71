/*
 * Builds the screen where the user picks one of three payout ways, with a mall entry below them.
 * loadView creates the controls and wires the taps, so it has to run before the methods that write
 * captions or change visibility. The three row taps meet in openForm, which requires a bound phone
 * number, sets up the form kept for that way and pushes it. The money type held here is handed to
 * the form and, together with the language, decides whether the mall entry shows.
 */
#include "rewards/purse/zv_draw_style_view_controller.h"

#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/json.h"
#include "platform/runtime/settings.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "rewards/purse/zv_draw_reward_view_controller.h"
#include "shell/base/zv_title_bar.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

constexpr double kStyleBarHeight = 64, kStyleRowHeight = 64;
const Color kStyleGreen = Color::rgb255(28, 192, 25);

// One payout entry: a full-width row with its caption and a chevron.
std::shared_ptr<ui::Button> styleRow(double y, double width, std::shared_ptr<ui::Label>& caption) {
    // The row is one point shorter than its slot, so the grey root shows through as a dividing
    // line: a row at y 74 ends at 137 and the next begins at 138.
    auto row = ui::makeButton(Rect::make(0, y, width, kStyleRowHeight - 1), Color::black(), Color::white());
    caption = ui::makeLabel(Rect::make(20, 0, width - 60, kStyleRowHeight - 1), 16, Color::rgb255(51, 51, 51));
    auto chevron = ui::makeLabel(Rect::make(width - 30, 0, 16, kStyleRowHeight - 1), 20, Color::rgb255(190, 190, 190));
    chevron->setText("›");
    row->addSubview(caption);
    row->addSubview(chevron);
    return row;
}

bool styleHasBoundPhone() {
    // The phone is a Json value and may hold something other than text, so its type is tested
    // before it is read as a string. A non-string or an empty string counts as not bound.
    const Json& phone = UserModel::shareUserModel()->phone;
    return phone.is_string() && !phone.get<std::string>().empty();
}

}  // namespace

ZVDrawStyleViewController::ZVDrawStyleViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
}

void ZVDrawStyleViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVDrawStyleViewController>(kClassName);
}

void ZVDrawStyleViewController::loadView() {
    ViewController::loadView();
    auto root = view();
    const double W = ui::Screen::bounds().width();
    root->setBackgroundColor(Color::rgb255(242, 242, 242));
    auto look = ZVTitleBar::Look::chevron(kStyleGreen);
    look.width = W;
    auto titleBar = ZVTitleBar::make(*root, look);
    auto bar = titleBar.view;
    mTitleLabel = titleBar.title;
    backBtn = titleBar.back;

    photoBtn = styleRow(kStyleBarHeight + 10, W, phoneBalanceTitleLabel);
    alipayBtn = styleRow(kStyleBarHeight + 10 + kStyleRowHeight, W, alipayBalanceTitleLabel);
    qqBtn = styleRow(kStyleBarHeight + 10 + 2 * kStyleRowHeight, W, qqBalanceTitleLabel);

    // With a 64 point bar and three 64 point rows this gives y 276. The last row ends at 265,
    // which leaves a grey gap of 11.
    mallView = ui::make<ui::View>(Rect::make(0, kStyleBarHeight + 20 + 3 * kStyleRowHeight, W, 80));
    mallView->setBackgroundColor(Color::white());
    goodsIV = std::make_shared<ui::ImageView>(Rect::make(20, 10, 60, 60));
    goodsIV->layer().borderWidth = 1;
    goodsIV->layer().borderColor = Color::rgb255(220, 220, 220);
    zelvoMallTitleLabel = ui::makeLabel(Rect::make(95, 0, W - 140, 80), 16, Color::rgb255(51, 51, 51));
    goodsPoint = ui::make<ui::View>(Rect::make(W - 40, 36, 8, 8));
    goodsPoint->setBackgroundColor(Color::rgb255(255, 59, 48));
    goodsPoint->layer().cornerRadius = 4;
    // Covers the whole entry and is added after the picture, caption and dot, so a tap anywhere on
    // the entry reaches it.
    mallBtn = ui::makeButton(Rect::make(0, 0, W, 80));
    mallView->addSubview(goodsIV);
    mallView->addSubview(zelvoMallTitleLabel);
    mallView->addSubview(goodsPoint);
    mallView->addSubview(mallBtn);

    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{photoBtn, alipayBtn, qqBtn, mallView, bar})
        root->addSubview(v);
    // The buttons belong to this screen, so the targets hold it weakly; a strong pointer would
    // form a cycle and keep the screen alive.
    auto weak = weakAs<ZVDrawStyleViewController>();
    ui::addTarget(*backBtn, weak, &ZVDrawStyleViewController::goBack);
    ui::addTarget(*photoBtn, weak, &ZVDrawStyleViewController::phoneStyleClick);
    ui::addTarget(*alipayBtn, weak, &ZVDrawStyleViewController::alipayStyleClick);
    ui::addTarget(*qqBtn, weak, &ZVDrawStyleViewController::qqStyleClick);
    ui::addTarget(*mallBtn, weak, &ZVDrawStyleViewController::mallClick);
}

void ZVDrawStyleViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    if (!MSLocalizable::shared().isZhHans()) {
        photoBtn->setHidden(true);
        mallView->setHidden(true);
        // Only y changes, from 138 to 64, which puts the row directly under the bar with its width
        // and height kept.
        Rect f = alipayBtn->frame();
        f.origin.y = kStyleBarHeight;
        alipayBtn->setFrame(f);
    }
}

void ZVDrawStyleViewController::msLangInit() {
    mTitleLabel->setText(MSLocalizedString("ZVDrawStyleViewController.mTitleLabel.text"));
    phoneBalanceTitleLabel->setText(MSLocalizedString("ZVDrawStyleViewController.phoneBalanceTitleLabel.text"));
    alipayBalanceTitleLabel->setText(MSLocalizedString("ZVDrawStyleViewController.alipayBalanceTitleLabel.text"));
    qqBalanceTitleLabel->setText(MSLocalizedString("ZVDrawStyleViewController.qqBalanceTitleLabel.text"));
    zelvoMallTitleLabel->setText(MSLocalizedString("ZVDrawStyleViewController.zelvoMallTitleLabel.text"));
}

void ZVDrawStyleViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    refreshViewWithDrawMoneyStyle();
}

void ZVDrawStyleViewController::refreshViewWithDrawMoneyStyle() {
    // The language test is repeated here because this runs on each appearance and would otherwise
    // show the entry that viewDidLoad hid. In simplified Chinese, type 0 shows it and type 1 hides
    // it.
    mallView->setHidden(moneyType_ == 1 || !MSLocalizable::shared().isZhHans());
}

void ZVDrawStyleViewController::openForm(int drawStyle) {
    // Applies to all three ways, and comes before a form is created or changed.
    if (!styleHasBoundPhone()) {
        if (phoneCheckAlert) {
            phoneCheckAlert->message = MSLocalizedString("wallet.withdrawNeedCheckPhoneNum.msg");
            phoneCheckAlert->show();
        }
        return;
    }
    // A reference to the member itself, so the form created on the next line is stored there. Any
    // style other than 0 or 1 falls to the QQ form.
    auto& form = drawStyle == 0 ? phoneStyleVC : drawStyle == 1 ? alipayStyleVC : qqStyleVC;
    // Created at the first tap and then reused, so a form's awaited answer and request key outlast
    // leaving it and coming back.
    if (!form) form = std::make_shared<ZVDrawRewardViewController>();
    // Style and money type are set again at each opening, before the push, because a reused form
    // still holds the values of its last visit.
    form->setDrawStyle(drawStyle);
    form->setMoneyType(moneyType_);
    // The withdrawal ends on the screen that opened this choice, else here.
    form->originScreen = originScreen.expired() ? weakAs<ui::ViewController>() : originScreen;
    if (auto* nav = navigationController()) nav->pushViewController(form, true);
}

void ZVDrawStyleViewController::phoneStyleClick() { openForm(0); }
void ZVDrawStyleViewController::alipayStyleClick() { openForm(1); }
void ZVDrawStyleViewController::qqStyleClick() { openForm(2); }

void ZVDrawStyleViewController::mallClick() {
    // The dot goes at the first tap, even when no page can be opened below.
    goodsPoint->setHidden(true);
    std::string host = platform::Settings::shared().text("web.mall_base_url", "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    // Trailing slashes are gone by now, so the path adds exactly one. A setting made only of
    // slashes ends up empty and opens nothing.
    if (host.empty()) return;
    auto web = std::make_shared<ZVWebViewController>();
    web->setUrl(host + "/exchange/index");
    if (auto* nav = navigationController()) nav->pushViewController(web, true);
}

void ZVDrawStyleViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}
