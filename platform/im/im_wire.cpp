/*
 * Builds the XMPP stanzas the client sends and reads those it receives into plain records, on top
 * of libstrophe. A builder returns a stanza whose reference belongs to the caller; the children
 * inside were handed over without a copy and are released with it. Parsers borrow the stanza they
 * get and report refused input through false, 0 or an empty string. An incoming message passes
 * imParseMessage, which checks the address, and imReadPayload, which checks the JSON; push options
 * and blocked groups make a round trip as JSON text in private storage. Beside these stand the
 * per-thread SIGPIPE scope, the library's start and hash lock, and helpers for addresses, ids and
 * files.
 */
#include "platform/im/im_wire.h"

#include <pthread.h>
#include <signal.h>
#include <strophe.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/im/im_call.h"
#include "platform/im/im_store.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"

namespace platform::im {

// The header keeps the mask as sixteen integers without naming sigset_t, and the constructor
// copies sizeof(sigset_t) bytes into them. A larger mask would be written past the array, so the
// build stops here instead.
static_assert(sizeof(sigset_t) <= sizeof(unsigned long long[16]), "a thread's signal mask fits the scope");

// Blocks SIGPIPE first and looks at the pending signals afterwards, so the two flags describe the
// state before any write inside the scope. The mask belongs to the thread, so the scope has to end
// on the thread that began it.
ImPipeSignalScope::ImPipeSignalScope() {
    sigset_t pipe, old, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    std::memcpy(savedMask_, &old, sizeof old);
    wasBlocked_ = sigismember(&old, SIGPIPE) == 1;
    sigemptyset(&pending);
    wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

ImPipeSignalScope::~ImPipeSignalScope() {
    // Returning without restoring is enough here: blocking an already blocked signal changed
    // nothing in the mask.
    if (wasBlocked_) return;  // the thread had it blocked before: its own to handle
    if (!wasPending_) {
        // Take the one our writes raised, so that unblocking does not deliver it.
        sigset_t pipe, pending;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigemptyset(&pending);
        // A zero timeout turns sigtimedwait into a poll: it takes a pending SIGPIPE or fails at
        // once, so the destructor does not wait. An interrupted call (EINTR) goes round again, and
        // any other failure ends the loop.
        const timespec now{0, 0};
        while (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1)
            if (sigtimedwait(&pipe, nullptr, &now) < 0 && errno != EINTR) break;
    }
    // The old mask comes back only after the pending signal was taken. In the other order, SIGPIPE
    // would be delivered at the moment of unblocking.
    sigset_t old;
    std::memcpy(&old, savedMask_, sizeof old);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// May be called from several threads: call_once lets one of them do the start, and the others wait
// until it has finished.
void imLibraryInitialize() {
    static std::once_flag once;
    std::call_once(once, [] { xmpp_initialize(); });
}

// A function-local static is created on first use and is the same object for each caller, so it
// also works during the start of other static objects.
std::mutex& imLibraryHashLock() {
    static std::mutex lock;
    return lock;
}

namespace {

// Upper limit for a payload's text, checked before the JSON parser sees it; exactly 65536 bytes
// still pass.
constexpr std::size_t kImMaxPayloadBytes = 64 * 1024;

// The library returns an allocated copy of the text, which must go back through xmpp_free with the
// stanza's own context. A null stanza, a missing text and an empty text all give "", so callers
// cannot tell them apart.
std::string imStanzaText(xmpp_stanza_t* stanza) {
    if (!stanza) return "";
    char* raw = xmpp_stanza_get_text(stanza);
    if (!raw) return "";
    std::string text = raw;
    xmpp_free(xmpp_stanza_get_context(stanza), raw);
    return text;
}

// The caller owns the one reference to the new element. Passing it to xmpp_stanza_add_child_ex
// with 0 as the last argument gives that reference to the parent, so it must not be released
// separately afterwards.
xmpp_stanza_t* imElement(xmpp_ctx_t* ctx, const char* name, const char* ns = nullptr) {
    xmpp_stanza_t* e = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(e, name);
    if (ns) xmpp_stanza_set_ns(e, ns);
    return e;
}

// The text goes in raw; the library escapes characters such as '<' and '&' when it writes the
// stanza out, so callers must not escape them first.
void imAddText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const std::string& text) {
    xmpp_stanza_t* t = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text_with_size(t, text.data(), text.size());
    xmpp_stanza_add_child_ex(parent, t, 0);
}

}  // namespace

// Cuts at the first slash because a resource may itself contain slashes: "a@b/c/d" gives "a@b",
// and imResource gives "c/d".
std::string imBare(const std::string& jid) {
    auto slash = jid.find('/');
    return slash == std::string::npos ? jid : jid.substr(0, slash);
}

// An '@' after the first slash belongs to the resource, not to a user name: "host/x@y" has no node
// and gives "". Callers that need a node see that through imIsValidNode, which refuses the empty
// string.
std::string imNode(const std::string& jid) {
    auto at = jid.find('@');
    auto slash = jid.find('/');
    if (at == std::string::npos || (slash != std::string::npos && slash < at)) return "";
    return jid.substr(0, at);
}

std::string imResource(const std::string& jid) {
    auto slash = jid.find('/');
    return slash == std::string::npos ? "" : jid.substr(slash + 1);
}

// Capital letters are refused, not lowered, so "Room1" fails while "room1" passes. The allowed set
// has no '@' or '/', so an accepted name cannot change how an address splits in imBare or imNode.
bool imIsValidNode(const std::string& node) {
    if (node.empty() || node.size() > 64) return false;
    return std::all_of(node.begin(), node.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    });
}

// A line break goes in only when some text stands before it: a text "hi" and a picture give "hi",
// a break, then "[image] " and the address. It uses remotePath, so the upload has to be finished
// before the stanza is built.
std::string imFallbackText(const std::vector<ImMessageBody>& bodies) {
    std::string text;
    for (const auto& b : bodies) {
        if (!text.empty()) text += "\n";
        switch (b.kind) {
            case ImBodyKind::Text: text += b.text; break;
            case ImBodyKind::Image: text += "[image] " + b.remotePath; break;
            case ImBodyKind::Video: text += "[video] " + b.remotePath; break;
            case ImBodyKind::Voice: text += "[voice] " + b.remotePath; break;
            case ImBodyKind::File: text += "[file] " + b.remotePath; break;
            case ImBodyKind::Location: text += "[location] " + b.address; break;
            case ImBodyKind::Command: text += "[command]"; break;
        }
    }
    return text;
}

xmpp_stanza_t* imCallStanza(xmpp_ctx_t* ctx, const std::string& toJid, const std::string& id,
                            const ImCallSignal& signal) {
    xmpp_stanza_t* m = xmpp_message_new(ctx, "headline", toJid.c_str(), id.c_str());
    xmpp_stanza_t* call = imElement(ctx, "call", kImCallNs);
    xmpp_stanza_set_attribute(call, "sid", signal.sessionId.c_str());
    xmpp_stanza_set_attribute(call, "action", signal.action.c_str());
    xmpp_stanza_set_attribute(call, "reason", std::to_string(signal.reason).c_str());
    xmpp_stanza_add_child_ex(m, call, 0);
    // This hint asks servers and archives not to store the signal, in addition to the headline
    // type, because an old offer would ring for a call that is over.
    xmpp_stanza_t* hint = imElement(ctx, "no-store", "urn:xmpp:hints");
    xmpp_stanza_add_child_ex(m, hint, 0);
    return m;
}

// `out` is assigned only at the end, after the id, action and reason have passed, so a refused
// signal leaves the caller's value as it was.
bool imParseCallSignal(xmpp_stanza_t* stanza, ImCallSignal& out) {
    xmpp_stanza_t* call = xmpp_stanza_get_child_by_name_and_ns(stanza, "call", kImCallNs);
    if (!call) return false;
    const char* sid = xmpp_stanza_get_attribute(call, "sid");
    const char* action = xmpp_stanza_get_attribute(call, "action");
    const char* reason = xmpp_stanza_get_attribute(call, "reason");
    if (!sid || !action || std::strlen(sid) == 0 || std::strlen(sid) > 64) return false;
    const std::string a = action;
    if (a != ImCallSignal::kOffer && a != ImCallSignal::kRinging && a != ImCallSignal::kAnswer &&
        a != ImCallSignal::kEnd)
        return false;
    // A missing reason counts as None, but a present one must be a single digit: "3" becomes 3
    // (Hangup), while "", "12" and "-1" refuse the whole signal.
    int r = ImCallReason::None;
    if (reason) {
        const std::string text = reason;
        if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
        r = text[0] - '0';
    }
    out = ImCallSignal{sid, a, r};
    return true;
}

// Carries the message twice: readable text in the body, and the full record as JSON in the
// payload, with the keys imReadPayload looks for. A change to a key here needs the same change
// there.
xmpp_stanza_t* imMessageStanza(xmpp_ctx_t* ctx, const ImMessage& message, const std::string& toJid) {
    xmpp_stanza_t* m =
        xmpp_message_new(ctx, message.isGroup ? "groupchat" : "chat", toJid.c_str(), message.messageId.c_str());
    xmpp_stanza_t* body = imElement(ctx, "body");
    imAddText(ctx, body, imFallbackText(message.bodies));
    xmpp_stanza_add_child_ex(m, body, 0);
    Json payload = {{"bodies", imBodiesToJson(message.bodies, true)},
                    {"ext", message.ext.is_object() ? message.ext : Json::object()},
                    {"ts", message.timestamp}};
    // Written only when set, since the reader takes a missing flag as false.
    if (message.requireEncryption) payload["encrypted"] = true;
    xmpp_stanza_t* p = imElement(ctx, "payload", kImPayloadNs);
    imAddText(ctx, p, payload.dump());
    xmpp_stanza_add_child_ex(m, p, 0);
    // Receipts and read markers are asked for in one-to-one chats only; in a room, the request
    // would reach each occupant and each could answer.
    if (!message.isGroup) {
        xmpp_stanza_add_child_ex(m, imElement(ctx, "request", "urn:xmpp:receipts"), 0);
        xmpp_stanza_add_child_ex(m, imElement(ctx, "markable", "urn:xmpp:chat-markers:0"), 0);
    }
    return m;
}

bool imIsSafeMessageId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// `m` is already changed when a payload without usable bodies is refused, so on false the caller
// must discard it; imParseMessage passes a local message for this reason. Fields the payload does
// not carry, such as the sender, are left alone.
bool imReadPayload(const std::string& text, ImMessage& m) {
    if (text.size() > kImMaxPayloadBytes) return false;
    Json payload = platform::parseJson(text);
    if (!payload.is_object()) return false;
    // Every field by its kind: a peer's value of another kind counts as absent.
    auto bodies = payload.find("bodies");
    m.bodies = bodies != payload.end() ? imBodiesFromJson(*bodies) : std::vector<ImMessageBody>{};
    if (m.bodies.empty()) return false;
    for (auto& b : m.bodies) {
        // What another device knew of its own files means nothing here.
        b.localPath.clear();
        b.thumbnailLocalPath.clear();
        b.attachmentDownloadState = ImDownloadState::Pending;
        b.thumbnailDownloadState = ImDownloadState::Pending;
    }
    auto ext = payload.find("ext");
    m.ext = (ext != payload.end() && ext->is_object()) ? *ext : Json::object();
    auto ts = payload.find("ts");
    // A "ts" that is missing, a string or a fraction such as 12.5 reads as 0, and a negative one
    // is raised to 0 on the next line, so the timestamp is never below zero.
    m.timestamp = (ts != payload.end() && ts->is_number_integer()) ? ts->get<std::int64_t>() : 0;
    if (m.timestamp < 0) m.timestamp = 0;
    auto encrypted = payload.find("encrypted");
    // Only a JSON true counts: 1 or "true" reads as not encrypted.
    m.requireEncryption = encrypted != payload.end() && encrypted->is_boolean() && encrypted->get<bool>();
    return true;
}

// The sender's identity comes from the stanza's address and never from the payload, which the peer
// writes freely. An id outside the safe alphabet becomes "x" and 40 hex digits, 41 characters that
// pass imIsSafeMessageId; the bare sender address in the hash keeps equal ids of different senders
// apart. `out` is written only on success.
bool imParseMessage(xmpp_stanza_t* stanza, const std::string& domain, const std::string& me, ImMessage& out) {
    xmpp_stanza_t* p = xmpp_stanza_get_child_by_name_and_ns(stanza, "payload", kImPayloadNs);
    const char* id = xmpp_stanza_get_id(stanza);
    const char* from = xmpp_stanza_get_from(stanza);
    if (!p || !id || !from || !*id) return false;
    const std::string fromJid = from;
    const char* type = xmpp_stanza_get_type(stanza);
    const bool group = type && std::string(type) == "groupchat";
    const std::string host = fromJid.substr(fromJid.find('@') == std::string::npos ? 0 : fromJid.find('@') + 1);
    const std::string fromHost = imBare(host);
    // Type and address must agree: a groupchat from a user's address and a one-to-one message from
    // the conference host are both refused. The next line also refuses direct messages from other
    // domains.
    if (group != (fromHost == "conference." + domain)) return false;
    if (!group && fromHost != domain) return false;
    ImMessage m;
    if (!imReadPayload(imStanzaText(p), m)) return false;
    // The id names the message's files on this device: one of another
    // alphabet gets an id of ours, the same for every copy of it.
    m.messageId = imIsSafeMessageId(id) ? std::string(id)
                                        : "x" + platform::crypto::sha256Hex(imBare(fromJid) + "\n" + id).substr(0, 40);
    m.isGroup = group;
    m.isSender = false;
    m.to = group ? imNode(fromJid) : me;
    if (group) {
        m.conversationChatter = imNode(fromJid);
        m.groupSenderName = imResource(fromJid);
        m.from = m.groupSenderName;
        if (m.groupSenderName.empty()) return false;  // the room itself
    } else {
        m.conversationChatter = imNode(fromJid);
        m.from = m.conversationChatter;
    }
    // Also catches a message from the bare server address: it has no node, so imNode gave "".
    if (!imIsValidNode(m.conversationChatter)) return false;
    m.deliveryState = ImDeliveryState::Delivered;
    out = std::move(m);
    return true;
}

bool imIsDelayed(xmpp_stanza_t* stanza) {
    return xmpp_stanza_get_child_by_name_and_ns(stanza, "delay", "urn:xmpp:delay") != nullptr;
}

std::int64_t imDelayStampMs(xmpp_stanza_t* stanza) {
    xmpp_stanza_t* delay = xmpp_stanza_get_child_by_name_and_ns(stanza, "delay", "urn:xmpp:delay");
    const char* stamp = delay ? xmpp_stanza_get_attribute(delay, "stamp") : nullptr;
    if (!stamp) return 0;
    // 2026-12-17T23:34:50Z or 2026-12-17T23:34:50.123456Z (UTC, as the server writes it).
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n stores how many characters were read and does not count towards the result, so six fields
    // still make 6. For "2026-12-17T23:34:50Z", `used` is 19 and `rest` begins at the "Z".
    if (std::sscanf(stamp, "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) != 6)
        return 0;
    // Second 60 is let through for a leap second; timegm carries it into the next minute.
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return 0;
    // A stamp names a span (a whole second when it has no fraction): the
    // message was kept at some moment of it, so it stands at the span's last
    // millisecond, never before what this phone sent earlier in that second.
    std::int64_t ms = 0;
    // Counts the fraction's digits, of which the first three enter `ms`; the rest are read over.
    // Missing places are filled with 9: no fraction gives 999, ".5" gives 5, 59, then 599, and
    // ".123456" gives 123.
    int digits = 0;
    const char* rest = stamp + used;
    if (*rest == '.')
        for (++rest; std::isdigit(static_cast<unsigned char>(*rest)); ++rest)
            if (digits++ < 3) ms = ms * 10 + (*rest - '0');
    for (; digits < 3; ++digits) ms = ms * 10 + 9;
    // Only a closing "Z" with nothing after it is accepted. A stamp with an offset such as
    // "+02:00" gives 0, because the conversion below reads the fields as UTC.
    if (std::strcmp(rest, "Z") != 0) return 0;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm takes the fields as UTC; mktime would shift the result by the phone's time zone.
    return static_cast<std::int64_t>(timegm(&t)) * 1000 + ms;
}

// Looks for the first child in the standard error namespace. "text" is skipped because it shares
// that namespace but holds a human-readable description, and application-specific conditions are
// passed over because theirs differs.
std::string imStanzaErrorCondition(xmpp_stanza_t* stanza) {
    xmpp_stanza_t* error = xmpp_stanza_get_child_by_name(stanza, "error");
    if (!error) return "";
    for (xmpp_stanza_t* c = xmpp_stanza_get_children(error); c; c = xmpp_stanza_get_next(c)) {
        const char* ns = xmpp_stanza_get_ns(c);
        const char* name = xmpp_stanza_get_name(c);
        if (ns && name && std::string(ns) == "urn:ietf:params:xml:ns:xmpp-stanzas" && std::string(name) != "text")
            return name;
    }
    return "";
}

// The reply must repeat the request's id, by which the asker matches it. Without a sender, `to`
// stays unset, which in XMPP addresses the client's own server.
xmpp_stanza_t* imErrorReply(xmpp_ctx_t* ctx, xmpp_stanza_t* request, const char* id, const char* type,
                            const char* condition) {
    xmpp_stanza_t* reply = xmpp_iq_new(ctx, "error", id ? id : "error");
    if (const char* from = xmpp_stanza_get_from(request)) xmpp_stanza_set_to(reply, from);
    xmpp_stanza_t* error = imElement(ctx, "error");
    xmpp_stanza_set_type(error, type);
    xmpp_stanza_add_child_ex(error, imElement(ctx, condition, "urn:ietf:params:xml:ns:xmpp-stanzas"), 0);
    xmpp_stanza_add_child_ex(reply, error, 0);
    return reply;
}

// The iq is built without an id, as are the private storage requests below. XMPP requires one, so
// it has to be set before sending, and the answer is matched by it.
xmpp_stanza_t* imUploadSlotRequest(xmpp_ctx_t* ctx, const std::string& service, const std::string& fileName,
                                   std::int64_t size, const std::string& contentType) {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", nullptr);
    xmpp_stanza_set_to(iq, service.c_str());
    xmpp_stanza_t* r = imElement(ctx, "request", "urn:xmpp:http:upload:0");
    xmpp_stanza_set_attribute(r, "filename", fileName.c_str());
    xmpp_stanza_set_attribute(r, "size", std::to_string(size).c_str());
    xmpp_stanza_set_attribute(r, "content-type", contentType.c_str());
    xmpp_stanza_add_child_ex(iq, r, 0);
    return iq;
}

// `slot` is touched only once both addresses are there, so a refused answer leaves it unchanged. A
// put address also proves that `put` is not null, which the header loop depends on.
bool imParseUploadSlot(xmpp_stanza_t* answer, ImUploadSlot& slot) {
    const char* type = xmpp_stanza_get_type(answer);
    if (!type || std::string(type) != "result") return false;
    xmpp_stanza_t* s = xmpp_stanza_get_child_by_name_and_ns(answer, "slot", "urn:xmpp:http:upload:0");
    if (!s) return false;
    xmpp_stanza_t* put = xmpp_stanza_get_child_by_name(s, "put");
    xmpp_stanza_t* get = xmpp_stanza_get_child_by_name(s, "get");
    const char* putUrl = put ? xmpp_stanza_get_attribute(put, "url") : nullptr;
    const char* getUrl = get ? xmpp_stanza_get_attribute(get, "url") : nullptr;
    if (!putUrl || !getUrl) return false;
    slot.putUrl = putUrl;
    slot.getUrl = getUrl;
    // A reused slot would otherwise carry the headers of the earlier upload into this one.
    slot.headers.clear();
    for (xmpp_stanza_t* h = xmpp_stanza_get_children(put); h; h = xmpp_stanza_get_next(h)) {
        const char* name = xmpp_stanza_get_attribute(h, "name");
        if (!name) continue;
        // Only the headers the protocol allows a slot to carry.
        const std::string n = name;
        if (n != "Authorization" && n != "Cookie" && n != "Expires") continue;
        std::string value = imStanzaText(h);
        // Each value becomes one line of the HTTP request; a line break inside it would start
        // another header, so CR and LF are removed.
        value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }),
                    value.end());
        slot.headers.emplace_back(n, value);
    }
    return true;
}

// Element name and namespace together are the storage key, so they must be the pair used when
// storing, such as "push" with kImPushNs.
xmpp_stanza_t* imPrivateGet(xmpp_ctx_t* ctx, const char* element, const char* ns) {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", nullptr);
    xmpp_stanza_t* q = imElement(ctx, "query", "jabber:iq:private");
    xmpp_stanza_add_child_ex(q, imElement(ctx, element, ns), 0);
    xmpp_stanza_add_child_ex(iq, q, 0);
    return iq;
}

// The keys are the stored format: imPushFromJson reads the same names, and renaming one would make
// options already stored fall back to their defaults.
Json imPushToJson(const ImPushOptions& o) {
    return {{"display_style", o.displayStyle},
            {"no_disturb_status", o.noDisturbStatus},
            {"start_hour", o.noDisturbingStartH},
            {"end_hour", o.noDisturbingEndH},
            {"nickname", o.nickname},
            {"ignored_groups", o.ignoredGroupIds}};
}

// Each field is checked alone, so one bad value does not cost the others: a start_hour of 25 or
// "9" leaves the default 22, while a valid nickname beside it is still taken. Group ids that are
// not valid nodes are dropped from the list.
ImPushOptions imPushFromJson(const Json& j) {
    ImPushOptions o;
    if (!j.is_object()) return o;
    auto integer = [&](const char* key, int fallback, int min, int max) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return fallback;
        int v = it->get<int>();
        return (v < min || v > max) ? fallback : v;
    };
    o.displayStyle = integer("display_style", o.displayStyle, 0, 1);
    o.noDisturbStatus = integer("no_disturb_status", o.noDisturbStatus, 0, 2);
    o.noDisturbingStartH = integer("start_hour", o.noDisturbingStartH, 0, 24);
    o.noDisturbingEndH = integer("end_hour", o.noDisturbingEndH, 0, 24);
    if (auto it = j.find("nickname"); it != j.end() && it->is_string()) o.nickname = it->get<std::string>();
    if (auto it = j.find("ignored_groups"); it != j.end() && it->is_array())
        for (const auto& g : *it)
            if (g.is_string() && imIsValidNode(g.get<std::string>())) o.ignoredGroupIds.push_back(g.get<std::string>());
    return o;
}

// Private storage replaces the stored element as a whole, so `options` must hold the full set, not
// just the changed field.
xmpp_stanza_t* imPrivateSetPush(xmpp_ctx_t* ctx, const ImPushOptions& options) {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", nullptr);
    xmpp_stanza_t* q = imElement(ctx, "query", "jabber:iq:private");
    xmpp_stanza_t* p = imElement(ctx, "push", kImPushNs);
    imAddText(ctx, p, imPushToJson(options).dump());
    xmpp_stanza_add_child_ex(q, p, 0);
    xmpp_stanza_add_child_ex(iq, q, 0);
    return iq;
}

// The token is stored as plain text, not JSON, under its own namespace, so storing it does not
// overwrite the push options.
xmpp_stanza_t* imPrivateSetDevice(xmpp_ctx_t* ctx, const std::string& token) {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", nullptr);
    xmpp_stanza_t* q = imElement(ctx, "query", "jabber:iq:private");
    xmpp_stanza_t* d = imElement(ctx, "device", kImDeviceNs);
    imAddText(ctx, d, token);
    xmpp_stanza_add_child_ex(q, d, 0);
    xmpp_stanza_add_child_ex(iq, q, 0);
    return iq;
}

// Returns false both for an error answer and for an empty element, which is how the server reports
// that nothing was stored. `out` then keeps its values.
bool imParsePrivatePush(xmpp_stanza_t* answer, ImPushOptions& out) {
    const char* type = xmpp_stanza_get_type(answer);
    if (!type || std::string(type) != "result") return false;
    xmpp_stanza_t* q = xmpp_stanza_get_child_by_ns(answer, "jabber:iq:private");
    xmpp_stanza_t* p = q ? xmpp_stanza_get_child_by_name_and_ns(q, "push", kImPushNs) : nullptr;
    if (!p) return false;
    const std::string text = imStanzaText(p);
    if (text.empty()) return false;  // nothing stored yet
    Json j = platform::parseJson(text);
    if (!j.is_object()) return false;
    out = imPushFromJson(j);
    return true;
}

// An empty list is stored as "[]", which reads back as a valid list with no groups. That keeps
// "none blocked" distinct from "nothing stored", where the parser returns false.
xmpp_stanza_t* imPrivateSetBlockedGroups(xmpp_ctx_t* ctx, const std::vector<std::string>& groupIds) {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", nullptr);
    xmpp_stanza_t* q = imElement(ctx, "query", "jabber:iq:private");
    xmpp_stanza_t* g = imElement(ctx, "groups", kImBlockedGroupsNs);
    imAddText(ctx, g, Json(groupIds).dump());
    xmpp_stanza_add_child_ex(q, g, 0);
    xmpp_stanza_add_child_ex(iq, q, 0);
    return iq;
}

bool imParsePrivateBlockedGroups(xmpp_stanza_t* answer, std::vector<std::string>& out) {
    const char* type = xmpp_stanza_get_type(answer);
    if (!type || std::string(type) != "result") return false;
    xmpp_stanza_t* q = xmpp_stanza_get_child_by_ns(answer, "jabber:iq:private");
    xmpp_stanza_t* g = q ? xmpp_stanza_get_child_by_name_and_ns(q, "groups", kImBlockedGroupsNs) : nullptr;
    if (!g) return false;
    const std::string text = imStanzaText(g);
    if (text.empty()) return false;  // nothing stored yet
    Json j = platform::parseJson(text);
    if (!j.is_array()) return false;
    // Cleared only after the text proved to be an array, which is what leaves `out` unchanged on
    // each false return above.
    out.clear();
    for (const auto& id : j)
        if (id.is_string() && imIsValidNode(id.get<std::string>())) out.push_back(id.get<std::string>());
    return true;
}

// A directory or a missing path gives no value, while an empty file gives 0, so callers must test
// for the value and not for zero. The second error check covers a file that disappears between the
// two calls.
std::optional<std::int64_t> imFileSize(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

std::string imFileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Looks for the dot in the last path part only: "dir.d/file" gives "", and "a/b.tar.GZ" gives
// ".gz". The length limits include the dot, so one to seven letters or digits may follow it.
std::string imSafeExtension(const std::string& name) {
    auto slash = name.find_last_of('/');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    auto dot = last.find_last_of('.');
    if (dot == std::string::npos) return "";
    std::string ext = last.substr(dot);
    if (ext.size() < 2 || ext.size() > 8) return "";
    for (std::size_t i = 1; i < ext.size(); ++i) {
        // The character functions are undefined for negative values, which a plain char can hold
        // for bytes above 127.
        unsigned char c = ext[i];
        if (!std::isalnum(c)) return "";
        ext[i] = static_cast<char>(std::tolower(c));
    }
    return ext;
}

// A known extension wins over the body's kind: a picture named "a.png" is image/png. The local
// path is consulted only when the display name is empty, so a voice body named "clip" is audio/amr
// even if its local file ends in ".wav".
std::string imContentType(const ImMessageBody& body) {
    const std::string ext = imSafeExtension(body.displayName.empty() ? body.localPath : body.displayName);
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".mp4") return "video/mp4";
    if (ext == ".amr") return "audio/amr";
    if (ext == ".wav") return "audio/wav";
    switch (body.kind) {
        case ImBodyKind::Image: return "image/jpeg";
        case ImBodyKind::Video: return "video/mp4";
        case ImBodyKind::Voice: return "audio/amr";
        default: return "application/octet-stream";
    }
}

}  // namespace platform::im
