#pragma once
// The account manager's data-access object: the endpoint rows of api/dao and
// the Facebook and Twitter sign-ins, which drive the sign-in kits.
#include "api/dao/zv_account_nwdao.h"

class ZVAccountNWDAO : public ZVAccountEndpointNWDAO {
public:
    // Twitter: the kit's sign-in, then the connect form (name, token,
    // secret, twitter_id, auth = JSON text of the OAuth Echo headers).
    static void loginWithTwitter(Success success, Fail fail);
    static void connectTwitter(const Json& form, Success success, Fail fail);
    // Facebook: the kit's sign-in (native when the app is installed, else
    // the web dialog), the graph profile, then the connect form
    // (facebook_uid, access_token). `fail` may get a null error.
    static void loginWithFacebook(Success success, Fail fail);
    static void fbGetProfileSuccess(Success success, Fail fail);
    static void connectFacebook(const Json& form, Success success, Fail fail);
};
