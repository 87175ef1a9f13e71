#include "records/home/zv_aim_model.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/log/ms_log.h"

namespace {
std::optional<double> aimNumber(const Json& dic, const char* key) {
    auto it = dic.find(key);
    return it == dic.end() ? std::nullopt : ZVHomeNumber(*it);
}
std::optional<std::string> aimText(const Json& dic, const char* key) {
    auto it = dic.find(key);
    if (it == dic.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
}  // namespace

std::optional<double> ZVHomeNumber(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string& s = value.get_ref<const std::string&>();
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::int64_t> ZVHomeInteger(const Json& value) {
    auto v = ZVHomeNumber(value);
    if (!v) return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

void ZVAimModel::getValueWithDictionary(const Json& dic) {
    const Json d = dic.is_object() ? dic : Json::object();
    status = aimNumber(d, "status");
    todayDistance = aimNumber(d, "today_distance");
    rewardUrlString = aimText(d, "reward_url");
    aimAddPercent = aimNumber(d, "aim_add_percent");
    aimNotifyTitle = aimText(d, "aim_notify_title");
    aimNotifyContent = aimText(d, "aim_notify_content");
    todayReward = aimNumber(d, "today_reward");
    aimNotify = aimNumber(d, "aim_notify");
    aimDistance = aimNumber(d, "aim_distance");
    rewardGroupRunId = aimNumber(d, "reward_group_run_id");
    reward = aimNumber(d, "reward");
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
    const float share = t / a * -360.0f;
    if (!std::isfinite(share) || share <= -360.0f) return -360;
    return static_cast<int>(share);
}

double kilometreFigure(double metres) {
    const float km = static_cast<float>(metres) / 1000.0f;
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
