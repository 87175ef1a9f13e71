/*
 * Creates and deletes accounts on an XMPP server by signing in as its administrator and running an
 * ad-hoc command there. The public functions check their arguments and pass to imRunAdminCommand,
 * which blocks the caller and turns the library's event loop until the callbacks report an end or
 * the time runs out. The callbacks follow one another: signed in, command started, form filled in,
 * command completed. They share one ImProvisioning, which also carries the result. Adding an
 * account that exists starts a second command on the same connection, which sets its password.
 */
#include "platform/im/im_account.h"

#include <strophe.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "platform/im/im_wire.h"
#include "platform/runtime/crypto.h"

namespace platform::im {

namespace {

// Names fixed by the XMPP protocol, which the server matches literally. The handlers also compare
// the current node with them to choose the form's fields and the next step.
constexpr const char* kImCommandsNs = "http://jabber.org/protocol/commands";
constexpr const char* kImAddUser = "http://jabber.org/protocol/admin#add-user";
constexpr const char* kImChangePassword = "http://jabber.org/protocol/admin#change-user-password";
constexpr const char* kImDeleteUser = "http://jabber.org/protocol/admin#delete-user";

// The state of one run. It lives on the stack of imRunAdminCommand and the callbacks get its
// address, so the connection must be released before that function returns.
struct ImProvisioning {
    xmpp_ctx_t* ctx = nullptr;
    xmpp_conn_t* conn = nullptr;
    std::string domain, jid, password;
    std::string node;  // the command in progress
    const char* firstNode = kImAddUser;
    // Until this is set, the loop in imRunAdminCommand takes the library's hash lock for every
    // round.
    bool signedIn = false;
    bool done = false;
    // Begins as a failure, so a connection that cannot even be started returns this error
    // unchanged. Only a completed command clears it.
    std::optional<ImError> error = ImError{ImErrorCode::ServerNotReachable, "the IM server cannot be reached"};
};

void imProvisionStart(ImProvisioning& p, const char* node);

// Builds one form field with its value inside. Children are added without cloning (the 0), which
// hands them to their parent, so releasing the outermost stanza frees the whole tree.
xmpp_stanza_t* imProvisionField(xmpp_ctx_t* ctx, const char* var, const std::string& value) {
    xmpp_stanza_t* f = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(f, "field");
    xmpp_stanza_set_attribute(f, "var", var);
    xmpp_stanza_t* v = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(v, "value");
    xmpp_stanza_t* t = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text(t, value.c_str());
    xmpp_stanza_add_child_ex(v, t, 0);
    xmpp_stanza_add_child_ex(f, v, 0);
    return f;
}

// The result and done are set before the disconnect, because the disconnect event must find the
// run finished and leave the result alone.
void imProvisionFinish(ImProvisioning& p, std::optional<ImError> error) {
    p.error = std::move(error);
    p.done = true;
    xmpp_disconnect(p.conn);
}

// The command's answer once the form went in: done, or (for an account that
// exists) on to setting its password.
int imProvisionCompleted(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data) {
    auto& p = *static_cast<ImProvisioning*>(data);
    const char* type = xmpp_stanza_get_type(stanza);
    xmpp_stanza_t* command = xmpp_stanza_get_child_by_name_and_ns(stanza, "command", kImCommandsNs);
    xmpp_stanza_t* note = command ? xmpp_stanza_get_child_by_name(command, "note") : nullptr;
    const char* noteType = note ? xmpp_stanza_get_attribute(note, "type") : nullptr;
    // A command can fail in two ways: as an error stanza, or as a normal result that carries a
    // note of type error. Both have to be looked at.
    const bool failed = !type || std::string(type) != "result" || (noteType && std::string(noteType) == "error");
    if (!failed) {
        imProvisionFinish(p, std::nullopt);
    } else if (p.node == kImAddUser && type && std::string(type) == "result") {
        // Reached only when add-user answered with a result holding an error note; an error stanza
        // such as forbidden goes to the branch below. The call changes p.node, so a failure of the
        // second command cannot come back here.
        imProvisionStart(p, kImChangePassword);  // it exists: give it this password
    } else {
        // A failure told only by a note may have no condition to name, and then the command's node
        // stands in the message instead.
        const std::string condition = imStanzaErrorCondition(stanza);
        imProvisionFinish(p, ImError{condition == "forbidden" ? ImErrorCode::NotAllowed : ImErrorCode::Other,
                                     "the IM server refused the account: " + (condition.empty() ? p.node : condition)});
    }
    // Returning 0 removes the handler. A second command registers it again under the same id.
    return 0;
}

// The command's form came: fill it in.
int imProvisionForm(xmpp_conn_t* conn, xmpp_stanza_t* stanza, void* data) {
    auto& p = *static_cast<ImProvisioning*>(data);
    const char* type = xmpp_stanza_get_type(stanza);
    xmpp_stanza_t* command = xmpp_stanza_get_child_by_name_and_ns(stanza, "command", kImCommandsNs);
    // The session id ties the filled-in form to the command just started. Without one there is
    // nothing to complete, so its absence counts as a refusal.
    const char* session = command ? xmpp_stanza_get_attribute(command, "sessionid") : nullptr;
    if (!type || std::string(type) != "result" || !session) {
        const std::string condition = imStanzaErrorCondition(stanza);
        imProvisionFinish(p, ImError{condition == "forbidden" ? ImErrorCode::NotAllowed : ImErrorCode::Other,
                                     "the IM server refused its administrator: " + condition});
        return 0;
    }
    xmpp_stanza_t* iq = xmpp_iq_new(p.ctx, "set", "zelvo-provision-complete");
    xmpp_stanza_set_to(iq, p.domain.c_str());
    xmpp_stanza_t* c = xmpp_stanza_new(p.ctx);
    xmpp_stanza_set_name(c, "command");
    xmpp_stanza_set_ns(c, kImCommandsNs);
    xmpp_stanza_set_attribute(c, "node", p.node.c_str());
    xmpp_stanza_set_attribute(c, "sessionid", session);
    xmpp_stanza_set_attribute(c, "action", "complete");
    xmpp_stanza_t* x = xmpp_stanza_new(p.ctx);
    xmpp_stanza_set_name(x, "x");
    xmpp_stanza_set_ns(x, "jabber:x:data");
    xmpp_stanza_set_type(x, "submit");
    xmpp_stanza_add_child_ex(x, imProvisionField(p.ctx, "FORM_TYPE", "http://jabber.org/protocol/admin"), 0);
    // The forms differ by command: deleting takes a list field, accountjids, and no password; the
    // other two take accountjid and a password, and only adding wants the password repeated.
    if (p.node == kImDeleteUser) {
        xmpp_stanza_add_child_ex(x, imProvisionField(p.ctx, "accountjids", p.jid), 0);
    } else {
        xmpp_stanza_add_child_ex(x, imProvisionField(p.ctx, "accountjid", p.jid), 0);
        xmpp_stanza_add_child_ex(x, imProvisionField(p.ctx, "password", p.password), 0);
    }
    if (p.node == kImAddUser) xmpp_stanza_add_child_ex(x, imProvisionField(p.ctx, "password-verify", p.password), 0);
    xmpp_stanza_add_child_ex(c, x, 0);
    xmpp_stanza_add_child_ex(iq, c, 0);
    xmpp_id_handler_add(conn, imProvisionCompleted, "zelvo-provision-complete", &p);
    xmpp_send(conn, iq);
    // Sending does not take over the stanza, so the reference held here is given up, and the
    // children go with it.
    xmpp_stanza_release(iq);
    return 0;
}

// Sends the first half of a command, which asks the server for its form. The node is kept in p
// because the handlers of both answers need to know which command they belong to.
void imProvisionStart(ImProvisioning& p, const char* node) {
    p.node = node;
    xmpp_stanza_t* iq = xmpp_iq_new(p.ctx, "set", "zelvo-provision-execute");
    xmpp_stanza_set_to(iq, p.domain.c_str());
    xmpp_stanza_t* c = xmpp_stanza_new(p.ctx);
    xmpp_stanza_set_name(c, "command");
    xmpp_stanza_set_ns(c, kImCommandsNs);
    xmpp_stanza_set_attribute(c, "node", node);
    xmpp_stanza_set_attribute(c, "action", "execute");
    xmpp_stanza_add_child_ex(iq, c, 0);
    xmpp_id_handler_add(p.conn, imProvisionForm, "zelvo-provision-execute", &p);
    xmpp_send(p.conn, iq);
    xmpp_stanza_release(iq);
}

void imProvisionConnection(xmpp_conn_t*, xmpp_conn_event_t status, int, xmpp_stream_error_t*, void* data) {
    auto& p = *static_cast<ImProvisioning*>(data);
    if (status == XMPP_CONN_CONNECT) {
        // From here on the loop stops taking the hash lock, as signing in is over.
        p.signedIn = true;
        imProvisionStart(p, p.firstNode);
        return;
    }
    if (status == XMPP_CONN_DISCONNECT || status == XMPP_CONN_FAIL) {
        // Once done is set, the result stored by imProvisionFinish stands and the closing of the
        // connection does not touch it.
        if (!p.done && p.error && p.error->code == ImErrorCode::ServerNotReachable)
            p.error = ImError{ImErrorCode::AuthenticationFailure, "the IM server refused its administrator"};
        p.done = true;
    }
}

}  // namespace

namespace {

// Returns nothing on success. The caller is held for up to timeoutSeconds, plus about a quarter of
// a second at most for closing (50 rounds of 5 ms).
std::optional<ImError> imRunAdminCommand(const ImServerAddress& server, const std::string& username,
                                         const std::string& password, const char* node, double timeoutSeconds) {
    imLibraryInitialize();
    // On the caller's thread (a test's, a server's handler): a server that
    // closes first must not end the caller's process.
    ImPipeSignalScope pipeSignal;
    ImProvisioning p;
    p.firstNode = node;
    p.domain = server.domain;
    p.jid = username + "@" + server.domain;
    p.password = password;
    std::unique_lock hashing(imLibraryHashLock());
    p.ctx = xmpp_ctx_new(nullptr, nullptr);
    p.conn = xmpp_conn_new(p.ctx);
    xmpp_conn_set_flags(p.conn, XMPP_CONN_FLAG_DISABLE_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    // A resource of its own: two set-ups at once under one full address would
    // have the server close the first as replaced.
    const std::string admin =
        server.adminUser + "@" + server.domain + "/provisioning-" + platform::crypto::uuidString();
    xmpp_conn_set_jid(p.conn, admin.c_str());
    xmpp_conn_set_pass(p.conn, server.adminPassword.c_str());
    const bool started = xmpp_connect_client(p.conn, server.host.c_str(), static_cast<unsigned short>(server.port),
                                             imProvisionConnection, &p) == XMPP_EOK;
    // Released before the loop, which takes the same lock again for each round of the sign-in;
    // other users of the library get their turn between rounds.
    hashing.unlock();
    if (started) {
        // The deadline is on the steady clock, so setting the system's time does not move it. A
        // timeout of 2.5 becomes 2500 ms.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
        while (!p.done && std::chrono::steady_clock::now() < until) {
            if (p.signedIn) {
                xmpp_run_once(p.ctx, 5);
            } else {
                // Short rounds: the lock is held while the library waits.
                std::lock_guard signingIn(imLibraryHashLock());
                xmpp_run_once(p.ctx, 1);
            }
        }
        if (!p.done) p.error = ImError{ImErrorCode::ServerTimeout, "the IM server did not answer in time"};
        // These last rounds let the stream close properly, and they can still call
        // imProvisionConnection. After a timeout done is not yet set, but the error is
        // ServerTimeout by then, which that callback does not replace.
        if (!xmpp_conn_is_disconnected(p.conn)) {
            xmpp_disconnect(p.conn);
            for (int i = 0; i < 50 && !xmpp_conn_is_disconnected(p.conn); ++i) xmpp_run_once(p.ctx, 5);
        }
    }
    // The connection goes before the context it was made from.
    xmpp_conn_release(p.conn);
    xmpp_ctx_free(p.ctx);
    return p.error;
}

}  // namespace

// Arguments are checked before any connection is made. Calling this for an account that exists
// gives it the new password, so a repeated call does no harm to the account.
std::optional<ImError> provisionImAccount(const ImServerAddress& server, const std::string& username,
                                          const std::string& password, double timeoutSeconds) {
    if (!imIsValidNode(username) || password.empty())
        return ImError{ImErrorCode::InvalidArgument, "a user name and a password are needed"};
    if (server.adminUser.empty() || server.adminPassword.empty())
        return ImError{ImErrorCode::NotAllowed, "no administrator of the IM server is set"};
    return imRunAdminCommand(server, username, password, kImAddUser, timeoutSeconds);
}

std::optional<ImError> deleteImAccount(const ImServerAddress& server, const std::string& username,
                                       double timeoutSeconds) {
    if (!imIsValidNode(username)) return ImError{ImErrorCode::InvalidArgument, "a user name is needed"};
    if (server.adminUser.empty() || server.adminPassword.empty())
        return ImError{ImErrorCode::NotAllowed, "no administrator of the IM server is set"};
    // The empty password is never sent, since the form for deleting has no such field.
    return imRunAdminCommand(server, username, "", kImDeleteUser, timeoutSeconds);
}

}  // namespace platform::im
