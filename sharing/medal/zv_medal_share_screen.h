#pragma once
#include <memory>
#include <string>

#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

namespace platform::ui {
class ImageView;
}
class MSBaseResult;
class ZVHonorModel;
struct ZVMedalShareImage;

// What the medal detail and the medal unlocked popup share: a medal's card
// sent to the share panel, and after a share that went out the day's share
// red packet asked for once (the signed-in user's day is settled when
// "last_share_reward_time_<id>" holds today's yyyyMMdd or later). Each screen
// names itself as the card's source and takes only its own cards; each asks
// with its own request number. Main thread.
class ZVMedalShareScreen : public ZVBaseViewController {
public:
    static constexpr const char* kShareTitle = "我的新勋章哦";
    static constexpr const char* kShareText = "一起来Zelvo获得新的勋章吧";
    static constexpr const char* kRewardTitle = "分享了勋章\n获得红包一个";
    static constexpr const char* kRewardSource = "勋章";

    // 1: the last check found a share red packet waiting; 0: none.
    int shareReward = 0;

    static bool shareRewardSettledToday();
    // The share button's title by the day's rule.
    static std::string shareButtonTitle();

    // The medal's picture: the local one of that name, else its address's,
    // grey unless owned, with the loading and failure pictures meanwhile.
    static void showMedalPicture(platform::ui::ImageView& view, const std::string& localName, const std::string& url,
                                 bool owned);

    // Asks for the card of that medal.
    void shareMedal(const std::shared_ptr<ZVHonorModel>& model);
    void shareImageOK(const ZVMedalShareImage& card);
    // The share panel's answer, while the screen is up: only a share that
    // went out (code 200) may lead to a red packet.
    void shareFinish(int responseCode);
    void checkShareReward();
    void msDrawShareRewardFinished(const std::shared_ptr<MSBaseResult>& result);
    void shareOK();
    void drawShareRewardShow();

protected:
    ZVMedalShareScreen(std::string source, int rewardRequest)
        : source_(std::move(source)), rewardRequest_(rewardRequest) {}
    // Subscribes the card, the share's end and the check's answer.
    void bindShareNotifications();

    ZVRequestTickets tickets_;

private:
    std::string source_;
    int rewardRequest_;
};
