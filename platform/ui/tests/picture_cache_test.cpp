/*
 * Checks which picture a cache returns for a name, the bundled one or one made by a drawing
 * callback, and how often that callback runs. A counter in the callback and comparison by pointer
 * show whether a picture was kept or made again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/testing/device_test.h"
#include "platform/ui/makers.h"
#include "platform/ui/picture_cache.h"

namespace {

class PictureCacheTest : public platform::testing::DeviceTest {};

// A picture the repository's bundle holds.
constexpr const char* kBundled = "makecards_puzzle3_storyboard5_icon";

TEST_F(PictureCacheTest, TheBundledPictureWinsElseTheDrawingAndEachIsMadeOnce) {
    // Atomic because the drawing may run on any of the asking threads below.
    std::atomic<int> draws{0};
    const auto drawn = std::make_shared<platform::gfx::Image>(4, 4);
    platform::ui::PictureCache cache([&](const std::string& name) -> platform::ui::PictureCache::Image {
        ++draws;
        return name == "missing_everywhere" ? nullptr : drawn;
    });
    ASSERT_NE(platform::ui::imageNamed(kBundled), nullptr);

    auto bundled = cache.named(kBundled);
    ASSERT_NE(bundled, nullptr);
    EXPECT_NE(bundled, drawn);
    EXPECT_EQ(cache.named(kBundled), bundled);  // kept, not read again
    EXPECT_EQ(draws, 0);

    std::vector<std::thread> askers;
    // Sized before the threads start, so each writes only its own element and nothing is moved
    // meanwhile.
    std::vector<platform::ui::PictureCache::Image> got(8);
    for (std::size_t i = 0; i < got.size(); ++i) askers.emplace_back([&, i] { got[i] = cache.named("only_drawn"); });
    for (auto& t : askers) t.join();
    for (const auto& image : got) EXPECT_EQ(image, drawn);
    EXPECT_EQ(draws, 1);

    EXPECT_EQ(cache.named("missing_everywhere"), nullptr);
    EXPECT_EQ(cache.named("missing_everywhere"), nullptr);
    // One draw for only_drawn plus one for each of the two failed requests.
    EXPECT_EQ(draws, 3);  // nothing kept for a name nothing draws
}

TEST_F(PictureCacheTest, DrawnOnlyIgnoresTheBundleAndADrawingMayUseItsOwnCache) {
    const auto base = std::make_shared<platform::gfx::Image>(2, 2);
    // The callback needs the cache it is itself passed to, so it goes through this pointer, which
    // must be set before the first request. Drawing "composed" asks for "base" while the outer
    // request is still running.
    platform::ui::PictureCache* self = nullptr;
    platform::ui::PictureCache cache(
        [&](const std::string& name) -> platform::ui::PictureCache::Image {
            if (name == "base" || name == kBundled) return base;
            return self->named("base");  // built from another picture of the family
        },
        platform::ui::PictureCache::Source::DrawnOnly);
    self = &cache;
    EXPECT_EQ(cache.named(kBundled), base);
    EXPECT_EQ(cache.named("composed"), base);
}

}  // namespace
