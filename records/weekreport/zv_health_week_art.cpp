// The report's pictures, drawn in code so that no picture file has to ship.
#include <nlohmann/json.hpp>

#include <map>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/crypto.h"
#include "platform/ui/picture_cache.h"
#include "records/weekreport/zv_health_week.h"

using platform::Color;
using platform::Rect;
namespace gfx = platform::gfx;

namespace {

// A rounded bubble with a pointer at the bottom middle.
std::shared_ptr<gfx::Image> weekArtMarker(const Color& c) {
    // The bubble body is 30 high: two crossing rectangles leave the 6 point corners open, and four
    // circles 12 wide round them off. The pointer takes the rest of the height.
    gfx::Context g({64, 40}, 2);
    g.setFillColor(c);
    g.fillRect(Rect::make(6, 0, 52, 30));
    g.fillRect(Rect::make(0, 6, 64, 18));
    for (auto [x, y] : {std::pair{0.0, 0.0}, {52.0, 0.0}, {0.0, 18.0}, {52.0, 18.0}})
        g.fillEllipse(Rect::make(x, y, 12, 12));
    // The pointer starts at 29, one point inside the body that ends at 30, so no gap shows between
    // them. Its tip is at x 32, half the width, which the day table counts on when it centres the
    // marker over a bar.
    g.beginPath();
    g.moveTo({25, 29});
    g.lineTo({39, 29});
    g.lineTo({32, 38});
    g.closePath();
    g.fillPath();
    return g.image();
}

// The name picks what is drawn on the pale disc. A name that matches no branch gets the milk tea,
// so the result is a picture for whatever name comes in.
std::shared_ptr<gfx::Image> weekArtFood(const std::string& name) {
    gfx::Context g({60, 60}, 2);
    g.setFillColor(Color::rgb255(255, 244, 230));
    g.fillEllipse(Rect::make(0, 0, 60, 60));
    if (name == "health_week_carbonado") {  // a doughnut
        g.setFillColor(Color::rgb255(196, 120, 60));
        g.fillEllipse(Rect::make(10, 10, 40, 40));
        g.setFillColor(Color::rgb255(255, 120, 170));
        g.fillEllipse(Rect::make(13, 13, 34, 34));
        // The hole is painted in the disc's colour, not cut out, so the two colours have to change
        // together.
        g.setFillColor(Color::rgb255(255, 244, 230));
        g.fillEllipse(Rect::make(24, 24, 12, 12));
    } else if (name == "health_week_beer") {
        g.setFillColor(Color::rgb255(250, 190, 40));
        g.fillRect(Rect::make(16, 18, 22, 30));
        g.setFillColor(Color::white());
        g.fillRect(Rect::make(14, 12, 26, 8));
        g.setStrokeColor(Color::rgb255(250, 190, 40));
        g.setLineWidth(3);
        g.strokeRect(Rect::make(38, 24, 8, 14));
    } else if (name == "health_week_cake") {
        g.setFillColor(Color::rgb255(255, 214, 150));
        g.fillRect(Rect::make(14, 28, 32, 18));
        g.setFillColor(Color::rgb255(255, 130, 150));
        g.fillRect(Rect::make(14, 24, 32, 6));
        g.setFillColor(Color::rgb255(220, 30, 60));
        g.fillEllipse(Rect::make(26, 14, 8, 8));
    } else {  // milk tea
        g.setFillColor(Color::rgb255(210, 170, 120));
        g.beginPath();
        g.moveTo({18, 16});
        g.lineTo({42, 16});
        g.lineTo({38, 50});
        g.lineTo({22, 50});
        g.closePath();
        g.fillPath();
        g.setFillColor(Color::rgb255(60, 40, 30));
        // Three dots 4 wide, centred on x 24, 30 and 36. They come after the cup because later
        // fills cover earlier ones.
        for (double x : {24.0, 30.0, 36.0}) g.fillEllipse(Rect::make(x - 2, 42, 4, 4));
        g.setFillColor(Color::rgb255(90, 90, 90));
        g.fillRect(Rect::make(31, 6, 3, 14));
    }
    return g.image();
}

std::shared_ptr<gfx::Image> weekArtAvatar() {
    gfx::Context g({80, 80}, 2);
    g.setFillColor(Color::rgb255(210, 210, 210));
    g.fillEllipse(Rect::make(0, 0, 80, 80));
    g.setFillColor(Color::white());
    g.fillEllipse(Rect::make(27, 14, 26, 26));
    // The shoulders reach down to y 88 and are cut off by the canvas edge at 80.
    g.fillEllipse(Rect::make(14, 44, 52, 44));
    return g.image();
}

// A code-like card: the three finder squares and modules taken from a digest
// of the app's name, on white, with room around it.
std::shared_ptr<gfx::Image> weekArtCode() {
    constexpr int n = 25;
    constexpr double cell = 8, margin = 20;
    // 25 * 8 + 2 * 20 = 240 points a side; mergerImage draws the card at half of that, 120.
    const double side = n * cell + 2 * margin;
    gfx::Context g({side, side}, 1, true);
    g.fillAll(Color::white());
    g.setFillColor(Color::black());
    // Three digests of 32 hex digits give 96 digits. The inputs are constant, so the pattern is
    // the same on each run.
    const std::string bits = platform::crypto::md5Hex("Zelvo") + platform::crypto::md5Hex("zelvo health week") +
                             platform::crypto::md5Hex("Zelvo周报");
    // The 7 by 7 squares sit top left, top right and bottom left; the bottom right corner takes
    // ordinary modules.
    auto finder = [&](int r, int c) { return (r < 7 && c < 7) || (r < 7 && c >= n - 7) || (r >= n - 7 && c < 7); };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            bool on;
            if (finder(r, c)) {
                const int rr = r < 7 ? r : r - (n - 7), cc = c < 7 ? c : c - (n - 7);
                // The distance to the nearest edge of the square: 0 is the black border, 1 the
                // white ring, 2 and 3 the black centre. For rr 1 and cc 3 the result is 1, so that
                // module stays white.
                const int ring = std::min(std::min(rr, cc), std::min(6 - rr, 6 - cc));
                on = ring != 1;
            } else {
                // Row and column give a running number up to 624, which wraps around the 96
                // digits.
                const char h = bits[static_cast<std::size_t>(r * n + c) % bits.size()];
                // The digit becomes 0 to 15 and the diagonal picks one of its four bits: 'b' is
                // 11, binary 1011, and bit 2 of it is 0, so the module stays white. This relies on
                // lower-case hex digits.
                const int v = h <= '9' ? h - '0' : h - 'a' + 10;
                on = ((v >> ((r + c) % 4)) & 1) != 0;
            }
            if (on) g.fillRect(Rect::make(margin + c * cell, margin + r * cell, cell, cell));
        }
    return g.image();
}

}  // namespace

std::shared_ptr<gfx::Image> ZVHealthWeekArt::named(const std::string& name) {
    // Built at the first call and shared by later callers.
    static platform::ui::PictureCache pictures(
        [](const std::string& name) -> platform::ui::PictureCache::Image {
            // The two markers also begin with "health_week_", so they must be tested before that
            // prefix; otherwise they would come out as a food picture. A name outside the list
            // gives null, and the callers in the page check for that.
            if (name == "health_week_green") return weekArtMarker(Color::rgb255(28, 192, 25));
            if (name == "health_week_orange") return weekArtMarker(Color::rgb255(255, 170, 13));
            if (name == "health_qr_code") return weekArtCode();
            if (name == "default_avatar") return weekArtAvatar();
            if (name.rfind("health_week_", 0) == 0) return weekArtFood(name);
            return nullptr;
        },
        platform::ui::PictureCache::Source::DrawnOnly);
    return pictures.named(name);
}
