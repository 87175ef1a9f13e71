#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json_fwd.h"

// One deal of the wallet: money in (a red packet) or out (a withdrawal).
class ZVPurseModel {
public:
    // Copies "id", "reward", "type", "time" and "title"; a missing or
    // mistyped key leaves its field empty.
    static std::shared_ptr<ZVPurseModel> initWithDic(const Json& dic);

    std::optional<std::int64_t> dealId;
    std::optional<std::int64_t> reward;  // fen, signed
    std::optional<std::int64_t> type;    // 0 red-packet money, 1 cash
    std::optional<double> time;          // seconds since 1970
    std::string title;
    std::string monthDay;  // the day's text, set by the grouping
};

using ZVPurseDay = std::vector<std::shared_ptr<ZVPurseModel>>;

// The deal list as the wallet screens page through it: 20 deals a page,
// newest first. A page asks for the deals after the last one held (its id as
// the cursor), so deals that arrive meanwhile shift nothing; a deal whose id
// is already held is skipped, and a page that comes back short ends the list.
// Days are whole calendar dates (year included) in the device's zone.
class ZVPurseDealList {
public:
    static constexpr std::int64_t kPageSize = 20;

    struct Page {
        std::int64_t beginCnt = 0, endCnt = 0;
        std::optional<std::int64_t> beforeId;
    };

    // The next page to ask for; none once every deal is held.
    std::optional<Page> nextPage() const;
    // The page's parameters for the deal request of that user.
    static Json pageParams(const Json& userId, const Page& page);
    // Takes a deal answer ("cnt", "infos") for the page asked; false when it
    // brought nothing new (the days are regrouped only when it did).
    bool appendPage(const Json& answer, const Page& page);
    void clear();

    const std::vector<std::shared_ptr<ZVPurseModel>>& deals() const { return deals_; }
    const std::vector<ZVPurseDay>& days() const { return days_; }
    const std::optional<std::int64_t>& totalCnt() const { return totalCnt_; }
    bool ended() const { return ended_; }

private:
    void regroup();

    std::vector<std::shared_ptr<ZVPurseModel>> deals_;
    std::vector<ZVPurseDay> days_;
    std::optional<std::int64_t> totalCnt_;
    bool ended_ = false;
};
