/*
 * Reads wallet deals from JSON and joins their pages into one list, grouped by day. A caller
 * repeats nextPage, pageParams and appendPage until nextPage returns none; clear starts over.
 */
#include "rewards/wallet/zv_purse_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "api/solver/zv_data_solver.h"
#include "foundation/util/time_conversion.h"
#include "foundation/util/zv_money.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"

namespace answer = platform::answer;

std::shared_ptr<ZVPurseModel> ZVPurseModel::initWithDic(const Json& dic) {
    auto m = std::make_shared<ZVPurseModel>();
    if (!dic.is_object()) return m;
    m->dealId = answer::wholeNumber(dic, "id");
    m->reward = ZVMoney::field(dic, "reward", ZVMoney::Form::Fen, "wallet deal");
    m->type = answer::wholeNumber(dic, "type");
    // Only a finite time is kept, as the date conversion in regroup works on it.
    if (dic.contains("time") && dic["time"].is_number() && std::isfinite(dic["time"].get<double>()))
        m->time = dic["time"].get<double>();
    if (dic.contains("title") && dic["title"].is_string()) m->title = dic["title"].get<std::string>();
    return m;
}

std::optional<ZVPurseDealList::Page> ZVPurseDealList::nextPage() const {
    const auto held = static_cast<std::int64_t>(deals_.size());
    // Either sign ends the paging: a short page seen earlier, or as many deals held as the server
    // counted.
    if (ended_ || (totalCnt_ && held >= *totalCnt_)) return std::nullopt;
    // With 20 deals held this asks for 20 to 40, with the last deal's id as cursor.
    Page page{held, held + kPageSize, std::nullopt};
    if (!deals_.empty()) page.beforeId = deals_.back()->dealId;
    return page;
}

Json ZVPurseDealList::pageParams(const Json& userId, const Page& page) {
    Json params = ZVDataSolver::getUserRewardDetailWithUserID(userId, page.beginCnt, page.endCnt);
    if (page.beforeId) params["before_id"] = *page.beforeId;
    return params;
}

bool ZVPurseDealList::appendPage(const Json& answer, const Page& page) {
    if (!answer.is_object()) return false;
    if (auto cnt = answer.find("cnt"); cnt != answer.end() && cnt->is_number_integer())
        totalCnt_ = cnt->get<std::int64_t>();
    const Json infos = answer.value("infos", Json::array());
    const std::int64_t asked = page.endCnt - page.beginCnt;
    // 19 deals for 20 asked end the list, and so does an "infos" that is no array.
    if (!infos.is_array() || static_cast<std::int64_t>(infos.size()) < asked) ended_ = true;
    std::set<std::int64_t> held;
    for (const auto& d : deals_)
        if (d->dealId) held.insert(*d->dealId);
    bool added = false;
    if (infos.is_array()) {
        for (const Json& info : infos) {
            auto deal = ZVPurseModel::initWithDic(info);
            // insert fails for an id already held, which also catches repeats within this page;
            // deals without an id are always added.
            if (deal->dealId && !held.insert(*deal->dealId).second) continue;
            deals_.push_back(std::move(deal));
            added = true;
        }
    }
    if (added || days_.empty()) regroup();
    return added;
}

void ZVPurseDealList::clear() {
    deals_.clear();
    days_.clear();
    totalCnt_.reset();
    ended_ = false;
}

// One group per calendar date, in the order the dates first appear.
void ZVPurseDealList::regroup() {
    days_.clear();
    std::map<std::string, std::size_t> dayIndex;
    for (const auto& deal : deals_) {
        // A deal without a time falls on the date of second 0.
        const double t = deal->time.value_or(0);
        deal->monthDay = TimeConversion::getMonthDayWithSecond(t);
        // Keyed by the full date, since monthDay repeats each year. A known date keeps its index:
        // dates A, A, B give groups 0, 0, 1.
        const auto [at, fresh] = dayIndex.emplace(TimeConversion::getDayIdWithSecond(t), days_.size());
        if (fresh) days_.emplace_back();
        days_[at->second].push_back(deal);
    }
}
