#pragma once
// Voice files for the chat's audio tests: WAV files of given shapes, tones,
// levels, and the outside programs (ffmpeg, sox) that check what we wrote.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/runtime/files.h"

namespace voicetest {

inline std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}
inline std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::uint32_t le32At(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// One second of a tone: 16-bit little-endian mono samples.
inline std::string tone(int rate, double hertz, double amplitude, double seconds = 1) {
    std::string s;
    const int n = static_cast<int>(rate * seconds);
    for (int i = 0; i < n; ++i)
        s += le16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(32767 * amplitude * std::sin(2 * M_PI * hertz * i / rate)))));
    return s;
}

// Root mean square of 16-bit samples (full scale 1), from sample `skip` on.
inline double rms(const std::string& pcm, std::size_t skip = 0) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t at = skip * 2; at + 1 < pcm.size(); at += 2, ++n) {
        const auto v = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[at]) |
                                                 static_cast<unsigned char>(pcm[at + 1]) << 8);
        sum += (v / 32768.0) * (v / 32768.0);
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

struct WavShape {
    int formatLength = 16;
    int channels = 1;
    int rate = 8000;
    std::string before = "";  // chunks between the format chunk and the data
    std::string after = "";   // chunks after the data
    bool streamed = false;
    bool noData = false;
};

inline std::string wavBytes(const std::string& samples, const WavShape& shape = {}) {
    std::string fmt = le16(1) + le16(static_cast<std::uint16_t>(shape.channels)) +
                      le32(static_cast<std::uint32_t>(shape.rate)) +
                      le32(static_cast<std::uint32_t>(shape.rate * 2 * shape.channels)) +
                      le16(static_cast<std::uint16_t>(2 * shape.channels)) + le16(16);
    fmt.resize(static_cast<std::size_t>(shape.formatLength), '\0');
    std::string body = "WAVEfmt " + le32(static_cast<std::uint32_t>(fmt.size())) + fmt + shape.before;
    if (!shape.noData)
        body += "data" + le32(shape.streamed ? 0xFFFFFFFFu : static_cast<std::uint32_t>(samples.size())) + samples;
    body += shape.after;
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// Runs an outside program quietly; its exit status.
inline int run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status == -1 ? -1 : WEXITSTATUS(status);
}

// PCM of an AMR file as FFmpeg's own AMR-NB decoder reads it.
inline std::string ffmpegDecode(const std::string& amrPath) {
    const std::string raw = amrPath + ".ffmpeg.raw";
    if (run("ffmpeg -v error -y -c:a amrnb -i '" + amrPath + "' -f s16le -ac 1 -ar 8000 '" + raw + "'") != 0) return {};
    auto pcm = platform::files::read(raw);
    platform::files::remove(raw);
    return pcm ? *pcm : std::string();
}

}  // namespace voicetest
