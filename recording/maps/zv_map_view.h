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
    // The host of a map kit's view: the map's picture, and the map moves
    // with the host's frame, while the map lives.
    template <class Map>
    static std::shared_ptr<ZVMapView> hosting(const platform::Rect& frame, const std::shared_ptr<Map>& map) {
        std::weak_ptr<Map> weak = map;
        return std::make_shared<ZVMapView>(
            frame,
            [weak](double scale) {
                auto m = weak.lock();
                return m ? m->snapshot(scale) : nullptr;
            },
            [weak](const platform::Rect& f) {
                if (auto m = weak.lock()) m->setFrame(f);
            });
    }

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
