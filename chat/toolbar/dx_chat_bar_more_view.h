#pragma once
#include <memory>

#include "platform/ui/view.h"

namespace platform::ui {
class Button;
}

class DXChatBarMoreView;

// What the more panel's buttons ask of the chat screen; each is optional.
class DXChatBarMoreViewDelegate {
public:
    virtual ~DXChatBarMoreViewDelegate() = default;
    virtual void moreViewTakePicAction(DXChatBarMoreView&) {}
    virtual void moreViewPhotoAction(DXChatBarMoreView&) {}
    virtual void moreViewLocationAction(DXChatBarMoreView&) {}
    virtual void moreViewAudioCallAction(DXChatBarMoreView&) {}
    virtual void moreViewVideoCallAction(DXChatBarMoreView&) {}
};

enum class ChatMoreViewType { Chat = 0, Group = 1 };

// The panel below the bar's strip with the album, location and camera
// buttons and, in a one-to-one chat, the video call (the audio call is made
// hidden). 150 high in a one-to-one chat, 80 in a group; any other type
// keeps the height it was made with.
class DXChatBarMoreView : public platform::ui::View {
public:
    static constexpr double kButtonSide = 50;

    static std::shared_ptr<DXChatBarMoreView> initWithFrame(const platform::Rect& frame, int type);
    DXChatBarMoreView(const platform::Rect& frame, int type);

    std::weak_ptr<DXChatBarMoreViewDelegate> delegate;
    std::shared_ptr<platform::ui::Button> photoButton, takePicButton, locationButton, videoButton, audioCallButton,
        videoCallButton;

    void photoAction();
    void locationAction();
    void takePicAction();
    void takeAudioCallAction();
    void takeVideoCallAction();

private:
    void setupSubviewsForType(int type);
};
