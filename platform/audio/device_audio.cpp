/*
 * Runs each part's own reset in turn; state added to a part must be cleared in that part's reset.
 */
#include "platform/audio/device_audio.h"

#include "platform/audio/audio_recorder.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/proximity_sensor.h"
#include "platform/audio/system_sound.h"

namespace platform::audio {

void resetDeviceAudio() {
    AudioSession::shared().reset();
    Microphone::shared().reset();
    ProximitySensor::shared().reset();
    resetSystemSounds();
}

}  // namespace platform::audio
