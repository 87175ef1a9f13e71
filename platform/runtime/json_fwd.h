#pragma once
// The JSON type's name for headers that only pass it by reference: the full
// library (platform/runtime/json.h) stays out of the files that include them.
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::json;
