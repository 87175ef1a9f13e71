#pragma once
#include <cstdint>
#include <optional>
#include <string>

class ZVFormDataRequest;

// Stored answers of the older request layer, in the standard user defaults. An entry
// belongs to one user and one request: its name is made from the signed-in
// user's id and a digest of the request's URL and mirrored fields (never the
// signature or the session token, which are added after the mirror is
// closed), so answers of one user are never shown to another and no field
// value is readable in the defaults. The entry holds the answer bytes; the
// name followed by "date" holds the time of storing.
class ZVHttpDataCache {
public:
    // The entry name of a request: the one the request was given when it was
    // completed, else made for the signed-in user now. "" when the request
    // has no URL.
    static std::string entryName(const ZVFormDataRequest& request);
    // The name for a user id text ("" for nobody signed in), URL and fields.
    static std::string entryName(const std::string& userId, const std::string& url, const std::string& fields);

    static std::optional<std::string> getFromCache(const ZVFormDataRequest& request);
    static std::optional<double> getDateFromCache(const ZVFormDataRequest& request);
    // Stores the request's answer under its name with the current time and
    // writes the defaults out at once. Values of secret keys (session and
    // messaging passwords, tokens) are taken out of a JSON answer first: they
    // live only in the credential store. False when nothing was stored.
    static bool saveToCache(const ZVFormDataRequest& request);

    // Drops every stored answer of one user (at sign-out), or of everyone.
    static void removeCacheOfUser(const std::string& userId);
    static void removeAllCache();

    // The signed-in user's id as the entry names use it ("" for nobody).
    static std::string currentUserId();
};
