#pragma once
// The record screen's share side (ZVRideRunRecordViewController): the share
// overlay with its three ways (sport line, photo watermark, collage) and its
// row of direct targets, the pictures composed from the screen's map, summary
// panel and curve panel, the collage slots and the place name of the
// record's start. One object per record screen, held in a shared_ptr.
//
//   auto share = std::make_shared<ZVRecordShare>();
//   share->runnerModel = record;  share->screen = recordScreen;
//   share->runMapView = map; share->basicRunInfoBackView = totals;
//   share->complexInfoBackView = curvePanel; share->screenWidth = 375;
//   share->loadShareOverlay();  recordScreen->view()->addSubview(share->shareBackView);
//
// Screens of the sharing area are opened by class name through the screen
// factory with their inputs as named properties:
//   "ZVOutsideShareViewController": isTodayRecord, mapImage, runnerModel
//   "ZVFilterViewController": watermarkImage, runnerModel
//   "ZVGroupImageController": runnerModel, locationName, assets
// Main thread.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hooks/zv_hook.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/maps/amap_search.h"
#include "platform/photos/image_picker.h"

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class Button;
class ImageView;
class Label;
class View;
class ViewController;
}  // namespace platform::ui

class ZVRecordShare : public std::enable_shared_from_this<ZVRecordShare>,
                      public platform::maps::AMapSearchDelegate,
                      public platform::photos::ImagePickerDelegate {
public:
    using ImagePtr = std::shared_ptr<platform::gfx::Image>;
    using ViewPtr = std::shared_ptr<platform::ui::View>;
    using ButtonPtr = std::shared_ptr<platform::ui::Button>;

    ZVRecordShare();
    ~ZVRecordShare() override;

    // ---- given by the screen
    std::shared_ptr<ZVRunModel> runnerModel;
    std::weak_ptr<platform::ui::ViewController> screen;
    ViewPtr runMapView, basicRunInfoBackView, complexInfoBackView;
    // Views the curve panel shows only while replaying (the thumb and its
    // shade): left out of the pictures.
    std::vector<ViewPtr> replayViews;
    double screenWidth = 375;
    bool isTodayRecord = false;
    bool isShareReward = false;
    bool isPushViewController = false;
    // The share-reward drawing after a successful direct share.
    std::function<void()> startShareReward;
    // The record's track points (path point dictionaries' positions), for the place name.
    std::vector<std::shared_ptr<ZVPathPointModel>> pathPoints;

    // ---- the overlay (loadShareOverlay makes a default set)
    ViewPtr shareBackView, shareOptionBackView, shareThirdBackView, groupImageBackView;
    ButtonPtr shareSportPathView, shareWatermarkView, shareGroupImageView;
    ButtonPtr shareToWechatView, shareToWechatFriendView, shareToSinaView;
    std::shared_ptr<platform::ui::ImageView> firstImageView, secondImageView, thirdImageView;
    ButtonPtr firstDeleteBtn, secondImageBtn, secondDeleteBtn, thirdImageBtn, thirdDeleteBtn, startMakeGrouoImageBtn;
    ViewPtr firstImageBackView, secondImageBackView, thirdImageBackView;
    // The backdrop above the rows: a tap on it closes the overlay.
    ViewPtr shareShadeView;
    // The three ways' captions and the collage row's tip; their texts are
    // the record screen's (msLangInit).
    std::shared_ptr<platform::ui::Label> sportLineTitleLabel, shuiyinTitleLabel, puzzleTitleLabel, addPicTipLabel;
    void loadShareOverlay(double height = 667);
    // The texts of the overlay's captions, tip and collage button, from the
    // record screen's language keys (the screen sets the same ones).
    void msLangInit();
    // The summary band (basicRunInfoBackView) the shared pictures carry over
    // the map's bottom: distance, time, pace and calories of the record over
    // a dark band, with the app's mark at its right end.
    void loadSummaryPanel(double height = kSummaryBandHeight);
    static constexpr double kSummaryBandHeight = 64;

    void shareOpen();
    void shareClose();
    void shareBackViewTapOn();
    void shareClick();
    void resetShareStatus();
    void openShareVC();
    void shareToWechatLine();
    void shareToWechatFriend();
    void shareToSina();

    // ---- pictures
    // Every picture is opaque: what the panels leave clear shows the
    // screen's dark backing (white texts stay readable, JPEG turns nothing
    // black).
    ImagePtr mapSnapshot() const;
    // The curve panel as the pictures show it: no replay thumb or shade.
    ImagePtr curveSnapshot() const;
    ImagePtr mapImageWithBasicRunInfoImage() const;
    ImagePtr complexInfoAndMapImage() const;
    // The two pictures stacked on a canvas as wide as the screen.
    ImagePtr mergerImage(const ImagePtr& first, const ImagePtr& second) const;
    // Stacked at their own sizes on a canvas `width` wide, one pixel per point.
    static ImagePtr stackImages(const ImagePtr& first, const ImagePtr& second, double width);

    // ---- collage
    std::vector<ImagePtr> groupImageArray;
    int groupImageAddIndex = 2;
    bool isGroupImage = false;
    void shareGroupImage();
    void secondImageAdd();
    void thirdImageAdd();
    void secondImageDelete();
    void thirdImageDelete();
    void firstImageAdd() {}
    void firstImageDelete() {}
    void addGroupImageWithImage(const ImagePtr& image);
    void startMakeGroupImage();
    void cameraClick();
    // The photo source sheet: camera (0) or albums (1).
    void openGetPicFileMenu();
    void takePhoto();   // the camera; nothing without one
    void LocalPhoto();  // the photo library
    // The pickers' answers.
    void imagePickerDidFinishPickingMedia(platform::photos::ImagePickerController& picker,
                                          const platform::photos::PickedMedia& media) override;
    void imagePickerDidCancel(platform::photos::ImagePickerController& picker) override;
    // A picked item ("public.image" for photos): the rest of the pick once
    // the picker has been dismissed.
    void didFinishPickingMedia(const std::string& mediaType, ImagePtr image);

    // ---- place name
    std::string locationName;
    std::shared_ptr<platform::maps::AMapSearch> search;
    void getPositionName();
    void onReGeocodeSearchDone(const platform::maps::AMapReGeocodeRequest& request,
                               const platform::maps::AMapReGeocodeResponse& response) override;
    // "city·district" with the trailing city, area and county words cut.
    static std::string placeName(const std::string& city, const std::string& district);

private:
    void directShare(const char* target);
    void reportShareSelect(const std::string& type, long mid);
    void pushScreen(const std::string& className, const std::vector<std::pair<std::string, std::any>>& properties);
    void resetGroupSlots();
    void presentPicker(platform::photos::SourceType type);
    ViewPtr hostView() const;
};

// The share entry of screens in this area that share a screen picture with a
// text (the record data page): filled by the app's wiring with the share
// helper's picture-and-text entry. Empty: nothing is shared.
struct ZVRecordShareEntry {
    using Share = std::function<void(const std::shared_ptr<platform::ui::ViewController>& screen,
                                     std::shared_ptr<platform::gfx::Image> image, const std::string& text,
                                     const std::string& url)>;
    static ZVHookFor<Share>& socialShare();
    static void setSocialShare(Share share) { socialShare() = std::move(share); }
};
