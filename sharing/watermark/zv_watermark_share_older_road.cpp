// The watermark share screen's older form-request road of the circle topic.
#include "api/legacy/zv_form_data_request.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "sharing/watermark/zv_watermark_share_view_controller.h"

void ZVWatermarkShareViewController::requestFinished(platform::net::FormRequest& request) {
    MSLOG_INFO("enter requestFinished ");
    // A body that is not a JSON object becomes an empty one, so handleRequestDic gets an object
    // and the lookups below simply find nothing.
    Json dic = platform::parseJson(request.responseString());
    if (!dic.is_object()) dic = Json::object();
    const Json msg = dic.contains("msg") ? dic["msg"] : Json();
    MSLOG_INFO("edit activity msg==%@", msg.is_string() ? msg.get<std::string>() : msg.dump());
    handleRequestDic(dic);
    // Requests are told apart by address, so only the answer to the current topicRequest leads on
    // to sharing.
    if (topicRequest && &request == topicRequest.get()) {
        const Json code = dic.contains("code") ? dic["code"] : Json();
        // The code is accepted as the text "0" or the integer 0.
        const bool ok =
            (code.is_string() && code.get<std::string>() == "0") || (code.is_number_integer() && code.get<long>() == 0);
        if (ok && dic.contains("share_url") && dic["share_url"].is_string())
            shareUrl = dic["share_url"].get<std::string>();
        // Sharing goes ahead even when the topic failed; shareUrl then keeps its earlier value.
        shareWithThirdparty();
    }
    MSLOG_INFO("exit requestFinished ");
}

void ZVWatermarkShareViewController::requestFailed(platform::net::FormRequest&) { endLoadingAnimation(); }
