/*
 * Builds two rows for a conversation list in code, with fixed rectangles in a 320 by 64 cell, and
 * fills them from a tip with a count or from a ZVMessageModel. The conversation row gets its name
 * in a second step: refreshUIWithModel starts a profile request, and the ProfileListener writes
 * the nick into the label when the answer comes. The cell holds both the listener and the current
 * request, and cuts the request off from the listener before it starts another or goes away.
 */
#include "shell/messages/zv_message_list_cells.h"

#include "api/legacy/zv_network_service.h"
#include "api/url/zv_url.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/net/form_request.h"
#include "platform/net/url.h"
#include "platform/runtime/object_model.h"
#include "platform/ui/makers.h"
#include "platform/widgets/remote_image.h"
#include "shell/messages/zv_message_pictures.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {}  // namespace

// ---- new friends, strangers

ZVOtherMessageTableViewCell::ZVOtherMessageTableViewCell() {
    setFrame(Rect::make(0, 0, 320, 64));
    headerIV = ui::make<ui::ImageView>(Rect::make(12, 10, 44, 44));
    tipLB = ui::makeLabel(Rect::make(66, 12, 200, 20), 15, Color::rgb255(51, 51, 51));
    conLB = ui::makeLabel(Rect::make(66, 34, 200, 18), 13, Color::rgb255(153, 153, 153));
    timeLB = ui::makeLabel(Rect::make(240, 12, 70, 16), 11, Color::rgb255(153, 153, 153));
    cntLB = ui::makeLabel(Rect::make(280, 32, 28, 20), 12, Color::white());
    cntLB->textAlignment = ui::TextAlignment::Center;
    cntLB->setBackgroundColor(Color::rgb255(255, 59, 48));
    // The badge starts hidden; refreshUI reveals it for new friends.
    cntLB->setHidden(true);
    for (auto v : std::vector<std::shared_ptr<ui::View>>{headerIV, tipLB, conLB, timeLB, cntLB})
        contentView()->addSubview(v);
}

void ZVOtherMessageTableViewCell::refreshUI(const std::string& tip, int count, int type) {
    cellType = type;
    headerIV->layer().cornerRadius = 5;
    headerIV->setClipsToBounds(true);
    if (type == kStrangers) {
        headerIV->image = ZVMessagePictures::named("icon_stranger.png");
    } else if (type == kNewFriends) {
        headerIV->image = ZVMessagePictures::named("icon_newfriend.png");
        cntLB->setHidden(false);
        cntLB->setText(count >= 100 ? std::string("99+") : std::to_string(count));
        // Half of the label's height of 20 gives the badge round ends.
        cntLB->layer().cornerRadius = 10;
        cntLB->setClipsToBounds(true);
    }
    refreshUI(tip);
}

void ZVOtherMessageTableViewCell::refreshUI(const std::string& tip) { tipLB->setText(tip); }

// ---- one conversation

std::shared_ptr<ZVMessageModel> ZVMessageModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVMessageModel>();
    // Anything but an object gives an empty model, not null.
    if (!dic.is_object()) return m;
    // is_read, from_user_id and time stay as raw Json, null when missing, and are converted when
    // the row is shown.
    m->isRead = dic.value("is_read", Json());
    m->content = platform::stringValue(dic.value("content", Json()));
    m->fromUserID = dic.value("from_user_id", Json());
    m->time = dic.value("time", Json());
    return m;
}

// Puts the first user's nick of the profile answer into the name label.
class ZVMessageTableViewCell::ProfileListener : public platform::net::FormRequestDelegate {
public:
    // Weak, so a pending request does not keep the label of a destroyed cell alive.
    std::weak_ptr<ui::Label> nameLabel;
    void requestFinished(platform::net::FormRequest& request) override {
        auto users = ZVNetworkService::parseGetUserInfoData(request);
        auto label = nameLabel.lock();
        // An answer without a user leaves the label as it is. The request asks for one id, so the
        // first entry is the sender.
        if (!label || users.empty() || !users.front()) return;
        label->setText(platform::stringValue(users.front()->nick));
    }
    void requestFailed(platform::net::FormRequest&) override { MSLOG_INFO("the sender's profile did not come"); }
};

ZVMessageTableViewCell::ZVMessageTableViewCell() : listener_(std::make_shared<ProfileListener>()) {
    setFrame(Rect::make(0, 0, 320, 64));
    headerIV = ui::make<ui::ImageView>(Rect::make(12, 10, 44, 44));
    nameLabel = ui::makeLabel(Rect::make(66, 12, 170, 20), 15, Color::rgb255(51, 51, 51));
    contentLabel = ui::makeLabel(Rect::make(66, 34, 230, 18), 13, Color::rgb255(153, 153, 153));
    timeLabel = ui::makeLabel(Rect::make(236, 12, 74, 16), 11, Color::rgb255(153, 153, 153));
    timeLabel->textAlignment = ui::TextAlignment::Right;
    numView = ui::make<ui::View>(Rect::make(50, 8, 10, 10));
    numView->setBackgroundColor(Color::rgb255(255, 59, 48));
    for (auto v : std::vector<std::shared_ptr<ui::View>>{headerIV, nameLabel, contentLabel, timeLabel, numView})
        contentView()->addSubview(v);
    // The listener exists before the body runs, but the label does not; without this line no nick
    // would ever show.
    listener_->nameLabel = nameLabel;
}

ZVMessageTableViewCell::~ZVMessageTableViewCell() {
    // A profile answer after the cell is gone reaches nobody.
    if (request_) request_->delegate.reset();
}

void ZVMessageTableViewCell::refreshUIWithModel(const ZVMessageModel& model) {
    // Only a value that converts to 1 hides the dot; any other counts as unread.
    if (platform::longLongValue(model.isRead) == 1) {
        numView->setAlpha(0);
    } else {
        // Undoes the alpha of 0 that a read message may have left on a reused cell.
        numView->setAlpha(1);
        numView->layer().cornerRadius = 5;
        numView->setClipsToBounds(true);
    }
    contentLabel->setText(model.content);
    const std::string from = platform::stringValue(model.fromUserID);
    // The sender id comes from the server: it goes into the query as data.
    const std::string head =
        ZVURL::HOST() + "/sport/get_head?" + platform::net::encodePairs({{"user_id", from}, {"size", "80"}});
    platform::widgets::setImageWithUrl(*headerIV, head, ZVMessagePictures::named("default_avatar"));
    headerIV->layer().cornerRadius = 5;
    headerIV->setClipsToBounds(true);
    timeLabel->setText(TimeConversion::conversionWithSecond(platform::numberValue(model.time)));
    // The requests of this cell share one listener and one label. Without the detach, a slow
    // answer for the previous sender could overwrite the name of the new one.
    if (request_) request_->delegate.reset();
    request_ = ZVNetworkService::getUserInfo(Json::array({model.fromUserID}), listener_);
}
