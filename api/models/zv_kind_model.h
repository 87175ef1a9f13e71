#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json.h"

// One entry of the server's catalogue of sport kinds, and the catalogue of the
// running app: a map from kind id text to entry and the same entries in the
// server's order. Both live for the process and are touched on the main
// thread only.
class ZVKindModel {
public:
    using KindMap = std::map<std::string, std::shared_ptr<ZVKindModel>>;
    using KindList = std::vector<std::shared_ptr<ZVKindModel>>;

    // A new entry from one kind dictionary of the server's answer (a value
    // that is no dictionary gives an empty entry).
    static std::shared_ptr<ZVKindModel> initWithDic(const Json& dic);

    // The kind map and the sorted kind list, empty until filled.
    static KindMap& shareKindModels();
    static KindList& shareArrSortKindModels();
    // The map's entry under the decimal text of the id's 32-bit integer
    // value (3.0 finds "3"); nullptr when there is none.
    static std::shared_ptr<ZVKindModel> getKindModelById(const Json& kindId);
    // The key an id is stored under.
    static std::string keyForKindId(const Json& kindId);

    // Takes a parsed kind list (ZVDataSolver::parseGetKindListData) as the
    // kind map: the map is emptied and gets every entry.
    static void setKindModels(const KindMap& kinds);

    // ---- the favourite-sports text: kind names joined by "," ----
    // The names of the kinds with these ids, in that order, joined by ","
    // (ids not in the map are left out).
    static std::string favouriteSportsText(const std::vector<Json>& kindIds);
    // Whether the kind's name is one of the names of the text. Whole names
    // are compared, so a short name never matches inside a longer one.
    bool isFavouriteIn(const std::string& favouriteSports) const;
    // The display name as text ("" when it is none).
    std::string introText() const;

    Json kindID;                            // "kind_id" as it came
    Json hot;                               // "hot" as it came
    Json intro;                             // the display name, also the word in the favourite-sports text
    std::optional<std::string> updateTime;  // text of "update_time"; none when missing
    std::optional<std::string> url;         // icon; text of "url"
    std::optional<std::string> hover_url;   // icon drawn over it while selected
    Json bgUrl;                             // "bg_url" as it came
};
