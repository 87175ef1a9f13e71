#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/form_request.h"

// A form request of the older request layer with the app's own fields: the cache
// switches and the stored answer, and a mirror of the post values that the
// layer signs. Every value added while the mirror exists is copied into it
// (text form, a later value of a key replacing the earlier one); the form
// itself keeps every pair in order.
class ZVFormDataRequest : public platform::net::FormRequest {
public:
    using Mirror = std::map<std::string, std::string>;

    explicit ZVFormDataRequest(std::string url) : FormRequest(std::move(url)) {}
    static std::shared_ptr<ZVFormDataRequest> requestWithURL(const std::string& url) {
        return std::make_shared<ZVFormDataRequest>(url);
    }

    // A null value or an empty key adds nothing, to the form or the mirror.
    void addPostValue(const Json& value, const std::string& key) override;

    // The answer may be stored, and a stored answer may stand in for it.
    bool canCache = false;
    // The mirror of the post values: the input of the signature; none once
    // the request is signed.
    std::optional<Mirror> keyValueDictionary;
    // The mirrored pairs as key and value concatenated: the fields part of
    // the cache entry's name.
    std::optional<std::string> requestValueString;
    // The stored answer found for the request, or the answer just stored.
    std::optional<std::string> cacheData;
    // When cacheData was stored (seconds since 1970); none for a fresh answer.
    std::optional<double> cacheDate;
    bool isGetCache = false;
    std::int64_t cacheTimeLength = 0;
    // Paging values of the list screens.
    std::int32_t beginCnt = 0;
    std::int32_t arrayCount = 0;
    // Kept with the request object's form; nothing reads or writes them.
    std::int32_t endCnt = 0;
    double cacheBeginTime = 0;
    std::string requestAddUrlStr;
};

using ZVFormDataRequestPtr = std::shared_ptr<ZVFormDataRequest>;
