#pragma once
namespace app {

class HeadlessDevice;

// The app's launch on the booted device: the application delegate is made,
// handed to the platform and launched (it wires the app first). Once per
// process; later calls change nothing. False when the launch failed.
bool launchApp(HeadlessDevice& device);

}  // namespace app
