/*
 * Runs a map screen that either picks the user's position for sending or pins a given one, with
 * isSendLocation_ choosing the branch in viewWillAppear, so the mode has to be settled before the
 * screen appears. In send mode the map's updates pass from didUpdateUserLocation to geocode, whose
 * reply stores the name and calls removeToLocation. In show mode removeToLocation is called
 * directly. That method is where both paths meet: it sets the coordinate, the region and the pin
 * together. viewDidLoad must come first, as the map is laid out below the title bar built there.
 */
#include "chat/chatview/location_view_controller.h"

#include "chat/contacts/chat_ui_base.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/maps/map_host_view.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using ZVChatHud::hideHud;
using ZVChatHud::showHint;
using ZVChatHud::showHudInView;
namespace maps = platform::maps;
namespace loc = platform::location;
using platform::Color;
using platform::Rect;

LocationViewController::LocationViewController() {
    setClassName(kClassName);
    // Show mode by properties: the chat opens a location message by name.
    bindProperty<double>(
        "latitude",
        [this](const double& v) {
            // Setting either property is enough to leave send mode. The setters only store their
            // half and don't move the map.
            isSendLocation_ = false;
            current_.latitude = v;
        },
        [this] { return current_.latitude; });
    bindProperty<double>(
        "longitude",
        [this](const double& v) {
            isSendLocation_ = false;
            current_.longitude = v;
        },
        [this] { return current_.longitude; });
}

LocationViewController::~LocationViewController() {
    // The map is made on first appearance, so it is null if the screen was never shown.
    if (mapView_) mapView_->setShowsUserLocation(false);
}

std::shared_ptr<LocationViewController> LocationViewController::initWithLocation(const loc::Coordinate& coordinate) {
    auto screen = std::make_shared<LocationViewController>();
    screen->isSendLocation_ = false;
    screen->current_ = coordinate;
    return screen;
}

std::shared_ptr<LocationViewController> LocationViewController::defaultLocation() {
    static std::shared_ptr<LocationViewController> shared = std::make_shared<LocationViewController>();
    return shared;
}

void LocationViewController::registerScreen() { ui::ScreenFactory::registerClass<LocationViewController>(kClassName); }

void LocationViewController::viewDidLoad() {
    isNoBackImage = true;
    // A view without a width yet counts as 320 wide, which puts the send button at x = 260; the
    // bar itself stretches later.
    const double w = view()->width() > 0 ? view()->width() : 320;
    view()->setBackgroundColor(Color::white());
    ZVTitleBar::Look look;
    look.color = Color::rgb255(28, 192, 25);
    look.width = w;
    look.titleFont = platform::Font::systemFont(17);
    look.backFont = platform::Font::systemFont(22);
    auto bar = ZVTitleBar::make(*view(), look);
    viewNavigation = bar.view;
    viewNavigation->autoresizingMask = ui::AutoresizingFlexibleWidth;
    btnBack = bar.back;
    labelTitle = bar.title;
    btnSend = bar.addButton(Rect::make(w - 60, 20, 60, 44));
    ui::addTarget(*btnBack, weakAs<LocationViewController>(), &LocationViewController::onBtnBack);
    ui::addTarget(*btnSend, weakAs<LocationViewController>(), &LocationViewController::onBtnSend);
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
}

void LocationViewController::msLangInit() {
    // The guards let this run before viewDidLoad has made the title and the button.
    if (labelTitle) labelTitle->setText(MSLocalizedString("locationViewController.labelTitle.text"));
    if (btnSend) btnSend->setTitle(MSLocalizedString("locationViewController.btnSend.title"));
}

void LocationViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    setNavAndTabStatus(kShowNone);
    if (!mapView_) {
        // The host sits below the bar and the map fills the host from its own origin. With a
        // 480-high view and a 64-high bar, both are 416 high and the host starts at y = 64.
        const double top = viewNavigation->height();
        mapView_ = std::make_shared<maps::SystemMapView>(Rect::make(0, 0, view()->width(), view()->height() - top));
        // Set before the user's location is switched on, so the first position or failure has a
        // receiver.
        mapView_->setDelegate(weakAs<maps::SystemMapViewDelegate>());
        mapView_->mapType = maps::SystemMapType::Standard;
        mapView_->zoomEnabled = true;
        mapHost_ = std::make_shared<maps::MapHostView>(mapView_);
        mapHost_->setFrame(Rect::make(0, top, view()->width(), view()->height() - top));
        view()->addSubview(mapHost_);
    }
    if (isSendLocation_) {
        mapView_->setShowsUserLocation(true);
        btnSend->setHidden(false);
        startLocation();
    } else {
        btnSend->setHidden(true);
        removeToLocation(current_);
    }
}

void LocationViewController::startLocation() {
    // The map asks for the permission itself when it starts following the user.
    btnSend->setEnabled(false);
    showHudInView(*this, view().get(), MSLocalizedString("location.ongoning"));
}

void LocationViewController::didUpdateUserLocation(maps::SystemMapView&, const loc::Location& location) {
    if (!isSendLocation_) return;
    if (geocoding_) {
        // If B and then C arrive while A is being named, C overwrites B and B is never looked up.
        waiting_ = location;  // asked for when the one out comes back
        return;
    }
    geocode(location);
}

void LocationViewController::geocode(const loc::Location& location) {
    if (!geocoder_) geocoder_ = std::make_unique<loc::Geocoder>();
    // Set before the request goes out, so a reply that came at once would not have its reset
    // overwritten.
    geocoding_ = true;
    // The reply may come after the screen has gone; a weak reference neither keeps it alive nor
    // dangles.
    std::weak_ptr<LocationViewController> weak = weakAs<LocationViewController>();
    const loc::Coordinate asked = location.coordinate;
    geocoder_->reverseGeocodeLocation(location, [weak, asked](const std::vector<loc::Placemark>& places,
                                                              const std::optional<loc::LocationError>& error) {
        auto self = weak.lock();
        if (!self) return;
        self->geocoding_ = false;
        // On an error or an empty result the previous name and coordinate stay as they are, still
        // a matching pair.
        if (!error && !places.empty()) {
            self->addressString = places.front().name;
            self->removeToLocation(asked);
        }
        if (self->waiting_) {
            // Copied and cleared before the next request, so the same position is not asked for
            // twice.
            const loc::Location next = *self->waiting_;
            self->waiting_.reset();
            self->geocode(next);
        }
    });
}

void LocationViewController::removeToLocation(const loc::Coordinate& coordinate) {
    hideHud(*this);
    // In show mode the argument is current_ itself, so this changes nothing there.
    current_ = coordinate;
    if (mapView_) mapView_->setRegion({coordinate, {static_cast<float>(kSpan), static_cast<float>(kSpan)}}, true);
    if (isSendLocation_ && btnSend) btnSend->setEnabled(true);
    createAnnotationWithCoords(coordinate);
}

void LocationViewController::createAnnotationWithCoords(const loc::Coordinate& coordinate) {
    if (!mapView_) return;
    // One pin object is reused: it comes off the map before its coordinate changes and goes back
    // after, so pins don't pile up.
    if (annotation_) mapView_->removeAnnotation(annotation_);
    else annotation_ = std::make_shared<maps::PointAnnotation>();
    annotation_->coordinate = coordinate;
    mapView_->addAnnotation(annotation_);
}

void LocationViewController::didFailToLocateUserWithError(maps::SystemMapView&, const maps::SystemMapError& error) {
    hideHud(*this);
    // Other codes only take the busy box down, without an alert.
    if (error.code == 0) ui::AlertView::make("", error.recoverySuggestion, {}, MSLocalizedString("common.ok"))->show();
}

void LocationViewController::onBtnBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void LocationViewController::onBtnSend() {
    // The delegate is held weakly; if it has gone, nothing is handed over and the screen still
    // closes.
    if (auto d = delegate.lock())
        d->sendLocationLatitude(current_.latitude, current_.longitude, addressString.value_or(""));
    onBtnBack();
}
