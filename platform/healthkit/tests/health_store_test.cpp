/*
 * Checks the phone's health store through its public calls: who may write, when the permission
 * sheet appears and what ends up on disk. The tests script the sheet through static calls on
 * HealthSheet, hand a probe's completion to a request or a save, and call waitIdle before they
 * look at the probe, because the answer comes on another thread. The sheet's state is static and
 * so shared between tests, which is why the fixture resets it before and after each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/healthkit/health_store.h"
#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"

namespace {

using namespace platform::healthkit;

// One answer as it arrived, with the thread it came on.
struct HealthAnswerProbe {
    // The completion writes the fields under this lock, while the tests read them without it. A
    // read therefore belongs after waitIdle, when no answer is still being delivered.
    std::mutex mutex;
    // A count rather than a flag, so that a completion called twice fails a test just as a missing
    // one does.
    int calls = 0;
    bool success = false;
    std::optional<HealthError> error;
    std::thread::id thread;

    // The callable holds a bare pointer to this probe, so the probe must stay in scope until its
    // answer has been delivered.
    HealthStore::Completion completion() {
        return [this](bool ok, const std::optional<HealthError>& e) {
            std::lock_guard lock(mutex);
            ++calls;
            success = ok;
            error = e;
            thread = std::this_thread::get_id();
        };
    }
};

// Both resets run between the base's set-up and tear-down, so the sheet never carries an answer, a
// count or a waiting request from one test into the next.
class HealthStoreTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        HealthSheet::reset();
    }
    void TearDown() override {
        HealthSheet::reset();
        DeviceTest::TearDown();
    }
    // Walking and running distance is shared but not read, so the tests also cover a type that is
    // asked for writing alone.
    const std::set<ObjectType> share{ObjectType::Workout, ObjectType::DistanceCycling,
                                     ObjectType::DistanceWalkingRunning};
    const std::set<ObjectType> read{ObjectType::Workout, ObjectType::DistanceCycling};
    HealthStore store;
};

TEST_F(HealthStoreTest, TheSheetDecidesOnceAndAnswersComeOnABackgroundQueue) {
    struct Case {
        HealthSheet::Answer answer;
        AuthorizationStatus expected;
    };
    for (const Case c : {Case{HealthSheet::Answer::Allow, AuthorizationStatus::SharingAuthorized},
                         Case{HealthSheet::Answer::Deny, AuthorizationStatus::SharingDenied}}) {
        // A reset forgets the sheet's memory but not the decisions in the store's file. If the
        // file stayed, the Deny round would find the types already allowed and show no sheet.
        platform::files::remove(HealthSheet::storePath());
        HealthSheet::reset();
        HealthSheet::setAnswer(c.answer);
        HealthAnswerProbe first;
        store.requestAuthorization(share, read, first.completion());
        HealthSheet::waitIdle();
        EXPECT_EQ(first.calls, 1);
        EXPECT_TRUE(first.success);  // handled, whatever the user chose
        EXPECT_NE(first.thread, std::this_thread::get_id());
        EXPECT_EQ(store.authorizationStatusForType(ObjectType::DistanceCycling), c.expected);
        EXPECT_EQ(store.authorizationStatusForType(ObjectType::DistanceWalkingRunning), c.expected);
        // Decided types bring no second sheet.
        HealthSheet::setAnswer(HealthSheet::Answer::Wait);
        // With Wait set, a wrongly shown sheet cannot go unnoticed: it would stay open, leaving
        // second.calls at 0, waiting at 1 and the sheets shown at 2.
        HealthAnswerProbe second;
        store.requestAuthorization(share, read, second.completion());
        HealthSheet::waitIdle();
        EXPECT_EQ(second.calls, 1);
        EXPECT_EQ(HealthSheet::sheetsShown(), 1u);
        EXPECT_EQ(HealthSheet::waiting(), 0u);
    }
}

TEST_F(HealthStoreTest, AWaitingSheetAnswersOnlyWhenTheUserDoes) {
    HealthSheet::setAnswer(HealthSheet::Answer::Wait);
    HealthAnswerProbe probe;
    store.requestAuthorization(share, read, probe.completion());
    HealthSheet::waitIdle();
    // waitIdle returns although the request is open: a sheet waiting for the user is not an answer
    // being delivered.
    EXPECT_EQ(probe.calls, 0);
    EXPECT_EQ(HealthSheet::waiting(), 1u);
    EXPECT_EQ(store.authorizationStatusForType(ObjectType::DistanceCycling), AuthorizationStatus::NotDetermined);
    HealthSheet::answerWaiting(true);
    HealthSheet::waitIdle();
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.success);
    EXPECT_EQ(store.authorizationStatusForType(ObjectType::DistanceCycling), AuthorizationStatus::SharingAuthorized);
}

TEST_F(HealthStoreTest, FailuresOfTheRequestReachTheCompletion) {
    HealthSheet::failNextRequest({HealthError::DatabaseInaccessible, "locked"});
    HealthAnswerProbe failed;
    store.requestAuthorization(share, read, failed.completion());
    HealthSheet::waitIdle();
    ASSERT_EQ(failed.calls, 1);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.error->localizedDescription, "locked");
    EXPECT_EQ(HealthSheet::sheetsShown(), 0u);

    // The failure set above covered one request only, so the next refusal can come from nothing
    // but the device's own answer.
    platform::Device::current().healthDataAvailable = false;
    HealthAnswerProbe unavailable;
    store.requestAuthorization(share, read, unavailable.completion());
    HealthSheet::waitIdle();
    EXPECT_FALSE(unavailable.success);
    EXPECT_EQ(unavailable.error->code, HealthError::HealthDataUnavailable);
}

TEST_F(HealthStoreTest, SamplesAreKeptOnlyForAllowedTypesAndValidValues) {
    HealthSheet::setStatus(ObjectType::DistanceCycling, AuthorizationStatus::SharingAuthorized);
    HealthSheet::setStatus(ObjectType::DistanceWalkingRunning, AuthorizationStatus::SharingDenied);
    struct Case {
        QuantitySample sample;
        bool saved;
        int code;
    };
    // Each refused row breaks one rule. The second has valid values but a denied type; the last
    // two have the allowed type, with a negative distance and with an end 100 seconds before the
    // start.
    const Case cases[] = {
        {{ObjectType::DistanceCycling, 12500, 1700000000, 1700002400, ""}, true, HealthError::NoError},
        {{ObjectType::DistanceWalkingRunning, 5000, 1700000000, 1700001800, ""},
         false,
         HealthError::AuthorizationDenied},
        {{ObjectType::DistanceCycling, -1, 1700000000, 1700000100, ""}, false, HealthError::InvalidArgument},
        {{ObjectType::DistanceCycling, 10, 1700000100, 1700000000, ""}, false, HealthError::InvalidArgument},
    };
    for (const auto& c : cases) {
        HealthAnswerProbe probe;
        store.saveObject(c.sample, probe.completion());
        HealthSheet::waitIdle();
        ASSERT_EQ(probe.calls, 1);
        EXPECT_EQ(probe.success, c.saved) << c.sample.meters;
        // A missing error counts as 0, the value of NoError, so saved and refused rows share one
        // comparison.
        EXPECT_EQ(probe.error ? probe.error->code : 0, c.code) << c.sample.meters;
    }
    // The type goes from denied back to undecided. The sample below is valid (5 metres, from
    // second 1 to second 2), so only the missing decision can refuse it.
    HealthSheet::setStatus(ObjectType::DistanceWalkingRunning, AuthorizationStatus::NotDetermined);
    HealthAnswerProbe undecided;
    store.saveObject({ObjectType::DistanceWalkingRunning, 5, 1, 2, ""}, undecided.completion());
    HealthSheet::waitIdle();
    EXPECT_EQ(undecided.error->code, HealthError::AuthorizationNotDetermined);

    // The file of the device holds the one sample, outside the app's folders.
    const auto samples = HealthSheet::savedSamples();
    // Five saves were tried and four refused. The assertion stops the test here on any other size,
    // as the lines below index the first sample.
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].type, ObjectType::DistanceCycling);
    EXPECT_DOUBLE_EQ(samples[0].meters, 12500);
    EXPECT_DOUBLE_EQ(samples[0].startDate, 1700000000);
    EXPECT_DOUBLE_EQ(samples[0].endDate, 1700002400);
    EXPECT_FALSE(samples[0].uuid.empty());
    // A find result of 0 means that the path begins with this folder, not merely that it contains
    // it.
    EXPECT_EQ(HealthSheet::storePath().find(deviceRoot_.string() + "/HealthStore/"), 0u);
}

TEST_F(HealthStoreTest, ADamagedStoreIsSetAsideAndStartsEmpty) {
    // Nothing has been saved yet on this device, so the folder is made by hand before the broken
    // file is put there.
    platform::files::makeDirectories(platform::files::deletingLastPathComponent(HealthSheet::storePath()));
    platform::files::write(HealthSheet::storePath(), "{not json");
    // This query is the first use of the store in the test and makes it read the file; the broken
    // copy must have been moved aside by the time it returns.
    EXPECT_EQ(store.authorizationStatusForType(ObjectType::DistanceCycling), AuthorizationStatus::NotDetermined);
    EXPECT_TRUE(platform::files::exists(HealthSheet::storePath() + ".damaged"));
    // The store must still take decisions after the damage. No answer is set in this test, so the
    // expected result also relies on the sheet allowing by default.
    HealthAnswerProbe probe;
    store.requestAuthorization(share, read, probe.completion());
    HealthSheet::waitIdle();
    EXPECT_EQ(store.authorizationStatusForType(ObjectType::DistanceCycling), AuthorizationStatus::SharingAuthorized);
}

TEST_F(HealthStoreTest, TheDeviceSettingAnswersUntilATestDoes) {
    // The fixture's reset has dropped any answer set by an earlier test, which would otherwise win
    // over this setting.
    platform::Settings::shared().set("healthkit.sheet_answer", "deny");
    HealthAnswerProbe probe;
    store.requestAuthorization(share, read, probe.completion());
    HealthSheet::waitIdle();
    EXPECT_EQ(store.authorizationStatusForType(ObjectType::Workout), AuthorizationStatus::SharingDenied);
}

}  // namespace
