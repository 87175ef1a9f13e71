#pragma once
#include <optional>
#include <string>

#include "platform/runtime/json.h"

// Stores `object` under `key` only when it exists: a null value (none)
// stores nothing and leaves an earlier value of the key in place, so builders
// pass optional fields without testing them. A dictionary that is not an
// object yet becomes one.
void ms_setObject(Json& dictionary, const Json& object, const std::string& forKey);

template <class T>
void ms_setObject(Json& dictionary, const std::optional<T>& object, const std::string& forKey) {
    if (object) ms_setObject(dictionary, Json(*object), forKey);
}
