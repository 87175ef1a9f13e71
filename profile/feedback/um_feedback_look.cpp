/*
 * Supplies the feedback screens with localized texts and small vector pictures. A picture request
 * goes through one shared cache, whose maker matches the name, opens a drawing context of that
 * picture's size, draws with plain paths and hands back the image; a name it doesn't know gives
 * null. The microphone and the speaker have helpers that scale with the size they are given,
 * because the microphone is needed at two sizes and the speaker with varying arcs.
 */
#include "profile/feedback/um_feedback_look.h"

#include <cmath>
#include <map>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/bundle.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"

using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;
namespace gfx = platform::gfx;

// The key is passed twice, the second time as the value to fall back on, so a text missing from
// the table shows as its own key.
std::string UMFeedbackText(const std::string& key) {
    return platform::Bundle::main().localizedString(key, key, "UMFeedbackLocalizable");
}

namespace {

void umDrawMicrophone(gfx::Context& c, Rect box, Color color) {
    const double w = box.size.width, h = box.size.height;
    c.setFillColor(color);
    c.setStrokeColor(color);
    c.setLineWidth(std::max(1.5, w / 14));
    c.beginPath();
    // The capsule is two circles joined by a bar that runs from centre to centre. In the 30 point
    // box it is 8.4 wide and 15 high, so the bar is 15 - 8.4 = 6.6 high.
    const Rect capsule = Rect::make(box.origin.x + w * 0.36, box.origin.y + h * 0.1, w * 0.28, h * 0.5);
    c.addEllipse(Rect::make(capsule.origin.x, capsule.origin.y, capsule.size.width, capsule.size.width));
    c.addRect(Rect::make(capsule.origin.x, capsule.origin.y + capsule.size.width / 2, capsule.size.width,
                         capsule.size.height - capsule.size.width));
    c.addEllipse(Rect::make(capsule.origin.x, capsule.origin.y + capsule.size.height - capsule.size.width,
                            capsule.size.width, capsule.size.width));
    c.fillPath();
    c.beginPath();
    c.addArc({box.origin.x + w / 2, box.origin.y + h * 0.45}, w * 0.26, 0, M_PI, false);
    // The stem starts at 0.71 because the arc's centre at 0.45 plus its radius of 0.26 ends there.
    // The radius comes from the width, so the two meet only in a square box; both sizes used here
    // are square.
    c.moveTo({box.origin.x + w / 2, box.origin.y + h * 0.71});
    c.lineTo({box.origin.x + w / 2, box.origin.y + h * 0.88});
    c.moveTo({box.origin.x + w * 0.34, box.origin.y + h * 0.88});
    c.lineTo({box.origin.x + w * 0.66, box.origin.y + h * 0.88});
    c.strokePath();
}

// A speaker with `waves` arcs (0 to 3), facing left as in a reply bubble.
void umDrawSpeaker(gfx::Context& c, Size s, int waves, Color color) {
    c.setFillColor(color);
    c.setStrokeColor(color);
    c.setLineWidth(1.5);
    c.beginPath();
    c.moveTo({s.width * 0.15, s.height * 0.38});
    c.lineTo({s.width * 0.3, s.height * 0.38});
    c.lineTo({s.width * 0.5, s.height * 0.18});
    c.lineTo({s.width * 0.5, s.height * 0.82});
    c.lineTo({s.width * 0.3, s.height * 0.62});
    c.lineTo({s.width * 0.15, s.height * 0.62});
    c.closePath();
    c.fillPath();
    for (int i = 1; i <= waves; ++i) {
        c.beginPath();
        // The radii grow by 0.13 of the width: 2.08, 4.16 and 6.24 in the 16 point picture. With
        // waves at 0 the bare speaker remains.
        c.addArc({s.width * 0.5, s.height * 0.5}, s.width * 0.13 * i, -M_PI / 4, M_PI / 4, false);
        c.strokePath();
    }
}

std::shared_ptr<gfx::Image> umDrawn(const std::string& name) {
    const Color blue = Color::rgb255(0, 122, 255), grey = Color::rgb255(88, 88, 88), white = Color::white();
    if (name == "ToolViewInputVoice" || name == "umeng_fb_audio_dialog_content") {
        const bool dialog = name != "ToolViewInputVoice";
        const Size s = dialog ? Size{64, 64} : Size{30, 30};
        gfx::Context c(s, 2);
        if (!dialog) {
            c.setStrokeColor(grey);
            c.setLineWidth(1);
            c.beginPath();
            // Inset by 1 so that the 1 point stroke, half of which falls outside the path, stays
            // within the picture.
            c.addEllipse(Rect::make(1, 1, s.width - 2, s.height - 2));
            c.strokePath();
        }
        umDrawMicrophone(c, Rect::make(0, 0, s.width, s.height), dialog ? white : grey);
        return c.image();
    }
    if (name == "ToolViewInputText") {
        gfx::Context c({30, 30}, 2);
        c.setStrokeColor(grey);
        c.setLineWidth(1);
        c.beginPath();
        c.addEllipse(Rect::make(1, 1, 28, 28));
        c.strokePath();
        c.setFillColor(grey);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) {
                c.beginPath();
                c.addRect(Rect::make(7 + col * 4.3, 10 + row * 4.5, 3, 3));
                c.fillPath();
            }
        c.beginPath();
        c.addRect(Rect::make(10, 19.5, 10, 2.5));
        c.fillPath();
        return c.image();
    }
    if (name == "umeng_add_photo") {
        gfx::Context c({25, 25}, 2);
        c.setStrokeColor(blue);
        c.setLineWidth(2);
        c.beginPath();
        c.addEllipse(Rect::make(1.5, 1.5, 22, 22));
        c.moveTo({12.5, 7});
        c.lineTo({12.5, 18});
        c.moveTo({7, 12.5});
        c.lineTo({18, 12.5});
        c.strokePath();
        return c.image();
    }
    if (name == "umeng_fb_audio_dialog_cancel") {
        gfx::Context c({64, 64}, 2);
        c.setStrokeColor(Color::rgb255(255, 90, 90));
        c.setLineWidth(5);
        c.beginPath();
        c.moveTo({16, 16});
        c.lineTo({48, 48});
        c.moveTo({48, 16});
        c.lineTo({16, 48});
        c.strokePath();
        return c.image();
    }
    if (name == "bubble_min") {
        gfx::Context c({40, 30}, 2);
        c.setFillColor(Color::rgb255(160, 230, 90));
        c.beginPath();
        c.addRect(Rect::make(6, 0, 34, 30));
        c.fillPath();
        c.beginPath();
        // The tail's base is at 7 while the body starts at 6, so they overlap by a point and show
        // no seam.
        c.moveTo({0, 15});
        c.lineTo({7, 9});
        c.lineTo({7, 21});
        c.closePath();
        c.fillPath();
        return c.image();
    }
    if (name.rfind("umeng_fb_audio_play_", 0) == 0) {
        const std::string frame = name.substr(std::string("umeng_fb_audio_play_").size());
        // atoi reads "02" as 2 and text without digits as 0, and the clamp turns 7 into 3. The
        // resting picture, "default", has all three arcs.
        const int waves = frame == "default" ? 3 : std::max(0, std::min(3, std::atoi(frame.c_str())));
        gfx::Context c({16, 20}, 2);
        umDrawSpeaker(c, {16, 20}, waves, Color::rgb255(60, 60, 60));
        return c.image();
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<gfx::Image> UMFeedbackPicture(const std::string& name) {
    static platform::ui::PictureCache pictures([](const std::string& name) { return umDrawn(name); });
    return pictures.named(name);
}
