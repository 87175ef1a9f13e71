/*
 * Shows a record's picture with a mood and a note, keeps these with the record, and shares the
 * picture. Mood and note form one string, ":mood:note", split into the views when the screen
 * appears and joined again when a mood is tapped or editing ends. A share is a chain of callbacks:
 * JPEG file, upload token, upload, dynamic on the server, then the returned link to the chosen
 * target or, outside Chinese, to the share manager. uploadPath, photoId and shareReward carry
 * state between the steps. Queued and network callbacks hold the screen weakly, so the chain stops
 * once it is gone.
 */
#include "sharing/outside/zv_outside_share_view_controller.h"

#include <cmath>
#include <cstdio>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_shuiyin_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/image.h"
#include "platform/net/image_downloader.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "sharing/share/zv_share_look.h"
#include "sharing/share/zv_share_mgr.h"
#include "sharing/share/zv_share_pictures.h"
#include "sharing/share/zv_share_user.h"
#include "sharing/share/zv_umeng_helper.h"
#include "shell/base/zv_title_bar.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace ui = platform::ui;
namespace sh = platform::share;
using platform::Color;
using platform::Rect;

namespace {

// Background of the chosen mood's tile. markEmojiTile clears the other tiles in the same pass, so
// at most one carries it.
const Color kOutsideMoodMark = Color::rgb255(108, 176, 255);

}  // namespace

// The names bound here are the keys callers pass to the screen factory, so renaming one breaks
// them without a compile error. Binding happens in the constructor because the values must be in
// place before viewDidLoad, where buildViews already reads mapImage.
ZVOutsideShareViewController::ZVOutsideShareViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
    bindProperty("runnerModel", runnerModel);
    bindProperty("mapImage", mapImage);
    bindProperty("isTodayRecord", isTodayRecord);
    bindProperty("stepLevelPicUrl", stepLevelPicUrl);
    bindProperty("stepLevelName", stepLevelName);
}

// Covers a screen closed in the middle of an upload: the uploader knows it only weakly, so neither
// upload callback would be there to delete the file.
ZVOutsideShareViewController::~ZVOutsideShareViewController() { removeUploadFile(); }

void ZVOutsideShareViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVOutsideShareViewController>(kClassName);
}

// 0 when there is no record or it has no kind. Here 3 selects the riding texts and 4 the walking
// ones; other values, 0 included, are treated as running.
int ZVOutsideShareViewController::kind() const {
    return runnerModel && runnerModel->kindID ? static_cast<int>(*runnerModel->kindID) : 0;
}

// ---- setting up

void ZVOutsideShareViewController::viewDidLoad() {
    showModel = kShowNone;
    // emojiArray, emojiWordKeys and emojiNames run in parallel: one index gives the picture, the
    // word and the stored name. Index 3, for example, is "cool", the cool text and "sunglasses".
    // Tiles and online sentence lists use the same index, so a change of order must be made in all
    // of them.
    emojiArray = {"xox", "soso", "easy", "cool", "hurt", "notbad", "nopro", "awesome"};
    emojiWordKeys = {MSLocalizedKey("common.share.emj.xox.text"),   MSLocalizedKey("common.share.emj.soso.text"),
                     MSLocalizedKey("common.share.emj.easy.text"),  MSLocalizedKey("common.share.emj.cool.text"),
                     MSLocalizedKey("common.share.emj.hurt.text"),  MSLocalizedKey("common.share.emj.notbad.text"),
                     MSLocalizedKey("common.share.emj.nopro.text"), MSLocalizedKey("common.share.emj.awesome.text")};
    // Stored feelings carry these names exactly as spelled here and readFeeling compares them
    // whole. A changed spelling would leave the mood of existing records unrecognised.
    emojiNames = {"astonished",           "expressionless", "relieved", "sunglasses",
                  "disappinted_relieved", "smile",          "wink",     "laughing"};
    // Needed before buildViews, which lays out the target row from this table.
    targets = ZVShareTargetTable::make();
    chooseEmojiIndex = 0;
    chooseShareIndex = 0;
    // msLangInit writes to the labels without checking them, so the views are made ahead of the
    // base class's set-up.
    buildViews();
    ZVBaseViewController::viewDidLoad();
}

// Everything below the picture is placed from the bottom edge, and the picture takes what is left.
// On a 320 x 568 view it runs from 64 to 240, the mood area starts at 248, the target row at 348
// and the button at 498.
void ZVOutsideShareViewController::buildViews() {
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(ZVShareBack());
    // The screen owns the views and these own their handlers. A strong reference in a handler
    // would close the circle and keep the screen alive for good.
    auto weak = weakAs<ZVOutsideShareViewController>();

    auto bar = ZVTitleBar::make(*root, ZVTitleBar::Look::overPicture());
    backBtn = bar.back;
    ui::addTarget(*backBtn, weak, &ZVOutsideShareViewController::goBack);
    mTitleLabel = bar.title;

    runInfoImageView = std::make_shared<ui::ImageView>(Rect::make(15, 64, w - 30, h - 392));
    runInfoImageView->contentMode = ui::ContentMode::ScaleAspectFit;
    runInfoImageView->setBackgroundColor(Color::black());
    runInfoImageView->setClipsToBounds(true);

    const double moodTop = h - 320;
    motionThisTimeLabel = ui::makeLabel(Rect::make(15, moodTop, w - 30, 20), 13, Color::white(0.8));
    selectEmojiImageView = std::make_shared<ui::ImageView>(Rect::make(15, moodTop + 24, 56, 56));
    selectEmojiImageView->contentMode = ui::ContentMode::ScaleAspectFit;
    selectEmojiImageView->image = ZVSharePictures::named("awesome");
    // Dimmed, the picture is only an invitation to choose; readFeeling and emojiTapOn raise it to
    // 1 once there is a mood.
    selectEmojiImageView->setAlpha(0.45);
    selectEmojiImageView->userInteractionEnabled = true;
    auto openMoods = std::make_shared<ui::TapGestureRecognizer>();
    openMoods->addTarget([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) s->selectEmojiTapOn();
    });
    selectEmojiImageView->addGestureRecognizer(openMoods);
    noteTV = std::make_shared<ui::TextView>(Rect::make(80, moodTop + 24, w - 95, 64));
    noteTV->font = platform::Font::systemFont(14);
    noteTV->setBackgroundColor(Color::white());
    noteTV->layer().cornerRadius = 4;
    noteTV->returnKeyType = ui::ReturnKeyType::Done;
    // The delegate calls are how the note gets stored: Done ends editing in shouldChangeText, and
    // the end of editing saves.
    noteTV->setDelegate(sharedAs<ui::TextViewDelegate>());

    shareBackView = std::make_shared<ui::View>(Rect::make(0, moodTop + 100, w, 100));
    alseShareToLabel = ui::makeLabel(Rect::make(15, 0, w - 30, 18), 13, Color::white(0.8));
    shareStyleBackView = std::make_shared<ui::View>(Rect::make(0, 24, w, 50));
    shareStyleNameView = std::make_shared<ui::View>(Rect::make(0, 78, w, 12));
    for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{alseShareToLabel, shareStyleBackView, shareStyleNameView})
        shareBackView->addSubview(v);

    shareBtn = ui::makeButton(Rect::make(20, h - 70, w - 40, 44), Color::white(), ZVShareGreen());
    ui::addTarget(*shareBtn, weak, &ZVOutsideShareViewController::shareClick);

    // The mood panel: a dimmed cover with the grid of eight moods.
    emojiSelectView = std::make_shared<ui::View>(Rect::make(0, 0, w, h));
    emojiSelectView->setBackgroundColor(Color::black().withAlpha(0.45));
    // The panel stays in the view tree all the time; its alpha is the open or closed state, 1 or
    // 0.
    emojiSelectView->setAlpha(0);
    auto closeMoods = std::make_shared<ui::TapGestureRecognizer>();
    closeMoods->addTarget([weak](ui::GestureRecognizer&) {
        if (auto s = weak.lock()) ui::animate(0.3, [s] { s->emojiSelectView->setAlpha(0); });
    });
    emojiSelectView->addGestureRecognizer(closeMoods);
    emojiShowView = std::make_shared<ui::View>(Rect::make((w - 260) / 2, (h - 170) / 2, 260, 170));
    emojiShowView->setBackgroundColor(Color::white());
    auto moodTitle = ui::makeLabel(Rect::make(0, 10, 260, 22), platform::Font::boldSystemFont(15), Color::black(),
                                   ui::TextAlignment::Center);
    moodTitle->setText(MSLocalizedString("ZVOutsideShareViewController.emojiTitle.text"));
    emojiShowView->addSubview(moodTitle);
    // Two rows of four. Tile 5 falls in column 1, row 1, at x = 62 + 12 = 74 and y = 60 + 40 =
    // 100. The last tile ends at 248 x 150, inside the 260 x 170 box, so a ninth mood would need a
    // taller one.
    for (int i = 0; i < static_cast<int>(emojiArray.size()); ++i) {
        auto tile = std::make_shared<ui::View>(Rect::make((i % 4) * 62 + 12, (i / 4) * 60 + 40, 50, 50));
        tile->layer().cornerRadius = 5;
        tile->setClipsToBounds(true);
        tile->setBackgroundColor(Color::clear());
        // The tag carries the index: emojiTapOn subtracts the base again, and markEmojiTile looks
        // the tile up by it.
        tile->tag = kEmojiTagBase + i;
        auto face = std::make_shared<ui::ImageView>(Rect::make(5, 5, 40, 40));
        face->contentMode = ui::ContentMode::ScaleAspectFit;
        face->image = ZVSharePictures::named(emojiArray[static_cast<std::size_t>(i)]);
        tile->addSubview(face);
        auto pick = std::make_shared<ui::TapGestureRecognizer>();
        const int tag = tile->tag;
        pick->addTarget([weak, tag](ui::GestureRecognizer&) {
            if (auto s = weak.lock()) s->emojiTapOn(tag);
        });
        tile->addGestureRecognizer(pick);
        tile->accessibilityIdentifier = emojiArray[static_cast<std::size_t>(i)];
        emojiShowView->addSubview(tile);
    }
    emojiSelectView->addSubview(emojiShowView);

    // Order is depth here: the mood panel is added last so that it covers the rest of the screen
    // when it opens.
    for (const ui::ViewPtr& v :
         std::vector<ui::ViewPtr>{bar.view, runInfoImageView, motionThisTimeLabel, selectEmojiImageView, noteTV,
                                  shareBackView, shareBtn, emojiSelectView})
        root->addSubview(v);

    // The row is filled only for simplified Chinese. In other languages shareWithShareUrl passes
    // the share to the share manager and ignores the chosen target, so the row is hidden.
    if (MSLocalizable::shared().isZhHans())
        targets.buildRow(*shareStyleBackView, *shareStyleNameView, w / 5, chooseShareIndex, [weak](int tag) {
            if (auto s = weak.lock()) s->shareKindTapOn(tag);
        });
    else shareBackView->setHidden(true);
    // May be null; the view then has no picture, and a share ends in the alert of shareSports.
    runInfoImageView->image = mapImage;
}

// Holds the texts that can be set again without rebuilding the views. The mood panel's title is
// set in buildViews instead.
void ZVOutsideShareViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    mTitleLabel->setText(MSLocalizedString("ZVOutsideShareViewController.mTitleLabel.text"));
    alseShareToLabel->setText(MSLocalizedString("ZVOutsideShareViewController.alseShareToLabel.text"));
    shareBtn->setTitle(MSLocalizedString("ZVOutsideShareViewController.shareBtn.title"));
    motionThisTimeLabel->setText(MSLocalizedString("ZVOutsideShareViewController.motionThisTimeLabel.text"));
}

// The feeling is read at every appearance, so a stored feeling replaces what the views showed
// before the screen was covered.
void ZVOutsideShareViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    shareBtn->layer().cornerRadius = 4;
    emojiShowView->layer().cornerRadius = 14;
    emojiShowView->setClipsToBounds(true);
    readFeeling();
}

// Does nothing when the screen is not inside a navigation controller.
void ZVOutsideShareViewController::goBack() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---- feeling

std::string ZVOutsideShareViewController::feelingText(const std::string& emojiName, const std::string& note) {
    // The counterpart of splitFeeling. The two fit together as long as the mood name has no colon
    // in it; the note may have any number.
    return ":" + emojiName + ":" + note;
}

// Splits at the first two colons: ":smile:a: b" gives "smile" and "a: b", and "::x" gives an empty
// mood with the note "x". Text that does not begin with a colon, or has no second one, is no mood
// string and gives nullopt.
std::optional<std::pair<std::string, std::string>> ZVOutsideShareViewController::splitFeeling(
    const std::string& feeling) {
    if (feeling.empty() || feeling.front() != ':') return std::nullopt;
    const std::size_t second = feeling.find(':', 1);
    if (second == std::string::npos) return std::nullopt;
    return std::make_pair(feeling.substr(1, second - 1), feeling.substr(second + 1));
}

// Repaints all tiles, so the earlier mark needs no remembering. An index outside the list clears
// every tile.
void ZVOutsideShareViewController::markEmojiTile(int index) {
    for (int i = 0; i < static_cast<int>(emojiArray.size()); ++i)
        if (auto* tile = emojiShowView->viewWithTag(kEmojiTagBase + i))
            tile->setBackgroundColor(i == index ? kOutsideMoodMark : Color::clear());
}

// Brings the stored feeling into the fields and views without saving anything. A record with no
// feeling returns early and leaves the views as they are.
void ZVOutsideShareViewController::readFeeling() {
    if (!runnerModel || !runnerModel->feeling || runnerModel->feeling->empty()) return;
    const std::string& feeling = *runnerModel->feeling;
    auto parts = splitFeeling(feeling);
    if (!parts) {
        // Plain text without the mood form is shown whole as the note, and the chosen mood is not
        // touched.
        noteTV->setText(feeling);
        return;
    }
    // Taken over even if the loop below finds no such name. A later save of the note then writes
    // the unknown mood back instead of losing it; only the picture and the mark do not follow.
    chooseEmojiName = parts->first;
    for (std::size_t i = 0; i < emojiNames.size(); ++i) {
        if (emojiNames[i] != chooseEmojiName) continue;
        chooseEmojiIndex = static_cast<int>(i);
        selectEmojiImageView->image = ZVSharePictures::named(emojiArray[i]);
        selectEmojiImageView->setAlpha(1);
        markEmojiTile(chooseEmojiIndex);
    }
    noteTV->setText(parts->second);
    emojiSelectView->setAlpha(0);
}

// Online sentences for the kind of sport, one inner list per mood in the order of emojiArray.
// {"data": [[], [], [{"mood": "x"}]]} offers "x" for index 2 alone. A missing or unusable setting
// gives an empty array, so the caller needs no more than a bounds check.
Json ZVOutsideShareViewController::moodListsForKind(int kind) {
    const char* key = kind == 3 ? "cycle_mood" : (kind == 4 ? "step_mood" : "mood");
    auto lists = ZVOnlineConfig::text(key);
    if (!lists) return Json::array();
    Json parsed = platform::parseJson(*lists);
    // The object test has to come first, since indexing a JSON value of another type by key
    // throws.
    if (!parsed.is_object() || !parsed.contains("data") || !parsed["data"].is_array()) return Json::array();
    return parsed["data"];
}

void ZVOutsideShareViewController::selectEmojiTapOn() {
    auto panel = emojiSelectView;
    ui::animate(0.3, [panel] { panel->setAlpha(1); });
}

// Makes the tapped mood the record's feeling. The name and the note must both be set before
// saveFeeling, which reads them from the field and the text view.
void ZVOutsideShareViewController::emojiTapOn(int tag) {
    const int index = tag - kEmojiTagBase;
    // Past this check the index is valid for all three parallel arrays, which are used below
    // without further tests.
    if (index < 0 || index >= static_cast<int>(emojiArray.size())) return;
    chooseEmojiIndex = index;
    markEmojiTile(index);
    // The animation gets the two views instead of the screen, so a running fade does not prolong
    // the screen's life.
    auto panel = emojiSelectView;
    auto picked = selectEmojiImageView;
    ui::animate(0.3, [panel, picked] {
        panel->setAlpha(0);
        picked->setAlpha(1);
    });
    const auto i = static_cast<std::size_t>(index);
    chooseEmojiName = emojiNames[i];
    selectEmojiImageView->image = ZVSharePictures::named(emojiArray[i]);
    // The built-in sentence, with the mood's word put into the format. It stands unless a usable
    // online sentence is found below.
    std::string note =
        MSFormatv(MSLocalizedString("common.share.todayFeel.format"), MSLocalizedString(emojiWordKeys[i]));
    moodArray = moodListsForKind(kind());
    // There may be fewer lists than moods, and a list may be empty. The emptiness test also
    // protects the remainder below from a division by zero.
    if (i < moodArray.size() && moodArray[i].is_array() && !moodArray[i].empty()) {
        const Json& list = moodArray[i];
        // The remainder keeps the index inside the list: a random 7 with three sentences picks
        // entry 1.
        const Json& entry = list[platform::crypto::random32() % list.size()];
        // An entry of the wrong shape or with an empty text is passed over and the built-in
        // sentence stays.
        if (entry.is_object() && entry.contains("mood") && entry["mood"].is_string() &&
            !entry["mood"].get<std::string>().empty())
            note = entry["mood"].get<std::string>();
    }
    // Replaces whatever was in the note, including text the user typed.
    noteTV->setText(note);
    saveFeeling();
}

bool ZVOutsideShareViewController::shouldChangeText(ui::TextView& tv, ui::TextRange, const std::string& replacement) {
    // A lone newline is the Done key. Ending the editing here leads to textViewDidEndEditing and
    // so to the save. A pasted text that merely contains a newline does not match.
    if (replacement == "\n") tv.resignFirstResponder();
    return true;
}

// The one place where typed text is saved by itself; until editing ends, the record keeps its old
// note.
void ZVOutsideShareViewController::textViewDidEndEditing(ui::TextView&) { saveFeeling(); }

// Writes the feeling to the model, the record's row and the server, in that order. An unchanged
// feeling stops at the comparison, so tapping the same mood or leaving the note as it was costs no
// request.
void ZVOutsideShareViewController::saveFeeling() {
    if (!runnerModel) return;
    const std::string feeling = feelingText(chooseEmojiName, noteTV->text());
    if (runnerModel->feeling && *runnerModel->feeling == feeling) return;
    // The model comes first because the request further down is built from it, and the next
    // comparison is made against it.
    runnerModel->feeling = feeling;
    // The record's own row, by its local id (the server id changes at upload).
    bool written = false;
    if (auto db = ZVDB::sharedDb())
        db->inSyncMainDatabase([&](MSDatabase* h) {
            written = ZVDBTable::updateFeelingByLocalRunnerID(h, runnerModel->localRunnerID, feeling);
        });
    // A failed write is only logged; the server is still told, and the model keeps the new
    // feeling.
    if (!written)
        MSLOG_WARNING("the record's row keeps its old feeling (no row of local id %@)",
                      runnerModel->localRunnerID.value_or(0));
    // kModifyMid comes back with the answer and lets msModifyRunnerInfoFinished tell this request
    // from others.
    if (auto sport = ZVUserInstance::sportMgr())
        sport->modifyRunnerInfoOfMid(kModifyMid, ZVDataSolver::modifyRunnerInfoWithRunnerModel(*runnerModel));
}

// ---- targets

void ZVOutsideShareViewController::shareKindTapOn(int tag) {
    // The icon tags count up from a base, so the difference is the index into the table's share
    // kinds, which shareWithShareUrl looks up.
    chooseShareIndex = tag - ZVShareTargetTable::kIconTagBase;
    targets.showChosen(*shareStyleBackView, chooseShareIndex);
}

// ---- the share road

void ZVOutsideShareViewController::shareClick() {
    // The loading display starts at once and the work only after the delay, on the main loop. If
    // the screen closes in between, nothing is written or sent.
    startLoadingAnimation();
    auto weak = weakAs<ZVOutsideShareViewController>();
    platform::RunLoop::main().postAfter(kShareDelay, [weak] {
        if (auto s = weak.lock()) s->shareSports();
    });
}

// Clearing the path makes a repeated call harmless: the upload callbacks, the next share and the
// destructor can each call this without knowing who came first.
void ZVOutsideShareViewController::removeUploadFile() {
    if (!uploadPath.empty()) platform::files::remove(uploadPath);
    uploadPath.clear();
}

// First half of the share: writes the picture to a file, asks for an upload token and starts the
// upload. The rest follows from uploadSucceeded or uploadFailed.
void ZVOutsideShareViewController::shareSports() {
    removeUploadFile();
    // A file of its own for each share, named for what it holds.
    const std::string path =
        platform::Sandbox::shared().tmpPath() + "zelvo_outside-" + platform::crypto::uuidString() + ".jpg";
    // A missing picture and a failed write end the same way, with the loading stopped and an
    // alert, and no request is made.
    if (!mapImage || !mapImage->writeJpeg(path, 1.0)) {
        endLoadingAnimation();
        popSingleBtnMsg(MSLocalizedString("common.network.error.title"), MSLocalizedString("common.network.retry.msg"));
        return;
    }
    // From here on the file belongs to the screen, and removeUploadFile is what deletes it.
    uploadPath = path;
    const std::string md5 = MD5File::fileMD5HashCreateWithPath(path).value_or("");
    // Read once and captured, so the token and the upload fields name the same user even if the
    // account changes while the token is on its way.
    const std::int64_t user = ZVSharingUserId();
    auto weak = weakAs<ZVOutsideShareViewController>();
    QiniuSimpleUploaderWrapper::defaultQiniuSimpleUploader(
        user, 0, md5, "shuiyin", [weak, user, md5, path](std::shared_ptr<QiniuSimpleUploaderWrapper> up) {
            auto s = weak.lock();
            if (!s) return;
            // Kept in a member so that the uploader has an owner during the transfer; it refers
            // back to the screen only weakly.
            s->uploader = up;
            // The photo id arrives with the token, before the upload. It has to be kept, because
            // uploadSucceeded needs it for the dynamic.
            s->photoId = up && up->photoId ? *up->photoId : std::string();
            if (!up || s->photoId.empty()) {
                s->removeUploadFile();
                s->endLoadingAnimation();
                s->popSingleBtnMsg(MSLocalizedString("common.network.error.title"),
                                   MSLocalizedString("common.network.retry.msg"));
                return;
            }
            // Set ahead of uploadFile, so that no result can come in without a receiver.
            up->setDelegate(s->weakAs<platform::cloudupload::UploaderDelegate>());
            up->uploadFile(path, std::nullopt, QiniuSimpleUploaderWrapper::extraFields(user, md5));
        });
}

// The storage has the picture now, so the local file can go. The dynamic refers to it by the photo
// id, not by the arguments of this callback.
void ZVOutsideShareViewController::uploadSucceeded(const std::string&, const Json&) {
    removeUploadFile();
    if (runnerModel) uploadDynamicWithRunnerModel(*runnerModel, photoId);
}

// Clears the file and the loading display, leaving the screen ready for another tap. The reason
// goes to the log only.
void ZVOutsideShareViewController::uploadFailed(const std::string&, const platform::cloudupload::UploadError& error) {
    MSLOG_WARNING("the share picture did not upload: %@", error.message);
    removeUploadFile();
    endLoadingAnimation();
}

// Asks the server for a dynamic with the uploaded picture. The loading display started here is
// ended by msAddDynamicShuiyinFinished, which also receives the link.
void ZVOutsideShareViewController::uploadDynamicWithRunnerModel(const ZVRunModel& record, const std::string& picId) {
    startLoadingAnimation();
    if (auto mgr = ZVUserInstance::shuiyinMgr())
        mgr->addDynamicShuiyinOfMid(kDynamicMid, ZVDataSolver::addDynamicShuiyinWithRunnerModel(record, Json(picId)));
}

// Results are announced by name to whoever observes, so the handlers sort out their own by mid.
// The share kit's notification carries a ShareResponse instead of a request result and is
// therefore observed directly.
void ZVOutsideShareViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_MODIFY_RUNNER_INFO", &ZVOutsideShareViewController::msModifyRunnerInfoFinished);
    observeResult("NTF_HTTP_ADD_DYNAMIC_SHUIYIN", &ZVOutsideShareViewController::msAddDynamicShuiyinFinished);
    observeResult(NTF_MGR_SHARE_FINISH, &ZVOutsideShareViewController::shareFinished);
    // The share kit's answer is no request result.
    auto weak = weakAs<ZVOutsideShareViewController>();
    platform::NotificationCenter::defaultCenter().addObserver(
        observerOwner(), NTF_UM_SHARE_FINISH, [weak](const platform::Notification& n) {
            auto s = weak.lock();
            // The pointer form of the cast gives null for an object of another type, so such a
            // notification is ignored instead of throwing.
            if (auto* r = std::any_cast<sh::ShareResponse>(&n.object); s && r) s->umShareFinish(*r);
        });
}

void ZVOutsideShareViewController::msModifyRunnerInfoFinished(const MSBaseResult& result) {
    // A change to a record sent from elsewhere arrives under the same name; only this screen's own
    // successful answer is passed on.
    if (result.mid == kModifyMid && result.success) handleRequestDic(result.data);
    endLoadingAnimation();
}

// The loading display ends before the checks, so a refused dynamic does not leave it turning.
void ZVOutsideShareViewController::msAddDynamicShuiyinFinished(const MSBaseResult& result) {
    endLoadingAnimation();
    if (result.mid != kDynamicMid || !result.success) return;
    // Kept for shareOK, which runs much later, when the target has answered. Without the key it is
    // null and counts as no reward.
    shareReward = result.data.value("share_reward", Json());
    // A missing link, or one that is not a string, becomes an empty one; the share still goes on.
    const std::string url = result.data.contains("share_url") && result.data["share_url"].is_string()
                                ? result.data["share_url"].get<std::string>()
                                : std::string();
    auto weak = weakAs<ZVOutsideShareViewController>();
    // Posted rather than called, so the share starts after this notification has been delivered to
    // its other observers.
    platform::RunLoop::main().post([weak, url] {
        if (auto s = weak.lock()) s->shareWithShareUrl(url);
    });
}

// Walks use the picture of the step level, and only if it is already in the cache: nothing is
// downloaded here. Without an address, cached bytes or a readable picture the result is null.
// Other kinds share one fixed picture.
std::shared_ptr<platform::gfx::Image> ZVOutsideShareViewController::thumbnail() const {
    if (kind() != 4) return ZVSharePictures::named("share_group");
    if (stepLevelPicUrl.empty()) return nullptr;
    auto bytes = platform::net::ImageDownloader::shared()->cachedBytes(stepLevelPicUrl);
    return bytes ? platform::gfx::Image::decode(*bytes) : nullptr;
}

// Second half of the share: prepares title, text, link and picture, and hands them to the share
// manager or straight to the chosen target.
void ZVOutsideShareViewController::shareWithShareUrl(const std::string& url) {
    // An empty link stays empty, as the flag would make no sense without an address.
    const std::string link = url.empty() ? std::string() : ZVUmengHelper::linkWithShareFlag(url);
    auto thumb = thumbnail();
    auto& kit = sh::SocialShareKit::shared();
    // The kit is shared and its data outlives this call, so the pictures are set anew for every
    // share.
    for (const char* t : {sh::kWechatSession, sh::kWechatTimeline, sh::kQQ, sh::kQzone}) kit.data(t).image = thumb;
    const bool walk = kind() == 4;
    const std::string title = MSLocalizedString(walk ? "common.share.walkCanDrawReward.text" : "common.appName2");
    // The manager lets the user choose the target itself. Its answer comes back as
    // NTF_MGR_SHARE_FINISH with kShareMgrMid and is handled in shareFinished.
    if (!MSLocalizable::shared().isZhHans()) {
        if (auto mgr = ZVUserInstance::shareMgr())
            mgr->socialShareInfoByScreenShot(sharedAs<ui::ViewController>(), thumb, title, "", link, 0, kShareMgrMid);
        return;
    }
    kit.wxMessageType = sh::WechatMessage::Web;
    kit.qqMessageType = sh::QQMessage::News;
    const double distance = runnerModel && runnerModel->distance ? *runnerModel->distance : 0;
    const double calories = runnerModel && runnerModel->caloric ? *runnerModel->caloric : 0;
    const std::string note = noteTV->text();
    // A walk's distance goes in as a whole number with the fraction cut off, 1234.6 as 1234. The
    // other kinds are divided by 1000, so 5230 reads as 5.23.
    if (walk)
        shareContent = MSFormatv(MSLocalizedString("common.share.title.format"), note, static_cast<long>(distance),
                                 calories, stepLevelName);
    else
        shareContent =
            MSFormatv(MSLocalizedString("common.share.reward.format"), note,
                      MSLocalizedString(kind() == 3 ? "common.ride" : "common.run2"), distance / 1000, calories);
    // A negative index counts as 0, and one beyond the table falls back to the WeChat timeline, so
    // some target is always chosen.
    const auto index = static_cast<std::size_t>(std::max(0, chooseShareIndex));
    const std::string target =
        index < targets.shareUmKindArray.size() ? targets.shareUmKindArray[index] : std::string(sh::kWechatTimeline);
    auto& data = kit.data(target);
    data.text = shareContent;
    data.url = link;
    // The targets differ in where they take their words from. The timeline gets the full text as
    // its title, the chat has an empty title, and QQ and Qzone get a short one.
    if (target == sh::kWechatTimeline) {
        data.title = shareContent;
    } else if (target == sh::kWechatSession) {
        data.title = "";
    } else if (target == sh::kQQ) {
        data.title = MSLocalizedString("common.appName2");
    } else if (target == sh::kQzone) {
        data.title = title;
    } else if (target == sh::kSina) {
        // This target gets the full share picture instead of the thumbnail, and the loading
        // display turns until the kit answers.
        startLoadingAnimation();
        data.image = mapImage;
    }
    auto weak = weakAs<ZVOutsideShareViewController>();
    // The share is done when the kit says so.
    kit.postSNSWithTypes({target}, shareContent, target == sh::kSina ? mapImage : thumb, "",
                         [weak](const sh::ShareResponse& response) {
                             auto s = weak.lock();
                             if (!s) return;
                             if (response.responseCode == sh::kResponseSuccess) {
                                 MSLOG_INFO("分享成功！");
                                 s->shareOK();
                             } else {
                                 // A cancelled or failed send ends here, so the loading display
                                 // must be stopped on this branch too; shareOK does it for the
                                 // other.
                                 s->endLoadingAnimation();
                                 s->showShortMsg(MSLocalizedString("common.share.fail.text"));
                             }
                         });
}

void ZVOutsideShareViewController::shareFinished(const MSBaseResult& result) {
    // The mid tells this screen's share from others that went through the manager, and a screen
    // that is not showing stays silent.
    if (result.mid != kShareMgrMid || !isViewAppear) return;
    if (result.success) shareOK();
    else showShortMsg(MSLocalizedString("common.share.fail.text"));
}

void ZVOutsideShareViewController::umShareFinish(const sh::ShareResponse& response) {
    // No mid is compared here, so being visible is the only test of whether the answer concerns
    // this screen.
    if (!isViewAppear) return;
    if (response.responseCode == sh::kResponseSuccess) shareOK();
    else showShortMsg(MSLocalizedString("common.share.fail.text"));
}

// Ends a successful share, either with the red packet or with the short success message.
void ZVOutsideShareViewController::shareOK() {
    endLoadingAnimation();
    // The reward is accepted as a number or as text: 1, 1.0 and "1" count, while null, true or any
    // other value do not.
    const bool reward = shareReward.is_number() ? shareReward.get<double>() == 1
                                                : (shareReward.is_string() && shareReward.get<std::string>() == "1");
    const double distance = runnerModel && runnerModel->distance ? *runnerModel->distance : 0;
    // The red packet needs a reward from the server and a record of today, and a walk must also
    // reach 1000: at 999 it gets the success message. A run or a ride has no least distance.
    if (reward && isTodayRecord && (kind() != 4 || distance >= 1000)) drawShareRewardShow();
    else showShortMsg(MSLocalizedString("common.share.success.text"));
}

void ZVOutsideShareViewController::drawShareRewardShow() {
    // The popup reads these values by name, so the keys must stay as they are spelled,
    // "shareSouce" included.
    const Json rewards = {{"re_title", "分享了运动记录\n获得红包一个"}, {"re_after_title", ""}};
    auto popup = ui::ScreenFactory::create(
        "ZVRewardViewController", {{"rewardsDic", rewards}, {"rewardType", 2}, {"shareSouce", std::string("运动")}});
    if (!popup) {
        // No red-packet popup in this build: the share still went out.
        showShortMsg(MSLocalizedString("common.share.success.text"));
        return;
    }
    ZVControllerAnimationMgr::presentWithDownSpring(*this, std::move(popup));
}
