/*
 * Checks the synthesizer's queue, timing, cancelling, voice matching and WAV output against the
 * device clock, which the tests move with advance(). A Recorder acts as delegate and turns
 * callbacks into strings stamped with hundredths of a second since its creation. The tests compare
 * those strings with ones built by the fixture's at(), so order and time are checked together.
 */
#include "platform/speech/speech_synthesizer.h"

#include <gtest/gtest.h>

#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"

using namespace platform::speech;

namespace {

// base is taken at construction, so the recorder has to be made right before the test speaks for
// its times to start at 0.
struct Recorder : SpeechSynthesizerDelegate {
    double base = platform::now();
    std::vector<std::string> events;
    // Adding 0.5 rounds to the nearest hundredth; without it a sum lying just under 1.45 would
    // print as 144.
    std::string at() const { return " @" + std::to_string(static_cast<int>((platform::now() - base) * 100 + 0.5)); }
    void speechSynthesizerDidStart(SpeechSynthesizer&, const Utterance& u) override {
        EXPECT_TRUE(platform::RunLoop::main().isMainThread());
        events.push_back("start " + u.text + at());
    }
    void speechSynthesizerDidFinish(SpeechSynthesizer&, const Utterance& u) override {
        events.push_back("finish " + u.text + at());
    }
    void speechSynthesizerDidCancel(SpeechSynthesizer&, const Utterance& u) override {
        // Carries no time, unlike the other two events, so expected cancel strings have no " @"
        // part.
        events.push_back("cancel " + u.text);
    }
};

UtterancePtr utterance(const std::string& text, float rate = kDefaultRate) {
    auto u = std::make_shared<Utterance>(text);
    u->rate = rate;
    u->voice = Voice::withLanguage("zh-CN");
    return u;
}

}  // namespace

class SpeechSynthesizerTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The history outlives a synthesizer, so entries from an earlier test would upset the size
        // and index checks.
        SpeechSynthesizer::clearSpokenHistory();
        synth = SpeechSynthesizer::create();
        rec = std::make_shared<Recorder>();
        // The delegate is a weak pointer; the rec member is what keeps the recorder alive.
        synth->delegate = rec;
    }
    // Must round exactly as Recorder::at does, or equal times would give different strings.
    static std::string at(double seconds) { return " @" + std::to_string(static_cast<int>(seconds * 100 + 0.5)); }
    std::shared_ptr<SpeechSynthesizer> synth;
    std::shared_ptr<Recorder> rec;
};

TEST_F(SpeechSynthesizerTest, UtterancesQueueAndEachFinishesAfterItsDuration) {
    // 10 characters at the normal rate: 0.25 + 1.2 s; 5 characters: 0.85 s.
    synth->speak(utterance("0123456789"));
    synth->speak(utterance("abcde"));
    EXPECT_TRUE(rec->events.empty());  // nothing starts inside speak()
    runUntilIdle();
    EXPECT_TRUE(synth->isSpeaking());
    EXPECT_EQ(synth->queuedCount(), 1u);
    // Stops 0.01 s short of the first finish at 1.45 s, so just the start event may be there.
    advance(1.44);
    EXPECT_EQ(rec->events.size(), 1u);  // the first is still being said
    // Goes through the first finish and on to the second: 1.45 + 0.85 = 2.30 s. The second start
    // carries the same time as the first finish, as there is no gap between utterances.
    advance(0.01 + 0.85);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"start 0123456789" + at(0), "finish 0123456789" + at(1.45),
                                                     "start abcde" + at(1.45), "finish abcde" + at(2.30)}));
    EXPECT_FALSE(synth->isSpeaking());

    auto said = SpeechSynthesizer::spokenHistory();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].language, "zh-CN");
    EXPECT_LT(said[0].finishedAt, said[1].finishedAt);
    EXPECT_GE(said[1].startedAt, said[0].finishedAt);
}

TEST_F(SpeechSynthesizerTest, DurationShrinksWithRateAndCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        float rate;
        double seconds;
    };
    // At rate 0 ten characters take 0.25 + 1.2 / 0.5 = 2.65 s. The empty text shows the fixed
    // quarter second alone.
    const Case cases[] = {
        {"0123456789", 0.5f, 1.45}, {"0123456789", 1.0f, 0.85},
        {"0123456789", 0.0f, 2.65}, {"第一公里", 0.5f, 0.73},  // four characters, twelve bytes
        {"", 0.5f, 0.25},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SpeechSynthesizer::durationOf(*utterance(c.text, c.rate)), c.seconds, 1e-9) << c.text;
}

TEST_F(SpeechSynthesizerTest, StopCancelsTheCurrentAndDropsTheQueue) {
    synth->speak(utterance("one"));
    synth->speak(utterance("two"));
    runUntilIdle();
    EXPECT_TRUE(synth->stopSpeaking());
    // Each utterance would last 0.61 s, so five seconds would bring out a timer still running or a
    // queue not emptied.
    advance(5);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"start one" + at(0), "cancel one"}));
    EXPECT_TRUE(SpeechSynthesizer::spokenHistory()[0].cancelled);
    // With nothing spoken or queued, a second stop reports that there was nothing to end.
    EXPECT_FALSE(synth->stopSpeaking());
}

TEST_F(SpeechSynthesizerTest, VoicesMatchByTagThenLanguage) {
    EXPECT_EQ(Voice::withLanguage("en-US")->language, "en-US");
    EXPECT_EQ(Voice::withLanguage("zh-cn")->language, "zh-CN");
    // No en-NZ voice is installed, so the first English one in the list is taken.
    EXPECT_EQ(Voice::withLanguage("en-NZ")->language, "en-US");
    EXPECT_FALSE(Voice::withLanguage("xx-YY").has_value());
    EXPECT_FALSE(Voice::withLanguage("").has_value());
}

TEST_F(SpeechSynthesizerTest, SpeechFilesAreRealWavFilesWhenSwitchedOn) {
    if (!platform::files::exists("/usr/bin/espeak-ng")) GTEST_SKIP() << "espeak-ng not installed";
    // The setting is read when an utterance starts, so it must be on before runUntilIdle() lets
    // that happen.
    platform::Settings::shared().set("speech.write_wav", true);
    auto u = utterance("-5 km");  // a leading dash is text, not an option
    u->voice = Voice::withLanguage("en-US");
    synth->speak(u);
    runUntilIdle();
    auto said = SpeechSynthesizer::spokenHistory();
    ASSERT_EQ(said.size(), 1u);
    ASSERT_FALSE(said[0].wavPath.empty());
    // The file is written by another process in the background, so the test polls for it. Asking
    // for more than 1000 bytes keeps a bare header from passing.
    ASSERT_TRUE(runUntil(
        [&] {
            auto bytes = platform::files::read(said[0].wavPath);
            return bytes && bytes->size() > 1000;
        },
        20));
    auto bytes = *platform::files::read(said[0].wavPath);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // In a RIFF file the type follows the four-byte tag and a four-byte size, hence offset 8.
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
}
