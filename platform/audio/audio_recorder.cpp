/*
 * Turns a simulated microphone into WAV files. withPath checks the settings and writes a header
 * with zero lengths; record() notes the start time and schedules a timer whose ticks append the
 * samples due by then; stop() appends the rest, rewrites the header with the real lengths and
 * reports to the delegate. A recorder's mutex_ guards its file and counters, and Microphone's own
 * lock is taken while it is held. Closing the file clears file_, so a recorder makes one
 * recording.
 */
#include "platform/audio/audio_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/run_loop.h"

namespace platform::audio {

namespace {

// Guards recorders(), a list of plain pointers that keeps no recorder alive.
std::mutex& recordersMutex() {
    static std::mutex m;
    return m;
}
std::vector<AudioRecorder*>& recorders() {
    static std::vector<AudioRecorder*> list;
    return list;
}

// Appends the low `bytes` bytes of v, lowest first, as WAV stores numbers: v = 0x1F40 with 2 bytes
// gives 40 1F.
void recorderLe(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A canonical 44-byte PCM header.
std::string recorderWavHeader(const RecorderSettings& s, std::uint64_t dataBytes) {
    const auto rate = static_cast<std::uint32_t>(s.sampleRate);
    const auto block = static_cast<std::uint32_t>(s.channels * s.bitDepth / 8);
    // The cap leaves room for the 36 header bytes added below, so the RIFF size cannot wrap past
    // 32 bits. One second at 8000 Hz, 16 bits, mono gives data 16000 and RIFF size 16036.
    const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    std::string h = "RIFF";
    recorderLe(h, data + 36, 4);
    h += "WAVEfmt ";
    recorderLe(h, 16, 4);
    recorderLe(h, 1, 2);
    recorderLe(h, static_cast<std::uint32_t>(s.channels), 2);
    recorderLe(h, rate, 4);
    recorderLe(h, rate * block, 4);
    recorderLe(h, block, 2);
    recorderLe(h, static_cast<std::uint32_t>(s.bitDepth), 2);
    h += "data";
    recorderLe(h, data, 4);
    return h;
}

// Full scale 1.0 gives 0, 0.1 gives -20. The floor keeps log10 away from zero and meets the curve
// at 1e-8, which is -160.
float recorderDecibels(double level) { return level <= 1e-8 ? -160.0f : static_cast<float>(20 * std::log10(level)); }

}  // namespace

// ---- microphone ----------------------------------------------------------------

Microphone& Microphone::shared() {
    static Microphone m;
    return m;
}

void Microphone::reset() {
    std::lock_guard lock(mutex_);
    source_ = nullptr;
    failRecorder_.reset();
    failRecording_ = false;
}

void Microphone::setSource(MicrophoneSource source) {
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
}

// The source runs with mutex_ held, so it must not call back into this Microphone. Without a
// source the result is 0; values beyond full scale are clamped so that they fit the sample
// formats.
double Microphone::sample(std::int64_t index, double sampleRate) const {
    std::lock_guard lock(mutex_);
    return source_ ? std::clamp(source_(index, sampleRate), -1.0, 1.0) : 0.0;
}

MicrophoneSource Microphone::silence() {
    return [](std::int64_t, double) { return 0.0; };
}

MicrophoneSource Microphone::tone(double hertz, double amplitude) {
    // The phase comes from the index alone, so asking twice for one index gives the same value;
    // updateMeters can thus measure samples again without disturbing the recording.
    return [hertz, amplitude](std::int64_t index, double rate) {
        return amplitude * std::sin(2 * M_PI * hertz * static_cast<double>(index) / rate);
    };
}

void Microphone::failNextRecorder(std::string error) {
    std::lock_guard lock(mutex_);
    failRecorder_ = std::move(error);
}

void Microphone::failNextRecording() {
    std::lock_guard lock(mutex_);
    failRecording_ = true;
}

std::optional<std::string> Microphone::takeRecorderFailure() {
    std::lock_guard lock(mutex_);
    auto e = std::move(failRecorder_);
    // A moved-from optional still counts as holding a value; without this reset the planned
    // failure would hit later recorders too.
    failRecorder_.reset();
    return e;
}

bool Microphone::takeRecordingFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(failRecording_, false);
}

// ---- recorder --------------------------------------------------------------------

std::shared_ptr<AudioRecorder> AudioRecorder::withPath(const std::string& path, const RecorderSettings& settings,
                                                       std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<AudioRecorder> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (settings.formatId != kAudioFormatLinearPCM || (settings.bitDepth != 16 && settings.bitDepth != 8) ||
        settings.channels < 1 || settings.channels > 2 || settings.sampleRate < 1000 || settings.sampleRate > 192000)
        return fail("unsupported recording settings");
    // Taken after the settings check, so a call refused for its settings leaves the planned
    // failure armed.
    if (auto planned = Microphone::shared().takeRecorderFailure()) return fail(*planned);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return fail("cannot create " + path);
    // Holds the header's place so that samples start at byte 44; finishFile overwrites it in place
    // once the length is known.
    const std::string header = recorderWavHeader(settings, 0);
    if (std::fwrite(header.data(), 1, header.size(), f) != header.size()) {
        std::fclose(f);
        platform::files::remove(path);
        return fail("cannot write " + path);
    }
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(path, settings, f));
}

AudioRecorder::AudioRecorder(std::string path, RecorderSettings settings, std::FILE* file)
    : path_(std::move(path)), settings_(settings), file_(file) {
    std::lock_guard lock(recordersMutex());
    recorders().push_back(this);
}

AudioRecorder::~AudioRecorder() {
    // Only stop() fills in the header's lengths; here the timer is cancelled and a file still open
    // is just closed.
    if (pump_) pump_->invalidate();
    if (file_) std::fclose(file_);
    std::lock_guard lock(recordersMutex());
    auto& list = recorders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<AudioRecorder*> AudioRecorder::liveRecorders() {
    std::lock_guard lock(recordersMutex());
    return recorders();
}

bool AudioRecorder::prepareToRecord() {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

bool AudioRecorder::record() {
    {
        std::lock_guard lock(mutex_);
        if (!file_) return false;
        // A repeated call keeps the running recording and its start time.
        if (recording_) return true;
        recording_ = true;
        startedAt_ = platform::now();
    }
    // A strong pointer in the callback would let the recorder and its timer keep each other alive.
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    pump_ = Timer::scheduled(
        0.05, true,
        [weak](Timer& t) {
            // Declared before the lock so that it is released after it: if this is the last
            // reference, the mutex is unlocked before the recorder is destroyed.
            auto self = weak.lock();
            if (!self) return t.invalidate();
            std::lock_guard lock(self->mutex_);
            if (self->recording_) self->writeDueSamples();
        },
        RunLoopMode::Common);
    return true;
}

void AudioRecorder::writeDueSamples() {
    if (!file_ || failed_) return;
    const double rate = settings_.sampleRate;
    // Counts from the start of the recording, not per tick, so a late tick catches up and no
    // rounding error builds up. At 8000 Hz a tick at 0.05 s writes 400 frames; if the next comes
    // at 0.125 s, 1000 are due and it writes 600.
    const auto due = static_cast<std::int64_t>(std::floor(std::max(0.0, platform::now() - startedAt_) * rate));
    if (due <= written_) return;
    std::string bytes;
    bytes.reserve(static_cast<size_t>((due - written_) * settings_.channels * settings_.bitDepth / 8));
    const auto& mic = Microphone::shared();
    for (std::int64_t i = written_; i < due; ++i) {
        const double v = mic.sample(i, rate);
        // Each channel gets the same value, interleaved frame by frame. 16-bit samples are signed,
        // -32767 to 32767; 8-bit ones are unsigned around 128, so silence is 128 and full scale 1
        // or 255.
        for (int c = 0; c < settings_.channels; ++c) {
            if (settings_.bitDepth == 16)
                recorderLe(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
            else bytes.push_back(static_cast<char>(std::lround(v * 127) + 128));
        }
    }
    // A short write is remembered for good: later calls write nothing and finishFile reports
    // failure.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    written_ = due;
}

// Needs file_ open, which holds while recording_ was set: deleteRecording refuses to close the
// file during a recording. The last samples go first because the header's length is computed from
// written_.
bool AudioRecorder::finishFile() {
    writeDueSamples();
    const auto dataBytes = static_cast<std::uint64_t>(written_) * settings_.channels * settings_.bitDepth / 8;
    const std::string header = recorderWavHeader(settings_, dataBytes);
    bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
              std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    // fclose comes before `ok` so the file is closed even after a failure. Its result counts
    // because buffered data may reach the disk only here.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

void AudioRecorder::stop() {
    bool ok;
    {
        std::lock_guard lock(mutex_);
        if (!recording_) return;
        recording_ = false;
        ok = finishFile();
        // Asked even when ok is already false, so the planned failure is used up by this recording
        // and not the next.
        if (Microphone::shared().takeRecordingFailure()) ok = false;
    }
    // Called after the lock is released: the delegate may call isRecording() or deleteRecording(),
    // which take the same non-recursive mutex. A stop() that finds no recording returns earlier
    // and tells nobody.
    if (auto d = delegate.lock()) d->audioRecorderDidFinishRecording(*this, ok);
}

bool AudioRecorder::isRecording() const {
    std::lock_guard lock(mutex_);
    return recording_;
}

double AudioRecorder::currentTime() const {
    std::lock_guard lock(mutex_);
    return recording_ ? platform::now() - startedAt_ : 0;
}

bool AudioRecorder::deleteRecording() {
    std::lock_guard lock(mutex_);
    if (recording_) return false;
    // A recorder that never recorded still has its file open; after this, record() returns false.
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    return platform::files::remove(path_);
}

void AudioRecorder::updateMeters() {
    std::lock_guard lock(mutex_);
    if (!meteringEnabled || !recording_) {
        peak_ = average_ = -160;
        return;
    }
    const double rate = settings_.sampleRate;
    const auto end = static_cast<std::int64_t>(std::floor(std::max(0.0, platform::now() - startedAt_) * rate));
    // At 8000 Hz the window is 400 samples; in the first 50 ms it is shorter and starts at sample
    // 0.
    const auto begin = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(rate / 20));
    double peak = 0, sum = 0;
    const auto& mic = Microphone::shared();
    for (std::int64_t i = begin; i < end; ++i) {
        const double v = std::fabs(mic.sample(i, rate));
        peak = std::max(peak, v);
        sum += v * v;
    }
    // Peak is the largest magnitude, average the root mean square. A sine of amplitude 0.5 reads
    // about -6 and -9 dB. An empty window counts as silence, which also avoids dividing by zero.
    peak_ = recorderDecibels(peak);
    average_ = recorderDecibels(end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0);
}

// Returns what the last updateMeters() measured, the same for each valid channel; an index out of
// range reads as silence.
float AudioRecorder::peakPowerForChannel(int channel) const {
    std::lock_guard lock(mutex_);
    return channel >= 0 && channel < settings_.channels ? peak_ : -160;
}

float AudioRecorder::averagePowerForChannel(int channel) const {
    std::lock_guard lock(mutex_);
    return channel >= 0 && channel < settings_.channels ? average_ : -160;
}

}  // namespace platform::audio
