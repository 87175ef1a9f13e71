#pragma once
// Dynamic values (parameters, answers, preference contents, payloads) are JSON
// throughout the app. A missing key and a JSON null are different things.
#include <nlohmann/json.hpp>

using Json = nlohmann::json;
