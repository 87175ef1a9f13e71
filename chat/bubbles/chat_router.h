#pragma once
// Router events: a tap inside a chat row becomes a named event that climbs
// the responder chain (bubble, cell, table, screen) until a responder that
// handles router events takes it; one that none takes ends at the top.
#include <memory>
#include <string>

namespace platform::ui {
class Responder;
class View;
}  // namespace platform::ui

class MessageModel;

inline constexpr const char* kRouterEventChatCellBubbleTapEventName = "kRouterEventChatCellBubbleTapEventName";
inline constexpr const char* kRouterEventTextBubbleTapEventName = "KRouterEventTextBubbleTapEventName";
inline constexpr const char* kRouterEventTextURLTapEventName = "kRouterEventTextURLTapEventName";
inline constexpr const char* kRouterEventImageBubbleTapEventName = "kRouterEventImageBubbleTapEventName";
inline constexpr const char* kRouterEventChatCellVideoTapEventName = "kRouterEventChatCellVideoTapEventName";
inline constexpr const char* kRouterEventLocationBubbleTapEventName = "kRouterEventLocationBubbleTapEventName";
inline constexpr const char* kRouterEventAudioBubbleTapEventName = "kRouterEventAudioBubbleTapEventName";
inline constexpr const char* kRouterEventChatHeadImageTapEventName = "kRouterEventChatHeadImageTapEventName";
inline constexpr const char* kResendButtonTapEventName = "kResendButtonTapEventName";

// What travels with an event: "message" (the row's record), "url" (a text
// link's address) and "kShouldResendCell" (the row whose resend was tapped).
struct RouterUserInfo {
    std::shared_ptr<MessageModel> message;
    std::string url;
    std::shared_ptr<platform::ui::View> kShouldResendCell;
};

// A responder that handles router events (the chat screen). Others pass
// them on by not being one.
class RouterEventResponder {
public:
    virtual ~RouterEventResponder() = default;
    virtual void routerEventWithName(const std::string& name, const RouterUserInfo& userInfo) = 0;
};

// Sends an event from a responder: it goes to the first responder of the
// chain, starting with `from` itself, that handles router events.
void routerEventWithName(platform::ui::Responder& from, const std::string& name, const RouterUserInfo& userInfo);
// Passes an event on from a handler to the responders above it.
void routerEventPassOn(platform::ui::Responder& handler, const std::string& name, const RouterUserInfo& userInfo);
