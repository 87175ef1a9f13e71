/*
 * Keeps health authorizations and distance samples in one JSON file in the sandbox, with a
 * simulated permission sheet in front of it. A request or save takes the shared lock, loads the
 * whole document, changes it and writes it back, then releases the lock before its completion is
 * queued on a serial queue. The sheet's answer comes from setAnswer or else from a setting, and a
 * Wait answer parks the request until answerWaiting. The in-memory sheet state is shared by all
 * stores in the process, and reset clears it but leaves the file alone.
 */
#include "platform/healthkit/health_store.h"

#include <cmath>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/runtime/crypto.h"
#include "platform/runtime/device.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"

namespace platform::healthkit {

namespace {

constexpr const char* kHealthFolder = "HealthStore";
constexpr const char* kHealthFile = "health.json";

struct PendingSheet {
    // Fixed when the request is made, so a late answer goes to the file that the request was
    // checked against.
    std::string path;
    std::set<ObjectType> share;
    std::set<ObjectType> read;
    HealthStore::Completion completion;
};

// The sheet state and the file behind one lock: decisions and samples are
// read, changed and written whole.
struct HealthDeviceState {
    std::mutex mutex;
    // Empty until setAnswer is called; the setting decides until then.
    std::optional<HealthSheet::Answer> answer;
    // Counts sheets that had to ask, including those still waiting.
    std::size_t shown = 0;
    std::deque<PendingSheet> waiting;
    // Used up by the next request that gets as far as the sheet state.
    std::optional<HealthError> failNext;
};

HealthDeviceState& healthState() {
    static auto* state = new HealthDeviceState;  // answers may still run at exit
    return *state;
}

SerialQueue& healthAnswerQueue() {
    // Never destroyed, like the state above, so late completions still find their queue.
    static auto* queue = new SerialQueue("com.apple.health.answers");
    return *queue;
}

std::string healthFilePath() {
    return files::join(files::join(Sandbox::shared().homePath(), kHealthFolder), kHealthFile);
}

// Falls back to an empty document when the file cannot be read. The callers hold the state lock,
// because loading may also move the file.
Json healthLoad(const std::string& path) {
    auto result = files::readFile(path);
    if (!result.bytes) return Json::object();
    Json doc = parseJson(*result.bytes);
    if (!doc.is_object()) {
        // Keeps the unusable content under another name; the next save would otherwise replace it.
        files::moveAside(path, ".damaged");
        return Json::object();
    }
    return doc;
}

bool healthSave(const std::string& path, const Json& doc) {
    // The folder does not exist before the first save.
    files::makeDirectories(files::deletingLastPathComponent(path));
    return files::writeAtomic(path, doc.dump(1));
}

// A missing entry or an unknown value reads as not determined, so a request for that type brings
// up the sheet again.
AuthorizationStatus healthStatusIn(const Json& doc, ObjectType type) {
    const Json& share = doc.contains("share") ? doc["share"] : Json();
    if (!share.is_object()) return AuthorizationStatus::NotDetermined;
    const auto it = share.find(identifier(type));
    if (it == share.end() || !it->is_string()) return AuthorizationStatus::NotDetermined;
    if (*it == "authorized") return AuthorizationStatus::SharingAuthorized;
    if (*it == "denied") return AuthorizationStatus::SharingDenied;
    return AuthorizationStatus::NotDetermined;
}

// Fills in only what is still open, so earlier decisions survive. If cycling was denied before and
// a request for cycling and workouts is now allowed, only workouts become authorized.
void healthDecide(Json& doc, const std::set<ObjectType>& share, const std::set<ObjectType>& read, bool allow) {
    if (!doc["share"].is_object()) doc["share"] = Json::object();
    if (!doc["read"].is_object()) doc["read"] = Json::object();
    for (ObjectType t : share)
        if (healthStatusIn(doc, t) == AuthorizationStatus::NotDetermined)
            doc["share"][identifier(t)] = allow ? "authorized" : "denied";
    // For reading, the presence of an entry settles the matter, whatever its value.
    for (ObjectType t : read)
        if (!doc["read"].contains(identifier(t))) doc["read"][identifier(t)] = allow ? "authorized" : "denied";
}

// A single open type is enough to need the sheet. Denied types count as decided.
bool healthUndecided(const Json& doc, const std::set<ObjectType>& share, const std::set<ObjectType>& read) {
    for (ObjectType t : share)
        if (healthStatusIn(doc, t) == AuthorizationStatus::NotDetermined) return true;
    const Json& r = doc.contains("read") ? doc["read"] : Json();
    for (ObjectType t : read)
        if (!r.is_object() || !r.contains(identifier(t))) return true;
    return false;
}

void healthAnswer(HealthStore::Completion completion, bool ok, std::optional<HealthError> error) {
    // Completions run from the queue and not under the state lock, so they may call back into the
    // store. An empty completion is skipped.
    healthAnswerQueue().async([completion = std::move(completion), ok, error = std::move(error)] {
        if (completion) completion(ok, error);
    });
}

// Success once the change reached the file.
void healthAnswerWritten(HealthStore::Completion completion, bool written) {
    if (written) healthAnswer(std::move(completion), true, std::nullopt);
    else
        healthAnswer(std::move(completion), false,
                     HealthError{HealthError::DatabaseInaccessible, "The health database could not be written"});
}

const HealthError kHealthUnavailable{HealthError::HealthDataUnavailable, "Health data is unavailable on this device"};

// Anything other than "deny" or "wait" means allow, a mistyped value included.
HealthSheet::Answer healthConfiguredAnswer() {
    const std::string text = Settings::shared().text("healthkit.sheet_answer", "allow");
    if (text == "deny") return HealthSheet::Answer::Deny;
    if (text == "wait") return HealthSheet::Answer::Wait;
    return HealthSheet::Answer::Allow;
}

}  // namespace

// These strings are the keys and type names in the saved file. Changing one cuts stored decisions
// and samples off from their type.
const char* identifier(ObjectType type) {
    switch (type) {
        case ObjectType::Workout: return "HKWorkoutTypeIdentifier";
        case ObjectType::DistanceCycling: return "HKQuantityTypeIdentifierDistanceCycling";
        case ObjectType::DistanceWalkingRunning: return "HKQuantityTypeIdentifierDistanceWalkingRunning";
    }
    return "";
}

std::optional<ObjectType> typeFromIdentifier(const std::string& id) {
    // Goes through identifier() so that both directions agree. A new type must join this list too,
    // or savedSamples will skip its rows.
    for (ObjectType t : {ObjectType::Workout, ObjectType::DistanceCycling, ObjectType::DistanceWalkingRunning})
        if (id == identifier(t)) return t;
    return std::nullopt;
}

bool HealthStore::isHealthDataAvailable() { return Device::current().healthDataAvailable; }

AuthorizationStatus HealthStore::authorizationStatusForType(ObjectType type) const {
    auto& s = healthState();
    std::lock_guard lock(s.mutex);
    return healthStatusIn(healthLoad(healthFilePath()), type);
}

// Success means that every requested type has a stored decision, not that access was granted: a
// denied request also completes with true. The checks run from availability and arguments through
// a planted error to earlier decisions, and only then does the sheet come up.
void HealthStore::requestAuthorization(const std::set<ObjectType>& share, const std::set<ObjectType>& read,
                                       Completion completion) {
    if (!isHealthDataAvailable()) {
        healthAnswer(std::move(completion), false, kHealthUnavailable);
        return;
    }
    if (share.empty() && read.empty()) {
        healthAnswer(std::move(completion), false,
                     HealthError{HealthError::InvalidArgument, "Authorization requires at least one type"});
        return;
    }
    const std::string path = healthFilePath();
    const HealthSheet::Answer configured = healthConfiguredAnswer();
    auto& s = healthState();
    std::unique_lock lock(s.mutex);
    if (s.failNext) {
        auto error = std::move(s.failNext);
        // Moving from an optional leaves it engaged, so without the reset the next request would
        // fail as well.
        s.failNext.reset();
        lock.unlock();
        healthAnswer(std::move(completion), false, std::move(error));
        return;
    }
    Json doc = healthLoad(path);
    // Everything was decided before, so no sheet is shown or counted.
    if (!healthUndecided(doc, share, read)) {
        lock.unlock();
        healthAnswer(std::move(completion), true, std::nullopt);
        return;
    }
    ++s.shown;
    // An answer from setAnswer takes precedence over the setting.
    const HealthSheet::Answer answer = s.answer.value_or(configured);
    if (answer == HealthSheet::Answer::Wait) {
        // Nothing is written and the completion stays silent until answerWaiting runs.
        s.waiting.push_back(PendingSheet{path, share, read, std::move(completion)});
        return;
    }
    healthDecide(doc, share, read, answer == HealthSheet::Answer::Allow);
    const bool stored = healthSave(path, doc);
    lock.unlock();
    healthAnswerWritten(std::move(completion), stored);
}

void HealthStore::saveObject(const QuantitySample& sample, Completion completion) {
    if (!isHealthDataAvailable()) {
        healthAnswer(std::move(completion), false, kHealthUnavailable);
        return;
    }
    // A workout has no distance quantity and is refused here. Zero metres and equal start and end
    // dates pass; negative, infinite or NaN values do not, nor does an end before the start.
    if (sample.type == ObjectType::Workout || !std::isfinite(sample.meters) || sample.meters < 0 ||
        !std::isfinite(sample.startDate) || !std::isfinite(sample.endDate) || sample.endDate < sample.startDate) {
        healthAnswer(std::move(completion), false,
                     HealthError{HealthError::InvalidArgument, "The sample's quantity or dates are invalid"});
        return;
    }
    const std::string path = healthFilePath();
    auto& s = healthState();
    std::unique_lock lock(s.mutex);
    Json doc = healthLoad(path);
    const AuthorizationStatus status = healthStatusIn(doc, sample.type);
    // Only the sharing decision counts for writing; the read decision is not consulted.
    if (status != AuthorizationStatus::SharingAuthorized) {
        lock.unlock();
        const bool undecided = status == AuthorizationStatus::NotDetermined;
        healthAnswer(std::move(completion), false,
                     HealthError{undecided ? HealthError::AuthorizationNotDetermined : HealthError::AuthorizationDenied,
                                 std::string(undecided ? "Authorization is not determined for "
                                                       : "Authorization is denied for ") +
                                     identifier(sample.type)});
        return;
    }
    // Creates the list for the first sample, and replaces an entry that is not an array.
    if (!doc["samples"].is_array()) doc["samples"] = Json::array();
    // The stored row gets a new uuid; one already set in the sample is ignored.
    doc["samples"].push_back(Json{{"uuid", crypto::uuidString()},
                                  {"type", identifier(sample.type)},
                                  {"quantity", sample.meters},
                                  {"unit", "m"},
                                  {"startDate", sample.startDate},
                                  {"endDate", sample.endDate}});
    const bool stored = healthSave(path, doc);
    lock.unlock();
    healthAnswerWritten(std::move(completion), stored);
}

// ---- the sheet and the device's records

void HealthSheet::setAnswer(Answer answer) {
    auto& s = healthState();
    std::lock_guard lock(s.mutex);
    // Affects later requests only. Sheets already waiting need answerWaiting.
    s.answer = answer;
}

std::size_t HealthSheet::sheetsShown() {
    auto& s = healthState();
    std::lock_guard lock(s.mutex);
    return s.shown;
}

std::size_t HealthSheet::waiting() {
    auto& s = healthState();
    std::lock_guard lock(s.mutex);
    return s.waiting.size();
}

void HealthSheet::answerWaiting(bool allow) {
    auto& s = healthState();
    std::unique_lock lock(s.mutex);
    std::deque<PendingSheet> sheets;
    // Takes the whole queue, so each waiting request is answered once.
    sheets.swap(s.waiting);
    std::vector<std::pair<HealthStore::Completion, bool>> answers;
    for (auto& sheet : sheets) {
        // Loaded afresh for each sheet, so a later one sees what an earlier one stored and keeps
        // those decisions.
        Json doc = healthLoad(sheet.path);
        healthDecide(doc, sheet.share, sheet.read, allow);
        answers.emplace_back(std::move(sheet.completion), healthSave(sheet.path, doc));
    }
    // Completions are queued only after all sheets are written and the lock is free.
    lock.unlock();
    for (auto& [completion, stored] : answers) healthAnswerWritten(std::move(completion), stored);
}

void HealthSheet::failNextRequest(HealthError error) {
    auto& s = healthState();
    std::lock_guard lock(s.mutex);
    // A second call before the next request replaces the first error.
    s.failNext = std::move(error);
}

// Overwrites an existing decision, unlike an answer from the sheet, and touches sharing only.
// NotDetermined removes the entry, so the next request that shares this type asks again.
void HealthSheet::setStatus(ObjectType type, AuthorizationStatus status) {
    auto& s = healthState();
    std::lock_guard lock(s.mutex);
    const std::string path = healthFilePath();
    Json doc = healthLoad(path);
    if (!doc["share"].is_object()) doc["share"] = Json::object();
    if (status == AuthorizationStatus::NotDetermined) doc["share"].erase(identifier(type));
    else doc["share"][identifier(type)] = status == AuthorizationStatus::SharingAuthorized ? "authorized" : "denied";
    healthSave(path, doc);
}

std::vector<QuantitySample> HealthSheet::savedSamples() {
    auto& s = healthState();
    std::lock_guard lock(s.mutex);
    const Json doc = healthLoad(healthFilePath());
    std::vector<QuantitySample> out;
    const auto it = doc.find("samples");
    if (it == doc.end() || !it->is_array()) return out;
    for (const Json& row : *it) {
        // Rows that are not objects or have an unknown type are left out, and missing fields
        // become 0 or an empty string, so one odd row does not hide the others.
        if (!row.is_object()) continue;
        auto type = typeFromIdentifier(row.value("type", std::string()));
        if (!type) continue;
        QuantitySample sample;
        sample.type = *type;
        sample.meters = row.value("quantity", 0.0);
        sample.startDate = row.value("startDate", 0.0);
        sample.endDate = row.value("endDate", 0.0);
        sample.uuid = row.value("uuid", std::string());
        out.push_back(std::move(sample));
    }
    return out;
}

std::string HealthSheet::storePath() { return healthFilePath(); }

void HealthSheet::waitIdle() { healthAnswerQueue().waitIdle(); }

void HealthSheet::reset() {
    // Must come before the lock: a queued completion may call into the store and need the mutex,
    // and waiting for it with the mutex held would deadlock.
    healthAnswerQueue().waitIdle();
    auto& s = healthState();
    std::lock_guard lock(s.mutex);
    s.answer.reset();
    s.shown = 0;
    // Waiting requests are dropped without their completions being called.
    s.waiting.clear();
    s.failNext.reset();
}

}  // namespace platform::healthkit
