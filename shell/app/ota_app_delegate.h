#pragma once
// A second application delegate with a window and empty state callbacks.
// The process entry names ZVAppDelegate, so this one never acts.
#include <memory>

#include "platform/runtime/application.h"

namespace platform::ui {
class Window;
}

class OtaAppDelegate : public platform::ApplicationDelegate {
public:
    std::shared_ptr<platform::ui::Window> window;

    void willResignActive() override {}
    void didEnterBackground() override {}
    void willEnterForeground() override {}
    void didBecomeActive() override {}
    void willTerminate() override {}
};
