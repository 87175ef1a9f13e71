#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The phone's health store. Health data lives outside the app's folders
// (<device>/HealthStore/: the user's decisions and the saved samples), so it
// outlasts the app's own files. Asking for access shows the platform's
// permission sheet only for types the user has not decided yet; every
// answer (authorisation and save) arrives on a background queue, never
// inside the call. Thread-safe.
namespace platform::healthkit {

enum class ObjectType { Workout, DistanceCycling, DistanceWalkingRunning };
// "HKWorkoutTypeIdentifier", "HKQuantityTypeIdentifierDistanceCycling", ...
const char* identifier(ObjectType type);
std::optional<ObjectType> typeFromIdentifier(const std::string& identifier);

// Write access as the user decided it (read access is never told to apps).
enum class AuthorizationStatus { NotDetermined, SharingDenied, SharingAuthorized };

struct HealthError {
    enum Code {
        NoError = 0,
        HealthDataUnavailable = 1,
        InvalidArgument = 3,
        AuthorizationDenied = 4,
        AuthorizationNotDetermined = 5,
        DatabaseInaccessible = 6,
    };
    int code = NoError;
    std::string localizedDescription;
};

// One distance sample: metres from start to end (seconds since 1970).
struct QuantitySample {
    ObjectType type = ObjectType::DistanceWalkingRunning;
    double meters = 0;
    double startDate = 0;
    double endDate = 0;
    std::string uuid;  // given by the store when saved
};

class HealthStore {
public:
    using Completion = std::function<void(bool success, const std::optional<HealthError>& error)>;

    // The device's answer to whether it keeps health data (Device facts).
    static bool isHealthDataAvailable();

    AuthorizationStatus authorizationStatusForType(ObjectType type) const;
    // Success means the request was handled, whatever the user chose.
    void requestAuthorization(const std::set<ObjectType>& share, const std::set<ObjectType>& read,
                              Completion completion);
    // Refused unless the user allowed writing the sample's type; an end
    // before the start or a negative or non-finite quantity is invalid.
    void saveObject(const QuantitySample& sample, Completion completion);
};

// What the user does with the permission sheet, and what the device keeps.
// Tests drive it; the device's setting "healthkit.sheet_answer" ("allow",
// "deny" or "wait") gives the answer until a test sets one.
class HealthSheet {
public:
    enum class Answer { Allow, Deny, Wait };

    static void setAnswer(Answer answer);
    // Sheets shown so far (one per request that had undecided types).
    static std::size_t sheetsShown();
    // Requests whose sheet waits for the user (Answer::Wait).
    static std::size_t waiting();
    // The user answers every waiting sheet; their completions follow on the
    // background queue.
    static void answerWaiting(bool allow);
    // The next request fails as a whole with this error (no sheet).
    static void failNextRequest(HealthError error);
    // Sets a decision directly, as the system's health settings do.
    static void setStatus(ObjectType type, AuthorizationStatus status);

    // The samples saved on this device, oldest first (read from its file).
    static std::vector<QuantitySample> savedSamples();
    static std::string storePath();
    // Waits until no answer is being delivered (tests).
    static void waitIdle();
    // Forgets the in-memory sheet state (answer, counts, waiting requests).
    static void reset();
};

}  // namespace platform::healthkit
