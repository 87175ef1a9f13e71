#pragma once
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/graphics/geometry.h"

namespace platform::gfx {
class Context;
class Image;
class Path;
}  // namespace platform::gfx

namespace platform::ui {
class Layer;
class View;
class Window;
}  // namespace platform::ui

namespace platform::render {

// Renders a view and everything above it into a new image of the view's
// bounds size: backgrounds, corner radii, borders, clipping, masks, alpha,
// hidden, transforms, shadows, sublayers, labels, image views, buttons and the
// views' own draw hooks. scale 0 = the main screen's scale.
std::shared_ptr<gfx::Image> renderView(ui::View& view, double scale = 0, bool opaque = false);

// The screenshot form: an image of rect's size with the view's hierarchy
// drawn into that rectangle (stretched to it), after pending layout.
std::shared_ptr<gfx::Image> snapshot(ui::View& view, const Rect& rect, double scale = 0, bool opaque = false);

// Draws a view (as it sits in its own bounds) into a context, at the
// context's current transform. Share pictures compose several this way.
void drawView(ui::View& view, gfx::Context& ctx);
// Draws a layer and its sublayers as they sit in their superlayer.
void drawLayer(ui::Layer& layer, gfx::Context& ctx);

// A window's current screen (its whole frame), or the key window's.
std::shared_ptr<gfx::Image> renderWindow(ui::Window& window, double scale = 0);
// Writes the window's current screen as a PNG; false when it cannot be written.
bool writeScreenPng(ui::Window& window, const std::filesystem::path& path, double scale = 0);
// The key window's screen; false when there is no key window.
bool writeKeyWindowPng(const std::filesystem::path& path, double scale = 0);

// The app's current screen, for `zelvo screenshot`: the shell installs a
// provider once it has launched (its window, after any launch work); with
// none, or when it gives null, the screenshot shows the device's card.
using ScreenProvider = std::function<ui::Window*()>;
void setCurrentScreenProvider(ScreenProvider provider);
ui::Window* currentScreenWindow();

}  // namespace platform::render
