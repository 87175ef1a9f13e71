#include <cstdio>
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_steps.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/db/zv_run_point_table.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_point.h"
#include "platform/graphics/image.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "records/review/zv_record_review.h"
#include "records/share/zv_record_share.h"
#include "recording/maps/map_manager.h"
#include "sharing/share/zv_umeng_helper.h"

namespace app {

namespace {

namespace ui = platform::ui;
using platform::Rect;

constexpr double kDemoShareMapHeight = 300;

// The record screen as far as sharing needs it: the map with the route, the
// curve panel under it and the share overlay over both.
class DemoShareRecordScreen : public ui::ViewController {
public:
    DemoShareRecordScreen(std::shared_ptr<ZVRecordReview> r, std::shared_ptr<ZVRecordShare> s)
        : review(std::move(r)), share(std::move(s)) {
        setClassName("ZVRideRunRecordViewController");
    }
    void viewDidLoad() override {
        view()->setBackgroundColor(platform::Color::white());
        const double w = view()->width();
        review->screenWidth = w;
        review->mapMgr->initMapViewWithFrame(Rect::make(0, 0, w, kDemoShareMapHeight), MapManager::kUseReview);
        review->mapMgr->start();
        view()->addSubview(review->mapMgr->getMapView());
        review->loadPanel(w);
        review->panelView->setOrigin({0, kDemoShareMapHeight});
        view()->addSubview(review->panelView);
        review->screenView = view();
        share->screenWidth = w;
        share->runMapView = review->mapMgr->getMapView();
        share->loadSummaryPanel();
        share->complexInfoBackView = review->complexInfoBackView;
        share->loadShareOverlay(view()->height());
        view()->addSubview(share->shareBackView);
    }
    std::shared_ptr<ZVRecordReview> review;
    std::shared_ptr<ZVRecordShare> share;
};

}  // namespace

// Opens the signed-in user's latest record on a record screen, opens its
// share overlay, and shares the record's picture (map, route, figures and
// the app's mark over the curve) through the share sheet to Weibo; names the
// picture that went out.
bool demoShare(DemoContext& ctx) {
    if (!ZVAppInstance::hasUserId()) {
        ctx.out << "  nobody is signed in\n";
        return false;
    }
    const double uid = static_cast<double>(ZVAppInstance::userId());
    auto db = ZVDB::sharedDb();
    ZVRunModelList records;
    db->inSyncReadDatabase([&](MSDatabase* d) { records = ZVDBTable::selectAllRunnerFromAccountSortByTimeDescForUserID(d, uid); });
    if (records.empty()) {
        ctx.out << "  no record to share\n";
        return false;
    }
    auto record = records.front();
    std::optional<ZvRunPointList> points;
    db->inSyncReadDatabase([&](MSDatabase* d) { points = ZvRunPointTable::selectZvRunPointByRecordId(record->localRunnerID, d); });
    if (!points || points->size() < 2) {
        ctx.out << "  record " << record->localRunnerID.value_or(0) << " has no track to draw\n";
        return false;
    }

    auto review = std::make_shared<ZVRecordReview>();
    review->mapMgr = MapManager::initWithMapType(static_cast<int>(record->locationSdk.value_or(kLocationSdkGoogle)));
    review->runnerModel = record;
    auto share = std::make_shared<ZVRecordShare>();
    share->runnerModel = record;
    auto screen = std::make_shared<DemoShareRecordScreen>(review, share);
    share->screen = screen;
    auto window = std::make_shared<ui::Window>(Rect::make(0, 0, 320, 568));
    window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    auto& loop = platform::RunLoop::main();
    loop.runUntilIdle();
    review->customPathArrayWithArrayNew(*points);
    share->shareOpen();
    loop.advance(1);
    if (ctx.frame) ctx.frame->writeScreen("record-share-overlay", *window);

    auto picture = share->complexInfoAndMapImage();
    if (!picture) {
        ctx.out << "  the share picture could not be composed\n";
        return false;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%.2f km", record->distance.value_or(0) / 1000.0);
    std::optional<platform::share::ShareResponse> response;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(&response, NTF_UM_SHARE_FINISH, [&](const platform::Notification& n) {
        if (auto* r = std::any_cast<platform::share::ShareResponse>(&n.object)) response = *r;
    });
    ZVUmengHelper::sharedInstance().socialShareInfoByScreenShot(screen, picture, text, "");
    auto panel = platform::share::SocialShareKit::shared().panel();
    if (ctx.frame) ctx.frame->writeScreen("share-sheet", *window);
    const std::string choice = platform::share::SocialShareKit::displayName(platform::share::kSina);
    if (!panel || !panel->tapButton(choice)) {
        center.removeObserver(&response);
        ctx.out << "  the share sheet offered no " << choice << "\n";
        return false;
    }
    center.removeObserver(&response);
    if (!response || response->responseCode != platform::share::kResponseSuccess) {
        ctx.out << "  the share did not go out: code " << (response ? response->responseCode : -1) << "\n";
        return false;
    }
    const auto& sent = platform::share::SocialShareKit::shared().sent().back();
    ctx.out << "  shared record " << record->localRunnerID.value_or(0) << " to " << sent.target << " with \""
            << sent.text << "\": picture " << sent.picture.string() << " (" << picture->pixelWidth() << "x"
            << picture->pixelHeight() << ")\n";
    if (ctx.frame) ctx.frame->writeScreen("record-share-picture", *picture);
    share->shareClose();
    loop.advance(1);
    return true;
}

}  // namespace app
