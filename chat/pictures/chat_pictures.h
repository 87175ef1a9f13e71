#pragma once
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

// The pictures of the chat's rows and input bar. The bundle's own picture of
// a name wins; without one the chat draws it (once per process, two pixels a
// point): the bubble backgrounds "chat_sender_bg" / "chat_receiver_bg", the
// video play button, the location preview, the voice frames, the download
// failure, the head placeholder, the send failure, the bar's buttons and
// backgrounds, the more panel's buttons, the recording levels
// "VoiceSearchFeedback001" to "020", and the call screen's background
// "callBg" and toggles "call_silence" / "call_out" (with "_h" while on). A
// name it does not know gives null.
class ChatPictures {
public:
    static std::shared_ptr<platform::gfx::Image> named(const std::string& name);
    // Only the drawn picture (tests compare it with what the bundle has).
    static std::shared_ptr<platform::gfx::Image> drawn(const std::string& name);
};
