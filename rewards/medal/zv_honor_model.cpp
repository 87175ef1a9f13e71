/*
 * Copies one medal out of the answer without judging it; the raw status is read as a whole number
 * only when asked, and the tests for collectable, owned and in progress all rest on that reading.
 */
#include "rewards/medal/zv_honor_model.h"

#include <cmath>
#include "platform/runtime/answer_fields.h"

namespace answer = platform::answer;

std::shared_ptr<ZVHonorModel> ZVHonorModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVHonorModel>();
    if (!dic.is_object()) return m;
    m->key = answer::text(dic, "key");
    m->title = answer::text(dic, "title");
    m->content = answer::text(dic, "content_ios");
    m->iconUrl = answer::text(dic, "iconUrl");
    m->iconThumbUrl = answer::text(dic, "iconThumbUrl");
    m->clickUrl = answer::text(dic, "clickUrl");
    m->curCount = dic.value("curCount", Json());
    m->totalCount = dic.value("totalCount", Json());
    m->status = dic.value("status", Json());
    return m;
}

std::optional<std::int64_t> ZVHonorModel::statusValue() const {
    if (status.is_number_integer()) return status.get<std::int64_t>();
    if (status.is_number_float()) {
        const double d = status.get<double>();
        // 2.0 counts as 2 and 0.5 as nothing. The bound keeps the cast within the integer's range.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e9) return static_cast<std::int64_t>(d);
    }
    if (status.is_string()) {
        const std::string& s = status.get_ref<const std::string&>();
        // Exactly one digit: "0" gives 0, while "10", "-1" or an empty string give none.
        if (s.size() == 1 && s[0] >= '0' && s[0] <= '9') return s[0] - '0';
    }
    return std::nullopt;
}
