// The feed's photo topic: the camera or album, the picture kept under names
// of its own, its upload to the cloud storage with a signed token request,
// and the topic editor page with the new picture's id. The picture files go
// once the upload has ended, whatever its outcome.
#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/image.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/ui/alert.h"
#include "shell/base/zv_prompt.h"
#include "shell/web/zv_web_view_controller.h"
#include "social/circle/zv_circle_web.h"
#include "social/circle/zv_trends_view_controller.h"

namespace ui = platform::ui;
namespace widgets = platform::widgets;

// Without a sign-in the tap ends at the login alert, or does nothing if that alert was not made;
// the user has to tap again after signing in.
void ZVTrendsViewController::addDynamicAction() {
    if (!isLogin) {
        if (loginAlertView) loginAlertView->show();
        return;
    }
    // The choices hold the screen weakly, so an open sheet does not keep it alive.
    auto weak = weakAs<ZVTrendsViewController>();
    ZVPrompt::pictureSource(view().get(), ZVPrompt::call(weak, &ZVTrendsViewController::takePhoto),
                            ZVPrompt::call(weak, &ZVTrendsViewController::LocalPhoto));
}

void ZVTrendsViewController::presentPicker(const std::shared_ptr<widgets::ImagePickerController>& picker) {
    if (!picker) return;  // no camera
    // The picker reports back through this weak delegate, to imagePickerDidFinishPicking or
    // imagePickerDidCancel.
    picker->delegate = weakAs<widgets::ImagePickerDelegate>();
    picker->modalPresentationStyle = ui::PresentationStyle::OverCurrentContext;
    presentViewController(picker, true);
}

void ZVTrendsViewController::takePhoto() {
    auto picker = ZVTools::openCameraWithIsAllowsEditing(true);
    // The camera can be unavailable, so the picker is tested before use; presentPicker then
    // ignores the null one.
    if (picker) picker->cameraDevice = widgets::CameraDevice::Front;
    presentPicker(picker);
}

void ZVTrendsViewController::LocalPhoto() { presentPicker(ZVTools::openSystemImageWithIsAllowsEditing(true)); }

void ZVTrendsViewController::imagePickerDidCancel(widgets::ImagePickerController& picker) {
    MSLOG_INFO("feed photo pick cancelled");
    picker.dismissViewController(true);
}

void ZVTrendsViewController::imagePickerDidFinishPicking(widgets::ImagePickerController& picker,
                                                         const widgets::PickedMedia& media) {
    if (media.mediaType != widgets::kMediaTypeImage) {
        endLoadingAnimation();
        popSingleBtnMsg(MSLocalizedString("photo.pleaseChoosePic.msg"), MSLocalizedString("photo.notChoosePic.title"));
        return;  // the picker stays open behind the alert
    }
    // The waiting animation starts here and runs across the whole upload. Each ending has to stop
    // it: both failure branches of startUpload, uploadSucceeded and uploadFailed. A new way out
    // needs the same call.
    startLoadingAnimation();
    picker.dismissViewController(true);
    // The user's crop wins; the original is used only when there is no edited picture.
    startUpload(media.editedImage ? media.editedImage : media.originalImage);
}

// Works as a chain of optional results: save, reduce, digest. Once a step fails the ones after it
// stay empty, so the single test of md5 covers a null image, a failed save, a failed reduction and
// an unreadable file.
void ZVTrendsViewController::startUpload(const std::shared_ptr<platform::gfx::Image>& image) {
    // A new picture replaces the files of an earlier one still on the device.
    removeUploadFiles();
    const std::string name = "trends-" + platform::crypto::uuidString() + ".jpg";
    auto saved = image ? ZVTools::saveImage(image, name, kJpegQuality) : std::nullopt;
    // Each path is noted as soon as its file exists. If the save works but the reduction fails,
    // the list holds one path and failed() still deletes that file.
    if (saved) uploadFiles_.push_back(*saved);
    auto reduced = saved ? ZVTools::compressImage(*saved) : std::nullopt;
    if (reduced) uploadFiles_.push_back(*reduced);
    auto md5 = reduced ? MD5File::fileMD5HashCreateWithPath(*reduced) : std::nullopt;
    // Called only before this method returns, so capturing the plain this is enough here, unlike
    // in the callback below.
    auto failed = [this] {
        removeUploadFiles();
        endLoadingAnimation();
        popSingleBtnMsg(MSLocalizedString("common.network.error.title"),
                        MSLocalizedString("common.network.notGood.title"));
    };
    if (!md5) {
        failed();
        return;
    }
    // A digest exists only if the reduced file does, so the dereference cannot hit an empty value.
    filePath = *reduced;
    const std::int64_t user = userIdNumber();
    const std::string digest = *md5;
    auto weak = weakAs<ZVTrendsViewController>();
    // The callback carries its own copies of the user and digest, so the upload's extra fields
    // match the values the token was requested with even if the account changes while waiting.
    QiniuSimpleUploaderWrapper::signedQiniuSimpleUploader(
        user, 0, digest, kPhotoSource, [weak, user, digest](std::shared_ptr<QiniuSimpleUploaderWrapper> wrapper) {
            auto self = weak.lock();
            if (!self) return;
            // Held as a member so that the wrapper lives as long as the upload; both outcome
            // handlers release it.
            self->uploader = wrapper;
            self->photoId = wrapper && wrapper->photoId ? *wrapper->photoId : std::string();
            // A missing wrapper and a missing photo id are handled alike, since the editor page
            // could not be opened without the id.
            if (!wrapper || self->photoId.empty()) {
                self->uploader.reset();
                self->removeUploadFiles();
                self->endLoadingAnimation();
                self->popSingleBtnMsg(MSLocalizedString("common.network.error.title"),
                                      MSLocalizedString("common.network.notGood.title"));
                return;
            }
            // The delegate is set before the upload starts, so that even an immediate outcome
            // reaches this screen.
            wrapper->setDelegate(self->weakAs<platform::cloudupload::UploaderDelegate>());
            wrapper->uploadFile(self->filePath, std::nullopt, QiniuSimpleUploaderWrapper::extraFields(user, digest));
        });
}

// Clearing the list makes a repeated call harmless, which matters because startUpload, the outcome
// handlers and the destructor all call it.
void ZVTrendsViewController::removeUploadFiles() {
    for (const auto& path : uploadFiles_) platform::files::remove(path);
    uploadFiles_.clear();
}

void ZVTrendsViewController::uploadSucceeded(const std::string&, const Json&) {
    endLoadingAnimation();
    // Releasing the wrapper is possible before the address is built because photoId was copied out
    // of it earlier.
    uploader.reset();
    removeUploadFiles();
    auto editor = std::make_shared<ZVWebViewController>();
    editor->setUrl(ZVCircleHost() + "editDiscussion?add_dynamic=1&photo_id=" + photoId);
    pushOnStack(editor);
}

void ZVTrendsViewController::uploadFailed(const std::string&, const platform::cloudupload::UploadError& error) {
    MSLOG_INFO("feed photo upload failed: %@", error.message);
    uploader.reset();
    removeUploadFiles();
    popSingleBtnMsg(MSLocalizedString("photo.uploadFail.msg"), MSLocalizedString("common.network.retry.msg"),
                    MSLocalizedString("common.ok"));
    endLoadingAnimation();
}
