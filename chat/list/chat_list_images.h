#pragma once
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

// The pictures of the chat's lists by their bundle names ("chatListCellHead",
// "groupPublicHeader", "groupPrivateHeader", "messageSendFail", "newFriends",
// "back"): the bundle's picture when it has one, else one drawn here, so a
// row never shows an empty avatar.
std::shared_ptr<platform::gfx::Image> ZVChatListImage(const std::string& name);
