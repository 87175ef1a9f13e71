/*
 * Saves a picture to the photo album and keeps the localized outcome text on the controller.
 */
#include "sharing/filter/zv_filter_view_controller.h"

#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/image.h"
#include "platform/widgets/photo_album.h"

void ZVFilterViewController::saveImageToPhotos(const std::shared_ptr<platform::gfx::Image>& image) {
    if (!image) return;
    // Held weakly, so a save that finishes after the screen is gone writes nothing.
    auto weak = weakAs<ZVFilterViewController>();
    platform::widgets::PhotoAlbum::shared().saveImage(*image, [weak](const std::string&, const std::string& error) {
        if (auto self = weak.lock())
            self->albumSaveMessage = MSLocalizedString(error.empty() ? "photo.saveSuccess.msg" : "photo.saveFail.msg");
    });
}
