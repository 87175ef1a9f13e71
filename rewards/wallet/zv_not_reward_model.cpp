#include "rewards/wallet/zv_not_reward_model.h"

#include "platform/runtime/json.h"

namespace {

std::optional<double> notRewardNumber(const Json& dic, const char* key) {
    if (!dic.contains(key)) return std::nullopt;
    const Json& v = dic[key];
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        try {
            std::size_t used = 0;
            const double d = std::stod(v.get<std::string>(), &used);
            if (used > 0) return d;
        } catch (...) {
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> notRewardInteger(const Json& dic, const char* key) {
    auto d = notRewardNumber(dic, key);
    if (!d || !(*d > -9e18 && *d < 9e18)) return std::nullopt;
    return static_cast<std::int64_t>(*d);
}

}  // namespace

std::shared_ptr<ZVNotRewardModel> ZVNotRewardModel::initWithRewardDic(const Json& dic) {
    auto m = std::make_shared<ZVNotRewardModel>();
    if (!dic.is_object()) return m;
    m->ts = notRewardNumber(dic, "ts").value_or(0);
    m->reType = notRewardInteger(dic, "re_type");
    m->groupRunID = notRewardInteger(dic, "group_run_id");
    const std::string type = dic.contains("type") && dic["type"].is_string() ? dic["type"].get<std::string>() : "";
    if (type == "day") {
        m->type = kDailyChallenge;
        m->distance = notRewardNumber(dic, "distance");
    } else if (type == "yinhua") {
        m->type = kStampContest;
        m->yinhuaCnt = notRewardInteger(dic, "yinhua_cnt");
    } else if (type == "team") {
        m->type = kTeamChallenge;
        m->distance = notRewardNumber(dic, "distance");
        if (dic.contains("name") && dic["name"].is_string()) m->teamName = dic["name"].get<std::string>();
    }
    return m;
}
