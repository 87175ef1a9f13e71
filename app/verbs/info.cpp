// `zelvo info`: what the device holds, without changing it.
#include "app/device.h"
#include "app/report.h"
#include "app/verb.h"

namespace {

int runInfo(app::VerbContext& ctx) {
    app::printDeviceReport(ctx.device, ctx.out);
    return 0;
}

app::RegisterVerb infoVerbRegistration{
    {"info", "", "prints the device's folders, state and settings in force", &runInfo, /*readOnly=*/true}};

}  // namespace
