#pragma once
#include <memory>

#include "platform/runtime/json.h"

// The kit's shared refresh bookkeeping: one instance, made on first use
// with an empty dictionary.
class ZVRefreshTool {
public:
    static ZVRefreshTool& shareRefreshTool();
    Json refreshDictionary = Json::object();
};

// A site of the kit; it keeps nothing of the dictionary it is made from.
class ZVSiteModel {
public:
    static std::shared_ptr<ZVSiteModel> initWithDic(const Json&) { return std::make_shared<ZVSiteModel>(); }
};
