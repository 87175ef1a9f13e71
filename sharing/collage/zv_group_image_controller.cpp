/*
 * Lets the user arrange two to nine pictures on a 3:4 page, lay a record's mask over them and pass
 * the result on as one image. Loading the view builds the tree and sets up the masks; the first
 * appearance runs prepare(), which fixes the frames and makes the collage, and each appearance
 * asks for the masks. The masks object holds the same views as the controller, so both work on one
 * result area. Confirming renders resultBackView and nothing else: what belongs in the picture
 * must be inside it, and the panel, bar and cover must stay outside.
 */
#include "sharing/collage/zv_group_image_controller.h"

#include "sharing/collage/gl_meitu_layout.h"

#include "api/kit/ms_base_result.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "sharing/share/zv_share_look.h"
#include "sharing/share/zv_share_pictures.h"
#include "sharing/watermark/zv_watermark_share_view_controller.h"
#include "shell/base/zv_title_bar.h"
#include "shell/hud/loading_view_manager.h"
#include "shell/uikit/ui_color_help.h"

namespace ui = platform::ui;
namespace gfx = platform::gfx;
using platform::Color;
using platform::Rect;

namespace {

// Shared by the place box and the two-picture collage, so both frames have the same line.
const Color kGroupLine = Color::rgb255(231, 231, 231);

}  // namespace

// The bound names are the keys a caller gives to ScreenFactory::create(); a renamed key must
// change on both sides. The values have to be in place before the view loads, because
// viewDidLoad() and prepare() read them.
ZVGroupImageController::ZVGroupImageController() {
    setClassName(kClassName);
    showModel = kShowNone;
    bindProperty("runnerModel", runnerModel);
    bindProperty("assets", assets);
    bindProperty("locationName", locationName);
    bindProperty("runType", runType);
}

ZVGroupImageController::~ZVGroupImageController() = default;

// Needed before the screen can be created by its class name.
void ZVGroupImageController::registerScreen() { ui::ScreenFactory::registerClass<ZVGroupImageController>(kClassName); }

// masks has to exist before buildViews(), which hands it the views it draws in. Its kind, values
// and support value are filled in before setUp(), so that it starts with the record it is for.
void ZVGroupImageController::viewDidLoad() {
    showModel = kShowNone;
    masks = std::make_shared<ZVWatermarkMasks>();
    buildViews();
    ZVBaseViewController::viewDidLoad();
    masks->chooseWatermarkIndex = 0;
    // The cover hides the unprepared layout until viewDidAppear() has run prepare() and fades it
    // out.
    waitView->setAlpha(1);

    // No record, or a record without a kind, counts as kind 0.
    const int kind = runnerModel && runnerModel->kindID ? static_cast<int>(*runnerModel->kindID) : 0;
    // A ride's kind overrides whatever runType was passed. Walks get no such rule: runType 4 has
    // to come in as a property, otherwise the walk is given the run masks.
    if (kind == 3) runType = 3;
    masks->recordKind = kind;
    if (runnerModel)
        masks->valueDic =
            ZVWatermarkMasks::valueDicFor(*runnerModel, MSLocalizedString("common.walk.step.format"), "%@KCal");
    // Turns the run type into the masks' support value: 3 gives 2, 4 gives 3, and the rest, such
    // as 0, give 1.
    masks->supportValue = runType == 3 ? 2 : (runType == 4 ? 3 : 1);
    masks->exclusive = false;
    masks->setUp();
    // The strip marks the chosen tile; a mask shows only once one is tapped.
    masks->listShown = [] {};

    // Read later by prepare(), which asks the collage for this style of the layouts for its number
    // of pictures.
    selectStoryBoardStyleIndex = 0;
    locationNameLabel->setText(locationName);
    timeLabel->setText(runnerModel && runnerModel->time ? TimeConversion::getDayIdWithSecond(*runnerModel->time) : "");
}

// Frames given here are provisional where they depend on the pictures; prepare() sets them again.
// The order of addSubview() calls is the drawing order, so moving one changes what covers what.
void ZVGroupImageController::buildViews() {
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(ZVShareBack());
    // The handlers live in views the controller owns, so a strong pointer in them would form a
    // cycle and keep the screen alive.
    auto weak = weakAs<ZVGroupImageController>();

    auto bar = ZVTitleBar::make(*root, ZVTitleBar::Look::overPicture());
    backBtn = bar.back;
    ui::addTarget(*backBtn, weak, &ZVGroupImageController::goBack);
    mTitleLabel = bar.title;
    completeBtn = bar.addButton(Rect::make(w - 60, 24, 52, 32), ZVShareGreen());
    completeBtn->setTitle("✓");
    completeBtn->titleLabel()->font = platform::Font::boldSystemFont(22);
    ui::addTarget(*completeBtn, weak, &ZVGroupImageController::completeClick);

    // The result area, made 3:4 when the screen is prepared.
    resultBackView = std::make_shared<ui::View>(Rect::make(0, 64, w, h - 64 - 100));
    // Also keeps parts that reach past the edge out of the area.
    resultBackView->setClipsToBounds(true);
    resultBackView->setBackgroundColor(Color::white());
    // Added first and kept as a layer of its own: the collage is made only in prepare(), and
    // putting it in here keeps it under the line, the box and the mask that are already there.
    groupBackView = std::make_shared<ui::View>(resultBackView->bounds());
    resultBackView->addSubview(groupBackView);

    feelingBackView = std::make_shared<ui::View>(Rect::make(10, 0, w - 20, 40));
    feelingTF = std::make_shared<ui::TextField>(Rect::make(6, 4, w - 32, 32));
    feelingTF->font = platform::Font::systemFont(15);
    feelingTF->textColor = Color::white(0.25);
    // Brings the Return key to textFieldShouldReturn().
    feelingTF->delegate = weakAs<ui::TextFieldDelegate>();
    feelingBackView->addSubview(feelingTF);
    resultBackView->addSubview(feelingBackView);

    // Has no size until prepare() places it, which happens for three pictures only.
    locationBackView = std::make_shared<ui::View>(Rect{});
    locationBackView->setBackgroundColor(Color::white());
    locationBackView->layer().borderWidth = 1;
    locationBackView->layer().borderColor = kGroupLine;
    locationNameLabel = ui::makeLabel(Rect{}, 15, Color::white(0.2), ui::TextAlignment::Center);
    timeLabel = ui::makeLabel(Rect{}, 13, Color::white(0.45), ui::TextAlignment::Center);
    locationBackView->addSubview(locationNameLabel);
    locationBackView->addSubview(timeLabel);
    resultBackView->addSubview(locationBackView);

    // From here on the masks object shares these views with the controller and places the mask in
    // them.
    masks->resultBackView = resultBackView;
    masks->watermarkBackView = std::make_shared<ui::View>(Rect{});
    masks->watermarkIV = std::make_shared<ui::ImageView>(Rect{});
    masks->watermarkIV->contentMode = ui::ContentMode::ScaleToFill;
    masks->inValueLabel = ui::makeLabel(Rect::make(0, 0, w, 30), 18, Color::white(), ui::TextAlignment::Center);
    masks->outValueLabel = ui::makeLabel(Rect::make(0, 0, w, 30), 18, Color::white(), ui::TextAlignment::Center);
    // Hidden until a mask is chosen. The half-black shadow keeps the white text readable on bright
    // photographs.
    for (auto& l : {masks->inValueLabel, masks->outValueLabel}) {
        l->setHidden(true);
        l->shadowColor = Color::black().withAlpha(0.5);
    }
    masks->logoImageView = std::make_shared<ui::ImageView>(Rect::make(12, 12, 84, 28));
    masks->logoImageView->image = ZVSharePictures::named("zelvo_logo");
    masks->logoImageView->setHidden(true);
    masks->watermarkBackView->addSubview(masks->watermarkIV);
    masks->watermarkBackView->addSubview(masks->inValueLabel);
    // Added after the line and the place box so that a mask lies over them. The inner label moves
    // with the mask's view; the outer one is a direct child of the result area.
    resultBackView->addSubview(masks->watermarkBackView);
    resultBackView->addSubview(masks->outValueLabel);
    resultBackView->addSubview(masks->logoImageView);
    masks->mainView = root;
    auto closePanel = std::make_shared<ui::TapGestureRecognizer>();
    closePanel->addTarget([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->hiddenDuang();
    });
    // The tap that closes the panel still reaches the view under the finger, so the collage and
    // the feelings field go on working.
    closePanel->cancelsTouchesInView = false;
    resultBackView->addGestureRecognizer(closePanel);
    resultBackView->userInteractionEnabled = true;

    // Spans h - 150 to h - 54 and so ends just above the mask button at h - 50. It is hidden by
    // alpha, which is what the click handlers animate.
    duangBackView = std::make_shared<ui::View>(Rect::make(0, h - 150, w, 96));
    duangBackView->setBackgroundColor(Color::black().withAlpha(0.6));
    duangBackView->setAlpha(0);
    masks->watermarkSV = std::make_shared<ui::ScrollView>(Rect::make(0, 0, w, 88));
    arrowDownBtn = ui::makeButton(Rect::make(w - 36, 88, 32, 8));
    ui::addTarget(*arrowDownBtn, weak, &ZVGroupImageController::arrowDownClick);
    duangBackView->addSubview(masks->watermarkSV);
    duangBackView->addSubview(arrowDownBtn);

    watermarkBtn = ui::makeButton(Rect::make(w / 2 - 50, h - 50, 100, 40));
    ui::addTarget(*watermarkBtn, weak, &ZVGroupImageController::watermarkClick);

    waitView = std::make_shared<ui::View>(Rect::make(0, 64, w, h - 64));
    waitView->setBackgroundColor(ZVShareBack());
    // The cover stays in the tree after fading and lies on top, so it must let touches through to
    // the views below.
    waitView->userInteractionEnabled = false;
    // Drawing order again: the panel over the result area, the cover last. The cover starts at 64,
    // so the title bar and its back button stay in sight while it shows.
    for (const ui::ViewPtr& v :
         std::vector<ui::ViewPtr>{resultBackView, bar.view, duangBackView, watermarkBtn, waitView})
        root->addSubview(v);
    showPanelButton();
}

// Texts that depend on the language are set here and not in buildViews(), so running this again
// puts them all in the current language.
void ZVGroupImageController::msLangInit() {
    ZVBaseViewController::msLangInit();
    mTitleLabel->setText(MSLocalizedString("ZVGroupImageController.mTitleLabel.text"));
    feelingTF->placeholder = MSLocalizedString("ZVGroupImageController.feelingTF.placeholder");
    showPanelButton();
}

// The button's colour mirrors isWatermark, green while the panel is open. Call this after each
// change of the flag.
void ZVGroupImageController::showPanelButton() {
    watermarkBtn->setTitle(MSLocalizedString("ZVGroupImageController.watermarkBtn.title"));
    watermarkBtn->setTitleColor(isWatermark ? ZVShareGreen() : Color::white());
}

void ZVGroupImageController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Only before the first prepare(); coming back from the share screen shows no loading sign.
    if (!isInitImageSV) startLoadingAnimation();
}

// The collage is made here and not in viewDidLoad(), since the result area's frame may still
// change until the screen shows. The flag makes it happen once, so a return from the share screen
// keeps the user's arrangement and only asks for the masks again.
void ZVGroupImageController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    if (!isInitImageSV) {
        isInitImageSV = true;
        prepare();
        endLoadingAnimation();
        // The animation holds the view itself and not the controller, so it can finish even if the
        // screen goes away.
        auto cover = waitView;
        ui::animate(0.3, [cover] { cover->setAlpha(0); });
    }
    masks->getWatermark();
}

// Works from the outside in: the result area's final frame first, then the parts that depend on
// the number of pictures, then the collage. W and H must be read after the area is cut to shape.
void ZVGroupImageController::prepare() {
    // The result area at 3:4.
    const double r = static_cast<double>(1.3333334f);
    Rect f = resultBackView->frame();
    if (f.height() < f.width() * r)
        f = Rect::make((screenWidth - f.height() / r) / 2, f.y(), f.height() / r, f.height());
    else f = Rect::make(f.x(), f.y(), f.width(), f.width() * r);
    resultBackView->setFrame(f);
    // bounds and not frame: a child counts from its parent's corner, so the area's own offset must
    // not come in twice.
    groupBackView->setFrame(resultBackView->bounds());
    const double W = f.width(), H = f.height();

    view()->setBackgroundColor(Color::black());
    // Stays 0 x 0 for one picture, none or more than nine; the collage view is still made, but
    // without a size.
    platform::Size collage;
    const std::size_t count = assets.size();
    feelingBackView->setHidden(count != 2);
    locationBackView->setHidden(count != 3);
    if (count == 2) {
        collage = {W - 20, W - 20};
        // Centres the 40-point line in the strip between the collage's end and the area's. For 300
        // x 400 the strip starts at 290 and is 110 high, so y = 290 + 35 = 325.
        feelingBackView->setFrame(Rect::make(10, W - 10 + (H - W + 10 - 40) / 2, W - 20, 40));
        feelingTF->setFrame(Rect::make(6, 4, W - 32, 32));
    } else if (count == 3) {
        collage = {W - 20, H - 50};
        const double a = W - 20, b = H - 50;
        // Fractions of the collage's size plus its inset of 10, so the box keeps to the layout's
        // free corner at any size. A changed inset or collage size has to be carried over here.
        // For a collage of 280 x 350 it is 153.9, 272.5 and 128.3 x 80.2.
        locationBackView->setFrame(
            Rect::make(a / 2 + 10 + a * 5 / 360, b * 360 / 480 + 10, a * 165 / 360, b * 110 / 480));
        const Rect box = locationBackView->bounds();
        // The name takes 18 to 52 per cent of the box's height and the day 54 to 82, so the two
        // never overlap.
        locationNameLabel->setFrame(Rect::make(4, box.height() * 0.18, box.width() - 8, box.height() * 0.34));
        timeLabel->setFrame(Rect::make(4, box.height() * 0.54, box.width() - 8, box.height() * 0.28));
    } else if (count >= GLMeituLayout::kMinPictures && count <= GLMeituLayout::kMaxPictures) {
        // Four to nine pictures: their layouts' square canvases, as for two,
        // with neither the feelings line nor the place box.
        collage = {W - 20, W - 20};
    }
    meituContentView = std::make_shared<GLMeituContentView>(Rect::make(10, 10, collage.width, collage.height));
    // The collage has its own setBackgroundColor() that also takes an overlay image; the qualified
    // name picks the plain one of View.
    meituContentView->View::setBackgroundColor(Color::clear());
    if (count == 2) {
        meituContentView->layer().cornerRadius = 3;
        meituContentView->layer().borderWidth = 1;
        meituContentView->layer().borderColor = kGroupLine;
        meituContentView->setClipsToBounds(true);
    }
    meituContentView->delegateMove = weakAs<GLMeituContentViewDelegate>();
    // Under the feelings line, the place box and the mask, which lie over it.
    groupBackView->addSubview(meituContentView);

    // Pictures before style: the layout is picked by their number together with the style index.
    meituContentView->setAssets(assets);
    auto& loading = LoadingViewManager::sharedInstance();
    loading.showLoadingViewInView(view().get(), MSLocalizedString("common.isProcessing"));
    meituContentView->setStyleIndex(selectStoryBoardStyleIndex);
    loading.removeLoadingView(view().get());
}

void ZVGroupImageController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Opens and closes the panel by turns, with showPanelButton() bringing the button's colour in
// line.
void ZVGroupImageController::watermarkClick() {
    isWatermark = !isWatermark;
    auto panel = duangBackView;
    if (isWatermark) {
        masks->watermarkSV->setAlpha(1);
        ui::animate(0.3, [panel] { panel->setAlpha(1); });
    } else {
        ui::animate(0.3, [panel] { panel->setAlpha(0); });
    }
    showPanelButton();
}

void ZVGroupImageController::arrowDownClick() { hiddenDuang(); }

// Reached from the arrow and from a tap on the result area. The second can come while the panel is
// already closed, in which case it merely sets the same state again.
void ZVGroupImageController::hiddenDuang() {
    isWatermark = false;
    showPanelButton();
    auto panel = duangBackView;
    ui::animate(0.3, [panel] { panel->setAlpha(0); });
}

// Giving up the focus brings the keyboard's hide notification, and that slides the screen back.
bool ZVGroupImageController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// Moves the screen by the difference from the last shift, so repeated notifications do not add up.
// A keyboard of 300 that grows to 340 moves it 40 further, and hiding moves it back by 340. A
// notification without a frame counts as no shift.
void ZVGroupImageController::keyboardWillChange(const Json& info, bool showing) {
    auto root = view();
    double shift = 0;
    if (showing && info.is_object() && info.contains(ui::kKeyboardFrameEndKey))
        shift = ui::Keyboard::rectFromJson(info[ui::kKeyboardFrameEndKey]).height();
    const double delta = shift - keyboardShift;
    keyboardShift = shift;
    ui::animate(kKeyboardSlide, [root, delta] {
        const Rect f = root->frame();
        root->setFrame(f.offsetBy(0, -delta));
    });
}

void ZVGroupImageController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_SHUIYIN_MASK", &ZVGroupImageController::msGetWatermarkMaskFinished);
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakAs<ZVGroupImageController>();
    // Observers are registered under observerOwner() and hold the controller weakly, so a late
    // notification finds nothing to call and does no harm.
    center.addObserver(observerOwner(), ui::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillChange(n.userInfo, true);
    });
    center.addObserver(observerOwner(), ui::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
        if (auto s = weak.lock()) s->keyboardWillChange(n.userInfo, false);
    });
}

// The masks object is given failed answers as well, and the loading sign ends either way; only a
// successful answer to the mask request goes to handleRequestDic().
void ZVGroupImageController::msGetWatermarkMaskFinished(const MSBaseResult& result) {
    if (result.mid == ZVWatermarkMasks::kMaskMid && result.success) handleRequestDic(result.data);
    masks->msGetWatermarkMaskFinished(result);
    endLoadingAnimation();
}

// ---- templates

void ZVGroupImageController::didSelectedWithPoster(const Json& poster, bool isEmpty) {
    // Before prepare() there is no collage to colour, so the template is dropped and not kept for
    // later.
    if (!meituContentView) return;
    if (isEmpty) {
        // The null image takes an earlier poster's overlay away.
        meituContentView->setBackgroundColor(Color::white(), nullptr);
        return;
    }
    if (!poster.is_object()) return;
    ImagePtr image;
    // The picture is optional: with no path, or a file that does not load, image stays null and a
    // good colour is applied without an overlay.
    if (auto p = poster.find("PosterImagePath"); p != poster.end() && p->is_string())
        if (auto file = gfx::Image::fromFile(p->get<std::string>()))
            image = originImage(file, meituContentView->bounds().size);
    auto c = poster.find("BoardColor");
    // Nothing has been set up to this point, so a template without a colour changes nothing, not
    // even the overlay.
    if (c == poster.end()) return;
    // A colour that does not read leaves the collage as it is.
    auto color = c->is_string() ? UIColorHelp::colorWithHexString(c->get<std::string>()) : std::nullopt;
    if (!color) {
        MSLOG_WARNING("a poster's BoardColor is no colour: %@", c->dump());
        return;
    }
    // Remembered only once the colour has been read; a refused template leaves the last good one.
    // The empty template does not touch it either.
    selectedBoardColor = *color;
    meituContentView->setBackgroundColor(*color, image);
}

// The border belongs to the long picture, not the collage. Without a spliceView nothing happens,
// and a template without a path leaves the present border.
void ZVGroupImageController::didSelectedWithBorder(const Json& border, bool isEmpty) {
    if (!spliceView) return;
    if (isEmpty) {
        spliceView->setBoarderImage(nullptr);
        return;
    }
    if (!border.is_object()) return;
    if (auto p = border.find("BorderImagePath"); p != border.end() && p->is_string())
        spliceView->setBoarderImage(gfx::Image::fromFile(p->get<std::string>()));
}

// Gives null for a missing picture or an empty size, so a collage without an area gets no overlay.
ZVGroupImageController::ImagePtr ZVGroupImageController::originImage(const ImagePtr& image, platform::Size size) {
    if (!image || size.width <= 0 || size.height <= 0) return nullptr;
    return image->resized(size);
}

// ---- confirming

ZVGroupImageController::ImagePtr ZVGroupImageController::getImageFromView(ui::View& v) const {
    // Screens over 1000 points wide get 3 pixels a point, others 2: an area of 300 x 400 becomes
    // 600 x 800.
    return platform::render::renderView(v, screenWidth > 1000 ? 3 : 2);
}

// Renders the page as it stands and hands it on with the record. Editing ends first, so the field
// is no longer active when the picture is made.
void ZVGroupImageController::completeClick() {
    view()->endEditing(true);
    // An empty feelings line is not part of the picture: its placeholder is
    // a prompt to the user, not a text of theirs.
    const bool feelingShown = !feelingBackView->isHidden();
    if (feelingShown && feelingTF->text().empty()) feelingBackView->setHidden(true);
    auto picture = getImageFromView(*resultBackView);
    // Put back as soon as the picture is made, so the line is there when the user returns. With a
    // number of pictures other than two it was hidden before and stays so.
    feelingBackView->setHidden(!feelingShown);
    auto next = ui::ScreenFactory::create(ZVWatermarkShareViewController::kClassName,
                                          {{"shareImage", picture}, {"runnerModel", runnerModel}});
    // Without a navigation controller, or if the share screen cannot be made, the picture is
    // dropped and the editor stays.
    if (auto* nav = navigationController(); nav && next) nav->pushViewController(next, true);
}
