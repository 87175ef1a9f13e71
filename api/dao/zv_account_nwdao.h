#pragma once
// The account, binding, connect and step-sync endpoints of the account
// manager. The account manager calls them through ZVAccountNWDAO
// (account/ops), which adds the Facebook and Twitter sign-ins that drive the
// sign-in kits.
// Class-level operations only; main thread (see zv_dao_rows.h).
#include "api/dao/zv_dao_rows.h"

// clang-format off
#define ZV_ACCOUNT_NWDAO_ROWS(ROW) \
    /* the signed-in user's profile (user_ids, get_hx = 1) */ \
    ROW(getUserInfo,       GET_USER_INFO,         on,  none,  -1) \
    /* the user's bound accounts (user_id) */ \
    ROW(getUserBind,       GET_BIND,              on,  none,  -1) \
    /* binds a phone, QQ or WeChat (user_id and phone_num, or qq_openid / weixin_openid with access_token) */ \
    ROW(addNewBind,        NEW_BIND,              on,  three, -1) \
    /* whether two accounts can be merged (user_id_a, user_id_b) */ \
    ROW(checkBind,         CHECK_BIND,            on,  three, -1) \
    /* the account of a QQ identity (open_id, access_token, type = "qq") */ \
    ROW(getUserIdByOpenId, GET_USER_ID_BY_OPENID, on,  none,  -1) \
    /* sign-in with QQ (open_id, access_token) */ \
    ROW(qqConnect,         QQ_CONNECT,            on,  all,   -1) \
    /* sign-in with WeChat (code, device_id) */ \
    ROW(wechatConnect,     WECHAT_CONNECT,        on,  all,   -1) \
    /* binds QQ to the signed-in account (open_id, access_token, user_id) */ \
    ROW(qqBind,            QQ_BIND,               on,  all,   -1) \
    /* binds WeChat to the signed-in account (code, user_id) */ \
    ROW(wechatBind,        WECHAT_BIND,           on,  all,   -1) \
    /* step upload for QQ (user_id) */ \
    ROW(syncStepsToQQ,     SYNC_STEP_TO_QQ,       on,  all,   -1) \
    /* step upload for WeChat (user_id) */ \
    ROW(syncStepsToWX,     SYNC_STEP_TO_WX,       on,  all,   -1) \
    /* merges the device's earlier account (combine_user_id, devide_user_id) */ \
    ROW(reportOldUserID,   REPORT_OLD_USER,       on,  none,  -1)
// clang-format on

class ZVAccountEndpointNWDAO {
public:
    using Success = ZVDaoSuccess;
    using Fail = ZVDaoFail;

    ZV_ACCOUNT_NWDAO_ROWS(ZV_DAO_ROW_DECLARE)

    static const ZVDaoTable& table();
};
