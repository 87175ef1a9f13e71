/*
 * Builds the views the red-packet screens have in common, each call returning a new one for the
 * caller to place and fill. Red is the panel colour, and the open and follow-up buttons pair it
 * with gold.
 */
#include "rewards/redpacket/zv_red_packet_look.h"

#include "foundation/util/zv_money.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/makers.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

Color ZVRedPacketLook::red() { return Color::rgb255(226, 60, 48); }
Color ZVRedPacketLook::gold() { return Color::rgb255(255, 214, 102); }

std::shared_ptr<ui::View> ZVRedPacketLook::packetPanel(const Rect& frame) {
    auto panel = ui::make<ui::View>(frame);
    panel->setBackgroundColor(red());
    panel->layer().cornerRadius = 12;
    // Clipping keeps subviews inside the rounded corners.
    panel->layer().masksToBounds = true;
    return panel;
}

std::shared_ptr<ui::Label> ZVRedPacketLook::panelText(const Rect& frame, double size) {
    auto label = ui::makeLabel(frame, size, Color::white(), ui::TextAlignment::Center);
    // Zero lifts the line limit, so texts with line breaks show in full.
    label->numberOfLines = 0;
    return label;
}

std::shared_ptr<ui::Button> ZVRedPacketLook::openButton(const Rect& frame) {
    auto button = ui::makeButton(frame, red(), gold());
    // Half the width gives a circle only for a square frame: 100 by 100 gets radius 50.
    button->layer().cornerRadius = frame.size.width / 2;
    button->layer().borderWidth = 3;
    button->layer().borderColor = Color::rgb255(255, 240, 200);
    if (auto* title = button->titleLabel()) title->font = platform::Font::boldSystemFont(30);
    return button;
}

std::shared_ptr<ui::Button> ZVRedPacketLook::closeButton(double panelWidth) {
    // Leaves 6 points to the right edge: on a panel 300 wide the button runs from 260 to 294.
    auto button = ui::makeButton(Rect::make(panelWidth - 40, 6, 34, 34), Color::white().withAlpha(0.9));
    button->setTitle("×");
    if (auto* title = button->titleLabel()) title->font = platform::Font::systemFont(26);
    return button;
}

std::shared_ptr<ui::Button> ZVRedPacketLook::followUpButton(const Rect& frame) {
    auto button = ui::makeButton(frame, red(), gold());
    button->layer().cornerRadius = 4;
    if (auto* title = button->titleLabel()) title->font = platform::Font::boldSystemFont(17);
    return button;
}

std::string ZVRedPacketLook::yuan(std::int64_t fen) { return ZVMoney::yuan(fen); }
