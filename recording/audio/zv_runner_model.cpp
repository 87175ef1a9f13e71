/*
 * Fills a record model from a server dictionary, one key at a time, through a tolerant number
 * reader and a tolerant text reader. A value that cannot be read empties its own field and does
 * not stop the others.
 */
#include "recording/audio/zv_runner_model.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

std::optional<double> runnerNumber(const nlohmann::json& dic, const char* key) {
    auto it = dic.find(key);
    if (it == dic.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        // The whole text must be a number: "12.5" gives 12.5, but "12km" stops at the k and gives
        // nothing. The empty check is needed because strtod also ends at the terminator for "",
        // which would pass as 0.
        if (!s.empty() && end && *end == '\0') return v;
    }
    return std::nullopt;
}

std::optional<std::string> runnerText(const nlohmann::json& dic, const char* key) {
    auto it = dic.find(key);
    if (it == dic.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // Other types are kept as their JSON text, so the number 5 becomes "5".
    return it->dump();
}

}  // namespace

void ZVRunnerModel::initWithDic(const nlohmann::json& dic) {
    // Anything but an object leaves the fields as they were, whereas an object overwrites each
    // field read below and clears those whose keys are missing.
    if (!dic.is_object()) return;
    avgPace = runnerNumber(dic, "avg_pace");
    avgSpeed = runnerNumber(dic, "avg_speed");
    costTime = runnerNumber(dic, "cost_time");
    distance = runnerNumber(dic, "distance");
    feeling = runnerText(dic, "feeling");
    kindID = runnerNumber(dic, "kind_id");
    runnerID = runnerNumber(dic, "runner_id");
    time = runnerNumber(dic, "time");
    userID = runnerNumber(dic, "user_id");
    status = runnerNumber(dic, "status");
    caloric = runnerNumber(dic, "caloric");
    audioID = runnerNumber(dic, "audio_id");
    audioUrlStr = runnerText(dic, "audio_url");
    locationSdk = runnerNumber(dic, "location_sdk");
}
