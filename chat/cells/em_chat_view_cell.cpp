/*
 * Builds, fills and lays out the rows of a chat: message rows with a picture, a name and a bubble,
 * and plain rows of centred grey text. A message cell gets its subviews once for a side and a
 * message type, then takes one message after another through setMessageModel(), and
 * layoutSubviews() places the parts from the bubble's size and the message's state. The reuse
 * identifier is made of that side and type, so a reused cell already has the fitting bubble. Row
 * heights are worked out from the message alone and have to agree with the layout. Taps on the
 * picture and on the retry button leave the cell as router events.
 */
#include "chat/cells/em_chat_view_cell.h"

#include <cmath>
#include <cstdlib>

#include "chat/bubbles/chat_router.h"
#include "chat/bubbles/em_chat_audio_bubble_view.h"
#include "chat/bubbles/em_chat_image_bubble_view.h"
#include "chat/bubbles/em_chat_location_bubble_view.h"
#include "chat/bubbles/em_chat_text_bubble_view.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/messages/message_model.h"
#include "chat/pictures/chat_pictures.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/makers.h"
#include "platform/widgets/remote_image.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

const Color kChatCellNameColor = Color::rgb255(128, 128, 128);

}  // namespace

EMChatViewBaseCell::EMChatViewBaseCell(const std::string& reuseIdentifier)
    : TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    headImageView = std::make_shared<ui::ImageView>(Rect::make(5, kHeadY, kHeadSide, kHeadSide));
    // Half the side as radius, together with the clipping, makes the square picture a circle.
    headImageView->layer().cornerRadius = kHeadSide / 2;
    headImageView->setClipsToBounds(true);
    headImageView->setBackgroundColor(Color::clear());
    headImageView->userInteractionEnabled = true;
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // The recogniser finds its cell above the picture, holding nothing of it.
    tap->addTarget([](ui::GestureRecognizer& g) {
        // Climbs from the tapped picture to the nearest cell of this type and stops there; outside
        // such a cell the tap does nothing.
        for (ui::View* v = g.view(); v; v = v->superview())
            if (auto* cell = dynamic_cast<EMChatViewBaseCell*>(v)) return cell->headImagePressed();
    });
    headImageView->addGestureRecognizer(tap);
    contentView()->addSubview(headImageView);
    headPlaceholder_ = ChatPictures::named("chatListCellHead.png");

    nameLabel = ui::makeLabel({}, 12, kChatCellNameColor);
    nameLabel->setBackgroundColor(Color::clear());
    contentView()->addSubview(nameLabel);
    setBackgroundColor(Color::clear());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

void EMChatViewBaseCell::setupSubviewsForMessageModel(const MessageModel& model) {
    // The x set here holds only until layoutSubviews() moves the picture to its side; size and y
    // stay as given here.
    headImageView->setFrame(Rect::make(model.isSender ? width() - kHeadSide - 5 : 0, kHeadY, kHeadSide, kHeadSide));
}

void EMChatViewBaseCell::setMessageModel(const std::shared_ptr<MessageModel>& model) {
    messageModel_ = model;
    // A null model leaves the cell without a message, and the views keep what they show.
    if (!model) return;
    nameLabel->setHidden(!model->isChatGroup);
    // Written into the shared model, so other holders of it see the address too. atoi() reads
    // leading digits: "42" gives 42, a name without them gives 0.
    model->headImageURL = ZVTools::getUserSmallHeadImg(std::atoi(model->username.c_str()));
    platform::widgets::setImageWithUrl(*headImageView, model->headImageURL, headPlaceholder_);
    setNeedsLayout();
}

void EMChatViewBaseCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // A late picture of the previous sender must not land on the new row.
    platform::widgets::cancelImageLoad(*headImageView);
    // Set after the load is cancelled, so nothing can replace the placeholder before the next
    // message comes.
    headImageView->image = headPlaceholder_;
}

void EMChatViewBaseCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // A cell without a message is laid out like a received one, with the picture on the left.
    const bool sender = messageModel_ && messageModel_->isSender;
    headImageView->setOrigin(Point{sender ? width() - headImageView->width() - 5 : 5, headImageView->y()});
}

void EMChatViewBaseCell::headImagePressed() {
    RouterUserInfo info;
    info.message = messageModel_;
    routerEventWithName(*this, kRouterEventChatHeadImageTapEventName, info);
}

// A fixed height, whatever the message; EMChatViewCell works out its own.
double EMChatViewBaseCell::tableViewHeightForRow(const MessageModel&) { return 48; }

std::string EMChatViewBaseCell::cellIdentifierForMessageModel(const MessageModel& model) {
    // The order has to match the type numbers in bubbleViewForMessageModel(), or a reused cell
    // would bring the wrong bubble. A sent message of type 2 gives "MessageCellSenderImage"; a
    // received one of type 9 gives just "MessageCellReceiver".
    static const char* const kinds[] = {"", "Text", "Image", "Video", "Location", "Audio"};
    std::string id = std::string("MessageCell") + (model.isSender ? "Sender" : "Receiver");
    if (model.type >= 1 && model.type <= 5) id += kinds[model.type];
    return id;
}

std::shared_ptr<EMChatViewCell> EMChatViewCell::initWithMessageModel(const std::shared_ptr<MessageModel>& model,
                                                                     const std::string& reuseIdentifier) {
    auto cell = std::make_shared<EMChatViewCell>(reuseIdentifier);
    // Runs after make_shared because the setup takes a weak reference to the cell, which needs an
    // owner first. Without a model there is no bubble, and layoutSubviews() then leaves the rest
    // alone.
    if (model) cell->setupSubviewsForMessageModel(*model);
    return cell;
}

EMChatViewCell::EMChatViewCell(const std::string& reuseIdentifier) : EMChatViewBaseCell(reuseIdentifier) {}

// Meant to run once for a cell, since each call adds new subviews. Only a sender's cell gets the
// status views, so on a received one these pointers stay null.
void EMChatViewCell::setupSubviewsForMessageModel(const MessageModel& model) {
    EMChatViewBaseCell::setupSubviewsForMessageModel(model);
    if (model.isSender) {
        activityView = std::make_shared<ui::View>(Rect::make(0, 0, kStatusSide, kStatusSide));
        activityView->setHidden(true);
        contentView()->addSubview(activityView);
        retryButton = std::make_shared<ui::Button>(Rect::make(0, 0, kStatusSide, kStatusSide), ui::ButtonType::System);
        retryButton->setBackgroundImage(ChatPictures::named("messageSendFail.png"));
        // The cell owns the button, so the target holds the cell weakly and the two do not keep
        // each other alive.
        ui::addTarget(*retryButton, weakAs<EMChatViewCell>(), &EMChatViewCell::retryButtonPressed);
        activityView->addSubview(retryButton);
        activtiy = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
        activtiy->setBackgroundColor(Color::clear());
        activtiy->sizeToFit();
        activtiy->setCenter(Point{kStatusSide / 2, kStatusSide / 2});
        activityView->addSubview(activtiy);
    }
    bubbleView = bubbleViewForMessageModel(model);
    if (bubbleView) contentView()->addSubview(bubbleView);
    headImageView->layer().cornerRadius = kHeadSide / 2;
    headImageView->setClipsToBounds(true);
}

// The first name that is not empty wins: the model's nick, the cached profile, the nick sent with
// the message, the username. With "Ann" in the cache and "Boss" in the message, and no nick in the
// model, the row shows "Ann".
std::string EMChatViewCell::displayName(const MessageModel& model) {
    if (!model.nickName.empty()) return model.nickName;
    // The server's profile of the sender before the nick the message claims.
    if (!model.username.empty()) {
        if (auto cached = ZVCacheManager::shareCacheManager()->getUserInfo(model.username)) {
            const std::string nick = answer::textOrNumber(cached->nick).value_or("");
            if (!nick.empty()) return nick;
        }
    }
    if (model.message && model.message->ext.is_object()) {
        const std::string claimed = answer::textOrNumber(model.message->ext, kMessageExtUserNick).value_or("");
        if (!claimed.empty()) return claimed;
    }
    return model.username;
}

void EMChatViewCell::setMessageModel(const std::shared_ptr<MessageModel>& model) {
    EMChatViewBaseCell::setMessageModel(model);
    if (!model) return;
    // The base class shows the name in every group row; here it is hidden again on the user's own
    // messages.
    if (model->isChatGroup) {
        nameLabel->setText(displayName(*model));
        nameLabel->setHidden(model->isSender);
    }
    if (bubbleView) {
        bubbleView->setModel(model);
        // The size depends on the content, so the model goes in first. layoutSubviews() reads the
        // width and height that result.
        bubbleView->sizeToFit();
    }
}

void EMChatViewCell::layoutSubviews() {
    EMChatViewBaseCell::layoutSubviews();
    if (!messageModel_ || !bubbleView) return;
    const double bw = bubbleView->width(), bh = bubbleView->height();
    if (messageModel_->isSender) {
        nameLabel->textAlignment = ui::TextAlignment::Left;
        if (activityView) {
            // A reused cell shows this message's state, whatever the last one's was.
            const int status = messageModel_->status();
            // Status 1 shows the spinner and 3 the retry button; with any other status the whole
            // area is hidden.
            activityView->setHidden(status != 1 && status != 3);
            retryButton->setHidden(status != 3);
            activtiy->setHidden(status != 1);
            if (status == 1) activtiy->startAnimating();
            else activtiy->stopAnimating();
        }
        // Measured from the picture, which the base layout has just placed. With the picture at
        // 270 and a bubble 100 wide, the bubble starts at 270 - 100 - 5 = 165.
        bubbleView->setFrame(Rect::make(headImageView->x() - bw - 5, kHeadY, bw, bh));
        nameLabel->setFrame(Rect::make(bubbleView->x(), kHeadY, 80, 25));
        // Has to follow the bubble's new frame. With the bubble at 165 the status area ends at 160
        // and is centred on the bubble's height.
        if (activityView)
            activityView->setCenter(
                Point{bubbleView->x() - 5 - kStatusSide / 2, bubbleView->y() + bubbleView->height() / 2});
    } else {
        // In a group the bubble moves down to leave room for the name; tableViewHeightForRow()
        // adds the same height.
        const double y = messageModel_->isChatGroup ? kHeadY + kGroupNameHeight : kHeadY;
        bubbleView->setFrame(Rect::make(50, y, bw, bh));
        nameLabel->textAlignment = ui::TextAlignment::Left;
        nameLabel->setFrame(Rect::make(50, kHeadY, 80, 25));
    }
}

void EMChatViewCell::retryButtonPressed() {
    RouterUserInfo info;
    // Hands over the cell itself, unlike the picture tap, which sends the message.
    info.kShouldResendCell = sharedView();
    routerEventWithName(*this, kResendButtonTapEventName, info);
}

double EMChatViewCell::bubbleViewHeightForMessageModel(const MessageModel& model) {
    switch (model.type) {
        case 1: return EMChatTextBubbleView::heightForBubbleWithObject(model);
        case 2: return EMChatImageBubbleView::heightForBubbleWithObject(model);
        case 3: return EMChatVideoBubbleView::heightForBubbleWithObject(model);
        case 4: return EMChatLocationBubbleView::heightForBubbleWithObject(model);
        case 5: return EMChatAudioBubbleView::heightForBubbleWithObject(model);
        // Types without a bubble view still need a row height. A new type needs a case both here
        // and in bubbleViewForMessageModel().
        default: return 40;
    }
}

std::shared_ptr<EMChatBaseBubbleView> EMChatViewCell::bubbleViewForMessageModel(const MessageModel& model) {
    switch (model.type) {
        case 1: return std::make_shared<EMChatTextBubbleView>();
        case 2: return std::make_shared<EMChatImageBubbleView>();
        case 3: return std::make_shared<EMChatVideoBubbleView>();
        case 4: return std::make_shared<EMChatLocationBubbleView>();
        case 5: return std::make_shared<EMChatAudioBubbleView>();
        default: return nullptr;
    }
}

double EMChatViewCell::tableViewHeightForRow(const MessageModel& model) {
    // The fraction is dropped before anything is added: a bubble of 60.7 counts as 60. The name
    // height goes in before the minimum is applied, the padding after it, so even the smallest row
    // keeps its padding.
    double h = std::trunc(bubbleViewHeightForMessageModel(model));
    if (model.isChatGroup && !model.isSender) h += kGroupNameHeight;
    return std::max(h, kMinRowHeight) + kRowPadding;
}

// Sets only the look; the text comes from whoever uses the row.
EMChatTimeCell::EMChatTimeCell(const std::string& reuseIdentifier)
    : TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setBackgroundColor(Color::clear());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    if (auto* label = textLabel()) {
        label->setBackgroundColor(Color::clear());
        label->textAlignment = ui::TextAlignment::Center;
        label->font = platform::Font::systemFont(14);
        label->textColor = Color::rgb255(128, 128, 128);
    }
}
