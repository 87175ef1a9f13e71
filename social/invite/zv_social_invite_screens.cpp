/*
 * Calls the static registration of four screen classes in turn; it must run before the factory is
 * asked for one of them by name.
 */
#include "social/invite/zv_social_invite_screens.h"

#include "social/addressbook/zv_address_book_view_controller.h"
#include "social/follow/zv_follow_view_controller.h"
#include "social/invite/zv_add_follow_view_controller.h"
#include "social/invite/zv_circle_invite_friend_view_controller.h"

void ZVRegisterSocialInviteScreens() {
    ZVFollowViewController::registerScreen();
    ZVAddressBookViewController::registerScreen();
    ZVAddFollowViewController::registerScreen();
    ZVCircleInviteFriendViewController::registerScreen();
}
