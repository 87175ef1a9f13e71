#pragma once
// The photo editor of a shared record: the user frames the photo in a
// fixed-ratio picture area (pan and zoom), picks one of ten looks and a
// watermark mask that writes the record's values over it; ✓ renders the area
// into one picture for the watermark share screen. Opened by class name:
// from the record screen with `watermarkImage` and `runnerModel`; from a web
// page's fitness watermark with `delegate`, `watermarkType` 4,
// `pictureSource` and a record of kind 5, where ✓ uploads the picture and
// tells the delegate its photo id. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "platform/cloudupload/simple_uploader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "sharing/watermark/zv_watermark_masks.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/web/zv_web_view_controller.h"

class MSBaseResult;
class QiniuSimpleUploaderWrapper;
namespace platform::gfx {
class Image;
}

class ZVFilterViewController : public ZVBaseViewController,
                               public platform::ui::ScrollViewDelegate,
                               public platform::cloudupload::UploaderDelegate {
public:
    static constexpr const char* kClassName = "ZVFilterViewController";
    static constexpr int kFilterTagBase = 200;
    // Watermark kinds.
    static constexpr int kWatermarkWalk = 2, kWatermarkRide = 3, kWatermarkFitness = 4;
    static constexpr double kFitnessKind = 5;

    ZVFilterViewController();
    ~ZVFilterViewController() override;
    static void registerScreen();

    // ---- set by the opener
    std::shared_ptr<platform::gfx::Image> watermarkImage;
    std::shared_ptr<ZVRunModel> runnerModel;
    int watermarkType = 0;
    std::string pictureSource;
    std::weak_ptr<ZVFilterViewControllerDelegate> delegate;

    // ---- controls
    std::shared_ptr<platform::ui::Label> mTitleLabel;
    std::shared_ptr<platform::ui::View> resultBackView, duangBackView, waitView;
    std::shared_ptr<platform::ui::ScrollView> imageSV, filterSV;
    std::shared_ptr<platform::ui::Button> filterBtn, watermarkBtn, backBtn, completeBtn, arrowDownBtn;
    // The mask views and state.
    std::shared_ptr<ZVWatermarkMasks> masks;

    // ---- state
    int currentType = 0;
    int chooseFilterIndex = 0;
    bool isHandleFilter = false;
    bool isFilter = false, isWatermark = false, isInitImageSV = false;
    std::shared_ptr<platform::gfx::Image> filterImage;
    std::shared_ptr<platform::ui::View> filterBackView;
    std::shared_ptr<platform::ui::ImageView> watermarkImageView;
    double filterViewHeight = 0, offSetY = 0, imageSVHeight = 0, contentWidth = 0, contentHeight = 0;
    std::string photoId;
    std::shared_ptr<QiniuSimpleUploaderWrapper> uploader;
    std::string uploadPath;
    // The looks of the ten tiles, in strip order.
    static const std::vector<int>& looks();

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;
    void goBack() override;

    void initImageSV();
    platform::ui::View* viewForZoomingInScrollView(platform::ui::ScrollView& sv) override;

    // ---- filters and panels
    void handleFilter();
    void setImageStyle(int tag);
    void setImageStyleWithSelectIndex();
    void filterClick();
    void watermarkClick();
    void arrowDownClick();
    void hiddenDuang();

    // ---- confirming
    void completeClick();
    // Writes a picture to the photo album; no step of the screen calls it.
    // The completion looks up "photo.saveSuccess.msg" (or "photo.saveFail.msg")
    // into `albumSaveMessage` and shows nothing.
    void saveImageToPhotos(const std::shared_ptr<platform::gfx::Image>& image);
    std::string albumSaveMessage;
    std::shared_ptr<platform::gfx::Image> getImageFromView(platform::ui::View& view) const;
    void shareToQiniuWithImage(const std::shared_ptr<platform::gfx::Image>& image);
    void uploadSucceeded(const std::string& filePath, const Json& ret) override;
    void uploadFailed(const std::string& filePath, const platform::cloudupload::UploadError& error) override;

    void msGetWatermarkMaskFinished(const MSBaseResult& result);

private:
    void buildViews();
    void removeUploadFile();
    void showPanelButtons();
};
