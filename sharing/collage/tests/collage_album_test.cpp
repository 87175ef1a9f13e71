// The collage editor's album save, which no step of the screen calls.
#include <gtest/gtest.h>

#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/image.h"
#include "platform/testing/device_test.h"
#include "platform/widgets/photo_album.h"
#include "sharing/collage/zv_group_image_controller.h"

namespace {

class CollageAlbumTest : public platform::testing::DeviceTest {};

TEST_F(CollageAlbumTest, TheCollageGoesToTheAlbumAndARefusedAlbumIsLookedUpAsAFailure) {
    auto& album = platform::widgets::PhotoAlbum::shared();
    // The album is shared by the whole process, so pictures or a refusal left by another test
    // would upset the counts below.
    album.reset();
    auto collage = std::make_shared<ZVGroupImageController>();
    auto picture = platform::gfx::Image::filled({60, 60}, platform::Color::rgb255(20, 120, 240));
    collage->saveImageToPhotos(picture);
    // The outcome arrives later; a message that is no longer empty is the sign that the save has
    // ended.
    ASSERT_TRUE(runUntil([&] { return !collage->albumSaveMessage.empty(); }));
    EXPECT_EQ(collage->albumSaveMessage, MSLocalizedString("photo.saveSuccess.msg"));
    ASSERT_EQ(album.savedPictures().size(), 1u);
    auto saved = platform::gfx::Image::fromFile(album.savedPictures().front());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pixelWidth(), 60);

    album.authorization = platform::widgets::PhotoAuthorization::Denied;
    // Cleared before the second save, or the wait below would end at once on the first message.
    collage->albumSaveMessage.clear();
    collage->saveImageToPhotos(picture);
    ASSERT_TRUE(runUntil([&] { return !collage->albumSaveMessage.empty(); }));
    EXPECT_EQ(collage->albumSaveMessage, MSLocalizedString("photo.saveFail.msg"));
    // Still the one picture from the first save: the refused one added nothing.
    EXPECT_EQ(album.savedPictures().size(), 1u);
    // The refusal set above must not reach the next test that uses the shared album.
    album.reset();
}

}  // namespace
