#pragma once
// The collage editor: two or three pictures of a finished record (the
// record's map first, then the user's photos) become one share picture: the
// collage in a 3:4 area, the record's values through a watermark mask of the
// server's list, and either a feelings line (two pictures) or a box with the
// place and the day (three). ✓ renders the area for the watermark share
// screen. Opened by class name with `runnerModel`, `locationName` and
// `assets` (and `runType`). Main thread.
#include <memory>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "platform/runtime/json_fwd.h"
#include "platform/ui/text_input.h"
#include "sharing/collage/gl_meitu_content_view.h"
#include "sharing/collage/gl_storyboard_views.h"
#include "sharing/watermark/zv_watermark_masks.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
namespace platform::gfx {
class Image;
}
namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

class ZVGroupImageController : public ZVBaseViewController,
                               public GLMeituContentViewDelegate,
                               public platform::ui::TextFieldDelegate {
public:
    using ImagePtr = std::shared_ptr<platform::gfx::Image>;
    static constexpr const char* kClassName = "ZVGroupImageController";
    static constexpr double kKeyboardSlide = 0.5;

    ZVGroupImageController();
    ~ZVGroupImageController() override;
    static void registerScreen();

    // ---- set by the opener
    std::shared_ptr<ZVRunModel> runnerModel;
    std::vector<ImagePtr> assets;
    std::string locationName;
    int runType = 0;

    // ---- controls
    std::shared_ptr<platform::ui::Label> mTitleLabel, locationNameLabel, timeLabel;
    std::shared_ptr<platform::ui::View> resultBackView, groupBackView, feelingBackView, locationBackView, duangBackView,
        waitView;
    std::shared_ptr<platform::ui::TextField> feelingTF;
    std::shared_ptr<platform::ui::Button> watermarkBtn, backBtn, completeBtn, arrowDownBtn;
    std::shared_ptr<ZVWatermarkMasks> masks;

    // ---- owned
    std::shared_ptr<GLMeituContentView> meituContentView;
    std::shared_ptr<GLMeituSpliceContentView> spliceView;
    platform::Color selectedBoardColor = platform::Color::white();
    int selectStoryBoardStyleIndex = 0;
    bool isWatermark = false, isInitImageSV = false;
    // Where the view sat before the keyboard moved it.
    double keyboardShift = 0;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;
    void goBack() override;

    void prepare();
    void completeClick();
    // Writes a picture to the photo album; no step of the screen calls it.
    // The completion looks up "photo.saveSuccess.msg" (or "photo.saveFail.msg")
    // into `albumSaveMessage` and shows nothing.
    void saveImageToPhotos(const std::shared_ptr<platform::gfx::Image>& image);
    std::string albumSaveMessage;
    void watermarkClick();
    void arrowDownClick();
    void hiddenDuang();
    bool textFieldShouldReturn(platform::ui::TextField& field) override;
    void movedEditView() override {}

    // Poster and border templates: "PosterImagePath" / "BoardColor" and
    // "BorderImagePath" (file paths and a hex colour).
    void didSelectedWithPoster(const Json& poster, bool isEmpty);
    void didSelectedWithBorder(const Json& border, bool isEmpty);

    static ImagePtr originImage(const ImagePtr& image, platform::Size size);
    ImagePtr getImageFromView(platform::ui::View& view) const;
    void msGetWatermarkMaskFinished(const MSBaseResult& result);

private:
    void buildViews();
    void showPanelButton();
    void keyboardWillChange(const Json& info, bool showing);
};
