/*
 * Draws one conversation row from plain fields. The owner fills the fields and asks for a layout;
 * layoutSubviews then copies them into the labels, chooses between the single avatar and the
 * member avatars, and starts the image loads. A field set without a following layout stays
 * invisible, except the name, which setName shows at once. prepareForReuse has to undo everything
 * an owner or a layout may have set, so a new field needs a line there too.
 */
#include "chat/list/chat_list_cell.h"

#include "chat/list/chat_list_images.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/widgets/remote_image.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Avatars start hidden, and layoutSubviews shows the ones the row needs. Callers pass half the
// side as the radius, which makes the square a circle.
std::shared_ptr<ui::ImageView> chatListAvatar(const Rect& frame, double radius) {
    auto v = std::make_shared<ui::ImageView>(frame);
    v->layer().cornerRadius = radius;
    v->setClipsToBounds(true);
    v->setHidden(true);
    return v;
}

}  // namespace

ChatListCell::ChatListCell(const Rect& frame) : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    setFrame(frame);
    const double w = frame.size.width;
    // The built-in picture is not used; the cell draws its own avatars.
    imageView()->setHidden(true);
    contentView()->setFrame(Rect::make(0, 0, w, frame.size.height));
    placeholderImage = ZVChatListImage("chatListCellHead");
    chaterHeadView = chatListAvatar(Rect::make(10, 7, 44, 44), 22);
    // The members fill the square from the bottom: one and two at y 32, three and four at y 7. The
    // columns meet at x 32, inside the same 44-point width as the single avatar.
    groupMemberHeadViewOne = chatListAvatar(Rect::make(10, 32, 22, 22), 11);
    groupMemberHeadViewTwo = chatListAvatar(Rect::make(32, 32, 22, 22), 11);
    groupMemberHeadViewThree = chatListAvatar(Rect::make(10, 7, 22, 22), 11);
    groupMemberHeadViewFour = chatListAvatar(Rect::make(32, 7, 22, 22), 11);
    timeLabel_ = ui::makeLabel(Rect::make(w - 80, 7, 80, 16), 13, Color::rgb255(150, 150, 150));
    timeLabel_->setBackgroundColor(Color::clear());
    // The badge spans x 45 to 65 at the top, over the right edge of the avatar, which ends at 54.
    // It is added after the avatars and so lies above them.
    unreadLabel_ = ui::makeLabel(Rect::make(45, 0, 20, 20), 11, Color::white(), ui::TextAlignment::Center);
    unreadLabel_->setBackgroundColor(Color::rgb(1, 0, 0));
    unreadLabel_->layer().cornerRadius = 10;
    unreadLabel_->setClipsToBounds(true);
    unreadLabel_->setHidden(true);
    detailLabel_ = ui::makeLabel(Rect::make(65, 30, 175, 20), 15, Color::rgb(0.67, 0.67, 0.67));
    detailLabel_->setBackgroundColor(Color::clear());
    // The y of 0 is provisional; layoutSubviews moves the line to the bottom edge and keeps its x
    // and size.
    lineView_ = std::make_shared<ui::View>(Rect::make(0, 0, contentView()->width(), 1));
    lineView_->setBackgroundColor(Color::rgb255(207, 210, 213, 0.7));
    nameLabel_ = ui::makeLabel(Rect::make(65, 7, 175, 20), 15, Color::black());
    nameLabel_->setBackgroundColor(Color::clear());
    for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
             chaterHeadView, groupMemberHeadViewOne, groupMemberHeadViewTwo, groupMemberHeadViewThree,
             groupMemberHeadViewFour, timeLabel_, unreadLabel_, detailLabel_, lineView_, nameLabel_})
        contentView()->addSubview(v);
}

std::shared_ptr<ChatListCell> ChatListCell::initWithFrame(const Rect& frame) {
    return std::make_shared<ChatListCell>(frame);
}

void ChatListCell::setName(const std::string& name) {
    name_ = name;
    nameLabel_->setText(name);
}

void ChatListCell::setSelected(bool selected, bool animated) {
    ui::TableViewCell::setSelected(selected, animated);
    // Set after the base call, so the badge stays red whatever colours the base gives the row when
    // it is selected. setHighlighted does the same.
    if (!unreadLabel_->isHidden()) unreadLabel_->setBackgroundColor(Color::rgb(1, 0, 0));
}

void ChatListCell::setHighlighted(bool highlighted, bool animated) {
    ui::TableViewCell::setHighlighted(highlighted, animated);
    if (!unreadLabel_->isHidden()) unreadLabel_->setBackgroundColor(Color::rgb(1, 0, 0));
}

void ChatListCell::prepareForReuse() {
    ui::TableViewCell::prepareForReuse();
    setName("");
    detailMsg.clear();
    time.clear();
    unreadCount = 0;
    isGroup = false;
    imageURL.clear();
    memberHeadOneImageURL.clear();
    memberHeadTwoImageURL.clear();
    memberHeadThreeImageURL.clear();
    memberHeadFourImageURL.clear();
    // The search list gives group rows their own placeholder, so a reused cell has to go back to
    // the standard one.
    placeholderImage = ZVChatListImage("chatListCellHead");
    for (auto* v : {chaterHeadView.get(), groupMemberHeadViewOne.get(), groupMemberHeadViewTwo.get(),
                    groupMemberHeadViewThree.get(), groupMemberHeadViewFour.get()}) {
        // Without the cancel, a picture still loading for the previous row could arrive in the row
        // that takes over this cell.
        platform::widgets::cancelImageLoad(*v);
        v->image = nullptr;
        v->setHidden(true);
    }
    unreadLabel_->setHidden(true);
    // Search results tint their odd rows, and the tint must not travel with the cell.
    contentView()->setBackgroundColor(Color::white());
}

// The load is skipped only when the address is unchanged and a picture is already there. An empty
// address drops a running load and shows the placeholder.
void ChatListCell::loadImage(ui::ImageView& view, const std::string& url) {
    // The same address again keeps its load (layout runs often).
    if (!url.empty() && platform::widgets::imageLoadUrl(view) == url && view.image) return;
    if (url.empty()) {
        platform::widgets::cancelImageLoad(view);
        view.image = placeholderImage;
        return;
    }
    platform::widgets::setImageWithUrl(view, url, placeholderImage);
}

void ChatListCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const std::pair<ui::ImageView*, const std::string*> members[] = {
        {groupMemberHeadViewOne.get(), &memberHeadOneImageURL},
        {groupMemberHeadViewTwo.get(), &memberHeadTwoImageURL},
        {groupMemberHeadViewThree.get(), &memberHeadThreeImageURL},
        {groupMemberHeadViewFour.get(), &memberHeadFourImageURL}};
    // Everything is hidden first, so a cell that changes between group and single chat keeps no
    // avatar of the other kind.
    for (auto& [view, url] : members) view->setHidden(true);
    chaterHeadView->setHidden(true);
    if (isGroup) {
        for (auto& [view, url] : members) {
            // Members without an address stay hidden: a group with two known members shows the
            // bottom pair only.
            if (url->empty()) continue;
            loadImage(*view, *url);
            view->setHidden(false);
        }
    } else {
        chaterHeadView->setHidden(false);
        loadImage(*chaterHeadView, imageURL);
        chaterHeadView->setFrame(Rect::make(10, 7, 44, 44));
        chaterHeadView->layer().cornerRadius = 22;
        chaterHeadView->setClipsToBounds(true);
    }
    nameLabel_->setText(name_);
    detailLabel_->setText(detailMsg);
    timeLabel_->setText(time);
    // Zero and negative counts hide the badge and leave its old text alone, since the text is
    // written again before the badge is next shown.
    if (unreadCount < 1) {
        unreadLabel_->setHidden(true);
    } else {
        // 1 to 9 in 13 points, two digits in 12, more in 10.
        unreadLabel_->font = Font::systemFont(unreadCount < 10 ? 13 : unreadCount < 99 ? 12 : 10);
        unreadLabel_->setText(std::to_string(unreadCount));
        unreadLabel_->setHidden(false);
    }
    const auto content = contentView()->bounds();
    const Rect line = lineView_->frame();
    // In a row 60 points high the line lands at y 59.
    lineView_->setFrame(Rect::make(line.origin.x, content.size.height - 1, line.size.width, line.size.height));
}
