/*
 * Shows a record screen in a window, drives the main run loop until the upload settles or the
 * timeout passes, and reports the outcome with an optional picture. The first entry point puts a
 * copy of the record in the shared slot, where the screen looks for it when its view loads, then
 * builds the screen and its stack and hands both to the second. That one does the waiting and
 * fills the result, where ok simply means that no error text was set.
 */
#include "records/screen/zv_record_screen_demo.h"

#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/render/render.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"
#include "platform/ui/window.h"
#include "records/screen/zv_ride_run_record_view_controller.h"

ZVRecordScreenDemoResult ZVShowRecordScreenAndUpload(const std::shared_ptr<ZVRunModel>& record,
                                                     const ZVRecordScreenDemoOptions& options) {
    if (!record) {
        ZVRecordScreenDemoResult out;
        out.error = "no record to show";
        return out;
    }
    // As the recording screen does: a copy into the hand-off slot, then push.
    ZVRunModel::shareRunModelWithModel(record->copy());
    auto screen = std::make_shared<ZVRideRunRecordViewController>();
    screen->pausedTime = options.pausedTime;
    return ZVFinishRecordScreenUpload(screen, std::make_shared<platform::ui::NavigationController>(screen), options);
}

ZVRecordScreenDemoResult ZVFinishRecordScreenUpload(const std::shared_ptr<ZVRideRunRecordViewController>& screen,
                                                    const std::shared_ptr<platform::ui::NavigationController>& stack,
                                                    const ZVRecordScreenDemoOptions& options) {
    using State = ZVRideRunRecordViewController::UploadState;
    ZVRecordScreenDemoResult out;
    if (!screen || !stack) {
        out.error = "no record screen to show";
        return out;
    }
    auto& loop = platform::RunLoop::main();
    out.window = options.window;
    if (!out.window) {
        out.window = std::make_shared<platform::ui::Window>();
        out.window->makeKeyAndVisible();
    }
    out.screen = screen;
    out.window->setRootViewController(stack);
    loop.runUntilIdle();

    // A record whose isUp flag is set counts as settled too, whatever the upload state says, so
    // the wait can end at once.
    const bool settled = loop.runUntil(
        [&] {
            const auto s = screen->uploadState();
            return s == State::Uploaded || s == State::Failed || (screen->runnerModel && screen->runnerModel->isUp);
        },
        options.timeoutSeconds);
    // The bars' fades end, the map fades in.
    loop.advance(1.2);
    out.uploaded = screen->uploadState() == State::Uploaded || (screen->runnerModel && screen->runnerModel->isUp);
    if (screen->runnerModel) {
        out.runnerID = screen->runnerModel->runnerID;
        if (screen->runnerModel->runPointArray) out.trackPoints = screen->runnerModel->runPointArray->size();
    }
    if (!options.screenshotPath.empty()) {
        if (platform::render::writeScreenPng(*out.window, options.screenshotPath, options.scale))
            out.screenshotPath = options.screenshotPath;
        else out.error = "the screen's picture could not be written to " + options.screenshotPath;
    }
    // A later message replaces an earlier one: after a timeout the text names the timeout even
    // when the picture failed as well. An upload that completes during the extra 1.2 seconds sets
    // uploaded, but ok stays false.
    if (!settled) out.error = "the upload did not finish in time";
    else if (!out.uploaded) out.error = "the server did not take the record";
    out.ok = out.error.empty();
    return out;
}
