#include "social/follow/zv_list_answer.h"

#include "api/kit/ms_base_result.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/widgets/hud.h"

namespace {

// A failed request: the server's refusal in its words (or ours when it gave
// none); an answer that came but could not be read; nothing of our own for
// a request that got no answer or a session that ended.
ZVListAnswer failed(const MSBaseResult& r) {
    ZVListAnswer out;
    const auto& e = r.error;
    if (!e || e->httpError == MSHttpCodeTokenTimeout || e->httpError == MSHttpCodeCancelled) return out;
    if (!e->data.is_null()) {
        out.problem = e->msg && !e->msg->empty() ? *e->msg : MSLocalizedString("ZVSocialList.refused.msg");
    } else if (e->httpStatus != 0) {
        out.problem = MSLocalizedString("ZVSocialList.badAnswer.msg");
    }
    MSLog::logI("list request failed: %@", e->description());
    return out;
}

}  // namespace

void ZVListAnswer::tell(platform::ui::View& over) const {
    if (problem.empty()) return;
    auto hud = platform::widgets::ProgressHUD::showHUDAddedTo(&over, true);
    if (!hud) return;
    hud->setMode(platform::widgets::HUDMode::Text);
    hud->detailsLabelFont = platform::Font::systemFont(15);
    hud->setDetailsLabelText(problem);
    hud->hide(true, kSeconds);
}

ZVListAnswer ZVListAnswer::readAny(const MSBaseResult& r, std::initializer_list<const char*> keys) {
    if (!r.success) return failed(r);
    ZVListAnswer out;
    Json lists = Json::object();
    bool bad = !r.data.is_object();
    for (const char* key : keys) {
        if (bad || !r.data.contains(key)) continue;
        if (r.data[key].is_array()) lists[key] = r.data[key];
        else bad = true;
    }
    if (bad || lists.empty()) {
        MSLog::logI("list answer without its list");
        out.problem = MSLocalizedString("ZVSocialList.badAnswer.msg");
        return out;
    }
    out.ok = true;
    out.list = std::move(lists);
    return out;
}

ZVListAnswer ZVListAnswer::read(const MSBaseResult& r, const char* key) {
    ZVListAnswer out = readAny(r, {key});
    if (out.ok) out.list = Json(out.list[key]);
    return out;
}
