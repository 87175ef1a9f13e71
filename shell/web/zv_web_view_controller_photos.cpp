// Page photos: the camera or album, the upload to cloud storage reported to
// the page through its upload functions, and the watermark road (the
// watermark editor stores the picture; the page then goes to its success
// address with the picture's id).
#include <cstdio>

#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/image.h"
#include "platform/net/url.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_prompt.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;
namespace widgets = platform::widgets;

namespace {
// Used by startUpload when the page has named no picture source or an empty one.
constexpr const char* kPhotosDefaultSource = "topic_photo";
constexpr const char* kPhotosFileName = "zelvo_portrait.png";
constexpr double kPhotosJpegQuality = 0.5;
constexpr int kPhotosWatermarkType = 4;
constexpr double kPhotosWatermarkKind = 5;
}  // namespace

// Both choices are bound to a weak reference, so an open menu does not keep the screen alive.
void ZVWebViewController::openGetPicFileMenu() {
    auto weak = weakAs<ZVWebViewController>();
    ZVPrompt::pictureSource(view().get(), ZVPrompt::call(weak, &ZVWebViewController::takePhoto),
                            ZVPrompt::call(weak, &ZVWebViewController::LocalPhoto));
}

// Shared by camera and album. The picker's result comes back through the delegate methods below,
// and the delegate is held weakly, so the picker does not own the screen.
void ZVWebViewController::presentPicker(const std::shared_ptr<widgets::ImagePickerController>& picker) {
    if (!picker) return;  // no camera
    picker->delegate = std::weak_ptr<widgets::ImagePickerDelegate>(sharedAs<ZVWebViewController>());
    picker->modalPresentationStyle = ui::PresentationStyle::OverCurrentContext;
    presentViewController(picker, true);
}

// Editing is switched off for a watermark picture, which fits imagePickerDidFinishPicking: that
// road reads originalImage, while the upload road prefers the edited one.
void ZVWebViewController::takePhoto() { presentPicker(ZVTools::openCameraWithIsAllowsEditing(!isWaterMark)); }
void ZVWebViewController::LocalPhoto() { presentPicker(ZVTools::openSystemImageWithIsAllowsEditing(!isWaterMark)); }

void ZVWebViewController::imagePickerDidCancel(widgets::ImagePickerController& picker) {
    MSLOG_INFO("page photo pick cancelled");
    picker.dismissViewController(true);
}

void ZVWebViewController::imagePickerDidFinishPicking(widgets::ImagePickerController& picker,
                                                      const widgets::PickedMedia& media) {
    // Anything but an image is refused with a message before the loading animation starts, and the
    // picker stays open for another choice.
    if (media.mediaType != widgets::kMediaTypeImage) {
        popSingleBtnMsg(MSLocalizedString("photo.pleaseChoosePic.msg"), MSLocalizedString("photo.notChoosePic.title"));
        return;
    }
    startLoadingAnimation();
    picker.dismissViewController(true);
    if (isWaterMark) {
        // The mark holds for one picture; the next pick goes to the upload unless the mark is set
        // again.
        isWaterMark = false;
        auto image = media.originalImage;
        // Falls back to the view's own width while screenWidth has no positive value.
        const double width = screenWidth > 0 ? screenWidth : view()->bounds().size.width;
        // Caps the picture at twice the screen width and keeps its proportions: with a width of
        // 375, a 3000 by 4000 picture gets scale 0.25 and becomes 750 by 1000. A picture up to 750
        // wide passes unchanged.
        if (image && image->size().width > 2 * width) {
            const double scale = 2 * width / image->size().width;
            image = ZVTools::imageWithImageResize(image, {2 * width, image->size().height * scale});
        }
        auto model = std::make_shared<ZVRunModel>();
        model->kindID = kPhotosWatermarkKind;
        // The editor is created by name and its inputs travel as std::any, which gives a value
        // back only under the exact type stored. Changing a type here, such as the delegate's
        // weak_ptr, needs the same change where it is read.
        auto editor = ui::ScreenFactory::create(
            "ZVFilterViewController",
            {{"delegate", std::any(std::weak_ptr<ZVFilterViewControllerDelegate>(sharedAs<ZVWebViewController>()))},
             {"watermarkImage", std::any(image)},
             {"watermarkType", std::any(kPhotosWatermarkType)},
             {"pictureSource", std::any(pictureSource.value_or(""))},
             {"runnerModel", std::any(model)}});
        if (auto nav = navigationController(); editor && nav) nav->pushViewController(editor, true);
        return;
    }
    // The edited picture wins; the original serves when the user made no edit.
    startUpload(media.editedImage ? media.editedImage : media.originalImage);
}

// Saves, compresses and hashes the picture, then asks for an uploader. Each step runs only if the
// one before gave a result, so a null image and a failure at any step end in the same message.
void ZVWebViewController::startUpload(const std::shared_ptr<platform::gfx::Image>& image) {
    auto saved = image ? ZVTools::saveImage(image, kPhotosFileName, kPhotosJpegQuality) : std::nullopt;
    auto compressed = saved ? ZVTools::compressImage(*saved) : std::nullopt;
    // The hash is taken from the compressed file, since that is the file uploaded.
    auto md5 = compressed ? MD5File::fileMD5HashCreateWithPath(*compressed) : std::nullopt;
    if (!compressed || !md5) {
        endLoadingAnimation();
        popSingleBtnMsg(MSLocalizedString("common.network.error.title"),
                        MSLocalizedString("common.network.notGood.title"));
        return;
    }
    // Kept in a field because the upload starts later, inside the callback.
    filePath = *compressed;
    if (!pictureSource || pictureSource->empty()) pictureSource = kPhotosDefaultSource;
    const std::int64_t user = ZVWebViewHelper::pageUserId();
    auto weak = weakAs<ZVWebViewController>();
    const std::string digest = *md5;
    // The answer may come after the screen has gone, so the callback holds it weakly and copies
    // the user id and digest instead of reading them from the screen.
    QiniuSimpleUploaderWrapper::defaultQiniuSimpleUploader(
        user, 0, digest, *pictureSource, [weak, user, digest](std::shared_ptr<QiniuSimpleUploaderWrapper> wrapper) {
            auto self = weak.lock();
            if (!self) return;
            self->endLoadingAnimation();
            // The field keeps the uploader alive during the upload; uploadSucceeded and
            // uploadFailed release it.
            self->uploader = wrapper;
            self->photoId = wrapper && wrapper->photoId ? *wrapper->photoId : std::string();
            // Without a photo id there is nothing to report to the page later, so this counts as a
            // failure even when an uploader came back.
            if (!wrapper || self->photoId.empty()) {
                self->popSingleBtnMsg(MSLocalizedString("common.network.error.title"),
                                      MSLocalizedString("common.network.notGood.title"));
                return;
            }
            // Told to the page before uploadFile runs, so the start comes ahead of any progress or
            // result.
            self->pageFileStartUpload();
            // The screen stays the delegate until the upload ends, also while
            // another screen covers it; the page hears of it when it shows again.
            wrapper->setDelegate(std::weak_ptr<platform::cloudupload::UploaderDelegate>(self));
            wrapper->uploadFile(self->filePath, std::nullopt, QiniuSimpleUploaderWrapper::extraFields(user, digest));
        });
}

void ZVWebViewController::uploadProgressUpdated(const std::string&, float percent) { pageFileUploadProgress(percent); }

// The page gets the photo id that was handed out before the upload; the storage's own answer is
// not used.
void ZVWebViewController::uploadSucceeded(const std::string&, const Json&) {
    uploader.reset();
    pageFileUploadSuccess(photoId);
}

void ZVWebViewController::uploadFailed(const std::string&, const platform::cloudupload::UploadError& error) {
    MSLOG_INFO("page photo upload failed: %@", error.message);
    uploader.reset();
    pageFileUploadFail("");
}

void ZVWebViewController::filterViewCompleteWithPhotoID(const std::string& storedPhotoId) {
    // The page names the address; only a web page of a safe domain is
    // loaded, and the id goes in as one encoded query value.
    const std::string callback = sucCallback.value_or("");
    const auto parts = platform::net::parseUrl(callback);
    const bool web = parts && (parts->scheme == "http" || parts->scheme == "https");
    // The scheme must be http or https and the helper must accept the domain. A missing helper
    // counts as a refusal, and so does an absent address; the picture is then stored but the page
    // does not move.
    if (!web || !webviewHleper || !webviewHleper->isSafaDomainNameForUrl(callback)) {
        MSLOG_WARNING("the watermark's success address is not a safe page: %@", MSLog::maskQuery(callback));
        return;
    }
    loadPlain(
        platform::net::withQueryFields(callback, {platform::net::QueryField::set("watermark_pic_id", storedPhotoId)}));
}

// Runs the script at once while the page is shown and otherwise queues it at the end, so waiting
// calls keep their order, for example start before success.
void ZVWebViewController::callPage(const std::string& script) {
    if (pageShown_) evaluateInPage(script);
    else pendingPageCalls_.push_back(script);
}
