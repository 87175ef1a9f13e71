#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/object_model.h"

// One inbox message as the server, the inbox file and a launch push write
// it: {"id", "time" (seconds since 1970), "title", "msg", "image", "status",
// "type", "url", "has_open", "is_run"}.
class ZvMessageItem : public platform::Object {
public:
    ZELVO_OBJECT(ZvMessageItem)

    std::optional<long long> msgId;      // "id"
    std::optional<platform::Date> time;  // read from seconds (fractions allowed), written as whole seconds
    std::optional<std::string> title;
    std::optional<std::string> content;  // "msg"
    std::optional<std::string> imgUrl;   // "image"; absent or "" without a picture
    std::optional<long long> status;     // 1 read; anything else unread
    std::optional<long long> type;       // 1 in-app web, 2 outside, 3 store page; 300 and more rewards
    std::optional<std::string> url;
    bool hasOpen = false;  // "has_open"
    bool isRun = false;    // "is_run"

    bool hasRead() const { return status && *status == 1; }
    void markRead() { status = 1; }
    bool hasImage() const { return imgUrl && !imgUrl->empty(); }
    bool isReward() const { return type && *type >= 300; }
    bool rewardHasOpen() const { return hasOpen; }
    void markRewardOpen() { hasOpen = true; }
    // Seconds since 1970 of `time`, truncated; 0 without one.
    long long wholeSeconds() const;
};

// The answer of an inbox request: {"msgs": [...], "has_more": bool}.
class ZvUserMsgJson : public platform::Object {
public:
    ZELVO_OBJECT(ZvUserMsgJson)
    std::vector<std::shared_ptr<ZvMessageItem>> msgs;
    bool hasMore = false;  // "has_more"
};
