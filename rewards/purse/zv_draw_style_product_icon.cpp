// The withdraw-style screen's product picture of the mall entry.
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_mall_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/user/user_model.h"
#include "platform/widgets/remote_image.h"
#include "rewards/purse/zv_draw_style_view_controller.h"

namespace {
// Sent with the icon request and compared with the answer's mid, so both places must use the same
// value.
constexpr std::int64_t kProductIconMid = 1;
}

void ZVDrawStyleViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_PRODUCT", &ZVDrawStyleViewController::msGetProductIconFinished);
}

void ZVDrawStyleViewController::getProductIcon() {
    ZVUserInstance::mallMgr()->getProductOfMid(
        kProductIconMid, ZVDataSolver::getProductIconWithUserID(UserModel::shareUserModel()->userID));
}

void ZVDrawStyleViewController::msGetProductIconFinished(const MSBaseResult& result) {
    // This test comes first so that an answer carrying another mid neither stops the loading
    // animation nor changes the picture.
    if (result.mid != kProductIconMid) return;
    endLoadingAnimation();
    // The animation has already ended here, so a failed answer stops it too and the old picture
    // stays.
    if (!result.success || !goodsIV) return;
    // A missing list becomes a default Json, which the array test below turns away. Only the first
    // icon of the first entry is used.
    const Json& infos = result.data.is_object() && result.data.contains("infos") ? result.data["infos"] : Json();
    if (!infos.is_array() || infos.empty() || !infos[0].is_object()) return;
    const Json& icons = infos[0].contains("iconurls") ? infos[0]["iconurls"] : Json();
    if (!icons.is_array() || icons.empty() || !icons[0].is_string()) return;
    platform::widgets::setImageWithUrl(*goodsIV, icons[0].get<std::string>());
}
