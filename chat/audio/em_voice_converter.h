#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Voice messages travel as AMR-NB (the single-channel storage format of
// RFC 4867: "#!AMR\n", then frames of one header byte and the mode's
// payload); the phone records and plays 8000 Hz 16-bit mono WAV. The speech
// coding is opencore-amr's; 12.2 kbit/s frames are written.
//
// Both conversions write the target through a part file of their own beside
// it ("<target>.<n>.part") and move it into place only when at least one
// frame was converted, so a failed conversion leaves no target behind (an
// earlier file at the target stays as it was), and two conversions into one
// target never write into each other's file.

// Frames encoded (0 when the WAV file is not 8000 Hz 16-bit mono PCM, holds
// no whole frame, or a file cannot be opened or made).
int convertWavFileToAmr(const std::string& wavPath, const std::string& amrPath);
// Frames decoded (0 when the file lacks the AMR mark, holds no whole frame,
// no frame of speech or silence (only "no data" frames), or a file cannot be
// opened or made).
int convertAmrFileToWav(const std::string& amrPath, const std::string& wavPath);
// The 48-byte header of a WAV file of `frames` 20 ms frames (320 bytes each),
// written at the file's current position.
void writeWavHeader(std::FILE* file, std::int64_t frames);
bool fileHasAmrHeader(const std::string& path);
bool fileHasId3Header(const std::string& path);

// Payload bytes behind an AMR-NB frame header byte of this frame type.
int amrPayloadBytes(unsigned char header);

class EMVoiceConverter {
public:
    // 0 when at least one frame was converted, 1 otherwise.
    static int wavToAmr(const std::string& wavPath, const std::string& amrSavePath);
    static int amrToWav(const std::string& amrPath, const std::string& wavSavePath);
    static bool isAMRFile(const std::string& path);
    static bool isMP3File(const std::string& path);
};
