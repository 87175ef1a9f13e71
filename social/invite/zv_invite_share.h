#pragma once
// What both invitation screens share: the invitation link made from a
// template, the post of one invitation to one share target with its own
// content, and the block of target rows.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class Button;
class Label;
class View;
}  // namespace platform::ui

// A link template with named placeholders ("{user_id}", "{circle_id}"): each
// named value must stand in it exactly once and no other placeholder may,
// else there is no link. Values are percent-encoded.
std::optional<std::string> ZVFillLinkTemplate(const std::string& tmpl,
                                              const std::vector<std::pair<std::string, std::string>>& values);
// The link of the online template under `onlineKey` when it fills, else of
// the built-in one (a path on the circle web host).
std::string ZVInviteLink(const std::string& onlineKey, const std::string& builtInPath,
                         const std::vector<std::pair<std::string, std::string>>& values);
// The link a target carries: its query's type 2 for the WeChat targets, 1 for QQ.
std::string ZVInviteTargetLink(const std::string& link, const std::string& target);

// One invitation to one target: title, text, link and picture are this
// post's own and go with it; the return from WeChat or QQ goes to the share
// kit. `done` gets the kit's response code.
void ZVPostInvitation(const std::string& target, const std::string& title, const std::string& text,
                      const std::string& link, const std::shared_ptr<platform::gfx::Image>& picture,
                      std::function<void(int responseCode)> done = {});

// The invitation targets as rows (WeChat friends, moments, QQ friends, QQ
// zone, the address book), one under the other in `container`; the rows of
// targets whose app is missing are left out and the rest move up.
struct ZVInviteTargetRows {
    struct Row {
        std::string target;  // a share target, or "" for the address book
        std::shared_ptr<platform::ui::View> view;
        std::shared_ptr<platform::ui::Label> title;
        std::shared_ptr<platform::ui::Button> button;
    };
    static constexpr double kRowHeight = 50;
    std::vector<Row> rows;
    // Builds the rows into `container` from y = 0, `width` wide.
    void build(platform::ui::View& container, double width);
    // Hides the rows of missing apps and stacks the rest; the block's height.
    double relayout();
    Row* row(const std::string& target);
};
