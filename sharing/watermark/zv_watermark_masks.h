#pragma once
// Watermark masks: layouts the server describes that put a record's values,
// one picture and the app's logo over a photo. The list is cached in the
// standard user defaults ("watermark_masks", "watermark_update_ts"), the
// masks that fit the editor's mode are offered as a strip of thumbnails, and
// the chosen one is laid out over the picture area, scaled to its width.
// Hosted by the photo editors: the editor owns the views, hands them in,
// forwards the mask answer and says what it does once a list is shown.
// Main thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/json.h"

class MSBaseResult;
class ZVRunModel;
namespace platform::ui {
class ImageView;
class Label;
class PanGestureRecognizer;
class ScrollView;
class View;
}  // namespace platform::ui

class ZVWatermarkMasks : public std::enable_shared_from_this<ZVWatermarkMasks> {
public:
    static constexpr const char* kMasksKey = "watermark_masks";
    static constexpr const char* kStampKey = "watermark_update_ts";
    static constexpr const char* kStartStamp = "1400000000";
    static constexpr long kMaskMid = 1;
    static constexpr int kTileTagBase = 100;

    // ---- the editor's views (the picture area's width is the unit of every coordinate)
    std::shared_ptr<platform::ui::View> resultBackView, watermarkBackView;
    std::shared_ptr<platform::ui::ScrollView> watermarkSV;
    std::shared_ptr<platform::ui::ImageView> watermarkIV, logoImageView;
    std::shared_ptr<platform::ui::Label> inValueLabel, outValueLabel;
    // The view the pan's translation is read in (the editor's main view).
    std::shared_ptr<platform::ui::View> mainView;

    // ---- the mode: the record's kind, the support value and whether only
    // masks of exactly that value are offered
    int recordKind = 0;
    int supportValue = 1;
    bool exclusive = false;
    // The record's value texts by key ("distance", "avg_pace", "duration").
    Json valueDic = Json::object();

    // ---- state
    Json watermarkCanUseArray = Json::array();
    int chooseWatermarkIndex = 0;
    bool isHandleWatermark = false;
    bool isSub = false;
    std::shared_ptr<platform::ui::PanGestureRecognizer> watermarkPanGesture;
    // What the editor does once a list is shown (step 7 of handling a list).
    std::function<void()> listShown;

    // Makes the pan recogniser (call once the views are set).
    void setUp();
    // Shows the cached list and asks the server for the current one.
    void getWatermark();
    // The mask answer; true when it was this request's.
    bool msGetWatermarkMaskFinished(const MSBaseResult& result);
    void handleWatermarkWithWatermarkArray(const Json& masks);
    void watermarkSelect(int tag);
    void showWatermarkWithChooseWatermarkIndex();
    void handleWatermarkWithSubDic(const Json& element);
    void watermarkPan(platform::ui::PanGestureRecognizer& pan);

    // The value texts of a record: "%.1fKM", the pace and the duration; for a
    // walk its steps and calories in the given formats.
    static Json valueDicFor(const ZVRunModel& record, const std::string& stepFormat, const std::string& calorieFormat);
    static std::string getAvgPaceWithDistance(double distance, double costTime);
    static std::string durationText(double costTime);
    // A cached or received list text: its objects (null elements dropped);
    // empty for a text that is no JSON array.
    static Json maskListOf(const std::string& text);
};
