#include "platform/im/im_account.h"

#include <strophe.h>

#include <chrono>
#include <mutex>

#include "platform/im/im_wire.h"

namespace platform::im {

namespace {

std::once_flag gImAccountLibraryOnce;

struct ImRegistration {
    xmpp_ctx_t* ctx = nullptr;
    xmpp_conn_t* conn = nullptr;
    std::string username, password;
    bool done = false;
    bool sent = false;
    std::optional<ImError> error = ImError{ImErrorCode::ServerNotReachable, "the IM server cannot be reached"};
};

int imRegistrationAnswer(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* data) {
    auto* r = static_cast<ImRegistration*>(data);
    const char* type = xmpp_stanza_get_type(stanza);
    if (type && std::string(type) == "result") {
        r->error.reset();
    } else {
        const std::string condition = imStanzaErrorCondition(stanza);
        r->error = condition == "conflict" ? ImError{ImErrorCode::Conflict, "the IM account exists already"}
                   : condition == "not-allowed" || condition == "forbidden"
                       ? ImError{ImErrorCode::NotAllowed, "the IM server refused the registration"}
                       : ImError{ImErrorCode::Other, "the IM server refused the registration: " + condition};
    }
    r->done = true;
    xmpp_disconnect(conn);
    return 0;
}

int imRegistrationFeatures(xmpp_conn_t* conn, xmpp_stanza_t*, void* data) {
    auto* r = static_cast<ImRegistration*>(data);
    if (r->sent) return 0;
    r->sent = true;
    xmpp_stanza_t* iq = xmpp_iq_new(r->ctx, "set", "zelvo-register");
    xmpp_stanza_t* q = xmpp_stanza_new(r->ctx);
    xmpp_stanza_set_name(q, "query");
    xmpp_stanza_set_ns(q, "jabber:iq:register");
    for (auto [name, value] : {std::pair{"username", &r->username}, std::pair{"password", &r->password}}) {
        xmpp_stanza_t* e = xmpp_stanza_new(r->ctx);
        xmpp_stanza_set_name(e, name);
        xmpp_stanza_t* t = xmpp_stanza_new(r->ctx);
        xmpp_stanza_set_text(t, value->c_str());
        xmpp_stanza_add_child_ex(e, t, 0);
        xmpp_stanza_add_child_ex(q, e, 0);
    }
    xmpp_stanza_add_child_ex(iq, q, 0);
    xmpp_id_handler_add(conn, imRegistrationAnswer, "zelvo-register", r);
    xmpp_send(conn, iq);
    xmpp_stanza_release(iq);
    return 0;
}

void imRegistrationConnection(xmpp_conn_t* conn, xmpp_conn_event_t status, int, xmpp_stream_error_t*, void* data) {
    auto* r = static_cast<ImRegistration*>(data);
    if (status == XMPP_CONN_RAW_CONNECT) {
        xmpp_handler_add(conn, imRegistrationFeatures, "http://etherx.jabber.org/streams", "features", nullptr, r);
        xmpp_conn_open_stream_default(conn);
        return;
    }
    if (status == XMPP_CONN_DISCONNECT || status == XMPP_CONN_FAIL) r->done = true;
}

}  // namespace

std::optional<ImError> registerImAccount(const ImServerAddress& server, const std::string& username,
                                         const std::string& password, double timeoutSeconds) {
    if (!imIsValidNode(username) || password.empty())
        return ImError{ImErrorCode::InvalidArgument, "a user name and a password are needed"};
    std::call_once(gImAccountLibraryOnce, [] { xmpp_initialize(); });
    ImRegistration r;
    r.username = username;
    r.password = password;
    r.ctx = xmpp_ctx_new(nullptr, nullptr);
    r.conn = xmpp_conn_new(r.ctx);
    xmpp_conn_set_flags(r.conn, XMPP_CONN_FLAG_DISABLE_TLS);
    xmpp_conn_set_jid(r.conn, server.domain.c_str());
    if (xmpp_connect_raw(r.conn, server.host.c_str(), static_cast<unsigned short>(server.port),
                         imRegistrationConnection, &r) == XMPP_EOK) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
        while (!r.done && std::chrono::steady_clock::now() < until) xmpp_run_once(r.ctx, 10);
        if (!r.done) r.error = ImError{ImErrorCode::ServerTimeout, "the IM server did not answer in time"};
        if (!xmpp_conn_is_disconnected(r.conn)) {
            xmpp_disconnect(r.conn);
            for (int i = 0; i < 50 && !xmpp_conn_is_disconnected(r.conn); ++i) xmpp_run_once(r.ctx, 5);
        }
    }
    xmpp_conn_release(r.conn);
    xmpp_ctx_free(r.ctx);
    return r.error;
}

}  // namespace platform::im
