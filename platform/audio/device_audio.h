#pragma once

namespace platform::audio {

// A fresh phone's audio: the session, the microphone, the proximity sensor
// and the system sounds as a new process finds them (tests call it first).
void resetDeviceAudio();

}  // namespace platform::audio
