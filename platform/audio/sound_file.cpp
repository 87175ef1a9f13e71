/*
 * Walks a WAV file's chunks to find the byte rate and the sample data, and derives the stated and
 * the playable length from them. Bytes without the RIFF/WAVE marks return the default info.
 */
#include "platform/audio/sound_file.h"

#include <algorithm>
#include <cstdint>

namespace platform::audio {

namespace {
// The caller must make sure that four bytes exist at `at`. The unsigned casts keep bytes above
// 0x7F from being sign-extended.
std::uint32_t soundLe32(const std::string& b, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
}  // namespace

SoundFileInfo soundFileInfo(const std::string& bytes) {
    SoundFileInfo info;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return info;
    std::uint32_t byteRate = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = soundLe32(bytes, at + 4);
        if (id == "fmt " && at + 20 <= bytes.size()) byteRate = soundLe32(bytes, at + 16);
        if (id == "data") {
            // No usable format chunk came before the data; stopping also avoids dividing by zero.
            if (byteRate == 0) break;
            const std::uint64_t present = bytes.size() - (at + 8);
            const bool streamed = size == 0xFFFFFFFFu;  // a writer that could not seek back
            const std::uint64_t data = streamed ? present : size;
            info.seconds = static_cast<double>(data) / byteRate;
            info.playableSeconds = static_cast<double>(std::min<std::uint64_t>(data, present)) / byteRate;
            // At 16000 bytes per second, a stated 32000 with 24000 present gives 2 s, 1.5 s
            // playable, damaged.
            info.damaged = present < data;
            return info;
        }
        // Chunks are padded to even length: size 5 advances 14 bytes.
        at += 8 + static_cast<size_t>(size) + (size & 1);
    }
    // A WAVE file without readable samples.
    info.damaged = true;
    info.playableSeconds = 0;
    return info;
}

}  // namespace platform::audio
