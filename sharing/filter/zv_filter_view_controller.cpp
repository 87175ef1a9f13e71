/*
 * Lets the user put a colour look and a watermark on a photo, then hands the composed picture on.
 * Loading builds the views and a small preview; the first appearance lays out the photo, and the
 * looks strip is filled once, when first needed. The masks object shares the picture area and the
 * bottom panel with this controller, which owns it. Confirming renders the picture area: a fitness
 * record uploads the result and reports its photo id to the delegate, while other records open the
 * share screen. The uploaded file is temporary and is removed on every outcome.
 */
#include "sharing/filter/zv_filter_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/graphics/context.h"
#include "platform/graphics/filters.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "sharing/share/zv_share_look.h"
#include "sharing/share/zv_share_pictures.h"
#include "sharing/share/zv_share_user.h"
#include "sharing/watermark/zv_watermark_share_view_controller.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
namespace gfx = platform::gfx;
using platform::Color;
using platform::Rect;

// A tile's position indexes this list, so it must keep the order of the names in
// photo.fiterStyles.name: tile 2 is 老照片 and draws look 14. The number 0 is never passed to
// applyLook; it means the photo as it is.
const std::vector<int>& ZVFilterViewController::looks() {
    // 原图, LoMo (Brannan), 老照片 (Valencia), 黑白 (Inkwell), 胶片 (Sutro),
    // 淡雅 (Nashville), 褪色 (Hudson), 冲印 (Amaro), 岁月 (Walden), 文艺 (Hefe).
    static const std::vector<int> numbers = {0, 10, 14, 11, 8, 15, 3, 1, 12, 13};
    return numbers;
}

ZVFilterViewController::ZVFilterViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
    // These strings are the names the members are bound under; completeClick hands values to the
    // next screen by such names, so renaming a member does not call for renaming its string.
    bindProperty("watermarkImage", watermarkImage);
    bindProperty("runnerModel", runnerModel);
    bindProperty("watermarkType", watermarkType);
    bindProperty("pictureSource", pictureSource);
    bindProperty("delegate", delegate);
}

// Covers a screen left in the middle of an upload, when neither outcome callback may arrive to
// remove the file.
ZVFilterViewController::~ZVFilterViewController() { removeUploadFile(); }

void ZVFilterViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVFilterViewController>(kClassName); }

void ZVFilterViewController::viewDidLoad() {
    showModel = kShowNone;
    chooseFilterIndex = 0;
    // Must come before buildViews, which stores the watermark views and the second strip in this
    // object.
    masks = std::make_shared<ZVWatermarkMasks>();
    buildViews();
    ZVBaseViewController::viewDidLoad();
    waitView->setAlpha(1);

    // A missing record or kind counts as 0, which leaves the given watermarkType in force; kind 3
    // overrides it with the ride type.
    const int kind = runnerModel && runnerModel->kindID ? static_cast<int>(*runnerModel->kindID) : 0;
    if (kind == 3) watermarkType = kWatermarkRide;
    masks->recordKind = kind;
    if (runnerModel)
        masks->valueDic = ZVWatermarkMasks::valueDicFor(*runnerModel, MSLocalizedString("common.walk.step.format"),
                                                        MSLocalizedString("common.calorie2.format"));
    // Ride gives 2, walk 3 and other types 1. The fitness type then replaces that 1 with 5 and
    // also hides the logo, which buildViews has already made.
    masks->supportValue = watermarkType == kWatermarkRide ? 2 : (watermarkType == kWatermarkWalk ? 3 : 1);
    if (watermarkType == kWatermarkFitness) {
        masks->supportValue = 5;
        masks->exclusive = true;
        masks->logoImageView->setHidden(true);
    }
    masks->setUp();
    // The masks object belongs to this controller, so a strong capture in its callback would keep
    // both alive for good.
    auto weak = weakAs<ZVFilterViewController>();
    // Redraws the chosen watermark each time it is called, but fills the looks strip only if
    // filterClick has not done so already.
    masks->listShown = [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->masks->showWatermarkWithChooseWatermarkIndex();
        if (!s->isHandleFilter) s->handleFilter();
    };

    // The one picture every filter tile works on.
    if (watermarkImage && watermarkImage->size().width > 0) {
        // Shrinks the photo to a quarter of the screen width at its own ratio, then renders it
        // cropped to the 60 by 80 shape of a tile, so each look is drawn on few pixels. Without a
        // photo, filterImage stays null and the tiles show only their names.
        const double tw = screenWidth / 4, th = tw * watermarkImage->size().height / watermarkImage->size().width;
        auto small = watermarkImage->resized({tw, th});
        auto holder = std::make_shared<ui::View>(Rect::make(0, 0, 60, 80));
        holder->setClipsToBounds(true);
        auto iv = std::make_shared<ui::ImageView>(Rect::make(0, 0, 60, 80));
        iv->contentMode = ui::ContentMode::ScaleAspectFill;
        iv->image = small;
        holder->addSubview(iv);
        filterImage = getImageFromView(*holder);
    }
}

void ZVFilterViewController::buildViews() {
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(ZVShareBack());
    auto weak = weakAs<ZVFilterViewController>();

    auto bar = ZVTitleBar::make(*root, ZVTitleBar::Look::overPicture());
    backBtn = bar.back;
    ui::addTarget(*backBtn, weak, &ZVFilterViewController::goBack);
    mTitleLabel = bar.title;
    completeBtn = bar.addButton(Rect::make(w - 60, 24, 52, 32), ZVShareGreen());
    completeBtn->setTitle("✓");
    completeBtn->titleLabel()->font = platform::Font::boldSystemFont(22);
    ui::addTarget(*completeBtn, weak, &ZVFilterViewController::completeClick);

    // The picture area, sized to its ratio on the first appearance.
    resultBackView = std::make_shared<ui::View>(Rect::make(0, 64, w, h - 64 - 160));
    resultBackView->setClipsToBounds(true);
    resultBackView->setBackgroundColor(Color::black());
    // Starts at the full room between the title bar and the bottom controls; initImageSV reads the
    // parent's frame as that room and then shrinks both to the wanted ratio.
    imageSV = std::make_shared<ui::ScrollView>(Rect::make(0, 0, w, h - 224));
    imageSV->showsHorizontalScrollIndicator = false;
    imageSV->showsVerticalScrollIndicator = false;
    resultBackView->addSubview(imageSV);
    masks->resultBackView = resultBackView;
    masks->watermarkBackView = std::make_shared<ui::View>(Rect::make(0, 0, 0, 0));
    masks->watermarkIV = std::make_shared<ui::ImageView>(Rect::make(0, 0, 0, 0));
    masks->watermarkIV->contentMode = ui::ContentMode::ScaleToFill;
    masks->inValueLabel = ui::makeLabel(Rect::make(0, 0, w, 30), 18, Color::white(), ui::TextAlignment::Center);
    masks->inValueLabel->setHidden(true);
    masks->outValueLabel = ui::makeLabel(Rect::make(0, 0, w, 30), 18, Color::white(), ui::TextAlignment::Center);
    masks->outValueLabel->setHidden(true);
    for (auto& l : {masks->inValueLabel, masks->outValueLabel}) l->shadowColor = Color::black().withAlpha(0.5);
    masks->logoImageView = std::make_shared<ui::ImageView>(Rect::make(12, 12, 84, 28));
    masks->logoImageView->image = ZVSharePictures::named("zelvo_logo");
    // The watermark image and the inner label move with watermarkBackView, while the outer label
    // and the logo are placed directly on the picture area. All of them sit under resultBackView,
    // so completeClick's render includes them.
    masks->watermarkBackView->addSubview(masks->watermarkIV);
    masks->watermarkBackView->addSubview(masks->inValueLabel);
    resultBackView->addSubview(masks->watermarkBackView);
    resultBackView->addSubview(masks->outValueLabel);
    resultBackView->addSubview(masks->logoImageView);
    masks->mainView = root;
    // A tap on the picture closes whichever strip is open.
    auto closePanel = std::make_shared<ui::TapGestureRecognizer>();
    closePanel->addTarget([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->hiddenDuang();
    });
    resultBackView->addGestureRecognizer(closePanel);
    resultBackView->userInteractionEnabled = true;

    // The bottom panel with the two strips.
    duangBackView = std::make_shared<ui::View>(Rect::make(0, h - 150, w, 96));
    duangBackView->setBackgroundColor(Color::black().withAlpha(0.6));
    duangBackView->setAlpha(0);
    // Both strips fill the same rectangle of one panel. The click handlers choose between them by
    // alpha, so at most one may be visible at a time.
    filterSV = std::make_shared<ui::ScrollView>(Rect::make(0, 0, w, 88));
    masks->watermarkSV = std::make_shared<ui::ScrollView>(Rect::make(0, 0, w, 88));
    filterSV->setAlpha(0);
    masks->watermarkSV->setAlpha(0);
    arrowDownBtn = ui::makeButton(Rect::make(w - 36, 88, 32, 8));
    ui::addTarget(*arrowDownBtn, weak, &ZVFilterViewController::arrowDownClick);
    for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{filterSV, masks->watermarkSV, arrowDownBtn})
        duangBackView->addSubview(v);

    filterBtn = ui::makeButton(Rect::make(w / 2 - 110, h - 50, 100, 40));
    watermarkBtn = ui::makeButton(Rect::make(w / 2 + 10, h - 50, 100, 40));
    ui::addTarget(*filterBtn, weak, &ZVFilterViewController::filterClick);
    ui::addTarget(*watermarkBtn, weak, &ZVFilterViewController::watermarkClick);

    waitView = std::make_shared<ui::View>(Rect::make(0, 64, w, h - 64));
    waitView->setBackgroundColor(ZVShareBack());
    // Order is depth: waitView comes last and hides the unfinished layout until viewDidAppear
    // fades it. It starts at 64, which leaves the title bar and its back button uncovered.
    for (const ui::ViewPtr& v :
         std::vector<ui::ViewPtr>{resultBackView, bar.view, duangBackView, filterBtn, watermarkBtn, waitView})
        root->addSubview(v);
    showPanelButtons();
}

void ZVFilterViewController::msLangInit() {
    // Needs the label and buttons from buildViews, so it must not run before the views exist.
    ZVBaseViewController::msLangInit();
    mTitleLabel->setText(MSLocalizedString("ZVFilterViewController.mTitleLabel.text"));
    showPanelButtons();
}

// The panel buttons: titled, green while their panel is open.
void ZVFilterViewController::showPanelButtons() {
    filterBtn->setTitle(MSLocalizedString("ZVFilterViewController.filterBtn.title"));
    watermarkBtn->setTitle(MSLocalizedString("ZVFilterViewController.watermarkBtn.title"));
    filterBtn->setTitleColor(isFilter ? ZVShareGreen() : Color::white());
    watermarkBtn->setTitleColor(isWatermark ? ZVShareGreen() : Color::white());
}

void ZVFilterViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Only the first appearance shows the loading animation; viewDidAppear ends it after laying
    // out the photo.
    if (!isInitImageSV) startLoadingAnimation();
}

void ZVFilterViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    if (!isInitImageSV) {
        isInitImageSV = true;
        initImageSV();
        endLoadingAnimation();
        // The animation holds the view itself rather than the controller, so it can finish after
        // the controller is gone.
        auto cover = waitView;
        ui::animate(0.3, [cover] { cover->setAlpha(0); });
    }
    // Runs on each appearance, including the return from the share screen, unlike the layout
    // above.
    masks->getWatermark();
}

void ZVFilterViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Fits the picture area to its ratio and places the photo in it. With a room of 375 by 443 and
// ratio 4:3, the height of 500 that 375 would need does not fit, so the area becomes about 332
// wide and 443 high, centred across the screen. Must run once, since it adds new subviews.
void ZVFilterViewController::initImageSV() {
    const double r = watermarkType == kWatermarkFitness ? static_cast<double>(0.7f) : static_cast<double>(1.3333334f);
    Rect f = resultBackView->frame();
    const double w = f.width(), h = f.height();
    if (h < w * r) f = Rect::make((screenWidth - h / r) / 2, f.y(), h / r, h);
    else f = Rect::make(f.x(), (screenHeight - 160 - w * r) / 2 + 64, w, w * r);
    resultBackView->setFrame(f);
    imageSV->setFrame(resultBackView->bounds());
    // Without a photo the sides count as 1 and 1, which gives a square and avoids dividing by
    // zero.
    const double photoW = watermarkImage ? watermarkImage->size().width : 1;
    const double photoH = watermarkImage ? watermarkImage->size().height : 1;
    filterViewHeight = photoH * imageSV->width() / photoW;
    imageSVHeight = contentHeight = imageSV->height();
    offSetY = 0;
    // A photo lower than the area gets blank scroll room so that it can be slid from the top edge
    // to the bottom one. For an area of 400 and a photo of 200, the photo sits at 200 in content
    // 600 high: offset 200 shows it at the top, offset 0 at the bottom. A taller photo simply
    // scrolls.
    if (filterViewHeight <= contentHeight) {
        offSetY = contentHeight - filterViewHeight;
        contentHeight = 2 * contentHeight - filterViewHeight;
    } else {
        contentHeight = filterViewHeight;
    }
    filterBackView = std::make_shared<ui::View>(Rect::make(0, offSetY, imageSV->width(), filterViewHeight));
    filterBackView->setClipsToBounds(true);
    imageSV->addSubview(filterBackView);
    watermarkImageView = std::make_shared<ui::ImageView>(Rect::make(0, 0, imageSV->width(), filterViewHeight));
    watermarkImageView->contentMode = ui::ContentMode::ScaleAspectFit;
    watermarkImageView->image = watermarkImage;
    filterBackView->addSubview(watermarkImageView);
    contentWidth = imageSV->width();
    imageSV->setContentSize({contentWidth, contentHeight});
    imageSV->setContentOffset({0, offSetY});
    imageSV->minimumZoomScale = 1;
    imageSV->maximumZoomScale = 2;
    // Passed as a weak reference, since the controller already owns the scroll view.
    imageSV->delegate = weakAs<ui::ScrollViewDelegate>();
}

ui::View* ZVFilterViewController::viewForZoomingInScrollView(ui::ScrollView& sv) {
    // There is nothing to zoom until initImageSV has made the photo's holder. Afterwards the
    // content size is worked out again from the holder's current frame, which zooming changes.
    if (!filterBackView) return nullptr;
    contentWidth = filterBackView->frame().width();
    const double fh = filterBackView->frame().height();
    contentHeight = fh > imageSVHeight ? fh + offSetY : 2 * imageSVHeight - fh + offSetY;
    sv.setContentSize({contentWidth, contentHeight});
    return filterBackView.get();
}

// ---- filters

void ZVFilterViewController::handleFilter() {
    // Set before the tiles are built; both callers, filterClick and listShown, test it, and a
    // second run would add every tile twice.
    isHandleFilter = true;
    std::string list = MSLocalizedString("photo.fiterStyles.name");
    if (list.empty()) list = "原图,LoMo,老照片,黑白,胶片,淡雅,褪色,冲印,岁月,文艺";
    std::vector<std::string> names;
    // Splits at commas, with the end of the text acting as the last one. The <= matters for a
    // trailing comma: \"a,\" gives \"a\" and an empty name, where < would drop the second.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        names.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    // The preview's height at a width of 60: a 60 by 80 picture gives 80 and fills the tile, a
    // lower one is centred in it.
    const double t =
        filterImage && filterImage->size().width > 0 ? filterImage->size().height * 60 / filterImage->size().width : 80;
    auto weak = weakAs<ZVFilterViewController>();
    // The names decide how many tiles there are. A name beyond the list of looks gets 0 and so
    // shows the plain photo.
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto tile = std::make_shared<ui::View>(Rect::make(10 + 70.0 * static_cast<double>(i), 4, 60, 80));
        tile->setClipsToBounds(true);
        tile->tag = kFilterTagBase + static_cast<int>(i);
        tile->accessibilityIdentifier = "filter-" + std::to_string(i);
        auto tap = std::make_shared<ui::TapGestureRecognizer>();
        const int tag = tile->tag;
        tap->addTarget([weak, tag](ui::GestureRecognizer&) {
            if (auto s = weak.lock()) s->setImageStyle(tag);
        });
        tile->addGestureRecognizer(tap);
        auto preview = std::make_shared<ui::ImageView>(Rect::make(0, (80 - t) / 2, 60, t));
        const int look = i < looks().size() ? looks()[i] : 0;
        if (filterImage) preview->image = look == 0 ? filterImage : gfx::applyLook(*filterImage, look);
        tile->addSubview(preview);
        auto name = ui::makeLabel(Rect::make(0, 30, 60, 20), 13, Color::white(), ui::TextAlignment::Center);
        name->setText(names[i]);
        tile->addSubview(name);
        // Must stay the last subview of the tile, because setImageStyleWithSelectIndex recolours
        // whatever is last. It also ignores touches, so they reach the tile's tap recognizer.
        auto overlay = std::make_shared<ui::View>(Rect::make(0, 0, 60, 80));
        overlay->setBackgroundColor(static_cast<int>(i) == chooseFilterIndex ? ZVShareGreen().withAlpha(0.3)
                                                                             : Color::clear());
        overlay->userInteractionEnabled = false;
        tile->addSubview(overlay);
        filterSV->addSubview(tile);
    }
    // Tiles are 60 wide at steps of 70 after a margin of 10: with ten names the last ends at 700
    // and the content at 710.
    filterSV->setContentSize({70.0 * static_cast<double>(names.size()) + 10, 80});
}

void ZVFilterViewController::setImageStyle(int tag) {
    // Tags are the tile's index plus kFilterTagBase, so this gets the index back.
    chooseFilterIndex = tag - kFilterTagBase;
    setImageStyleWithSelectIndex();
}

void ZVFilterViewController::setImageStyleWithSelectIndex() {
    // Recolours every tile, which clears the former choice without having to remember it.
    for (const auto& tile : filterSV->subviews())
        if (!tile->subviews().empty())
            tile->subviews().back()->setBackgroundColor(
                tile->tag == chooseFilterIndex + kFilterTagBase ? ZVShareGreen().withAlpha(0.3) : Color::clear());
    // A negative index falls back to the first tile and one past the end to look 0. The look is
    // applied to watermarkImage, not to the picture on show, so choosing several in turn never
    // stacks them.
    const auto index = static_cast<std::size_t>(std::max(0, chooseFilterIndex));
    currentType = index < looks().size() ? looks()[index] : 0;
    // The full photo takes the look only when one is chosen.
    if (watermarkImageView && watermarkImage)
        watermarkImageView->image = currentType == 0 ? watermarkImage : gfx::applyLook(*watermarkImage, currentType);
}

void ZVFilterViewController::filterClick() {
    // The panel is shared, so opening this strip first puts the other away. With the watermark
    // strip open, a tap here swaps the strips and leaves the panel up; a further tap closes it.
    isWatermark = false;
    masks->watermarkSV->setAlpha(0);
    isFilter = !isFilter;
    auto panel = duangBackView;
    if (!isFilter) {
        ui::animate(0.3, [panel] { panel->setAlpha(0); });
    } else {
        // The strip may still be empty here if listShown has not been called yet.
        if (!isHandleFilter) handleFilter();
        filterSV->setAlpha(1);
        ui::animate(0.3, [panel] { panel->setAlpha(1); });
    }
    showPanelButtons();
}

void ZVFilterViewController::watermarkClick() {
    // Mirrors filterClick, except that the masks object fills this strip, so there is nothing to
    // build here.
    isFilter = false;
    filterSV->setAlpha(0);
    isWatermark = !isWatermark;
    auto panel = duangBackView;
    if (!isWatermark) {
        ui::animate(0.3, [panel] { panel->setAlpha(0); });
    } else {
        masks->watermarkSV->setAlpha(1);
        ui::animate(0.3, [panel] { panel->setAlpha(1); });
    }
    showPanelButtons();
}

void ZVFilterViewController::arrowDownClick() { hiddenDuang(); }

void ZVFilterViewController::hiddenDuang() {
    // Clears both flags before recolouring the buttons, so that the next tap on either one opens
    // its strip instead of closing it.
    isFilter = false;
    isWatermark = false;
    showPanelButtons();
    auto panel = duangBackView;
    ui::animate(0.3, [panel] { panel->setAlpha(0); });
}

// ---- confirming

std::shared_ptr<gfx::Image> ZVFilterViewController::getImageFromView(ui::View& v) const {
    return platform::render::renderView(v, screenWidth > 1000 ? 3 : 2);
}

void ZVFilterViewController::completeClick() {
    // Renders what the area shows, with the photo's scroll and zoom, the look and the watermark.
    // The panel and the buttons are its siblings under the root view and stay out.
    auto picture = getImageFromView(*resultBackView);
    // The record's kind decides here, not watermarkType.
    if (runnerModel && runnerModel->kindID && *runnerModel->kindID == kFitnessKind) {
        shareToQiniuWithImage(picture);
        return;
    }
    auto next = ui::ScreenFactory::create(ZVWatermarkShareViewController::kClassName,
                                          {{"shareImage", picture}, {"runnerModel", runnerModel}});
    if (auto* nav = navigationController(); nav && next) nav->pushViewController(next, true);
}

void ZVFilterViewController::removeUploadFile() {
    // May be called repeatedly: the cleared path makes a second call do nothing, so each way out
    // of an upload can call it.
    if (!uploadPath.empty()) platform::files::remove(uploadPath);
    uploadPath.clear();
}

void ZVFilterViewController::shareToQiniuWithImage(const std::shared_ptr<gfx::Image>& image) {
    startLoadingAnimation();
    // Drops the file of an earlier attempt before uploadPath is given the new one, as the path is
    // the only record of it.
    removeUploadFile();
    // A file of its own for each upload, named for what it holds.
    const std::string path =
        platform::Sandbox::shared().tmpPath() + "fitness_watermark-" + platform::crypto::uuidString() + ".jpg";
    if (!image || !image->writeJpeg(path, 1.0)) {
        endLoadingAnimation();
        return;
    }
    // Recorded only once the file is written; from here on each way out must go through
    // removeUploadFile.
    uploadPath = path;
    const std::string md5 = MD5File::fileMD5HashCreateWithPath(path).value_or("");
    if (pictureSource.empty()) pictureSource = "shuiyin";
    const std::int64_t user = ZVSharingUserId();
    auto weak = weakAs<ZVFilterViewController>();
    QiniuSimpleUploaderWrapper::defaultQiniuSimpleUploader(
        user, 0, md5, pictureSource, [weak, user, md5, path](std::shared_ptr<QiniuSimpleUploaderWrapper> up) {
            // If the screen has gone, the destructor has already removed the file, so there is
            // nothing left to upload.
            auto s = weak.lock();
            if (!s) return;
            // Keeps the uploader alive after this callback returns, and keeps the photo id for
            // uploadSucceeded, which is not handed it by name.
            s->uploader = up;
            s->photoId = up && up->photoId ? *up->photoId : std::string();
            // Without a photo id there is nothing to report to the delegate, so the upload is
            // given up before it starts.
            if (!up || s->photoId.empty()) {
                s->removeUploadFile();
                s->endLoadingAnimation();
                return;
            }
            // Set before the upload starts so that no outcome can come without a receiver; it is
            // weak, as this controller owns the uploader.
            up->setDelegate(s->weakAs<platform::cloudupload::UploaderDelegate>());
            up->uploadFile(path, std::nullopt, QiniuSimpleUploaderWrapper::extraFields(user, md5));
        });
}

void ZVFilterViewController::uploadSucceeded(const std::string&, const Json&) {
    removeUploadFile();
    endLoadingAnimation();
    // The delegate hears the id before the screen is popped, while this controller is still on the
    // navigation stack. It is held weakly and may be gone, in which case the screen just closes.
    if (auto d = delegate.lock()) d->filterViewCompleteWithPhotoID(photoId);
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Leaves the screen open with the choices intact, so the user can confirm again; that renders and
// writes a new file.
void ZVFilterViewController::uploadFailed(const std::string&, const platform::cloudupload::UploadError& error) {
    MSLOG_WARNING("the watermark picture did not upload: %@", error.message);
    removeUploadFile();
    endLoadingAnimation();
}

void ZVFilterViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_SHUIYIN_MASK", &ZVFilterViewController::msGetWatermarkMaskFinished);
}

void ZVFilterViewController::msGetWatermarkMaskFinished(const MSBaseResult& result) {
    // Only a successful result with the mask id has its data handled here, whereas the masks
    // object is given every result, failures included, and the loading animation ends in each
    // case.
    if (result.mid == ZVWatermarkMasks::kMaskMid && result.success) handleRequestDic(result.data);
    masks->msGetWatermarkMaskFinished(result);
    endLoadingAnimation();
}
