#pragma once
// A screen view that shows a map kit's model: the kit maps are scene models,
// so a provider hands screens this thin view, which draws the map's picture.
#include <functional>
#include <memory>

#include "platform/graphics/image.h"
#include "platform/ui/view.h"

class ZVMapView : public platform::ui::View {
public:
    using Snapshot = std::function<std::shared_ptr<platform::gfx::Image>(double scale)>;
    ZVMapView(const platform::Rect& frame, Snapshot snapshot, std::function<void(const platform::Rect&)> onFrame);

    void setFrame(const platform::Rect& frame) override;
    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;
    // The map's picture at the given scale.
    std::shared_ptr<platform::gfx::Image> snapshot(double scale = 2) const {
        return snapshot_ ? snapshot_(scale) : nullptr;
    }

private:
    Snapshot snapshot_;
    std::function<void(const platform::Rect&)> onFrame_;
};
