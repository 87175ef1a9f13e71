/*
 * Posts a value to the form first, then copies its text into the mirror if one exists.
 */
#include "api/legacy/zv_form_data_request.h"

#include "platform/net/url.h"

void ZVFormDataRequest::addPostValue(const Json& value, const std::string& key) {
    if (value.is_null() || key.empty()) return;
    FormRequest::addPostValue(value, key);
    if (keyValueDictionary) (*keyValueDictionary)[key] = platform::net::formText(value);
}
