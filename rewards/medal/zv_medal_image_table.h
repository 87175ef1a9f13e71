#pragma once
#include <map>
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}

// The medal image table: honour keys and the base names of their local
// pictures, kept as two comma-separated lists paired by position. Each
// picture comes in four variants named by suffix: none (large, colour),
// "_b" (large, grey), "_s" (small, colour), "_s_b" (small, grey).
class ZVMedalImageTable {
public:
    ZVMedalImageTable() = delete;

    static const std::string& honorKeys();
    static const std::string& imageNames();
    // Honour key to base name + suffix ("", "_b", "_s", "_s_b").
    static std::map<std::string, std::string> dictionary(const std::string& suffix = "");

    // A local medal picture by its full name ("medal_walk_5k_s_b"): the
    // bundle's when it has one, else drawn here (a badge in the family's
    // colours with its figure; the "_b" variants grey); nullptr for a name
    // of no medal. Kept once made.
    static std::shared_ptr<platform::gfx::Image> picture(const std::string& name);
};
