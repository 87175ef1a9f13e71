#pragma once
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

// The pictures the message screens ship with, drawn once per process at
// two pixels per point: "chat_timeline_bg.png" (the pill behind a time),
// "msg_bubble_left" (the partner's bubble, its tail on the left),
// "msg_bubble_right" (the user's own, tail on the right) and
// "default_avatar" (a head picture's placeholder), "icon_newfriend.png" and
// "icon_stranger.png" (the conversation list's icons). Null for any other name.
class ZVMessagePictures {
public:
    static std::shared_ptr<platform::gfx::Image> named(const std::string& name);
};
