#include "social/invite/zv_invite_screen.h"

#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "social/addressbook/zv_address_book_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {
const Color kInviteBarGreen = Color::rgb255(28, 192, 25);
}  // namespace

void ZVInviteScreen::buildTitleBar(double width) {
    auto weak = weakAs<ZVInviteScreen>();
    auto bar = ui::make<ui::View>(Rect::make(0, 0, width, kTitleBarHeight));
    bar->setBackgroundColor(kInviteBarGreen);
    view()->addSubview(bar);
    auto back = ui::makeButton(Rect::make(0, 20, 60, 44), Color::white());
    back->setTitle("<");
    back->titleLabel()->font = Font::systemFont(20);
    ui::addTarget(*back, weak, &ZVInviteScreen::goBack);
    bar->addSubview(back);
    mTitleLabel = ui::makeLabel(Rect::make(60, 20, width - 120, 44), Font::boldSystemFont(17), Color::white(),
                                ui::TextAlignment::Center);
    bar->addSubview(mTitleLabel);
}

void ZVInviteScreen::buildSearchRow(ui::View& parent, double y, double width, double buttonCornerRadius) {
    searchBackView = ui::make<ui::View>(Rect::make(0, y, width, 58));
    searchBackView->setBackgroundColor(Color::white());
    parent.addSubview(searchBackView);
    searchTF = ui::make<ui::TextField>(Rect::make(15, 12, width - 100, 34));
    searchTF->borderStyle = ui::TextBorderStyle::RoundedRect;
    searchTF->font = Font::systemFont(15);
    searchTF->placeholderColor = Color::rgb(0.6, 0.6, 0.6);
    searchTF->delegate = weakAs<ui::TextFieldDelegate>();
    searchBackView->addSubview(searchTF);
    searchBtn = ui::makeButton(Rect::make(width - 78, 12, 63, 34), Color::white(), kInviteBarGreen);
    searchBtn->layer().cornerRadius = buttonCornerRadius;
    ui::addTarget(*searchBtn, weakAs<ZVInviteScreen>(), &ZVInviteScreen::actionSearch);
    searchBackView->addSubview(searchBtn);
}

void ZVInviteScreen::buildTargets(ui::View& parent, double y, double width) {
    inviteBackView = ui::make<ui::View>(Rect::make(0, y, width, 0));
    parent.addSubview(inviteBackView);
    targets.build(*inviteBackView, width);
    using Action = void (ZVInviteScreen::*)();
    const std::pair<const char*, Action> actions[] = {
        {"wxsession", &ZVInviteScreen::inviteWechatFriend}, {"wxtimeline", &ZVInviteScreen::inviteByWechatCircle},
        {"qq", &ZVInviteScreen::inviteQQFriend},           {"qzone", &ZVInviteScreen::inviteByQQZone},
        {"", &ZVInviteScreen::addAddressFriend},
    };
    auto weak = weakAs<ZVInviteScreen>();
    for (const auto& [target, action] : actions) ui::addTarget(*targets.row(target)->button, weak, action);
}

void ZVInviteScreen::postTo(const std::string& target) {
    ZVPostInvitation(target, inviteTitle, inviteContent, inviteUrlStr, iconImage);
}

void ZVInviteScreen::addAddressFriend() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<ZVAddressBookViewController>(), true);
}

bool ZVInviteScreen::textFieldShouldReturn(ui::TextField&) {
    actionSearch();
    return true;
}
