/*
 * Converts voice files both ways between WAV and AMR-NB and checks frame counts, exact file sizes
 * and what remains on disk. Inputs are built in memory, by sox or by the opencore encoder, and
 * results are also read back with FFmpeg and sox, so an error shared by this encoder and decoder
 * would still show. Nearly all expected numbers follow from one frame: 20 ms, 160 samples, 320
 * bytes of WAV data, and in AMR a header byte plus the payload of its mode. Several tests convert
 * repeatedly into one path, so they remove the target first and count leftover part files
 * afterwards.
 */
#include "chat/audio/em_voice_converter.h"

#include <gtest/gtest.h>
#include <opencore-amrnb/interf_enc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "chat/audio/tests/voice_test_support.h"
#include "platform/runtime/files.h"
#include "platform/testing/device_test.h"

namespace files = platform::files;

namespace {

// An AMR file as a phone with discontinuous transmission writes it: speech
// frames while the tone lasts, then silence descriptors (frame type 8) and
// "no data" frames (type 15) for the quiet.
std::string dtxAmr(const std::string& samples) {
    std::string out = "#!AMR\n";
    // The argument 1 turns discontinuous transmission on; with 0 the quiet would be coded as
    // ordinary speech frames.
    void* encoder = Encoder_Interface_init(1);
    short speech[160];
    unsigned char frame[64];
    // Takes whole frames only; up to 319 bytes at the end are left out.
    for (std::size_t at = 0; at + 320 <= samples.size(); at += 320) {
        // Joins two little-endian bytes into a sample. The casts to unsigned char keep a low byte
        // of 0x80 or more from being sign-extended over the high byte: 0x80, 0x01 gives 0x0180, or
        // 384.
        for (int i = 0; i < 160; ++i)
            speech[i] = static_cast<short>(static_cast<unsigned char>(samples[at + 2 * i]) |
                                           static_cast<unsigned char>(samples[at + 2 * i + 1]) << 8);
        // The length varies with the kind of frame, from 32 bytes of 12.2 kbit/s speech down to a
        // lone header byte, so only the n bytes written are appended.
        const int n = Encoder_Interface_Encode(encoder, MR122, speech, frame, 0);
        out.append(reinterpret_cast<const char*>(frame), static_cast<std::size_t>(n));
    }
    Encoder_Interface_exit(encoder);
    return out;
}

// The first frame of a type in an AMR file, header byte included.
std::string firstFrameOfType(const std::string& amr, int type) {
    // Begins behind the six-byte mark.
    for (std::size_t at = 6; at < amr.size();) {
        const auto header = static_cast<unsigned char>(amr[at]);
        // The header byte makes this at least 1, so the walk moves on even over frames without a
        // payload.
        const auto length = 1 + static_cast<std::size_t>(amrPayloadBytes(header));
        if (((header >> 3) & 15) == type) return amr.substr(at, length);
        at += length;
    }
    return "";
}

}  // namespace
using voicetest::le32At;
using voicetest::run;
using voicetest::wavBytes;

class VoiceConverterTest : public platform::testing::DeviceTest {
protected:
    std::string path(const std::string& name) const { return documentsPath() + name; }
    // Part files left beside the targets.
    int partFiles() const {
        // In the loop below, the length test comes before the subtraction, which would wrap around
        // for names shorter than five characters.
        int n = 0;
        for (const auto& name : files::list(documentsPath()))
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) ++n;
        return n;
    }
};

TEST_F(VoiceConverterTest, OneSecondOfSpeechBecomesFiftyFramesThatFfmpegDecodes) {
    const std::string wav = path("one.wav"), amr = path("one.amr"), raw = path("one.raw");
    ASSERT_TRUE(files::write(wav, wavBytes(voicetest::tone(8000, 440, 0.5))));

    EXPECT_EQ(convertWavFileToAmr(wav, amr), 50);
    auto bytes = files::read(amr);
    ASSERT_TRUE(bytes);
    // Each 12.2 kbit/s frame is a header and 31 payload bytes: 6 + 50 * 32 = 1606. The header 0x3C
    // holds type 7 with the quality bit set.
    ASSERT_EQ(bytes->size(), 6u + 50 * 32);
    EXPECT_EQ(bytes->substr(0, 6), "#!AMR\n");
    for (std::size_t at = 6; at < bytes->size(); at += 32)
        ASSERT_EQ(static_cast<unsigned char>((*bytes)[at]), 0x3C) << at;

    // FFmpeg's own AMR-NB decoder (not opencore) reads every frame back.
    ASSERT_EQ(run("ffmpeg -v error -y -c:a amrnb -i '" + amr + "' -f s16le -ac 1 -ar 8000 '" + raw + "'"), 0);
    auto pcm = files::read(raw);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->size(), 50u * 320);
    EXPECT_GT(voicetest::rms(*pcm, 1600), 0.15);  // the tone, not silence (0.5 peak: 0.35 RMS)
}

TEST_F(VoiceConverterTest, WavFilesAreReadByTheirChunks) {
    const std::string samples = voicetest::tone(8000, 300, 0.3);  // 1 s
    // The counts follow from the usable sample bytes: 16000 / 320 = 50, a data length of 8000
    // gives 25 although more bytes follow, and 15900 / 320 is cut to 49. The five-byte LIST chunk
    // carries a padding byte; a reader that skipped just five bytes would land one short of the
    // next chunk and lose its way to the data.
    struct Case {
        const char* name;
        std::string file;
        int frames;
    } cases[] = {
        {"plain 16-byte format chunk", wavBytes(samples), 50},
        {"18-byte format chunk", wavBytes(samples, {.formatLength = 18}), 50},
        {"chunks between format and data, one of odd length",
         wavBytes(samples, {.before = std::string("LIST") + voicetest::le32(5) + "abcde" + '\0' + "fact" +
                                      voicetest::le32(4) + "1234"}),
         50},
        {"data length honoured, a chunk after it",
         wavBytes(samples.substr(0, 8000),
                  {.after = std::string("LIST") + voicetest::le32(8000) + std::string(8000, 'x')}),
         25},
        {"a streamed data length runs to the end", wavBytes(samples, {.streamed = true}), 50},
        {"a last partial frame is dropped", wavBytes(samples.substr(0, 16000 - 100)), 49},
        {"100 bytes of samples", wavBytes(samples.substr(0, 100)), 0},
        {"stereo", wavBytes(samples, {.channels = 2}), 0},
        {"44100 Hz", wavBytes(samples, {.rate = 44100}), 0},
        {"no data chunk", wavBytes("", {.noData = true}), 0},
        {"not a WAV file", std::string("ID3") + std::string(200, '\1'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = path("in.wav"), amr = path("out.amr");
        // Clears the previous case's result, which a failed conversion would leave in place and so
        // spoil the check that no target exists.
        files::remove(amr);
        ASSERT_TRUE(files::write(wav, c.file));
        EXPECT_EQ(convertWavFileToAmr(wav, amr), c.frames);
        // Converts the same input again, so in the good cases this also covers replacing a target
        // that already exists.
        EXPECT_EQ(EMVoiceConverter::wavToAmr(wav, amr), c.frames > 0 ? 0 : 1);
        if (c.frames > 0) {
            EXPECT_EQ(files::stat(amr)->size, 6u + 32u * c.frames);
        } else {
            EXPECT_FALSE(files::exists(amr));  // nothing half made
        }
        EXPECT_EQ(partFiles(), 0);
    }
}

TEST_F(VoiceConverterTest, AmrFromSoxBecomesWavOfFrameSizes) {
    // The three modes have different payload sizes, yet each must give the same 50 frames of WAV
    // data.
    for (int mode : {0, 4, 7}) {
        SCOPED_TRACE(mode);
        const std::string amr = path("sox.amr"), wav = path("sox.wav");
        ASSERT_EQ(run("sox -n -r 8000 -c 1 -C " + std::to_string(mode) + " -t amr-nb '" + amr + "' synth 1 sine 440"),
                  0);
        ASSERT_EQ(convertAmrFileToWav(amr, wav), 50);
        auto bytes = files::read(wav);
        ASSERT_TRUE(bytes);
        ASSERT_EQ(bytes->size(), 48u + 50 * 320);
        EXPECT_EQ(bytes->substr(0, 4), "RIFF");
        // The RIFF length leaves out its own first 8 bytes: 48 + 16000 - 8 = 16040.
        EXPECT_EQ(le32At(*bytes, 4), 16040u);
        EXPECT_EQ(bytes->substr(12, 4), "fmt ");
        // A format chunk of 20 bytes puts "data" at 12 + 8 + 20 = 40 and the first sample at 48.
        EXPECT_EQ(le32At(*bytes, 16), 20u);
        EXPECT_EQ(le32At(*bytes, 24), 8000u);
        EXPECT_EQ(bytes->substr(40, 4), "data");
        EXPECT_EQ(le32At(*bytes, 44), 16000u);
        EXPECT_GT(voicetest::rms(bytes->substr(48), 1600), 0.1);
        // sox reads the file we wrote as one second of 8 kHz mono.
        EXPECT_EQ(run("sox --i -D '" + wav + "' | grep -qx 1.000000"), 0);
    }
}

TEST_F(VoiceConverterTest, EveryAmrFrameIsReadByItsOwnHeader) {
    const std::string a = path("m0.amr"), b = path("m7.amr"), mixed = path("mixed.amr"), wav = path("mixed.wav");
    ASSERT_EQ(run("sox -n -r 8000 -c 1 -C 0 -t amr-nb '" + a + "' synth 1 sine 440"), 0);
    ASSERT_EQ(run("sox -n -r 8000 -c 1 -C 7 -t amr-nb '" + b + "' synth 1 sine 440"), 0);
    const std::string first = *files::read(a), second = *files::read(b);
    // Mode 0 frames, a "no data" frame, then 12.2 kbit/s frames.
    const std::string joined = first + std::string(1, '\x7C') + second.substr(6);
    // 50 + 1 + 50 = 101 frames. Taking 3 bytes off the end breaks only the last 32-byte frame,
    // which leaves 100.
    struct Case {
        const char* name;
        std::string file;
        int frames;
    } cases[] = {
        {"two modes and a no-data frame", joined, 101},
        {"a last frame cut short", joined.substr(0, joined.size() - 3), 100},
        {"the mark alone", "#!AMR\n", 0},
        {"no mark", second.substr(6), 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files::remove(wav);
        ASSERT_TRUE(files::write(mixed, c.file));
        EXPECT_EQ(convertAmrFileToWav(mixed, wav), c.frames);
        EXPECT_EQ(EMVoiceConverter::amrToWav(mixed, wav), c.frames > 0 ? 0 : 1);
        if (c.frames > 0) EXPECT_EQ(files::stat(wav)->size, 48u + 320u * c.frames);
        else EXPECT_FALSE(files::exists(wav));
        EXPECT_EQ(partFiles(), 0);
    }
}

TEST_F(VoiceConverterTest, SilenceFramesCountAsVoiceAndAFileOfNoDataFramesIsNone) {
    // A second of tone, then a second of quiet.
    const std::string talk = dtxAmr(voicetest::tone(8000, 440, 0.5) + std::string(16000, '\0'));
    const std::string sid = firstFrameOfType(talk, 8);
    // A header and 5 payload bytes. The cases below are built from this frame, so the test cannot
    // go on without it.
    ASSERT_EQ(sid.size(), 6u) << "the encoder wrote no silence descriptor";
    ASSERT_FALSE(firstFrameOfType(talk, 15).empty()) << "the encoder wrote no no-data frame";
    const std::string wav = path("dtx.wav"), amr = path("dtx.amr");
    // Once a file holds a frame of speech or silence, its no-data frames count too: 1 + 49 = 50.
    // Without one the result is 0, however many whole frames there are. 0xFF also reads as type
    // 15, (0xFF >> 3) & 15, so 500 such bytes are 500 no-data frames.
    struct Case {
        const char* name;
        std::string file;
        int frames;
    } cases[] = {
        {"speech, silence descriptors and no-data frames", talk, 100},
        {"a silence descriptor among no-data frames", "#!AMR\n" + sid + std::string(49, '\x7C'), 50},
        {"the mark and 0xFF bytes", "#!AMR\n" + std::string(500, '\xFF'), 0},
        {"the mark and no-data frames", "#!AMR\n" + std::string(500, '\x7C'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files::remove(wav);
        ASSERT_TRUE(files::write(amr, c.file));
        EXPECT_EQ(convertAmrFileToWav(amr, wav), c.frames);
        if (c.frames > 0) EXPECT_EQ(files::stat(wav)->size, 48u + 320u * c.frames);
        else EXPECT_FALSE(files::exists(wav)) << "a file without a voice became one";
        EXPECT_EQ(partFiles(), 0);
    }
}

TEST_F(VoiceConverterTest, AFailedConversionLeavesAnEarlierTargetAlone) {
    const std::string amr = path("bad.amr"), wav = path("kept.wav");
    ASSERT_TRUE(files::write(wav, "earlier"));
    // The header 0x3C announces 31 payload bytes and none follow.
    ASSERT_TRUE(files::write(amr, "#!AMR\n\x3C"));  // one frame cut short
    EXPECT_EQ(convertAmrFileToWav(amr, wav), 0);
    EXPECT_EQ(*files::read(wav), "earlier");
    EXPECT_EQ(convertAmrFileToWav(path("missing.amr"), wav), 0);
    EXPECT_EQ(convertWavFileToAmr(path("missing.wav"), path("x.amr")), 0);
    EXPECT_EQ(convertAmrFileToWav(amr, path("no-such-folder/x.wav")), 0);
}

TEST_F(VoiceConverterTest, ConversionsIntoOneTargetAtOnceEachWriteTheirOwnFile) {
    const std::string amr = path("same.amr"), wav = path("same.wav");
    ASSERT_EQ(run("sox -n -r 8000 -c 1 -C 7 -t amr-nb '" + amr + "' synth 2 sine 440"), 0);
    // Sized before the threads start, so the vector never reallocates and each thread writes an
    // element of its own without a lock. A -1 left over would mean a thread that stored nothing.
    std::vector<int> frames(4, -1);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < frames.size(); ++i)
        threads.emplace_back([&, i] { frames[i] = convertAmrFileToWav(amr, wav); });
    // The results may be read only after every thread has been joined.
    for (auto& t : threads) t.join();
    EXPECT_EQ(frames, std::vector<int>(4, 100));
    // Whichever conversion moved its file last, the target must be one complete result of 2 s, not
    // a mixture.
    EXPECT_EQ(files::stat(wav)->size, 48u + 100 * 320);
    EXPECT_EQ(partFiles(), 0);
}

TEST_F(VoiceConverterTest, MarksOfAmrAndMp3Files) {
    ASSERT_TRUE(files::write(path("a.amr"), "#!AMR\nxyz"));
    ASSERT_TRUE(files::write(path("a.mp3"), "ID3\x03"));
    // Five bytes, one fewer than the mark: a file too short to hold it is not AMR, even though
    // what is there matches.
    ASSERT_TRUE(files::write(path("short"), "#!AM"));
    EXPECT_TRUE(EMVoiceConverter::isAMRFile(path("a.amr")));
    EXPECT_FALSE(EMVoiceConverter::isAMRFile(path("a.mp3")));
    EXPECT_FALSE(EMVoiceConverter::isAMRFile(path("short")));
    EXPECT_FALSE(EMVoiceConverter::isAMRFile(path("missing")));
    EXPECT_TRUE(EMVoiceConverter::isMP3File(path("a.mp3")));
    EXPECT_FALSE(EMVoiceConverter::isMP3File(path("a.amr")));
}
