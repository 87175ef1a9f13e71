#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/im/im_types.h"

// The client's stanzas: what goes on the wire and how answers are read.
// Used on the IM thread only.
typedef struct _xmpp_ctx_t xmpp_ctx_t;
typedef struct _xmpp_stanza_t xmpp_stanza_t;

namespace platform::im {

// The library writes with plain send(), and a peer that has closed the
// connection raises SIGPIPE in the writing thread, which ends the process.
// Held around every use of the library on a thread: SIGPIPE is blocked there,
// and one the scope raised is taken before the thread's mask comes back, so
// the write gives EPIPE and nothing else.
class ImPipeSignalScope {
public:
    ImPipeSignalScope();
    ~ImPipeSignalScope();
    ImPipeSignalScope(const ImPipeSignalScope&) = delete;
    ImPipeSignalScope& operator=(const ImPipeSignalScope&) = delete;

private:
    unsigned long long savedMask_[16];  // the thread's sigset_t
    bool wasBlocked_ = false;
    bool wasPending_ = false;
};

// The library, started once for the process.
void imLibraryInitialize();

// The library's SHA-1 works in one static block, so two threads hashing at
// once spoil each other's digests: two sign-ins at the same moment (two
// clients, or a client and an account being set up) send wrong SCRAM proofs
// and are refused as if the password were wrong. Held around every call
// that may hash: making a context (its random seed), and a connection's
// sign-in until it is signed in.
std::mutex& imLibraryHashLock();

inline constexpr const char* kImPayloadNs = "urn:zelvo:im:message:1";
inline constexpr const char* kImPushNs = "urn:zelvo:im:push:1";
inline constexpr const char* kImDeviceNs = "urn:zelvo:im:device:1";
inline constexpr const char* kImBlockedGroupsNs = "urn:zelvo:im:blocked-groups:1";
inline constexpr const char* kImCallNs = "urn:zelvo:im:call:1";
// The upload service's form (in its service discovery) naming its origin.
inline constexpr const char* kImFileShareFormType = "urn:zelvo:im:file-share:1";

// "user@host/resource" -> "user@host"; -> "user".
std::string imBare(const std::string& jid);
std::string imNode(const std::string& jid);
std::string imResource(const std::string& jid);
// A user name or group id we accept: 1 to 64 of a-z, 0-9, '_', '-', '.'.
bool imIsValidNode(const std::string& node);

// A message with our payload (bodies, extension, time), a plain body for
// other clients and the receipt and marker requests.
xmpp_stanza_t* imMessageStanza(xmpp_ctx_t* ctx, const ImMessage& message, const std::string& toJid);
// An incoming message with our payload; false for anything else. `domain`
// tells a room's address from a user's.
bool imParseMessage(xmpp_stanza_t* stanza, const std::string& domain, const std::string& me, ImMessage& out);
// A message's payload (JSON: bodies, ext, ts, encrypted) into `m`: bodies,
// extension, time and the encryption flag, each field read by its kind;
// false for text that is no payload or holds no body. Never throws.
bool imReadPayload(const std::string& text, ImMessage& m);
// An id we keep as a peer sent it: 1 to 64 of A-Z, a-z, 0-9, '_', '-' (it
// names the message's files on this device).
bool imIsSafeMessageId(const std::string& id);
bool imIsDelayed(xmpp_stanza_t* stanza);
// The server's stamp of a message it kept for later (XEP-0203), in
// milliseconds since 1970, at the last millisecond the stamp covers (999 of a
// whole-second stamp); 0 without one or when it does not read as a time.
std::int64_t imDelayStampMs(xmpp_stanza_t* stanza);
// The defined condition of an error answer ("item-not-found", ...).
std::string imStanzaErrorCondition(xmpp_stanza_t* stanza);
// An error answer to a request (which may come without a sender).
xmpp_stanza_t* imErrorReply(xmpp_ctx_t* ctx, xmpp_stanza_t* request, const char* id, const char* type,
                            const char* condition);

// A call's signal to a user: a headline, which the server hands only to the
// user's phones online now and never keeps for later. `id` names the stanza.
struct ImCallSignal;
xmpp_stanza_t* imCallStanza(xmpp_ctx_t* ctx, const std::string& toJid, const std::string& id,
                            const ImCallSignal& signal);
// A stanza's call signal; false when it carries none (or a malformed one).
bool imParseCallSignal(xmpp_stanza_t* stanza, ImCallSignal& out);

// HTTP file upload (XEP-0363).
struct ImUploadSlot {
    std::string putUrl;
    std::string getUrl;
    std::vector<std::pair<std::string, std::string>> headers;
};
xmpp_stanza_t* imUploadSlotRequest(xmpp_ctx_t* ctx, const std::string& service, const std::string& fileName,
                                   std::int64_t size, const std::string& contentType);
bool imParseUploadSlot(xmpp_stanza_t* answer, ImUploadSlot& slot);

// Private XML storage (XEP-0049) of the push options.
xmpp_stanza_t* imPrivateGet(xmpp_ctx_t* ctx, const char* element, const char* ns);
xmpp_stanza_t* imPrivateSetPush(xmpp_ctx_t* ctx, const ImPushOptions& options);
// The device's push token, kept with the account.
xmpp_stanza_t* imPrivateSetDevice(xmpp_ctx_t* ctx, const std::string& token);
bool imParsePrivatePush(xmpp_stanza_t* answer, ImPushOptions& out);
// ... and of the groups whose messages the account blocks (ids as JSON).
xmpp_stanza_t* imPrivateSetBlockedGroups(xmpp_ctx_t* ctx, const std::vector<std::string>& groupIds);
// False when nothing is stored (or the answer is an error); `out` is then unchanged.
bool imParsePrivateBlockedGroups(xmpp_stanza_t* answer, std::vector<std::string>& out);
Json imPushToJson(const ImPushOptions& options);
ImPushOptions imPushFromJson(const Json& json);

// Files.
std::optional<std::int64_t> imFileSize(const std::string& path);
std::string imFileName(const std::string& path);
std::string imContentType(const ImMessageBody& body);
// A file-name extension safe to put on a local file (".jpg"), or "".
std::string imSafeExtension(const std::string& name);
// Where a message's attachment (or its thumbnail) is kept: a file of the
// attachments folder beside the store, named by the message id; "" when
// that id is not a safe one or the path would lie outside the folder.
std::string imAttachmentTarget(const std::string& storePath, const std::string& messageId, bool thumbnail,
                               const std::string& nameForExtension);
// Whether the body still has a file for the server: its attachment, or a
// video's first picture (shown by receivers until they fetch the video).
bool imNeedsUpload(const ImMessageBody& body, bool* thumbnail = nullptr);
// The text other clients show for a message.
std::string imFallbackText(const std::vector<ImMessageBody>& bodies);

}  // namespace platform::im
