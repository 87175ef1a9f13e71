#include "app/demo/demo_steps.h"

namespace app {

const std::vector<DemoStep>& demoSteps() {
    static const std::vector<DemoStep> steps = {
        {"boot", "shows the booted device and what it already holds", &demoBoot},
        {"launch", "launches the app and shows its first screen", &demoLaunch},
        {"storage", "stores and reads back defaults, a secret and a document", &demoStorage},
        {"life-cycle", "launches the app, sends it to the background and ends it", &demoLifeCycle},
        {"foundation", "writes the first log line and opens the database with its tables", &demoFoundation},
        {"server", "starts the stand-in of the app's server unless api.host names one", &demoServer},
        {"api", "calls the configured API server once, or shows the network-down result", &demoApi},
        {"sign-in", "signs in through the sign-in screen with the demo account, registering it by SMS code on the first run", &demoSignIn},
        {"home", "shows the home tab: today's rides, the last seven days and the daily aim", &demoHome},
        {"record", "records the 5 km sample run through the recorder and shows the record", &demoRecord},
        {"record-screen", "records the sample run through the recording screen, then shows and uploads it on the record screen",
         &demoRecordScreen},
        {"ride", "rides the 20 km sample through the recorder", &demoRide},
        {"upload", "uploads the recorded runs with their points and lists the server's records", &demoUpload},
        {"home-after-ride", "shows the home tab again, with today's ride counted", &demoHomeAfterRide},
        {"share", "shares the recorded run as a picture through the share sheet and names the picture", &demoShare},
        // Later steps (launch the shell, record a run, ...) go here, in order.
    };
    return steps;
}

}  // namespace app
