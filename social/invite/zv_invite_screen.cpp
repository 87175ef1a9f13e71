/*
 * Supplies the parts the invitation screens have in common: the title bar, the search row, the
 * rows of invite targets and the posting of the message. A subclass calls the build methods once
 * its view exists, fills in the title, content, link and icon before a target can be tapped, and
 * provides actionSearch.
 */
#include "social/invite/zv_invite_screen.h"

#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "shell/base/zv_title_bar.h"
#include "social/addressbook/zv_address_book_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {
const Color kInviteBarGreen = Color::rgb255(28, 192, 25);
}  // namespace

void ZVInviteScreen::buildTitleBar() {
    auto bar = ZVTitleBar::make(*view(), kInviteBarGreen);
    ui::addTarget(*bar.back, weakAs<ZVInviteScreen>(), &ZVInviteScreen::goBack);
    mTitleLabel = bar.title;
}

void ZVInviteScreen::buildSearchRow(ui::View& parent, double y, double width, double buttonCornerRadius) {
    searchBackView = ui::make<ui::View>(Rect::make(0, y, width, 58));
    searchBackView->setBackgroundColor(Color::white());
    parent.addSubview(searchBackView);
    // With a width of 375 the field spans 15 to 290 and the button 297 to 360, leaving 15 points
    // at either side.
    searchTF = ui::make<ui::TextField>(Rect::make(15, 12, width - 100, 34));
    searchTF->borderStyle = ui::TextBorderStyle::RoundedRect;
    searchTF->font = Font::systemFont(15);
    searchTF->placeholderColor = Color::rgb(0.6, 0.6, 0.6);
    searchTF->delegate = weakAs<ui::TextFieldDelegate>();
    searchBackView->addSubview(searchTF);
    searchBtn = ui::makeButton(Rect::make(width - 78, 12, 63, 34), Color::white(), kInviteBarGreen);
    searchBtn->layer().cornerRadius = buttonCornerRadius;
    // actionSearch is virtual, so the tap reaches the subclass's own search.
    ui::addTarget(*searchBtn, weakAs<ZVInviteScreen>(), &ZVInviteScreen::actionSearch);
    searchBackView->addSubview(searchBtn);
}

void ZVInviteScreen::buildTargets(ui::View& parent, double y, double width) {
    inviteBackView = ui::make<ui::View>(Rect::make(0, y, width, 0));
    parent.addSubview(inviteBackView);
    // Has to come before the loop below, which dereferences the rows it makes.
    targets.build(*inviteBackView, width);
    using Action = void (ZVInviteScreen::*)();
    const std::pair<const char*, Action> actions[] = {
        {"wxsession", &ZVInviteScreen::inviteWechatFriend},
        {"wxtimeline", &ZVInviteScreen::inviteByWechatCircle},
        {"qq", &ZVInviteScreen::inviteQQFriend},
        {"qzone", &ZVInviteScreen::inviteByQQZone},
        {"", &ZVInviteScreen::addAddressFriend},
    };
    auto weak = weakAs<ZVInviteScreen>();
    for (const auto& [target, action] : actions) ui::addTarget(*targets.row(target)->button, weak, action);
}

void ZVInviteScreen::postTo(const std::string& target) {
    // The fields are read at the tap, so a message changed after the rows were built is the one
    // posted.
    ZVPostInvitation(target, inviteTitle, inviteContent, inviteUrlStr, iconImage);
}

void ZVInviteScreen::addAddressFriend() {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<ZVAddressBookViewController>(), true);
}

bool ZVInviteScreen::textFieldShouldReturn(ui::TextField&) {
    // The return key starts the same search as the button, including its check for an empty field.
    actionSearch();
    return true;
}
