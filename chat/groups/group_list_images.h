#pragma once
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

// The pictures of the group screens by their bundle names: "add" (create a
// group) and "nav_createGroup" (the public groups), in the chat's bar colour,
// drawn here when the bundle has none; any other name as the chat's
// lists have it (ZVChatListImage).
std::shared_ptr<platform::gfx::Image> ZVGroupListImage(const std::string& name);
