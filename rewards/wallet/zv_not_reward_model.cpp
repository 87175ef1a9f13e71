/*
 * Turns one entry of the not-drawn list into a model whose type tells which figure was read: a
 * distance or a stamp count. Missing figures stay empty instead of becoming 0.
 */
#include "rewards/wallet/zv_not_reward_model.h"

#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"

namespace answer = platform::answer;

std::shared_ptr<ZVNotRewardModel> ZVNotRewardModel::initWithRewardDic(const Json& dic) {
    auto m = std::make_shared<ZVNotRewardModel>();
    // An entry that is no object gives a model of defaults, so the result is never null.
    if (!dic.is_object()) return m;
    m->ts = answer::number(dic, "ts", answer::Texts::Leading).value_or(0);
    m->reType = answer::integer(dic, "re_type", answer::Texts::Leading);
    m->groupRunID = answer::integer(dic, "group_run_id", answer::Texts::Leading);
    // The type is checked first because get<std::string> throws on other JSON values.
    const std::string type = dic.contains("type") && dic["type"].is_string() ? dic["type"].get<std::string>() : "";
    if (type == "day") {
        m->type = kDailyChallenge;
        m->distance = answer::number(dic, "distance", answer::Texts::Leading);
    } else if (type == "yinhua") {
        m->type = kStampContest;
        m->yinhuaCnt = answer::integer(dic, "yinhua_cnt", answer::Texts::Leading);
    } else if (type == "team") {
        m->type = kTeamChallenge;
        m->distance = answer::number(dic, "distance", answer::Texts::Leading);
        if (dic.contains("name") && dic["name"].is_string()) m->teamName = dic["name"].get<std::string>();
    }
    return m;
}
