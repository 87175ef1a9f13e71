/*
 * Shows the kind catalogue as a grid of toggles and keeps the choice as a list of kind ids. On the
 * first appearance the catalogue is either already in ZVKindModel or is requested, and both ways
 * end in build, which turns the profile's favourite names into ids and lays out the views. A tap
 * changes selection_, and refresh then redraws the marks from it. Ids become names again in
 * resultText, whose text completion stores before leaving. viewDidLoad must run before build,
 * because build reads user_.
 */
#include "profile/edit/zv_user_info_modify_fav_sport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/social/zv_shared_memory_store.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/widgets/remote_image.h"

namespace ui = platform::ui;
using platform::Rect;

namespace {

constexpr const char* kFavSportsKey = "lovesports";

// Splits on "," and drops empty pieces, so "a,,b" gives "a" and "b", and an empty text gives no
// names. Spaces are kept as part of a name.
std::vector<std::string> favSportNames(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The bound includes text.size() so that the last piece, which has no comma after it, is
    // handled by the same body; start then becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// A kind whose id is not a JSON number has no id here, and both loops in build skip it. Reading
// through double accepts 3 and 3.0 alike as 3.
std::optional<int> favSportId(const ZVKindModel& kind) {
    if (!kind.kindID.is_number()) return std::nullopt;
    return static_cast<int>(kind.kindID.get<double>());
}

}  // namespace

ZVUserInfoModifyFavSport::ZVUserInfoModifyFavSport() {
    setClassName(kClassName);
    showModel = kShowNone;
    bindOutlet("kindScrollView", kindScrollView);
    bindOutlet("mContentTitleLabel", mContentTitleLabel);
    bindOutlet("mTitleLabel", mTitleLabel);
    bindOutlet("completeClick", completeClickBtn);
    bindOutlet("cancelClick", cancelClickBtn);
    bindAction("completeClick:", [this](ui::Responder*) { completeClick(); });
    bindAction("cancelClick:", [this](ui::Responder*) { cancelClick(); });
    bindAction("backLastView:", [this](ui::Responder*) { cancelClick(); });
}

void ZVUserInfoModifyFavSport::registerScreen() {
    ui::ScreenFactory::registerClass<ZVUserInfoModifyFavSport>(kClassName);
}

void ZVUserInfoModifyFavSport::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    if (auto sv = kindScrollView.lock()) sv->setBackgroundColor(platform::Color::clear());
    selection_.clear();
    // build compares this user's loveSports with the catalogue, so the user has to be set before
    // the first appearance.
    user_ = UserModel::shareUserModel();
    // Nothing to choose from yet: completing would store an empty choice.
    if (auto b = completeClickBtn.lock()) b->setEnabled(false);
    msLangInit();
}

void ZVUserInfoModifyFavSport::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto l = mContentTitleLabel.lock())
        l->setText(MSLocalizedString("ZVUserInfoModifyFavSport.mContentTitleLabel.text"));
    if (auto l = mTitleLabel.lock()) l->setText(MSLocalizedString("ZVUserInfoModifyFavSport.mTitleLabel.text"));
    if (auto b = completeClickBtn.lock())
        b->setTitle(MSLocalizedString("ZVUserInfoModifyFavSport.completeClick.title"));
}

void ZVUserInfoModifyFavSport::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_KIND_LIST", &ZVUserInfoModifyFavSport::msGetKindListFinished);
}

void ZVUserInfoModifyFavSport::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The grid is built for the first appearance only; a second build would add every icon and
    // button to the scroll view again.
    if (appeared_) return;
    appeared_ = true;
    if (!ZVKindModel::shareKindModels().empty()) {
        build();
        return;
    }
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->getKindListOfMid(tickets_.issue(kKindList), ZVDataSolver::getKindList());
}

void ZVUserInfoModifyFavSport::msGetKindListFinished(const MSBaseResult& r) {
    // An answer that the tickets do not accept must neither stop the loading animation nor build
    // the grid.
    if (!tickets_.take(r, kKindList)) return;
    endLoadingAnimation();
    if (r.success) ZVKindModel::setKindModels(ZVDataSolver::parseGetKindListData(r.data));
    // Runs after a failure too: with an empty catalogue the grid stays empty and the complete
    // button stays disabled.
    build();
}

void ZVUserInfoModifyFavSport::build() {
    built_ = true;
    // The profile's own favourites, whole names in their order.
    const std::string favourites = user_->loveSports.is_string() ? user_->loveSports.get<std::string>() : "";
    // Names form the outer loop so that selection_ follows the profile's order rather than the
    // catalogue's. A name without a matching kind is dropped, an id is taken once, and the list
    // stops growing at kMaxKinds.
    for (const auto& name : favSportNames(favourites)) {
        for (const auto& [key, kind] : ZVKindModel::shareKindModels()) {
            auto id = kind ? favSportId(*kind) : std::nullopt;
            if (!id || kind->introText() != name) continue;
            if (std::find(selection_.begin(), selection_.end(), *id) == selection_.end() &&
                selection_.size() < kMaxKinds)
                selection_.push_back(*id);
        }
    }
    MSLOG_INFO("favourite kinds preselected: %@", resultText());

    // The preselection above does not need the scroll view, so resultText is right even when there
    // is no grid to draw.
    auto sv = kindScrollView.lock();
    if (!sv) return;
    const auto& kinds = ZVKindModel::shareArrSortKindModels();
    int index = 0;
    for (const auto& kind : kinds) {
        auto id = kind ? favSportId(*kind) : std::nullopt;
        if (!id) continue;
        // index counts only the kinds that are shown, so a skipped kind leaves no gap. Index 5
        // gives column 1 and row 1, an icon at x 90, y 100 and a label at x 82, y 160.
        const int c = index % kColumns, r = index / kColumns;
        ++index;
        const Rect frame = Rect::make(c * kCellWidth + 10, r * kRowHeight + 10, 64, 64);
        auto icon = ui::make<ui::ImageView>(frame);
        if (kind->url) platform::widgets::setImageWithUrl(*icon, *kind->url);
        auto selected = ui::make<ui::ImageView>(frame);
        if (kind->hover_url) platform::widgets::setImageWithUrl(*selected, *kind->hover_url);
        // The hover picture lies exactly over the plain one; showing or hiding it is the whole
        // selection mark, and refresh finds it by kind id.
        selected->setHidden(true);
        selectedIcons_[*id] = selected;
        auto button = ui::makeButton(frame);
        button->tag = *id;
        // The button is kept in buttons_, which belongs to this screen, so a strong pointer in its
        // handler would make a cycle and keep both alive.
        std::weak_ptr<ZVUserInfoModifyFavSport> weak = weakAs<ZVUserInfoModifyFavSport>();
        const int kindId = *id;
        button->addTarget(
            this,
            [weak, kindId](ui::Control&) {
                if (auto self = weak.lock()) self->kindClicked(kindId);
            },
            ui::ControlEventTouchUpInside);
        buttons_[*id] = button;
        auto label = ui::makeLabel(Rect::make(c * kCellWidth + 2, r * kRowHeight + 70, 80, 20), 15,
                                   platform::Color::black().withAlpha(0.8), ui::TextAlignment::Center);
        label->setText(kind->introText());
        for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{icon, selected, button, label})
            sv->addSubview(v);
    }
    // Rounds up to whole rows: 5 kinds give (5 + 3) / 4 = 2 rows and a content height of 190. The
    // width of 320 is four columns of 80.
    const int rows = (index + kColumns - 1) / kColumns;
    sv->setContentSize({320, rows * kRowHeight + 10});
    sv->scrollEnabled = true;
    if (auto b = completeClickBtn.lock()) b->setEnabled(index > 0);
    refresh();
}

// Hides every mark before showing the selected ones, so a deselected kind needs no handling of its
// own. A selected id without an icon is passed over.
void ZVUserInfoModifyFavSport::refresh() {
    for (auto& [id, icon] : selectedIcons_) icon->setHidden(true);
    for (int id : selection_)
        if (auto it = selectedIcons_.find(id); it != selectedIcons_.end()) it->second->setHidden(false);
}

ui::Button* ZVUserInfoModifyFavSport::kindButton(int kindId) const {
    auto it = buttons_.find(kindId);
    return it == buttons_.end() ? nullptr : it->second.get();
}

// Toggles a kind. The limit applies only to a kind not yet selected, so with three chosen a fourth
// is refused with a message while any of the three can still be removed. Removing and choosing
// again moves a kind to the end of the order.
void ZVUserInfoModifyFavSport::kindClicked(int kindId) {
    lastTapped_ = kindId;
    auto it = std::find(selection_.begin(), selection_.end(), kindId);
    if (it == selection_.end() && selection_.size() >= kMaxKinds) {
        popSingleBtnMsg(MSLocalizedString("you can select at most three exercise types"), "");
        return;
    }
    if (it != selection_.end()) selection_.erase(it);
    else selection_.push_back(kindId);
    refresh();
}

std::string ZVUserInfoModifyFavSport::resultText() const {
    std::vector<Json> ids(selection_.begin(), selection_.end());
    return ZVKindModel::favouriteSportsText(ids);
}

void ZVUserInfoModifyFavSport::completeClick() {
    if (ZVKindModel::shareKindModels().empty()) return;  // nothing shown, nothing chosen
    // The text is stored before the pop, so it is already there when the screen below appears
    // again.
    ZVSharedMemoryStore::sharedInstance()->saveData(resultText(), kFavSportsKey);
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Leaves without touching the store, so the taps made here are lost. The back action is bound to
// this as well.
void ZVUserInfoModifyFavSport::cancelClick() {
    if (auto nav = navigationController()) nav->popViewController(true);
}
