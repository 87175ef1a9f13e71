#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/table_view.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

// The row of the conversation list: a round avatar (or up to four member
// avatars of a group, two by two), the name, the digest of the latest
// message, its time and a red unread badge over the avatar's corner.
// A reused cell starts empty (prepareForReuse), so nothing of its previous
// row shows through.
class ChatListCell : public platform::ui::TableViewCell {
public:
    static constexpr double kHeight = 60;
    static constexpr const char* kReuseIdentifier = "ChatListCell";

    explicit ChatListCell(const platform::Rect& frame);
    static std::shared_ptr<ChatListCell> initWithFrame(const platform::Rect& frame);
    static double tableViewHeightForRowAtIndexPath() { return kHeight; }

    const std::string& name() const { return name_; }
    // Also the name label's text, at once.
    void setName(const std::string& name);
    std::string detailMsg;
    std::string time;
    std::int64_t unreadCount = 0;
    bool isGroup = false;
    std::string imageURL;
    std::string memberHeadOneImageURL, memberHeadTwoImageURL, memberHeadThreeImageURL, memberHeadFourImageURL;
    platform::ui::ImagePtr placeholderImage;

    std::shared_ptr<platform::ui::ImageView> chaterHeadView;
    std::shared_ptr<platform::ui::ImageView> groupMemberHeadViewOne, groupMemberHeadViewTwo, groupMemberHeadViewThree,
        groupMemberHeadViewFour;
    platform::ui::Label* getUnreadLable() const { return unreadLabel_.get(); }
    platform::ui::Label* nameLabel() const { return nameLabel_.get(); }
    platform::ui::Label* detailLabel() const { return detailLabel_.get(); }
    platform::ui::Label* timeLabel() const { return timeLabel_.get(); }

    void setSelected(bool selected, bool animated = false) override;
    void setHighlighted(bool highlighted, bool animated = false) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void loadImage(platform::ui::ImageView& view, const std::string& url);
    std::string name_;
    std::shared_ptr<platform::ui::Label> timeLabel_, unreadLabel_, nameLabel_, detailLabel_;
    std::shared_ptr<platform::ui::View> lineView_;
};
