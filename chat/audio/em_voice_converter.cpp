#include "chat/audio/em_voice_converter.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/runtime/files.h"

namespace {

constexpr int kVoiceSamplesPerFrame = 160;  // 20 ms at 8000 Hz
constexpr int kVoiceFrameBytes = kVoiceSamplesPerFrame * 2;
constexpr char kAmrMark[] = "#!AMR\n";
constexpr std::size_t kAmrMarkLength = 6;
// Frame types 0-7 are speech modes, 8 the silence descriptor (SID).
constexpr int kAmrSilenceFrameType = 8;

struct VoiceFileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using VoiceFile = std::unique_ptr<std::FILE, VoiceFileCloser>;

VoiceFile openVoiceFile(const std::string& path, const char* mode) { return VoiceFile(std::fopen(path.c_str(), mode)); }

std::uint32_t voiceLe32(const unsigned char* b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}
std::uint16_t voiceLe16(const unsigned char* b) { return std::uint16_t(b[0] | b[1] << 8); }

void putLe32(std::FILE* f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void putLe16(std::FILE* f, std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

bool fileStartsWith(const std::string& path, const char* mark, std::size_t length) {
    auto f = openVoiceFile(path, "rb");
    if (!f) return false;
    char head[8] = {};
    return std::fread(head, 1, length, f.get()) == length && std::memcmp(head, mark, length) == 0;
}

// Where the samples of a WAV file are: walks the chunks by their own lengths
// (odd ones padded) and takes the data chunk's length as given; a length of
// 0xFFFFFFFF (a writer that could not seek back) runs to the end of the file.
struct WavSamples {
    bool ok = false;
    std::uint64_t dataBytes = 0;
};

WavSamples findWavSamples(std::FILE* f) {
    WavSamples found;
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return found;
    bool formatOk = false, formatSeen = false;
    for (;;) {
        unsigned char header[8];
        if (std::fread(header, 1, 8, f) != 8) return found;
        const std::uint32_t length = voiceLe32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (length < 16) return found;
            unsigned char fmt[16];
            if (std::fread(fmt, 1, 16, f) != 16) return found;
            formatSeen = true;
            // The recorder's own kind only: PCM (or the extensible form), mono, 8000 Hz, 16-bit.
            const std::uint16_t tag = voiceLe16(fmt);
            formatOk = (tag == 1 || tag == 0xFFFE) && voiceLe16(fmt + 2) == 1 && voiceLe32(fmt + 4) == 8000 &&
                       voiceLe16(fmt + 14) == 16;
            const long rest = static_cast<long>(length - 16 + (length & 1));
            if (rest > 0 && std::fseek(f, rest, SEEK_CUR) != 0) return found;
            continue;
        }
        if (std::memcmp(header, "data", 4) == 0) {
            if (!formatSeen || !formatOk) return found;
            found.ok = true;
            found.dataBytes = length == 0xFFFFFFFFu ? UINT64_MAX : length;
            return found;
        }
        if (std::fseek(f, static_cast<long>(length) + (length & 1), SEEK_CUR) != 0) return found;
    }
}

// A part file of its own for each conversion: two conversions into one
// target (a replay while the first is still converting) never share one.
std::string voicePartPath(const std::string& target) {
    static std::atomic<unsigned> next{0};
    return target + "." + std::to_string(::getpid()) + "-" + std::to_string(next++) + ".part";
}

// Moves a finished ".part" file into place, or removes it.
bool finishVoiceTarget(VoiceFile file, const std::string& part, const std::string& target, bool keep) {
    const bool closed = std::fclose(file.release()) == 0;
    if (keep && closed && platform::files::rename(part, target)) return true;
    platform::files::remove(part);
    return false;
}

}  // namespace

int amrPayloadBytes(unsigned char header) {
    // RFC 4867 table 1: speech modes 0-7, the SID frame (8), reserved and
    // "no data" frames without payload.
    static constexpr std::array<int, 16> kPayload = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
    return kPayload[(header >> 3) & 15];
}

void writeWavHeader(std::FILE* f, std::int64_t frames) {
    const auto data = static_cast<std::uint32_t>(frames * kVoiceFrameBytes);
    std::fwrite("RIFF", 1, 4, f);
    putLe32(f, data + 40);
    std::fwrite("WAVE", 1, 4, f);
    std::fwrite("fmt ", 1, 4, f);
    putLe32(f, 20);
    putLe16(f, 1);      // PCM
    putLe16(f, 1);      // mono
    putLe32(f, 8000);   // samples per second
    putLe32(f, 16000);  // bytes per second
    putLe16(f, 2);      // bytes per sample frame
    putLe16(f, 16);     // bits per sample
    putLe32(f, 0);
    std::fwrite("data", 1, 4, f);
    putLe32(f, data);
}

int convertWavFileToAmr(const std::string& wavPath, const std::string& amrPath) {
    auto wav = openVoiceFile(wavPath, "rb");
    if (!wav) return 0;
    const WavSamples samples = findWavSamples(wav.get());
    if (!samples.ok || samples.dataBytes < kVoiceFrameBytes) return 0;
    const std::string part = voicePartPath(amrPath);
    auto amr = openVoiceFile(part, "wb");
    if (!amr) return 0;
    bool written = std::fwrite(kAmrMark, 1, kAmrMarkLength, amr.get()) == kAmrMarkLength;

    void* encoder = Encoder_Interface_init(0);
    int frames = 0;
    std::uint64_t left = samples.dataBytes;
    unsigned char bytes[kVoiceFrameBytes];
    short speech[kVoiceSamplesPerFrame];
    unsigned char frame[64];
    while (written && left >= kVoiceFrameBytes &&
           std::fread(bytes, 1, kVoiceFrameBytes, wav.get()) == kVoiceFrameBytes) {
        left -= kVoiceFrameBytes;
        for (int i = 0; i < kVoiceSamplesPerFrame; ++i) speech[i] = static_cast<short>(voiceLe16(bytes + 2 * i));
        const int n = Encoder_Interface_Encode(encoder, MR122, speech, frame, 0);
        if (n <= 0 || std::fwrite(frame, 1, static_cast<std::size_t>(n), amr.get()) != static_cast<std::size_t>(n)) {
            written = false;
            break;
        }
        ++frames;
    }
    Encoder_Interface_exit(encoder);
    if (!written) frames = 0;
    return finishVoiceTarget(std::move(amr), part, amrPath, frames > 0) ? frames : 0;
}

int convertAmrFileToWav(const std::string& amrPath, const std::string& wavPath) {
    auto amr = openVoiceFile(amrPath, "rb");
    if (!amr) return 0;
    char mark[kAmrMarkLength];
    if (std::fread(mark, 1, kAmrMarkLength, amr.get()) != kAmrMarkLength ||
        std::memcmp(mark, kAmrMark, kAmrMarkLength) != 0)
        return 0;
    const std::string part = voicePartPath(wavPath);
    auto wav = openVoiceFile(part, "wb");
    if (!wav) return 0;
    writeWavHeader(wav.get(), 0);

    void* decoder = Decoder_Interface_init();
    int frames = 0;
    bool written = true;
    unsigned char frame[32];
    short speech[kVoiceSamplesPerFrame];
    unsigned char out[kVoiceFrameBytes];
    int header;
    // Frames that carry sound: speech, or the silence descriptor that lets
    // the decoder make comfort noise. A file of "no data" frames alone (the
    // mark and any run of 0xFF or 0x7C bytes) holds no voice at all.
    int heard = 0;
    // Every frame is read by its own header byte; a frame cut short ends the file.
    while (written && (header = std::fgetc(amr.get())) != EOF) {
        std::memset(frame, 0, sizeof frame);
        frame[0] = static_cast<unsigned char>(header);
        const auto payload = static_cast<std::size_t>(amrPayloadBytes(frame[0]));
        if (payload > 0 && std::fread(frame + 1, 1, payload, amr.get()) != payload) break;
        if (((frame[0] >> 3) & 15) <= kAmrSilenceFrameType) ++heard;
        Decoder_Interface_Decode(decoder, frame, speech, 0);
        for (int i = 0; i < kVoiceSamplesPerFrame; ++i) {
            const auto s = static_cast<std::uint16_t>(speech[i]);
            out[2 * i] = static_cast<unsigned char>(s);
            out[2 * i + 1] = static_cast<unsigned char>(s >> 8);
        }
        written = std::fwrite(out, 1, kVoiceFrameBytes, wav.get()) == kVoiceFrameBytes;
        ++frames;
    }
    Decoder_Interface_exit(decoder);
    if (heard == 0) frames = 0;
    if (written && frames > 0) {
        written = std::fseek(wav.get(), 0, SEEK_SET) == 0;
        if (written) writeWavHeader(wav.get(), frames);
        written = written && std::fflush(wav.get()) == 0 && !std::ferror(wav.get());
    }
    if (!written) frames = 0;
    return finishVoiceTarget(std::move(wav), part, wavPath, frames > 0) ? frames : 0;
}

bool fileHasAmrHeader(const std::string& path) { return fileStartsWith(path, kAmrMark, kAmrMarkLength); }
bool fileHasId3Header(const std::string& path) { return fileStartsWith(path, "ID3", 3); }

int EMVoiceConverter::wavToAmr(const std::string& wavPath, const std::string& amrSavePath) {
    return convertWavFileToAmr(wavPath, amrSavePath) > 0 ? 0 : 1;
}
int EMVoiceConverter::amrToWav(const std::string& amrPath, const std::string& wavSavePath) {
    return convertAmrFileToWav(amrPath, wavSavePath) > 0 ? 0 : 1;
}
bool EMVoiceConverter::isAMRFile(const std::string& path) { return fileHasAmrHeader(path); }
bool EMVoiceConverter::isMP3File(const std::string& path) { return fileHasId3Header(path); }
