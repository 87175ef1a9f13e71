/*
 * Draws the chat's pictures in code and hands them out by name. A request goes through
 * chatPictureKey, which drops a ".png" ending, and ChatPictures::named asks the bundle before it
 * falls back to drawn. There a cache held for the life of the process calls chatDraw, which
 * matches the name and picks a painter. The painters run inside chatPaint, which owns the canvas;
 * the round buttons, tiles and toggles first set colours and line width and then call a chatFigure
 * function that draws with them. A new picture therefore needs a painter and a branch or table
 * entry in chatDraw.
 */
#include "chat/pictures/chat_pictures.h"

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <numbers>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
namespace gfx = platform::gfx;

namespace {

// Pixels per point. Half-point coordinates in the painters rely on it: at 2, a length of 0.5 is
// exactly one pixel.
constexpr double kChatPicturesScale = 2;
const Color kChatSenderFill = Color::rgb255(158, 234, 106);
const Color kChatSenderEdge = Color::rgb255(130, 206, 82);
const Color kChatReceiverEdge = Color::rgb255(214, 216, 220);
const Color kChatIconGrey = Color::rgb255(120, 124, 130);
const Color kChatBarIcon = Color::rgb255(110, 114, 120);

using ChatPainter = std::function<void(gfx::Context&)>;

// Painters give coordinates in points and the context applies the scale, so the 40 x 50 bubble has
// 80 x 100 pixels. paint has finished before the image is returned, which is why callers may pass
// lambdas that capture their arguments by reference.
std::shared_ptr<gfx::Image> chatPaint(Size size, const ChatPainter& paint) {
    gfx::Context ctx(size, kChatPicturesScale);
    paint(ctx);
    return ctx.image();
}

// A rounded body with a small tail 12 to 24 points below the top, on the
// right for the user's own messages. 40 x 50, so the stretch point (5, 35)
// or (35, 35) lies below the tail.
std::shared_ptr<gfx::Image> chatBubble(bool sender) {
    return chatPaint({40, 50}, [sender](gfx::Context& ctx) {
        // The 1-point edge is centred on its path, so the half-point inset keeps it inside the
        // canvas. The sender's body spans x 0.5 to 34.5 and the receiver's 5.5 to 39.5, leaving 5
        // points for the tail on the other side.
        const Rect body = Rect::make(sender ? 0.5 : 5.5, 0.5, 34, 49);
        ctx.setFillColor(sender ? kChatSenderFill : Color::white());
        ctx.setStrokeColor(sender ? kChatSenderEdge : kChatReceiverEdge);
        ctx.setLineWidth(1);
        ctx.beginPath();
        ctx.addPath(gfx::Path::roundedRect(body, 6));
        ctx.fillAndStrokePath();
        // Both tails come from one formula, with dir pointing away from the body. For the sender x
        // is 34.5, so the tail runs from 33.5 to its tip at 39.5; for the receiver x is 5.5,
        // giving 6.5 and a tip at 0.5. The base starts 1 point inside the body so that no gap
        // shows.
        const double x = sender ? body.maxX() : body.minX();
        const double dir = sender ? 1 : -1;
        ctx.beginPath();
        ctx.moveTo(Point{x - dir, 12});
        ctx.lineTo(Point{x + dir * 5, 17});
        ctx.lineTo(Point{x - dir, 22});
        ctx.closePath();
        ctx.fillAndStrokePath();
        // The tail's join with the body, drawn over the edge.
        ctx.setFillColor(sender ? kChatSenderFill : Color::white());
        // Closing the tail's path also strokes its base, at x 33.5 for the sender and 6.5 for the
        // receiver. This patch, x 32.5 to 34.5 or 5.5 to 7.5, hides that line. It is inset half a
        // point at top and bottom to spare the slanted edges, and it has to come after both
        // strokes.
        ctx.fillRect(Rect::make(sender ? x - 2 : x, 12.5, 2, 9));
    });
}

// A loudspeaker with `waves` arcs, facing right (the user's own) or left.
std::shared_ptr<gfx::Image> chatVoiceFrame(bool sender, int waves) {
    return chatPaint({25, 25}, [sender, waves](gfx::Context& ctx) {
        // The receiver's frame is the same drawing mirrored: x becomes 25 - x, so the dot centred
        // at 8 lands at 17. The transform has to be set before anything is drawn.
        if (!sender) {
            ctx.translate(25, 0);
            ctx.scaleBy(-1, 1);
        }
        ctx.setFillColor(Color::rgb255(70, 74, 80));
        ctx.fillEllipse(Rect::make(6, 10.5, 4, 4));
        ctx.setStrokeColor(Color::rgb255(70, 74, 80));
        ctx.setLineWidth(1.8);
        ctx.setLineCap(gfx::LineCap::Round);
        // The arcs share the dot's centre and have radii 5, 9 and 13. With the third one the
        // stroke reaches x = 8 + 13 + 0.9 = 21.9, still inside the 25-point canvas. With waves 0
        // the loop is skipped and the dot stands alone.
        for (int i = 1; i <= waves; ++i) {
            ctx.beginPath();
            ctx.addArc(Point{8, 12.5}, 4.0 * i + 1, -std::numbers::pi / 4, std::numbers::pi / 4, true);
            ctx.strokePath();
        }
    });
}

std::shared_ptr<gfx::Image> chatVideoPlay() {
    return chatPaint({50, 50}, [](gfx::Context& ctx) {
        // Black at 45 percent, so the video's picture stays visible through the disc.
        ctx.setFillColor(Color::white(0, 0.45));
        ctx.fillEllipse(Rect::make(2, 2, 46, 46));
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(2);
        // A 2-point line on the circle from 3 to 47 covers 2 to 48, so the ring's outer rim
        // matches the disc's.
        ctx.strokeEllipse(Rect::make(3, 3, 44, 44));
        ctx.setFillColor(Color::white());
        ctx.beginPath();
        // The triangle is placed by its centre of mass, (20 + 36 + 20) / 3 = 25.3, not by its
        // bounding box, whose middle is at 28. That makes it look centred in the disc.
        ctx.moveTo(Point{20, 15});
        ctx.lineTo(Point{36, 25});
        ctx.lineTo(Point{20, 35});
        ctx.closePath();
        ctx.fillPath();
    });
}

// A small street map with a pin, the address band along its bottom.
std::shared_ptr<gfx::Image> chatLocationPreview() {
    return chatPaint({95, 95}, [](gfx::Context& ctx) {
        ctx.setFillColor(Color::rgb255(236, 232, 222));
        ctx.beginPath();
        ctx.addPath(gfx::Path::roundedRect(Rect::make(0, 0, 95, 95), 6));
        ctx.fillPath();
        ctx.setFillColor(Color::rgb255(196, 224, 176));
        ctx.fillRect(Rect::make(12, 10, 26, 20));
        ctx.setFillColor(Color::rgb255(170, 210, 240));
        ctx.fillRect(Rect::make(58, 40, 30, 18));
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(4);
        ctx.beginPath();
        // Two separate lines in one path: the second moveTo starts a new stretch without joining
        // it to the first, and one stroke paints both.
        ctx.moveTo(Point{0, 36});
        ctx.lineTo(Point{95, 30});
        ctx.moveTo(Point{48, 0});
        ctx.lineTo(Point{44, 95});
        ctx.strokePath();
        ctx.setFillColor(Color::rgb255(232, 76, 61));
        // Head and point overlap and share one colour, so they read as one shape: a circle centred
        // at (46, 26) and a triangle whose tip is at (46, 42). The white dot has the same centre
        // and must follow both fills.
        ctx.fillEllipse(Rect::make(38, 18, 16, 16));
        ctx.beginPath();
        ctx.moveTo(Point{39, 28});
        ctx.lineTo(Point{46, 42});
        ctx.lineTo(Point{53, 28});
        ctx.closePath();
        ctx.fillPath();
        ctx.setFillColor(Color::white());
        ctx.fillEllipse(Rect::make(43, 23, 6, 6));
        // The band is half-transparent black over the bottom 33 points, 62 to 95. Only its lower
        // corners are rounded, with the map's radius of 6; square ones would stick out beyond the
        // map's rounded corners.
        ctx.setFillColor(Color::white(0, 0.5));
        ctx.beginPath();
        ctx.addPath(gfx::Path::roundedRect(Rect::make(0, 62, 95, 33), 6, gfx::BottomLeft | gfx::BottomRight));
        ctx.fillPath();
    });
}

std::shared_ptr<gfx::Image> chatDownloadFail() {
    return chatPaint({120, 120}, [](gfx::Context& ctx) {
        ctx.fillRect(Rect::make(0, 0, 120, 120), Color::rgb255(226, 228, 232));
        ctx.setStrokeColor(Color::rgb255(160, 164, 170));
        ctx.setLineWidth(3);
        ctx.strokeRect(Rect::make(30, 36, 60, 48));
        ctx.beginPath();
        ctx.moveTo(Point{34, 80});
        ctx.lineTo(Point{52, 60});
        ctx.lineTo(Point{64, 72});
        ctx.lineTo(Point{74, 62});
        ctx.lineTo(Point{86, 80});
        ctx.strokePath();
        ctx.setStrokeColor(Color::rgb255(232, 76, 61));
        // The cross is centred at (84, 42), over the frame's upper right corner region, and is
        // drawn last to lie on top. It keeps the 3-point line width set for the frame.
        ctx.beginPath();
        ctx.moveTo(Point{72, 30});
        ctx.lineTo(Point{96, 54});
        ctx.moveTo(Point{96, 30});
        ctx.lineTo(Point{72, 54});
        ctx.strokePath();
    });
}

std::shared_ptr<gfx::Image> chatHeadPlaceholder() {
    return chatPaint({80, 80}, [](gfx::Context& ctx) {
        ctx.fillRect(Rect::make(0, 0, 80, 80), Color::rgb255(205, 210, 218));
        ctx.setFillColor(Color::rgb255(245, 246, 248));
        ctx.fillEllipse(Rect::make(26, 14, 28, 28));
        // The shoulders are an ellipse reaching down to y = 106. The canvas ends at 80 and cuts it
        // off, which leaves just the upper curve.
        ctx.fillEllipse(Rect::make(12, 46, 56, 60));
    });
}

std::shared_ptr<gfx::Image> chatSendFail() {
    return chatPaint({20, 20}, [](gfx::Context& ctx) {
        ctx.setFillColor(Color::rgb255(232, 62, 52));
        ctx.fillEllipse(Rect::make(1, 1, 18, 18));
        ctx.setFillColor(Color::white());
        // The bar and the dot of an exclamation mark, both centred on x = 10, the middle of the
        // disc. The bar ends at 12 and the dot begins at 13.5.
        ctx.fillRect(Rect::make(9, 4.5, 2, 7.5));
        ctx.fillEllipse(Rect::make(8.8, 13.5, 2.4, 2.4));
    });
}

std::shared_ptr<gfx::Image> chatToolbarBackground() {
    return chatPaint({20, 46}, [](gfx::Context& ctx) {
        ctx.fillRect(Rect::make(0, 0, 20, 46), Color::rgb255(244, 244, 246));
        // A hairline of one pixel along the top. The row that chatDraw stretches is at y = 10, so
        // the line keeps its thickness when the bar grows.
        ctx.fillRect(Rect::make(0, 0, 20, 0.5), Color::rgb255(200, 200, 204));
    });
}

// A round 36-point button with a figure in the bar's grey (blue when pressed).
std::shared_ptr<gfx::Image> chatBarButton(const std::function<void(gfx::Context&)>& figure, bool pressed) {
    return chatPaint({36, 36}, [&](gfx::Context& ctx) {
        // Stroke and fill both get the tone because some figures stroke and others fill. A figure
        // that sets no colour of its own thereby follows the pressed state.
        const Color tone = pressed ? Color::rgb255(0, 122, 255) : kChatBarIcon;
        ctx.setStrokeColor(tone);
        ctx.setFillColor(tone);
        ctx.setLineWidth(1.5);
        // With its 1.5-point line the ring covers 4 to 32, a 28-point circle in a 36-point
        // picture. Its centre (18, 18) is the point the bar's figures are laid out around.
        ctx.strokeEllipse(Rect::make(4.75, 4.75, 26.5, 26.5));
        figure(ctx);
    });
}

void chatFigurePlus(gfx::Context& ctx) {
    ctx.fillRect(Rect::make(17.25, 11, 1.5, 14));
    ctx.fillRect(Rect::make(11, 17.25, 14, 1.5));
}

void chatFigureFace(gfx::Context& ctx) {
    ctx.fillEllipse(Rect::make(12.5, 13, 3, 3.5));
    ctx.fillEllipse(Rect::make(20.5, 13, 3, 3.5));
    ctx.beginPath();
    // The arc runs from 30 to 150 degrees. As y grows downward, that is the lower part of the
    // circle, a smile. Its thickness is the 1.5 left by chatBarButton.
    ctx.addArc(Point{18, 18}, 6.5, std::numbers::pi / 6, std::numbers::pi * 5 / 6, true);
    ctx.strokePath();
}

void chatFigureKeyboard(gfx::Context& ctx) {
    ctx.strokeRect(Rect::make(10, 12.5, 16, 11));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col) ctx.fillRect(Rect::make(11.8 + col * 3.6, 14.4 + row * 3.2, 2, 1.8));
    ctx.fillRect(Rect::make(14, 20.8, 8, 1.4));
}

void chatFigureMicrophone(gfx::Context& ctx) {
    ctx.beginPath();
    // A radius of 3 is half the width of 6, which turns the rectangle into a capsule. The half
    // circle below it bottoms out at 17 + 6 = 23, exactly where the stem begins.
    ctx.addPath(gfx::Path::roundedRect(Rect::make(15, 9.5, 6, 11), 3));
    ctx.fillPath();
    ctx.beginPath();
    ctx.addArc(Point{18, 17}, 6, 0, std::numbers::pi, true);
    ctx.strokePath();
    ctx.fillRect(Rect::make(17.25, 23, 1.5, 4));
}

std::shared_ptr<gfx::Image> chatRecordBackground(bool pressed) {
    auto image = chatPaint({30, 30}, [pressed](gfx::Context& ctx) {
        // Just the fill depends on the state. Edge, size and corners are the same in both
        // pictures, so swapping them on a press moves nothing.
        ctx.setFillColor(pressed ? Color::rgb255(198, 200, 204) : Color::rgb255(250, 250, 251));
        ctx.setStrokeColor(Color::rgb255(190, 192, 196));
        ctx.setLineWidth(1);
        ctx.beginPath();
        ctx.addPath(gfx::Path::roundedRect(Rect::make(0.5, 0.5, 29, 29), 6));
        ctx.fillAndStrokePath();
    });
    return image;
}

// The more panel's 50-point buttons: a white rounded tile with a figure in
// its colour (darker while pressed).
std::shared_ptr<gfx::Image> chatMoreButton(Color tone, bool pressed, const std::function<void(gfx::Context&)>& figure) {
    return chatPaint({50, 50}, [&](gfx::Context& ctx) {
        ctx.setFillColor(pressed ? Color::rgb255(222, 224, 228) : Color::white());
        ctx.setStrokeColor(Color::rgb255(210, 212, 216));
        ctx.setLineWidth(1);
        ctx.beginPath();
        ctx.addPath(gfx::Path::roundedRect(Rect::make(0.5, 0.5, 49, 49), 10));
        ctx.fillAndStrokePath();
        // Set after the tile is painted, since the tile uses its own fill, edge and line width.
        // The figure runs last, so changes it makes to the context, such as a thicker line, affect
        // nothing else.
        ctx.setFillColor(tone);
        ctx.setStrokeColor(tone);
        ctx.setLineWidth(2);
        figure(ctx);
    });
}

void chatFigurePhoto(gfx::Context& ctx) {
    ctx.strokeRect(Rect::make(12, 15, 26, 20));
    ctx.beginPath();
    ctx.moveTo(Point{14, 33});
    ctx.lineTo(Point{22, 24});
    ctx.lineTo(Point{28, 30});
    ctx.lineTo(Point{31, 27});
    ctx.lineTo(Point{36, 33});
    ctx.closePath();
    ctx.fillPath();
    ctx.fillEllipse(Rect::make(29, 18, 5, 5));
}

void chatFigurePin(gfx::Context& ctx) {
    ctx.fillEllipse(Rect::make(16, 11, 18, 18));
    ctx.beginPath();
    ctx.moveTo(Point{17.5, 24});
    ctx.lineTo(Point{25, 39});
    ctx.lineTo(Point{32.5, 24});
    ctx.closePath();
    ctx.fillPath();
    // The hole is painted white, not cut out, so it stays white on the darker pressed tile. This
    // overrides the tone passed in, so it must come after the red head and point.
    ctx.setFillColor(Color::white());
    ctx.fillEllipse(Rect::make(21.5, 16.5, 7, 7));
}

void chatFigureCamera(gfx::Context& ctx) {
    ctx.beginPath();
    ctx.addPath(gfx::Path::roundedRect(Rect::make(11, 17, 28, 19), 3));
    ctx.strokePath();
    // The hump sits directly on the body: it ends at y = 17, where the outline starts.
    ctx.fillRect(Rect::make(19, 13, 12, 4));
    ctx.strokeEllipse(Rect::make(19.5, 20.5, 11, 11));
}

void chatFigureHandset(gfx::Context& ctx) {
    // Replaces the tile's 2-point line. The handset is nothing but this thick stroke with round
    // ends, an arc from 108 to 252 degrees that bulges to the left.
    ctx.setLineWidth(5);
    ctx.setLineCap(gfx::LineCap::Round);
    ctx.beginPath();
    ctx.addArc(Point{25, 25}, 10, std::numbers::pi * 0.6, std::numbers::pi * 1.4, true);
    ctx.strokePath();
}

void chatFigureVideoCamera(gfx::Context& ctx) {
    ctx.beginPath();
    ctx.addPath(gfx::Path::roundedRect(Rect::make(10, 17, 21, 16), 3));
    ctx.fillPath();
    ctx.beginPath();
    // The lens starts at x = 32 while the body ends at 31; the 1-point gap keeps the two filled
    // shapes apart.
    ctx.moveTo(Point{32, 25});
    ctx.lineTo(Point{40, 19});
    ctx.lineTo(Point{40, 31});
    ctx.closePath();
    ctx.fillPath();
}

// The recording overlay's microphone with `level` of 19 bars lit beside it
// (level 0: only the microphone).
std::shared_ptr<gfx::Image> chatVoiceLevel(int level) {
    return chatPaint({120, 130}, [level](gfx::Context& ctx) {
        ctx.setFillColor(Color::white());
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(4);
        ctx.beginPath();
        ctx.addPath(gfx::Path::roundedRect(Rect::make(32, 22, 26, 50), 13));
        ctx.fillPath();
        ctx.beginPath();
        ctx.addArc(Point{45, 56}, 22, 0, std::numbers::pi, true);
        ctx.strokePath();
        ctx.fillRect(Rect::make(43, 78, 4, 14));
        ctx.fillRect(Rect::make(33, 90, 24, 4));
        // Bars from the bottom up, growing longer.
        for (int i = 0; i < 19; ++i) {
            // Bar 0 is at y = 88 and 6 points long; bar 18 is at 88 - 64.8 = 23.2 and 27.6 long,
            // ending at x = 101.6 of 120. The pitch of 3.6 leaves 1.4 between bars 2.2 high.
            const double y = 88 - i * 3.6;
            // Unlit bars are still painted, at 22 percent white. Level 5 lights bars 0 to 4, level
            // 0 leaves the whole scale faint and level 19 lights it completely.
            ctx.setFillColor(Color::white(1, i < level ? 1.0 : 0.22));
            ctx.fillRect(Rect::make(74, y, 6 + i * 1.2, 2.2));
        }
    });
}

// The call screen's background: night blue, lighter behind the partner's
// picture near the top (scaled to fill the screen).
std::shared_ptr<gfx::Image> chatCallBackground() {
    return chatPaint({160, 284}, [](gfx::Context& ctx) {
        // The linear gradient covers the whole canvas, so it has to come first. The glow then
        // fades from 16 percent white to nothing at radius 70, which leaves no visible rim.
        ctx.drawLinearGradient(gfx::Gradient::evenly({Color::rgb255(44, 70, 98), Color::rgb255(16, 26, 40)}),
                               Point{0, 0}, Point{0, 284});
        ctx.drawRadialGradient(gfx::Gradient::evenly({Color::white(1, 0.16), Color::white(1, 0)}), Point{80, 52}, 0,
                               Point{80, 52}, 70);
    });
}

// The call screen's 40-point toggles: a white ring with the figure, filled
// white with the figure dark while on.
std::shared_ptr<gfx::Image> chatCallToggle(bool on, const std::function<void(gfx::Context&)>& figure) {
    return chatPaint({40, 40}, [&](gfx::Context& ctx) {
        ctx.setStrokeColor(Color::white());
        ctx.setLineWidth(1.5);
        if (on) {
            ctx.setFillColor(Color::white());
            ctx.fillEllipse(Rect::make(1, 1, 38, 38));
        } else {
            ctx.strokeEllipse(Rect::make(1, 1, 38, 38));
        }
        // The figure must contrast with what is behind it: dark on the filled disc, white inside
        // the ring. Figures used here should take their colours from the context, or they could
        // vanish in one of the states.
        const Color tone = on ? Color::rgb255(30, 44, 62) : Color::white();
        ctx.setFillColor(tone);
        ctx.setStrokeColor(tone);
        figure(ctx);
    });
}

// A microphone struck through.
void chatFigureMuted(gfx::Context& ctx) {
    ctx.beginPath();
    ctx.addPath(gfx::Path::roundedRect(Rect::make(16.5, 9, 7, 13), 3.5));
    ctx.fillPath();
    ctx.setLineWidth(1.6);
    ctx.beginPath();
    ctx.addArc(Point{20, 18}, 7, 0, std::numbers::pi, true);
    ctx.strokePath();
    ctx.fillRect(Rect::make(19.2, 25, 1.6, 5));
    ctx.fillRect(Rect::make(15, 30, 10, 1.6));
    // The stroke through the microphone is wider than the cradle's 1.6-point line and has the same
    // colour. It crosses from (11, 10) to (29, 30), beyond the capsule on both sides, so that it
    // stays recognisable.
    ctx.setLineWidth(2);
    ctx.setLineCap(gfx::LineCap::Round);
    ctx.beginPath();
    ctx.moveTo(Point{11, 10});
    ctx.lineTo(Point{29, 30});
    ctx.strokePath();
}

// A loudspeaker with two waves.
void chatFigureSpeaker(gfx::Context& ctx) {
    ctx.beginPath();
    ctx.moveTo(Point{10, 16.5});
    ctx.lineTo(Point{15, 16.5});
    ctx.lineTo(Point{21, 11});
    ctx.lineTo(Point{21, 29});
    ctx.lineTo(Point{15, 23.5});
    ctx.lineTo(Point{10, 23.5});
    ctx.closePath();
    ctx.fillPath();
    ctx.setLineWidth(1.6);
    ctx.setLineCap(gfx::LineCap::Round);
    // Both arcs are centred at (22, 20), just right of the cone's edge at 21. The larger reaches
    // 22 + 8.5 + 0.8 = 31.3, inside the toggle's ring.
    for (double r : {4.5, 8.5}) {
        ctx.beginPath();
        ctx.addArc(Point{22, 20}, r, -std::numbers::pi / 4, std::numbers::pi / 4, true);
        ctx.strokePath();
    }
}

// Lets "callBg" and "callBg.png" share one picture. One ending is removed, and the case must
// match. A name that is just ".png" is kept, because the size test asks for at least one character
// before it.
std::string chatPictureKey(const std::string& name) {
    const std::string png = ".png";
    if (name.size() > png.size() && name.compare(name.size() - png.size(), png.size(), png) == 0)
        return name.substr(0, name.size() - png.size());
    return name;
}

// Expects a name already stripped by chatPictureKey. Exact names are tested first, then the two
// tables, then the families recognised by a prefix; a name that matches none gives null.
std::shared_ptr<gfx::Image> chatDraw(const std::string& key) {
    using Figure = void (*)(gfx::Context&);
    // The insets are top, left, bottom, right, and leave one point to stretch. Here 35 + 14 of 50
    // leaves the row at y = 35, and 5 + 34 of 40 the column at x = 5. After a change to a
    // painter's size the insets have to be worked out again, or the tail or corners would be
    // stretched.
    if (key == "chat_sender_bg") return chatBubble(true)->resizable({35, 5, 14, 34});
    if (key == "chat_receiver_bg") return chatBubble(false)->resizable({35, 35, 14, 4});
    if (key == "chat_video_play") return chatVideoPlay();
    if (key == "chat_location_preview") return chatLocationPreview()->resizable({10, 10, 84, 84});
    if (key == "imageDownloadFail") return chatDownloadFail();
    if (key == "chatListCellHead") return chatHeadPlaceholder();
    if (key == "callBg") return chatCallBackground();
    if (key == "call_silence" || key == "call_silence_h")
        return chatCallToggle(key == "call_silence_h", chatFigureMuted);
    if (key == "call_out" || key == "call_out_h") return chatCallToggle(key == "call_out_h", chatFigureSpeaker);
    if (key == "messageSendFail") return chatSendFail();
    if (key == "messageToolbarBg") return chatToolbarBackground()->resizable({10, 0, 35, 19});
    if (key == "chatBar_recordBg") return chatRecordBackground(false)->resizable({10, 10, 19, 19});
    if (key == "chatBar_recordSelectedBg") return chatRecordBackground(true)->resizable({10, 10, 19, 19});
    // Keyboard and record have no "Selected" entry, so those names end as null. The table is built
    // once, when a call first gets this far.
    static const std::map<std::string, std::pair<Figure, bool>> barButtons = {
        {"chatBar_more", {chatFigurePlus, false}},         {"chatBar_moreSelected", {chatFigurePlus, true}},
        {"chatBar_face", {chatFigureFace, false}},         {"chatBar_faceSelected", {chatFigureFace, true}},
        {"chatBar_keyboard", {chatFigureKeyboard, false}}, {"chatBar_record", {chatFigureMicrophone, false}},
    };
    if (auto it = barButtons.find(key); it != barButtons.end())
        return chatBarButton(it->second.first, it->second.second);
    struct MoreLook {
        Figure figure;
        Color tone;
    };
    static const std::map<std::string, MoreLook> moreButtons = {
        {"photo", {chatFigurePhoto, Color::rgb255(52, 170, 220)}},
        {"location", {chatFigurePin, Color::rgb255(232, 76, 61)}},
        {"camera", {chatFigureCamera, Color::rgb255(90, 100, 116)}},
        {"audioCall", {chatFigureHandset, Color::rgb255(76, 190, 100)}},
        {"videoCall", {chatFigureVideoCamera, Color::rgb255(76, 150, 230)}},
    };
    const std::string more = "chatBar_colorMore_";
    // rfind with position 0 is a test for the prefix. "chatBar_colorMore_photoSelected" leaves
    // "photoSelected"; cutting the 8 letters of "Selected" gives "photo" with pressed true. A rest
    // that is just "Selected" is not cut, is not in the table and gives null.
    if (key.rfind(more, 0) == 0) {
        std::string what = key.substr(more.size());
        const std::string selected = "Selected";
        const bool pressed = what.size() > selected.size() &&
                             what.compare(what.size() - selected.size(), selected.size(), selected) == 0;
        if (pressed) what.resize(what.size() - selected.size());
        if (auto it = moreButtons.find(what); it != moreButtons.end())
            return chatMoreButton(it->second.tone, pressed, it->second.figure);
        return nullptr;
    }
    // Voice frames: "chat_sender_audio_playing_000" .. "_003", "_full";
    // "chat_receiver_audio_playing000" .. "003", "chat_receiver_audio_playing_full".
    for (bool sender : {true, false}) {
        // The sender's stem ends with an underscore and the receiver's does not, which is why the
        // rest is compared with "full" for one and "_full" for the other.
        const std::string stem = sender ? "chat_sender_audio_playing_" : "chat_receiver_audio_playing";
        if (key.rfind(stem, 0) != 0) continue;
        const std::string rest = key.substr(stem.size());
        if (rest == (sender ? "full" : "_full")) return chatVoiceFrame(sender, 3);
        // Accepts exactly "000" to "003", and the last digit is the number of arcs: "002" draws
        // two. "003" and the full name draw the same three. Once a stem has matched, a rest that
        // fits neither form gives null at once.
        if (rest.size() == 3 && rest[0] == '0' && rest[1] == '0' && rest[2] >= '0' && rest[2] <= '3')
            return chatVoiceFrame(sender, rest[2] - '0');
        return nullptr;
    }
    const std::string level = "VoiceSearchFeedback";
    if (key.rfind(level, 0) == 0 && key.size() == level.size() + 3) {
        const int n = std::atoi(key.c_str() + level.size());
        // atoi also takes signs and spaces, so the number is written out again and compared: "+07"
        // gives 7 but is not "007" and is refused. Names count from 1 and levels from 0, so "007"
        // lights 6 bars and "020" all 19.
        if (n >= 1 && n <= 20 && key.substr(level.size()) == (n < 10 ? "00" : "0") + std::to_string(n))
            return chatVoiceLevel(n - 1);
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<gfx::Image> ChatPictures::drawn(const std::string& name) {
    // Created on the first call and kept until the process ends. The cache is asked with the
    // stripped name, so both spellings of a picture share one entry.
    static platform::ui::PictureCache pictures(chatDraw, platform::ui::PictureCache::Source::DrawnOnly);
    return pictures.named(chatPictureKey(name));
}

std::shared_ptr<gfx::Image> ChatPictures::named(const std::string& name) {
    if (auto bundled = platform::ui::imageNamed(chatPictureKey(name))) return bundled;
    // Passes the name as it came, because drawn strips it itself. Handing over the stripped key
    // would remove a second ending from a name such as "x.png.png".
    return drawn(name);
}
