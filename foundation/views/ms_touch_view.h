#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/view.h"

// A view that runs blocks when a touch ends inside it and shows a tint while
// it is touched. A touch that strays outside is cancelled for good.
class MSTouchView : public platform::ui::View {
public:
    using Block = std::function<void(MSTouchView&)>;

    using View::View;

    bool isTouchCanceled = false;
    std::optional<platform::Color> normalColor;
    std::optional<platform::Color> touchingColor;
    Block touchInsideBlock;
    // Blocks by key, in the order they were added.
    const std::vector<std::pair<std::string, Block>>& touchInsideBlocks() const { return blocks_; }
    // Zero width or height: the whole view counts; otherwise only touches
    // ending strictly inside it run the single block.
    platform::Rect touchValidRect;

    // A new key for the block; "" for a missing block.
    std::string addTouchInsideBlock(Block block);
    void removeTouchInsideBlockByKey(const std::string& key);
    void removeAllTouchInsedeBlocks();

    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
    void touchesCancelled(const platform::ui::Touches& touches) override;

private:
    void showNormal();
    std::vector<std::pair<std::string, Block>> blocks_;
};
