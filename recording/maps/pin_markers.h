/*
 * Keeps the pins alive through shared pointers and adds them to or takes them from a map that the
 * caller passes in each time; the map itself is not stored. Taking a pin off leaves its pointer
 * here, so a filled slot does not mean that the pin is visible, and the shown queries search the
 * map's own annotation list instead. Pins are recognised by address, so the map must hold the very
 * objects made here.
 */
#pragma once
// The start, end and position pins and the kilometre pins that the Baidu and
// AMap providers keep on their map: both kits share the annotation model,
// only the pin type differs.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/maps/annotation_map.h"
#include "recording/maps/map_manager.h"
#include "recording/maps/map_markers.h"

// Pin needs a default constructor, a coordinate and a title, and must convert to the map's
// Annotation type.
template <class Pin>
class PinMarkers {
public:
    using Marker = MapManager::Marker;
    using Coordinate = MapManager::Coordinate;

    // Returns a reference so that place can fill an empty slot. Every marker other than Start and
    // End lands on position.
    std::shared_ptr<Pin>& slot(Marker which) {
        switch (which) {
            case Marker::Start: return start;
            case Marker::End: return end;
            default: return position;
        }
    }
    // The non-const overload only picks a member and writes nothing, so the cast changes no state.
    const std::shared_ptr<Pin>& slot(Marker which) const { return const_cast<PinMarkers*>(this)->slot(which); }

    void place(platform::maps::AnnotationMapView& map, Marker which, const Coordinate& c) {
        auto& pin = slot(which);
        // A pin is made on the first placing and reused later, so placing a marker again moves the
        // same object.
        if (!pin) pin = std::make_shared<Pin>();
        pin->coordinate = c;
        map.addAnnotation(pin);
    }
    void takeOff(platform::maps::AnnotationMapView* map, Marker which) {
        if (auto& pin = slot(which); pin && map) map->removeAnnotation(pin);
    }
    void placeMilestone(platform::maps::AnnotationMapView& map, long number, const Coordinate& c) {
        auto pin = std::make_shared<Pin>();
        pin->coordinate = c;
        pin->title = std::to_string(number);
        // Stored before it is added, so that isMilestone already knows the pin if the map asks for
        // its view during the add.
        milestones.push_back(pin);
        map.addAnnotation(pin);
    }
    void takeOffMilestones(platform::maps::AnnotationMapView* map) {
        if (!map) return;
        // A vector of Pin pointers does not convert to a vector of Annotation pointers, so the
        // elements are copied one by one. The milestones vector keeps its entries.
        std::vector<std::shared_ptr<platform::maps::Annotation>> list(milestones.begin(), milestones.end());
        map->removeAnnotations(list);
    }
    bool isMilestone(const platform::maps::Annotation* a) const {
        for (const auto& m : milestones)
            if (m.get() == a) return true;
        return false;
    }

    // Dresses a kit's pin view for one of these pins: start and end flags,
    // the position dot, or a kilometre pin with its number (the kits place
    // that label differently: milestoneLabelDy).
    void dress(platform::maps::AnnotationView& v, const platform::maps::Annotation& annotation,
               double milestoneLabelDy) const {
        const auto* a = &annotation;
        // An empty slot holds null, which never equals the address of an annotation, so no check
        // for unset pins is needed.
        if (a == start.get() || a == end.get()) {
            v.frame = platform::Rect::make(0, 0, 28, 28);
            v.image = zvMarkerImage(a == start.get() ? zvStartMarkerName() : zvEndMarkerName());
        } else if (a == position.get()) {
            v.frame = platform::Rect::make(0, 0, 22, 22);
            v.image = zvMarkerImage("icon_map_point_loc");
        } else if (isMilestone(a)) {
            v.image = zvMarkerImage("icon_map_point_milestone");
            v.centerOffset = {0, -8.5};
            platform::maps::SceneLabel label;
            // The round trip through atol keeps just a leading number: "12" stays "12", and a
            // title without one becomes "0".
            label.text = std::to_string(std::atol(annotation.title.c_str()));
            label.fontSize = 8;
            label.color = platform::Color::black();
            label.offset = {8, milestoneLabelDy};
            v.labels.push_back(label);
        }
    }

    // What is on the map now.
    std::optional<Coordinate> shown(const platform::maps::AnnotationMapView* map, Marker which) const {
        const auto& pin = slot(which);
        if (!pin || !map) return std::nullopt;
        // The map decides, not the slot: a pin that was taken off still has its slot but yields
        // nothing here.
        for (const auto& a : map->annotations())
            if (a == pin) return a->coordinate;
        return std::nullopt;
    }
    std::vector<std::pair<Coordinate, std::string>> shownMilestones(
        const platform::maps::AnnotationMapView* map) const {
        std::vector<std::pair<Coordinate, std::string>> out;
        if (!map) return out;
        // The result follows the order of the map's annotations, not the order in which the
        // milestones were placed.
        for (const auto& a : map->annotations())
            if (isMilestone(a.get())) out.emplace_back(a->coordinate, a->title);
        return out;
    }

    std::shared_ptr<Pin> start, end, position;
    std::vector<std::shared_ptr<Pin>> milestones;
};
