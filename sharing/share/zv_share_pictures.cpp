/*
 * Turns a picture name into an image drawn on the spot with the graphics context.
 * ZVSharePictures::named() looks in its process-wide map first, then in the table of share
 * targets, then at the two fixed names, and last hands the name to moodFace(), whose nullptr means
 * there is no such picture. Each drawing function opens its own context and returns that context's
 * image, so colours and line settings do not carry over from one picture to the next. The map has
 * no lock, so calls must stay on one thread.
 */
#include "sharing/share/zv_share_pictures.h"

#include <functional>
#include <map>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"

namespace gfx = platform::gfx;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

// Passed to each context in this file, so the coordinates below do not depend on it.
constexpr double kSharePictureScale = 2;

// Both names are lookup keys for named(). The strings are literals, so the bare pointers stay
// valid for the whole process.
struct ShareTargetLook {
    const char* plain;
    const char* chosen;
    Color brand;
    const char* glyph;
};

// Both names are spelled out because the chosen one does not follow from the plain one by a single
// rule: "path_m" gains "_s", "sina_weibo" gains "_m_s". They must match the names in
// ZVShareTargetTable::make(), or the lookup falls through to nullptr.
const ShareTargetLook kShareTargetLooks[] = {
    {"path_m", "path_m_s", Color::rgb255(28, 192, 25), "朋"},
    {"wechat_m", "wechat_m_s", Color::rgb255(44, 180, 60), "微"},
    {"qq_m", "qq_m_s", Color::rgb255(18, 150, 219), "Q"},
    {"qzone_m", "qzone_m_s", Color::rgb255(250, 180, 30), "空"},
    {"sina_weibo", "sina_weibo_m_s", Color::rgb255(230, 22, 45), "博"},
};

// A round icon: the plain form a grey ring with the glyph in the target's
// colour, the chosen form filled with that colour.
std::shared_ptr<gfx::Image> shareTargetIcon(const ShareTargetLook& look, bool chosen) {
    gfx::Context ctx({40, 40}, kSharePictureScale);
    // The inset of 2 leaves room for the ring: a 1.5 wide stroke reaches 0.75 outside the circle,
    // to 1.25, and is not cut off at the edge.
    const Rect circle = Rect::make(2, 2, 36, 36);
    if (chosen) {
        ctx.setFillColor(look.brand);
        ctx.fillEllipse(circle);
    } else {
        // White goes under the ring so that the coloured glyph stands on white and not on whatever
        // lies behind the icon.
        ctx.setFillColor(Color::white());
        ctx.fillEllipse(circle);
        ctx.setStrokeColor(Color::white(0.75));
        ctx.setLineWidth(1.5);
        ctx.strokeEllipse(circle);
    }
    // The glyph takes the colour its ground does not have: white on the filled circle, the brand
    // colour on the white one.
    ctx.drawText(look.glyph, Rect::make(2, 10, 36, 22), platform::Font::boldSystemFont(15),
                 chosen ? Color::white() : look.brand, gfx::TextAlignment::Center);
    return ctx.image();
}

// ---- mood faces

void moodEye(gfx::Context& ctx, double x, double y) { ctx.fillEllipse(Rect::make(x - 2.5, y - 3, 5, 6)); }

// A curve from a to b bending through c (a mouth, a closed eye).
void moodCurve(gfx::Context& ctx, Point a, Point c, Point b) {
    ctx.beginPath();
    ctx.moveTo(a);
    // The curve is pulled toward c without touching it. The smile from y 24 with its bend at y 33
    // gets down to 28.5, halfway.
    ctx.quadCurveTo(c, b);
    ctx.strokePath();
}

// Width, colour and round ends come from the context as moodFace() set it: a line from x 11 to 17
// at width 2 covers 10 to 18.
void moodLine(gfx::Context& ctx, Point a, Point b) {
    ctx.beginPath();
    ctx.moveTo(a);
    ctx.lineTo(b);
    ctx.strokePath();
}

// The yellow disc is drawn before the key is looked at, and the features go on top. An unknown key
// drops the context and gives nullptr, which named() passes on as its answer.
std::shared_ptr<gfx::Image> moodFace(const std::string& mood) {
    gfx::Context ctx({40, 40}, kSharePictureScale);
    ctx.setFillColor(Color::rgb255(255, 204, 77));
    ctx.fillEllipse(Rect::make(2, 2, 36, 36));
    ctx.setStrokeColor(Color::rgb255(230, 160, 40));
    ctx.setLineWidth(1);
    ctx.strokeEllipse(Rect::make(2, 2, 36, 36));
    const Color ink = Color::rgb255(90, 60, 20);
    // Ink is set for both fill and stroke because the open eyes are filled while lines and curves
    // are stroked.
    ctx.setFillColor(ink);
    ctx.setStrokeColor(ink);
    ctx.setLineWidth(2);
    ctx.setLineCap(gfx::LineCap::Round);
    const Point smileFrom{12, 24}, smileBend{20, 33}, smileTo{28, 24};
    if (mood == "xox") {  // astonished
        ctx.setFillColor(Color::white());
        ctx.fillEllipse(Rect::make(10, 11, 8, 9));
        ctx.fillEllipse(Rect::make(22, 11, 8, 9));
        // Back to ink, or the pupils would be white on white. They share the centres of the
        // whites: 10 + 8 / 2 = 14 and 11 + 9 / 2 = 15.5.
        ctx.setFillColor(ink);
        moodEye(ctx, 14, 15.5);
        moodEye(ctx, 26, 15.5);
        ctx.fillEllipse(Rect::make(16, 24, 8, 9));
    } else if (mood == "soso") {  // expressionless
        moodLine(ctx, {11, 16}, {17, 16});
        moodLine(ctx, {23, 16}, {29, 16});
        moodLine(ctx, {14, 27}, {26, 27});
    } else if (mood == "easy") {  // relieved: eyes closed, a quiet smile
        // y grows downward, so a bend below the ends (19 against 15) makes the lids sag. The
        // laughing face puts it above the ends and its eyes arch up.
        moodCurve(ctx, {10, 15}, {14, 19}, {18, 15});
        moodCurve(ctx, {22, 15}, {26, 19}, {30, 15});
        moodCurve(ctx, {14, 25}, {20, 30}, {26, 25});
    } else if (mood == "cool") {  // sunglasses
        // The bar runs from x 8 to 32 and bridges the gap between the lenses, which end at 19 and
        // start again at 21.
        ctx.fillRect(Rect::make(8, 13, 24, 3));
        ctx.fillEllipse(Rect::make(9, 13, 10, 8));
        ctx.fillEllipse(Rect::make(21, 13, 10, 8));
        moodCurve(ctx, smileFrom, smileBend, smileTo);
    } else if (mood == "hurt") {  // disappointed but relieved
        moodLine(ctx, {10, 13}, {16, 11});
        moodLine(ctx, {24, 11}, {30, 13});
        moodEye(ctx, 14, 17);
        moodEye(ctx, 26, 17);
        moodCurve(ctx, {14, 30}, {20, 24}, {26, 30});
        // The drop comes last because it changes the fill colour; an eye drawn after it would be
        // blue.
        ctx.setFillColor(Color::rgb255(80, 160, 240));
        ctx.fillEllipse(Rect::make(29, 18, 5, 7));
    } else if (mood == "notbad") {  // smile
        moodEye(ctx, 14, 15);
        moodEye(ctx, 26, 15);
        moodCurve(ctx, smileFrom, smileBend, smileTo);
    } else if (mood == "nopro") {  // wink
        moodEye(ctx, 14, 15);
        moodCurve(ctx, {22, 16}, {26, 12}, {30, 16});
        moodCurve(ctx, smileFrom, smileBend, smileTo);
    } else if (mood == "awesome") {  // laughing: eyes shut, mouth open
        moodCurve(ctx, {10, 17}, {14, 11}, {18, 17});
        moodCurve(ctx, {22, 17}, {26, 11}, {30, 17});
        ctx.beginPath();
        ctx.moveTo({11, 22});
        ctx.lineTo({29, 22});
        // The curve back to the left corner reaches down to y 30, halfway to its bend at 38, under
        // a flat top edge at y 22.
        ctx.quadCurveTo({20, 38}, {11, 22});
        ctx.closePath();
        ctx.fillPath();
    } else {
        return nullptr;
    }
    return ctx.image();
}

// The app's mark: a green rounded square with a white "Z" beside the name.
std::shared_ptr<gfx::Image> shareLogo() {
    gfx::Context ctx({84, 28}, kSharePictureScale);
    ctx.setFillColor(Color::rgb255(28, 192, 25));
    ctx.fill(gfx::Path::roundedRect(Rect::make(0, 1, 26, 26), 6));
    ctx.drawText("Z", Rect::make(0, 2, 26, 24), platform::Font::boldSystemFont(18), Color::white(),
                 gfx::TextAlignment::Center);
    // The name is white and nothing is painted behind it, so it needs a darker ground to be seen.
    // Its box starts at 30, clear of the 26 wide mark, and ends at the context's edge, 84.
    ctx.drawText("Zelvo", Rect::make(30, 3, 54, 22), platform::Font::boldSystemFont(16), Color::white(),
                 gfx::TextAlignment::Left);
    return ctx.image();
}

// The link thumbnail: the mark over the app's green.
std::shared_ptr<gfx::Image> shareThumbnail() {
    gfx::Context ctx({100, 100}, kSharePictureScale, true);
    // Unlike the logo, the thumbnail paints its whole square first, so the white name below the
    // disc has a dark ground of its own.
    ctx.fillAll(Color::rgb255(21, 28, 47));
    ctx.setFillColor(Color::rgb255(28, 192, 25));
    ctx.fillEllipse(Rect::make(20, 14, 60, 60));
    ctx.drawText("Z", Rect::make(20, 26, 60, 40), platform::Font::boldSystemFont(34), Color::white(),
                 gfx::TextAlignment::Center);
    ctx.drawText("Zelvo", Rect::make(0, 76, 100, 20), platform::Font::boldSystemFont(14), Color::white(),
                 gfx::TextAlignment::Center);
    return ctx.image();
}

}  // namespace

std::shared_ptr<gfx::Image> ZVSharePictures::named(const std::string& name) {
    // Kept for the whole process and never destroyed: pictures must not be
    // released after the drawing library's own state at exit.
    static auto& kept = *new std::map<std::string, std::shared_ptr<gfx::Image>>();
    if (auto it = kept.find(name); it != kept.end()) return it->second;
    std::shared_ptr<gfx::Image> picture;
    // The names in the table are all different, so at most one comparison in the whole loop draws
    // something.
    for (const auto& look : kShareTargetLooks) {
        if (name == look.plain) picture = shareTargetIcon(look, false);
        if (name == look.chosen) picture = shareTargetIcon(look, true);
    }
    if (!picture && name == "share_group") picture = shareThumbnail();
    if (!picture && name == "zelvo_logo") picture = shareLogo();
    if (!picture) picture = moodFace(name);
    // Unknown names are not stored, so the map holds no null pictures and a hit can be returned
    // unchecked.
    if (picture) kept[name] = picture;
    return picture;
}
