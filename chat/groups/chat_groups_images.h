#pragma once
#include <memory>
#include <string>

#include "shell/base/zv_title_bar.h"

namespace platform::gfx {
class Image;
}

// The pictures of the group screens by their bundle names: the delete badge
// "group_invitee_delete", the add tile "group_participant_add" and its
// pressed form "group_participant_addHL"; the chat lists' own
// ("chatListCellHead", "back") come from ZVChatListImage. The bundle's
// picture wins; without one the picture is drawn here once per process.
std::shared_ptr<platform::gfx::Image> ZVChatGroupsImage(const std::string& name);

// The green bar of the group detail and its message settings, `width` wide:
// the back picture, the plain 17-point title.
ZVTitleBar::Look ZVChatGroupsBarLook(double width);
