#pragma once
// Two cells of a conversation list that no screen shows today: the row of
// new friends or strangers with a count, and the row of one conversation
// (sender's head picture and nick, the text, the time, an unread dot).
#include <memory>
#include <string>

#include "platform/runtime/json.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace platform::net {
class FormRequest;
}

class ZVOtherMessageTableViewCell : public platform::ui::TableViewCell {
public:
    enum CellType : int { kNewFriends = 0, kStrangers = 1 };
    ZVOtherMessageTableViewCell();

    std::shared_ptr<platform::ui::ImageView> headerIV;
    std::shared_ptr<platform::ui::Label> tipLB, cntLB, conLB, timeLB;
    int cellType = kNewFriends;

    // New friends show their count ("99+" from 100 on); every kind shows the tip.
    void refreshUI(const std::string& tip, int count, int type);
    void refreshUI(const std::string& tip);
};

// One conversation of the list, from the server's {"is_read", "content",
// "from_user_id", "time"}.
class ZVMessageModel {
public:
    static std::shared_ptr<ZVMessageModel> initWithDic(const Json& dic);
    Json isRead;
    std::string content;
    Json fromUserID;
    Json time;
};

class ZVMessageTableViewCell : public platform::ui::TableViewCell {
public:
    ZVMessageTableViewCell();
    ~ZVMessageTableViewCell() override;

    std::shared_ptr<platform::ui::ImageView> headerIV;
    std::shared_ptr<platform::ui::Label> nameLabel, contentLabel, timeLabel;
    std::shared_ptr<platform::ui::View> numView;

    // Shows the model and asks the server for the sender's nick.
    void refreshUIWithModel(const ZVMessageModel& model);
    const std::shared_ptr<platform::net::FormRequest>& profileRequest() const { return request_; }

private:
    class ProfileListener;
    std::shared_ptr<ProfileListener> listener_;
    std::shared_ptr<platform::net::FormRequest> request_;
};
