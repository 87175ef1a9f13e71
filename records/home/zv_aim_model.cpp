/*
 * Reads the aim fields out of a server answer and turns distances and percentages into the values
 * the home screen draws. The ZVHomeAim functions keep no state and take plain numbers, so they
 * work alike for a received aim and for the default one.
 */
#include "records/home/zv_aim_model.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/log/ms_log.h"

#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

// Every field is assigned on every call, so refilling a model leaves nothing of the previous
// answer. Anything but an object is read as an empty one.
void ZVAimModel::getValueWithDictionary(const Json& dic) {
    const Json d = dic.is_object() ? dic : Json::object();
    status = answer::number(d, "status");
    todayDistance = answer::number(d, "today_distance");
    rewardUrlString = answer::text(d, "reward_url");
    aimAddPercent = answer::number(d, "aim_add_percent");
    aimNotifyTitle = answer::text(d, "aim_notify_title");
    aimNotifyContent = answer::text(d, "aim_notify_content");
    todayReward = answer::number(d, "today_reward");
    aimNotify = answer::number(d, "aim_notify");
    aimDistance = answer::number(d, "aim_distance");
    rewardGroupRunId = answer::number(d, "reward_group_run_id");
    reward = answer::number(d, "reward");
}

std::shared_ptr<ZVAimModel> ZVAimModel::shareAimModel() {
    static auto shared = std::make_shared<ZVAimModel>();
    return shared;
}

std::shared_ptr<ZVAimModel> ZVAimModel::defaultAim() {
    auto aim = std::make_shared<ZVAimModel>();
    aim->todayDistance = 0;
    aim->aimAddPercent = 0;
    aim->aimDistance = 2000;
    return aim;
}

namespace ZVHomeAim {

int endAngleFor(double todayMetres, double aimMetres) {
    const float t = static_cast<float>(todayMetres);
    const float a = static_cast<float>(aimMetres);
    // t / a is no number for a zero aim; its integer part would be undefined.
    if (!(a > 0.0f) || !std::isfinite(t) || t <= 0.0f) return 0;
    // 2500 of 10000 gives -90. The cast below drops the fraction toward zero, so the ring never
    // shows more than was done.
    const float share = t / a * -360.0f;
    if (!std::isfinite(share) || share <= -360.0f) return -360;
    return static_cast<int>(share);
}

double kilometreFigure(double metres) {
    const float km = static_cast<float>(metres) / 1000.0f;
    // The offset just under 0.05 turns the format's rounding into rounding down: 100 m gives
    // 0.05001 and prints 0.1. For zero the difference is -0.04999, and fabs keeps it from printing
    // as -0.0.
    return std::fabs(static_cast<double>(km) - 0.04999);
}

std::string changePercentText(const std::optional<double>& percent) {
    const double p = percent.value_or(0);
    const long whole = static_cast<long>(p);
    // The number as the answer gave it: whole numbers without decimals.
    const std::string number = p == std::floor(p) ? std::to_string(whole) : MSFormatv("%g", p);
    return whole < 0 ? number + "%" : "+" + number + "%";
}

}  // namespace ZVHomeAim
