#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

// The red-packet screens' shared look: the red panel, its texts, the gold
// open button, the close cross and the follow-up button, and money in yuan.
class ZVRedPacketLook {
public:
    ZVRedPacketLook() = delete;

    static platform::Color red();
    static platform::Color gold();
    static std::shared_ptr<platform::ui::View> packetPanel(const platform::Rect& frame);
    // White, centred, as many lines as needed.
    static std::shared_ptr<platform::ui::Label> panelText(const platform::Rect& frame, double size);
    static std::shared_ptr<platform::ui::Button> openButton(const platform::Rect& frame);
    // A cross at the top right of a panel that wide.
    static std::shared_ptr<platform::ui::Button> closeButton(double panelWidth);
    static std::shared_ptr<platform::ui::Button> followUpButton(const platform::Rect& frame);
    // Fen as yuan with two decimals ("0.05", "12.34"), exactly.
    static std::string yuan(std::int64_t fen);
};
