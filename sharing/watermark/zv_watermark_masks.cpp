/*
 * Offers the overlay masks that suit an editor's mode and lays the chosen one out over a photo. A
 * cached list is shown at once while the server is asked with that list's stamp; the answer
 * updates the cache, and is shown itself only if no list has been handled yet. Handling a list
 * filters it and rebuilds the strip of tiles; choosing a tile walks the mask's content elements
 * and moves the editor's own views to match. The flag isSub, set before that walk, decides how
 * each element is placed. setUp has to run before a mask is chosen, because the layout attaches
 * the recogniser made there.
 */
#include "sharing/watermark/zv_watermark_masks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_shuiyin_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/widgets/remote_image.h"
#include "sharing/share/zv_share_user.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

const Color kMaskChosenTile = Color::rgb255(28, 192, 25);

// Numbers may come as JSON numbers or numeric texts; read in single precision.
std::optional<float> maskNumber(const Json& element, const char* key) {
    // An absent or unreadable number stays nullopt rather than 0, so callers can tell "leave this
    // as it is" from "put it at zero".
    auto v = answer::number(element, key, answer::Texts::Leading);
    return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
}

}  // namespace

void ZVWatermarkMasks::setUp() {
    watermarkPanGesture = std::make_shared<ui::PanGestureRecognizer>();
    // This object owns the recogniser, so a strong pointer in the target would form a cycle and
    // neither would be released. weak_from_this also means the object must already be held by a
    // shared_ptr here, or the pan would reach nobody.
    std::weak_ptr<ZVWatermarkMasks> weak = weak_from_this();
    watermarkPanGesture->addTarget([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->watermarkPan(static_cast<ui::PanGestureRecognizer&>(g));
    });
}

Json ZVWatermarkMasks::maskListOf(const std::string& text) {
    Json parsed = platform::parseJson(text);
    Json out = Json::array();
    if (!parsed.is_array()) return out;
    for (auto& m : parsed)
        if (!m.is_null()) out.push_back(std::move(m));
    return out;
}

void ZVWatermarkMasks::getWatermark() {
    auto& defaults = platform::UserDefaults::standard();
    std::string stamp = kStartStamp;
    auto cachedStamp = defaults.stringForKey(kStampKey);
    auto cached = defaults.stringForKey(kMasksKey);
    // The stamp counts only together with its list. If either is missing, nothing is shown yet and
    // the request goes out with kStartStamp.
    if (cachedStamp && cached) {
        handleWatermarkWithWatermarkArray(maskListOf(*cached));
        stamp = *cachedStamp;
    }
    if (auto mgr = ZVUserInstance::shuiyinMgr())
        mgr->getShuiyinMaskOfMid(kMaskMid,
                                 ZVDataSolver::getWatermarkMaskWithLastTs(Json(stamp), Json(ZVSharingUserId())));
}

bool ZVWatermarkMasks::msGetWatermarkMaskFinished(const MSBaseResult& result) {
    if (result.mid != kMaskMid) return false;
    // A failed answer is still this request's, hence true, but the cache and the strip stay as
    // they were.
    if (!result.success) return true;
    auto& defaults = platform::UserDefaults::standard();
    const Json& data = result.data;
    // Strings are stored as they are and other values as their JSON text, so a list sent as an
    // array and one sent as a string holding an array both end up as text maskListOf can parse.
    auto asText = [](const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
    const bool hasMasks = data.is_object() && data.contains("masks") && !data["masks"].is_null();
    const bool hasStamp = data.is_object() && data.contains("update_ts") && !data["update_ts"].is_null();
    // A successful answer without a list or stamp removes that key, and with either key gone the
    // next getWatermark starts again from kStartStamp.
    if (hasMasks) defaults.setString(kMasksKey, asText(data["masks"]));
    else defaults.remove(kMasksKey);
    if (hasStamp) defaults.setString(kStampKey, asText(data["update_ts"]));
    else defaults.remove(kStampKey);
    // Once a list has been handled, the answer only refreshes the cache, so the tiles are not
    // replaced while they are in use; the new list appears with the next getWatermark.
    if (!isHandleWatermark)
        handleWatermarkWithWatermarkArray(hasMasks ? maskListOf(asText(data["masks"])) : Json::array());
    return true;
}

void ZVWatermarkMasks::handleWatermarkWithWatermarkArray(const Json& masks) {
    isHandleWatermark = true;
    watermarkCanUseArray = Json::array();
    for (const Json& mask : masks) {
        // Kind 4 gets at most three masks: the loop stops once three have been taken.
        if (recordKind == 4 && watermarkCanUseArray.size() > 2) break;
        const int support = answer::integer(mask, "support_mask", answer::Texts::Leading).value_or(0);
        // With supportValue 1, the open mode takes masks marked 0 or 1, and a mask without the
        // field counts as 0. The exclusive mode takes only those marked 1.
        const bool offered = exclusive ? support == supportValue : (support == 0 || support == supportValue);
        if (offered) watermarkCanUseArray.push_back(mask);
    }
    // Without a strip the list is still filtered and listShown still runs. With one, the old tiles
    // go first so that tags and positions start again from zero.
    if (watermarkSV) {
        while (!watermarkSV->subviews().empty()) watermarkSV->subviews().back()->removeFromSuperview();
        std::weak_ptr<ZVWatermarkMasks> weak = weak_from_this();
        for (std::size_t i = 0; i < watermarkCanUseArray.size(); ++i) {
            auto tile = std::make_shared<ui::View>(Rect::make(10 + 70.0 * static_cast<double>(i), 4, 60, 80));
            // This only colours the tile of the current index. The mask itself is laid out by
            // showWatermarkWithChooseWatermarkIndex.
            tile->setBackgroundColor(static_cast<int>(i) == chooseWatermarkIndex ? kMaskChosenTile : Color::black());
            tile->tag = kTileTagBase + static_cast<int>(i);
            tile->userInteractionEnabled = true;
            auto tap = std::make_shared<ui::TapGestureRecognizer>();
            // The closure takes the tag by value, not the tile: the tile holds the recogniser, so
            // capturing the tile would keep both alive for good.
            const int tag = tile->tag;
            tap->addTarget([weak, tag](ui::GestureRecognizer&) {
                if (auto s = weak.lock()) s->watermarkSelect(tag);
            });
            tile->addGestureRecognizer(tap);
            tile->accessibilityIdentifier = "watermark-" + std::to_string(i);
            auto preview = std::make_shared<ui::ImageView>(Rect::make(0, 0, 60, 80));
            preview->contentMode = ui::ContentMode::ScaleAspectFit;
            const std::string url = answer::text(watermarkCanUseArray[i], "preview").value_or("");
            if (!url.empty()) platform::widgets::setImageWithUrl(*preview, url);
            tile->addSubview(preview);
            watermarkSV->addSubview(tile);
        }
        // Tiles are 60 wide with gaps of 10, so three of them start at 10, 80 and 150 and need a
        // content width of 220.
        watermarkSV->setContentSize({70.0 * static_cast<double>(watermarkCanUseArray.size()) + 10, 80});
    }
    // Called last, when the filtered array and the strip are both ready, so the callback can lay
    // out the chosen mask straight away.
    if (listShown) listShown();
}

void ZVWatermarkMasks::watermarkSelect(int tag) {
    // The inverse of the tag given to the tile: 102 means index 2.
    chooseWatermarkIndex = tag - kTileTagBase;
    showWatermarkWithChooseWatermarkIndex();
}

void ZVWatermarkMasks::showWatermarkWithChooseWatermarkIndex() {
    if (watermarkSV)
        for (const auto& tile : watermarkSV->subviews())
            tile->setBackgroundColor(tile->tag == chooseWatermarkIndex + kTileTagBase ? kMaskChosenTile
                                                                                      : Color::black());
    // An index outside the list, as with an empty one, leaves the overlay unchanged, though the
    // tiles have been recoloured by then.
    if (chooseWatermarkIndex < 0 || static_cast<std::size_t>(chooseWatermarkIndex) >= watermarkCanUseArray.size())
        return;
    const Json& mask = watermarkCanUseArray[static_cast<std::size_t>(chooseWatermarkIndex)];
    const Json content =
        mask.is_object() && mask.contains("content") && mask["content"].is_array() ? mask["content"] : Json::array();
    if (content.empty() || !resultBackView) return;
    const Json& first = content[0];
    // A first element of type 4 is a container: it sets the frame of watermarkBackView, and both
    // its "sub" elements and the content elements after it are laid out with isSub true. Otherwise
    // every element is laid out on its own with isSub false.
    if (answer::integer(first, "type", answer::Texts::Leading).value_or(0) == 4) {
        isSub = true;
        // Vertical values are scaled by the width too, which keeps a mask's proportions. With a
        // width of 300, default_x 0.1 and w 0.5 give x 30 and width 150.
        const double u = resultBackView->bounds().width();
        const double x = u * maskNumber(first, "default_x").value_or(0.0f),
                     w = u * maskNumber(first, "w").value_or(0.0f), h = u * maskNumber(first, "h").value_or(0.0f);
        double y = u * maskNumber(first, "default_y").value_or(0.0f);
        // Keeps a margin of 10 at the bottom. In an area 400 high the limit is 390, so a mask 60
        // high at y 360 is lifted to 330.
        const double limit = resultBackView->frame().height() - 10;
        if (y + h > limit) y = limit - h;
        watermarkBackView->setFrame(Rect::make(x, y, w, h));
        // Only a mask that carries move_able changes whether dragging is on. The recogniser is
        // removed first so that choosing masks repeatedly does not attach it again and again.
        if (auto movable = maskNumber(first, "move_able")) {
            watermarkBackView->removeGestureRecognizer(watermarkPanGesture.get());
            if (static_cast<int>(*movable) == 1) watermarkBackView->addGestureRecognizer(watermarkPanGesture);
        }
        if (first.contains("sub") && first["sub"].is_array())
            for (const Json& element : first["sub"]) handleWatermarkWithSubDic(element);
        for (std::size_t i = 1; i < content.size(); ++i) handleWatermarkWithSubDic(content[i]);
        return;
    }
    isSub = false;
    for (const Json& element : content) handleWatermarkWithSubDic(element);
}

// Places one element, relying on isSub as left by showWatermarkWithChooseWatermarkIndex. Unknown
// or missing types are ignored.
void ZVWatermarkMasks::handleWatermarkWithSubDic(const Json& element) {
    if (!resultBackView) return;
    const double u = resultBackView->bounds().width();
    const double limit = resultBackView->frame().height() - 10;
    switch (answer::integer(element, "type", answer::Texts::Leading).value_or(0)) {
        case 2: {  // picture
            const double x = u * maskNumber(element, "default_x").value_or(0.0f),
                         w = u * maskNumber(element, "w").value_or(0.0f),
                         h = u * maskNumber(element, "h").value_or(0.0f);
            double y = u * maskNumber(element, "default_y").value_or(0.0f);
            // Inside a container the picture takes its own frame and the container stays put.
            // Otherwise the picture decides the frame of watermarkBackView, is kept above the
            // bottom margin, and fills that view.
            if (isSub) {
                watermarkIV->setFrame(Rect::make(x, y, w, h));
            } else {
                if (y + h > limit) y = limit - h;
                watermarkBackView->setFrame(Rect::make(x, y, w, h));
                watermarkIV->setFrame(watermarkBackView->bounds());
            }
            const std::string file = answer::text(element, "mask_file").value_or("");
            if (!file.empty()) platform::widgets::setImageWithUrl(*watermarkIV, file);
            if (auto movable = maskNumber(element, "move_able")) {
                watermarkBackView->removeGestureRecognizer(watermarkPanGesture.get());
                if (static_cast<int>(*movable) == 1) watermarkBackView->addGestureRecognizer(watermarkPanGesture);
            }
            break;
        }
        case 3: {  // text
            // Each mode has its own label. The other one is hidden so that text from a previously
            // chosen mask does not stay on the photo.
            auto& label = isSub ? *inValueLabel : *outValueLabel;
            (isSub ? *outValueLabel : *inValueLabel).setHidden(true);
            label.setHidden(false);
            Rect f = label.frame();
            if (auto x = maskNumber(element, "default_x")) {
                f.origin.x = u * *x;
                label.textAlignment = ui::TextAlignment::Left;
            }
            if (auto y = maskNumber(element, "default_y")) f.origin.y = u * *y;
            label.setFrame(f);
            // Read after the frame is set, so an axis without a centre value keeps its position
            // from above. If both default_x and default_x_c are given, the centre wins because it
            // is applied later.
            platform::Point c = label.center();
            if (auto cx = maskNumber(element, "default_x_c")) {
                c.x = u * *cx;
                label.textAlignment = ui::TextAlignment::Center;
            }
            if (auto cy = maskNumber(element, "default_y_c")) c.y = u * *cy;
            label.setCenter(c);
            if (!isSub && label.y() + label.height() > limit) label.setOrigin({label.x(), limit - label.height()});
            // The font has to be set before the text is measured below, or the width would belong
            // to the old size.
            if (auto size = maskNumber(element, "text_size")) label.font = platform::Font::systemFont(*size);
            std::string text;
            if (element.contains("value") && element["value"].is_array())
                for (const Json& key : element["value"]) {
                    // Keys with no text in valueDic are skipped without leaving a stray space. The
                    // keys "distance" and "duration" with values 5.0KM and 30:00 give "5.0KM
                    // 30:00".
                    if (!key.is_string() || !valueDic.contains(key.get<std::string>())) continue;
                    const Json& v = valueDic[key.get<std::string>()];
                    if (!v.is_string()) continue;
                    if (!text.empty()) text += " ";
                    text += v.get<std::string>();
                }
            label.setText(text);
            // The label as wide as its text (at most the area), so the whole text
            // shows and stays inside the area.
            {
                const bool centred = label.textAlignment == ui::TextAlignment::Center;
                // A text measured at 80.3 becomes 81 + 4 = 85 wide. A centred label grows evenly
                // about its middle, any other from its left edge.
                const double want = std::min(u, std::ceil(label.sizeThatFits({0, 0}).width) + 4);
                Rect box = label.frame();
                const double mid = box.midX();
                box.size.width = want;
                box.origin.x = centred ? mid - want / 2 : box.x();
                label.setFrame(box);
                // Measured in the picture area's coordinates, as the label may sit in another
                // view. In an area 300 wide, a label 85 wide at 250 would end at 335, so it moves
                // left by 35. The width never exceeds the area's, so it cannot overrun both edges.
                const Rect inArea = label.convertRectToView(label.bounds(), resultBackView.get());
                double shift = 0;
                if (inArea.x() < 0) shift = -inArea.x();
                if (inArea.x() + inArea.width() > u) shift = u - inArea.x() - inArea.width();
                if (shift != 0) label.setOrigin({label.x() + shift, label.y()});
            }
            break;
        }
        case 1: {  // logo
            if (!logoImageView) break;
            // A mask only moves the logo; its size stays as the editor set it.
            Rect f = logoImageView->frame();
            if (auto x = maskNumber(element, "default_x")) f.origin.x = u * *x;
            if (auto y = maskNumber(element, "default_y")) f.origin.y = u * *y;
            if (f.y() + f.height() > limit) f.origin.y = limit - f.height();
            // The whole logo shows, whatever area width the mask was drawn for.
            if (f.x() + f.width() > u) f.origin.x = std::max(0.0, u - f.width());
            logoImageView->setFrame(f);
            break;
        }
        default: break;
    }
}

void ZVWatermarkMasks::watermarkPan(ui::PanGestureRecognizer& pan) {
    if (!watermarkBackView || !resultBackView) return;
    // Every move keeps the whole mask inside the picture area.
    const platform::Point c = watermarkBackView->center();
    const double w = watermarkBackView->width(), h = watermarkBackView->height();
    const double W = resultBackView->frame().width(), H = resultBackView->frame().height();
    // These bound the centre, not the corner: a mask 100 wide in an area 300 wide may have its
    // centre from 50 to 250. For a mask larger than the area, the outer max makes both bounds
    // equal, which pins it to the left or top edge and keeps the range valid.
    const double minX = w / 2, maxX = std::max(minX, W - w / 2), minY = h / 2, maxY = std::max(minY, H - h / 2);
    const platform::Point t = pan.translationInView(mainView.get());
    watermarkBackView->setCenter(
        {std::min(std::max(c.x + t.x, minX), maxX), std::min(std::max(c.y + t.y, minY), maxY)});
    // Resetting the translation makes the next callback report only the movement since this one.
    // Without it the whole distance would be added again to a centre that has already moved.
    pan.setTranslation({0, 0}, mainView.get());
}

std::string ZVWatermarkMasks::getAvgPaceWithDistance(double distance, double costTime) {
    const float d = static_cast<float>(distance);
    // Written as a negated comparison so that NaN, as well as zero and tiny distances, ends here
    // before the division.
    if (!(d > 0.01f)) return "00'00\"";
    // Seconds per 1000 units of distance, with the fraction dropped: 1000 seconds over 2000 gives
    // 500, shown as 8'20". Exactly 3600 still prints as 60'00".
    const long p = static_cast<long>(static_cast<float>(costTime) / d * 1000.0f);
    if (p > 3600) return ">60'";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld'%02ld\"", p / 60, p % 60);
    return buf;
}

std::string ZVWatermarkMasks::durationText(double costTime) {
    const long t = static_cast<long>(costTime);
    char buf[32];
    // The hour field appears only from 3600 seconds on: 3599 gives 59:59, 3600 gives 1:00:00 and
    // 3725 gives 1:02:05.
    if (t < 3600) std::snprintf(buf, sizeof buf, "%02ld:%02ld", t / 60, t % 60);
    else std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, (t % 3600) / 60, t % 60);
    return buf;
}

Json ZVWatermarkMasks::valueDicFor(const ZVRunModel& record, const std::string& stepFormat,
                                   const std::string& calorieFormat) {
    Json values = Json::object();
    const double distance = record.distance.value_or(0), cost = record.costTime.value_or(0);
    const int kind = record.kindID ? static_cast<int>(*record.kindID) : 0;
    // Kind 5 has no values, so text elements fed from this object come out empty.
    if (kind == 5) return values;
    if (kind == 4) {
        // Kind 4 reuses the same keys with other contents: distance fills the step format, and the
        // calories go under "avg_pace". A mask naming these keys therefore works for both kinds,
        // but there is no "duration".
        values["distance"] = MSFormatv(stepFormat, static_cast<long>(distance));
        values["avg_pace"] = MSFormatv(calorieFormat, record.caloric.value_or(0));
        return values;
    }
    char buf[32];
    // Distance is divided by 1000 and shown to one decimal: 5430 becomes 5.4KM.
    std::snprintf(buf, sizeof buf, "%.1fKM", static_cast<double>(static_cast<float>(distance) / 1000.0f));
    values["distance"] = buf;
    values["avg_pace"] = getAvgPaceWithDistance(distance, cost);
    values["duration"] = durationText(cost);
    return values;
}
