/*
 * Binds the two inbox classes to JSON: each description pairs a table of C++ members with the
 * keys, converters and element class used for it. The answer class refers to the message class, so
 * one parse builds the whole page. Only the message time needs code of its own in both directions.
 */
#include "shell/inbox/zv_message_item.h"

#include "foundation/json/ms_json_kit.h"

long long ZvMessageItem::wholeSeconds() const { return time ? static_cast<long long>(time->seconds) : 0; }

// Inbox times are seconds, not the milliseconds of other mapped dates.
ZELVO_CLASS(ZvMessageItem) {
    using C = ZvMessageItem;
    MSJsonSerializing json;
    json.jsonKeyPathsByPropertyKey = {
        {"msgId", "id"}, {"content", "msg"}, {"imgUrl", "image"}, {"hasOpen", "has_open"}, {"isRun", "is_run"}};
    json.jsonValueConverter["time"] = [](const Json& v) -> Json {
        if (!v.is_number() && !(v.is_string() && platform::isNumericText(v.get_ref<const std::string&>())))
            return nullptr;
        // The number 1700000000 and the text "1700000000" give the same date; other input becomes
        // null.
        return platform::dateJson(platform::numberValue(v));
    };
    json.objcValueConverter["time"] = [](const Json* v) -> std::string {
        if (!v) return "null";
        auto seconds = platform::dateSeconds(*v);
        // The cast drops the fraction: 12.7 is written as 12.
        return seconds ? std::to_string(static_cast<long long>(*seconds)) : "null";
    };
    return {{
                {"msgId", &C::msgId},
                {"time", &C::time},
                {"title", &C::title},
                {"content", &C::content},
                {"imgUrl", &C::imgUrl},
                {"status", &C::status},
                {"type", &C::type},
                {"url", &C::url},
                {"hasOpen", &C::hasOpen},
                {"isRun", &C::isRun},
            },
            json};
}

ZELVO_CLASS(ZvUserMsgJson) {
    using C = ZvUserMsgJson;
    MSJsonSerializing json;
    json.jsonKeyPathsByPropertyKey = {{"hasMore", "has_more"}};
    json.keyClass["msgs"] = &platform::classOf<ZvMessageItem>();
    return {{{"msgs", &C::msgs}, {"hasMore", &C::hasMore}}, json};
}
