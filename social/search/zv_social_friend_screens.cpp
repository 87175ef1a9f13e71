/*
 * Registers four social screens by calling each class's own registerScreen, so the class, not this
 * function, decides the name the screen factory knows it by.
 */
#include "social/search/zv_social_friend_screens.h"

#include "social/friends/zv_friend_contacts_view_controller.h"
#include "social/friends/zv_new_friends_view_controller.h"
#include "social/search/zv_add_friends_view_controller.h"
#include "social/search/zv_user_search_view_controller.h"

void ZVRegisterSocialFriendScreens() {
    ZVFriendContactsViewController::registerScreen();
    ZVNewFriendsViewController::registerScreen();
    ZVAddFriendsViewController::registerScreen();
    ZVUserSearchViewController::registerScreen();
}
