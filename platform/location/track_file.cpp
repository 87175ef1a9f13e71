/*
 * Turns GPX or CSV text into a Track whose fixes are in time order, and writes a Track out in
 * either format. readTrackFile loads a file, picks the parser by the first character that is not
 * blank and puts the path before any message. GPX text runs through expat callbacks that share one
 * GpxState, CSV text is split line by line, and both end in deriveMotion, which fills in motion
 * the file did not give. The first error refuses the whole file, so callers get no partial track.
 * The writers use the same time and coordinate checks as the readers and likewise return nothing
 * on failure.
 */
#include "platform/location/track_file.h"

#include <expat.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace platform::location {

// Adds up the hops from fix to fix, so position noise makes the result longer than the way really
// travelled. With no fix or one fix it is 0.
double Track::length() const {
    double d = 0;
    for (size_t i = 1; i < fixes.size(); ++i) d += fixes[i].distanceFrom(fixes[i - 1]);
    return d;
}

// Relies on the fixes being in time order, which both parsers enforce. The size test also keeps
// front() and back() from being called on an empty list.
double Track::duration() const { return fixes.size() < 2 ? 0 : fixes.back().timestamp - fixes.front().timestamp; }

namespace {

// A file may hold any point on the earth, (0, 0) included: a recorded
// receiver glitch is replayed as it was, for the recorder to judge.
bool trackCoordinateInRange(double lat, double lon) {
    // The limits themselves are allowed, so 90 and -180 pass; NaN and infinities do not. Readers
    // and writers share this test.
    return std::isfinite(lat) && std::isfinite(lon) && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

// Elements a track point may nest below itself (<extensions><zv:accuracy>
// and the like need two or three); deeper is a damaged or hostile file.
constexpr int kMaxPointNesting = 8;

// A null pointer means the caller does not want the text; the failure itself is still told by the
// empty return value.
void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// Returns a view into the caller's text, so it lives no longer than that text. The casts are
// needed because isspace is undefined for negative char values, as bytes above 127 can be.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A whole field as a finite number; no trailing junk.
std::optional<double> parseNumber(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    // from_chars does not accept a leading plus sign.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Stopping before the end means trailing junk: "22.5x" is read up to the x and refused.
    // from_chars also accepts "nan" and "inf", which the last test turns away.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Reads exactly n digits from pos. The flag is set to false on failure and left alone on success,
// so a caller can make several calls and test it once at the end.
int digits(std::string_view s, size_t pos, size_t n, bool& ok) {
    int v = 0;
    if (pos + n > s.size()) {
        ok = false;
        return 0;
    }
    for (size_t i = pos; i < pos + n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// Speeds and courses the file did not give, from the neighbouring fixes.
void deriveMotion(std::vector<Location>& fixes, const std::vector<char>& hasSpeed, const std::vector<char>& hasCourse) {
    // Both flag lists must be as long as fixes, since one index is used for all three.
    const size_t n = fixes.size();
    for (size_t i = 0; i < n; ++i) {
        if (hasSpeed[i] && hasCourse[i]) continue;
        // The first and last fix have one neighbour, so they stand in for the missing one and the
        // span is one-sided.
        const size_t a = i > 0 ? i - 1 : i;
        const size_t b = i + 1 < n ? i + 1 : i;
        // A lone fix has nothing to be measured against and keeps its values.
        if (a == b) continue;
        double dist = 0;
        // The distance goes through the fix itself and not straight from neighbour to neighbour,
        // so a bend is not cut short. Two hops of 11.1 m over 3 s give 7.4 m/s.
        if (a != i) dist += fixes[i].distanceFrom(fixes[a]);
        if (b != i) dist += fixes[b].distanceFrom(fixes[i]);
        const double dt = fixes[b].timestamp - fixes[a].timestamp;
        // Equal timestamps are allowed in a track, so dt can be 0; the speed is then marked
        // unknown with -1 rather than divided by zero.
        if (!hasSpeed[i]) fixes[i].speed = dt > 0 ? dist / dt : -1;
        if (!hasCourse[i]) {
            // Below 1 m between the neighbours the direction says little about the movement, so
            // the course is marked unknown.
            fixes[i].course =
                fixes[b].distanceFrom(fixes[a]) >= 1 ? bearingBetween(fixes[a].coordinate, fixes[b].coordinate) : -1;
        }
    }
}

// ------------------------------------------------------------------ GPX

struct GpxState {
    XML_Parser parser = nullptr;
    Track track;
    // One entry for each fix in track, added together with it; deriveMotion needs them to line up.
    std::vector<char> hasSpeed, hasCourse;
    std::vector<std::string> path;  // local names of open elements
    int extensionsOpen = 0;         // open <extensions> elements on that path
    size_t pointDepth = 0;          // the path's length inside the open point
    // Character data of the current element, cleared at each start tag and collected only inside a
    // point or a track name.
    std::string text;
    std::string error;
    bool sawRoot = false;
    bool inPoint = false;
    // Line of the point's start tag, so that faults noticed at its end tag are reported where the
    // point begins.
    int pointLine = 0;
    // The point being read; it joins the track at its end tag, once its children are known.
    Location point;
    bool hasEle = false, hasTime = false, hasAccuracy = false, hasPointSpeed = false, hasPointCourse = false;
    std::optional<double> hdop, vdop;
    bool inTrackName = false;

    // Keeps the first message, because expat may still make a callback after being stopped.
    // XML_FALSE makes the stop final, and XML_Parse then returns an error status.
    void fail(std::string message) {
        if (!error.empty()) return;
        error = std::move(message);
        XML_StopParser(parser, XML_FALSE);
    }
    int line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser)); }
};

// The parser is created without namespace handling, so names arrive with their prefix. Dropping it
// and the case makes "zv:accuracy" and "x:Accuracy" both "accuracy", whatever prefix a file uses.
std::string localName(const XML_Char* name) {
    std::string_view s(name);
    auto colon = s.rfind(':');
    if (colon != std::string_view::npos) s.remove_prefix(colon + 1);
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Checks the root, opens a track point and records the element on the path. A return after fail
// leaves the path without this element, which does no harm as parsing has ended.
void XMLCALL gpxStart(void* user, const XML_Char* name, const XML_Char** attrs) {
    auto& st = *static_cast<GpxState*>(user);
    std::string local = localName(name);
    if (!st.sawRoot) {
        st.sawRoot = true;
        if (local != "gpx") {
            st.fail("not a GPX file: the root element is <" + std::string(name) + ">");
            return;
        }
    }
    // Without this an element's text would begin with the white space or text found before it.
    st.text.clear();
    if (local == "trkpt") {
        if (st.inPoint) {
            st.fail("line " + std::to_string(st.line()) + ": a track point inside a track point");
            return;
        }
        st.inPoint = true;
        st.pointLine = st.line();
        // A new point starts from defaults, so a value missing here is not taken over from the
        // point before.
        st.point = Location{};
        st.hasEle = st.hasTime = st.hasAccuracy = st.hasPointSpeed = st.hasPointCourse = false;
        st.hdop.reset();
        st.vdop.reset();
        std::optional<double> lat, lon;
        // expat passes names and values in turn, ended by a null pointer.
        for (int i = 0; attrs[i]; i += 2) {
            std::string a = localName(attrs[i]);
            // An unreadable number leaves the value empty, so it ends in the same error as a
            // missing attribute.
            if (a == "lat") lat = parseNumber(attrs[i + 1]);
            if (a == "lon") lon = parseNumber(attrs[i + 1]);
        }
        if (!lat || !lon || !trackCoordinateInRange(*lat, *lon)) {
            st.fail("line " + std::to_string(st.pointLine) + ": track point without a valid lat/lon");
            return;
        }
        st.point.coordinate = {*lat, *lon};
        // The path's length once this point is pushed: under gpx, trk and trkseg it is 4.
        st.pointDepth = st.path.size() + 1;
    } else if (st.inPoint && st.path.size() + 1 - st.pointDepth > kMaxPointNesting) {
        // With a point depth of 4 and eight elements open below it, the path holds 12 names; the
        // next gives 12 + 1 - 4 = 9, which is over the limit.
        st.fail("line " + std::to_string(st.line()) + ": elements nest more than " + std::to_string(kMaxPointNesting) +
                " deep inside a track point");
        return;
    }
    // Counting open <extensions> spares gpxEnd a search through the whole path at each end tag,
    // which would be slow in deeply nested files.
    if (local == "extensions") ++st.extensionsOpen;
    // Only a name directly under <trk> counts, so a name in the metadata is not taken. This must
    // run before the push, while the parent is still last on the path.
    st.inTrackName = local == "name" && !st.path.empty() && st.path.back() == "trk";
    st.path.push_back(std::move(local));
}

// expat may deliver one text in several calls, so the pieces are appended. Text elsewhere is
// dropped and takes no memory.
void XMLCALL gpxText(void* user, const XML_Char* s, int len) {
    auto& st = *static_cast<GpxState*>(user);
    if (st.inPoint || st.inTrackName) st.text.append(s, static_cast<size_t>(len));
}

// Handles an element once its text is complete. The name comes from the path, where it is already
// without prefix and in lower case; well-formed XML guarantees that it belongs to this end tag.
void XMLCALL gpxEnd(void* user, const XML_Char* /*name*/) {
    auto& st = *static_cast<GpxState*>(user);
    // Possible after a failed start tag that did not push its name, such as an empty root element
    // of the wrong kind.
    if (st.path.empty()) return;
    const std::string local = std::move(st.path.back());
    st.path.pop_back();
    if (local == "extensions") --st.extensionsOpen;
    const std::string where = "line " + std::to_string(st.line());
    if (st.inTrackName && local == "name") {
        // The first name that is not empty wins. Points of further tracks and segments join the
        // same list.
        if (st.track.name.empty()) st.track.name = std::string(trim(st.text));
        st.inTrackName = false;
        return;
    }
    if (!st.inPoint) return;
    // Returns empty after recording the failure, so the branches below change the point only for a
    // usable number.
    auto number = [&](const char* what) -> std::optional<double> {
        auto v = parseNumber(st.text);
        if (!v) st.fail(where + ": <" + what + "> is not a number");
        return v;
    };
    // Decides between elements of the same name: accuracy counts only inside extensions and time
    // only outside, while the other values are taken in both places.
    const bool inExt = st.extensionsOpen > 0;
    if (local == "ele") {
        if (auto v = number("ele")) {
            st.point.altitude = *v;
            st.hasEle = true;
        }
    } else if (local == "time" && !inExt) {
        auto t = parseIsoTime(trim(st.text));
        if (!t) {
            st.fail(where + ": <time> \"" + std::string(trim(st.text)) + "\" is not an ISO 8601 time");
            return;
        }
        // Kept apart from the syntax check so that a readable time outside the range gets its own
        // message.
        if (!trackTimeInRange(*t)) {
            st.fail(where + ": <time> \"" + std::string(trim(st.text)) + "\" is before 1970 or after 9999");
            return;
        }
        st.point.timestamp = *t;
        st.hasTime = true;
    } else if (local == "hdop") {
        if (auto v = number("hdop")) st.hdop = *v;
    } else if (local == "vdop") {
        if (auto v = number("vdop")) st.vdop = *v;
    } else if (local == "accuracy" && inExt) {
        if (auto v = number("accuracy")) {
            st.point.horizontalAccuracy = *v;
            st.hasAccuracy = true;
        }
    } else if (local == "speed") {
        if (auto v = number("speed")) {
            st.point.speed = *v;
            st.hasPointSpeed = true;
        }
    } else if (local == "course") {
        if (auto v = number("course")) {
            st.point.course = *v;
            st.hasPointCourse = true;
        }
    } else if (local == "trkpt") {
        st.inPoint = false;
        auto& p = st.point;
        const std::string at = "line " + std::to_string(st.pointLine);
        // Checked at the end tag because the children may come in any order.
        if (!st.hasTime) {
            st.fail(at + ": track point without <time>");
            return;
        }
        // Equal times pass. The comparison also holds across segments and tracks, as their fixes
        // share one list.
        if (!st.track.fixes.empty() && p.timestamp < st.track.fixes.back().timestamp) {
            st.fail(at + ": time goes backwards");
            return;
        }
        // Accuracy from the extensions comes first, then hdop, then the default. An hdop of 1.2 at
        // 5 m gives 6.0 m.
        if (!st.hasAccuracy) p.horizontalAccuracy = st.hdop ? *st.hdop * kMetresPerDop : kDefaultTrackAccuracy;
        if (!st.hasEle) {
            // Negative means that there is no altitude, and the writers then leave it out.
            p.verticalAccuracy = -1;
        } else {
            // Uses the horizontal accuracy, which must be settled by now: 8.5 m gives 12.75 m.
            p.verticalAccuracy = st.vdop ? *st.vdop * kMetresPerDop : p.horizontalAccuracy * 1.5;
        }
        // These three pushes belong together, or the flags would describe the wrong fixes.
        st.track.fixes.push_back(p);
        st.hasSpeed.push_back(st.hasPointSpeed);
        st.hasCourse.push_back(st.hasPointCourse);
    }
    st.text.clear();
}

// ------------------------------------------------------------------ CSV

constexpr std::string_view kCsvHeader = "time,latitude,longitude,altitude,accuracy,speed";

}  // namespace

// Gives seconds since 1970 in UTC. Date and time down to the second are required; fraction and
// zone may be missing, and a time without zone counts as UTC.
std::optional<double> parseIsoTime(std::string_view s) {
    s = trim(s);
    bool ok = true;
    // YYYY-MM-DDTHH:MM:SS
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || s[13] != ':' ||
        s[16] != ':')
        return std::nullopt;
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0.
    tm.tm_year = digits(s, 0, 4, ok) - 1900;
    tm.tm_mon = digits(s, 5, 2, ok) - 1;
    tm.tm_mday = digits(s, 8, 2, ok);
    tm.tm_hour = digits(s, 11, 2, ok);
    tm.tm_min = digits(s, 14, 2, ok);
    tm.tm_sec = digits(s, 17, 2, ok);
    // A second of 60 is let through for leap seconds; timegm carries it into the next minute.
    if (!ok || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
        tm.tm_min > 59 || tm.tm_sec > 60)
        return std::nullopt;
    size_t pos = 19;
    double frac = 0;
    // Adds the digits by place value, so ".25" is 2 x 0.1 + 5 x 0.01. A point without a digit
    // behind it is refused.
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        double scale = 0.1;
        size_t start = pos;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
            frac += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }
    int offset = 0;
    if (pos < s.size()) {
        if ((s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
            pos = s.size();
        } else if ((s[pos] == '+' || s[pos] == '-') && (s.size() - pos == 6 || s.size() - pos == 5)) {
            // Takes "+08:00" with six characters and "+0800" with five; an hour alone is refused.
            // The length test also makes the look at pos + 3 valid.
            const int sign = s[pos] == '+' ? 1 : -1;
            const size_t m = s[pos + 3] == ':' ? pos + 4 : pos + 3;
            int hh = digits(s, pos + 1, 2, ok), mm = digits(s, m, 2, ok);
            // The end test turns away six characters without a colon, such as "+08000", where a
            // digit would be left over.
            if (!ok || m + 2 != s.size() || hh > 23 || mm > 59) return std::nullopt;
            offset = sign * (hh * 3600 + mm * 60);
            pos = s.size();
        } else {
            return std::nullopt;
        }
    }
    // timegm reads the fields as UTC; mktime would apply the zone of the machine.
    const time_t t = timegm(&tm);
    // A zone ahead of UTC shows a later clock, so its offset is taken off: 07:00 at +08:00 is
    // 23:00 UTC on the day before.
    return static_cast<double>(t) + frac - offset;
}

// The end is excluded, and NaN fails because comparisons with it are false.
bool trackTimeInRange(double t) { return t >= 0 && t < kTrackTimeEnd; }

std::string formatIsoTime(double t) {
    if (!trackTimeInRange(t)) return {};
    const double whole = std::floor(t);
    const time_t secs = static_cast<time_t>(whole);
    // Rounding can give 1000, for example from a fraction of 0.9996, which is why the next step
    // carries into the seconds.
    int ms = static_cast<int>(std::lround((t - whole) * 1000));
    time_t s2 = secs;
    if (ms >= 1000) {
        ms -= 1000;
        ++s2;
        if (!trackTimeInRange(static_cast<double>(s2))) {  // 9999-12-31T23:59:59.9995 stays in its year
            --s2;
            ms = 999;
        }
    }
    std::tm tm{};
    gmtime_r(&s2, &tm);
    char buf[80];
    // Whole seconds are written without a fraction, others with three digits.
    if (ms == 0) {
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    } else {
        char base[32];
        std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &tm);
        std::snprintf(buf, sizeof buf, "%s.%03dZ", base, ms);
    }
    return buf;
}

// Runs the whole text through expat in one call; the callbacks fill st, which therefore has to
// outlive the parser.
std::optional<Track> parseGpx(std::string_view text, std::string* error) {
    GpxState st;
    st.parser = XML_ParserCreate(nullptr);
    if (!st.parser) {
        setError(error, "out of memory");
        return std::nullopt;
    }
    XML_SetUserData(st.parser, &st);
    XML_SetElementHandler(st.parser, gpxStart, gpxEnd);
    XML_SetCharacterDataHandler(st.parser, gpxText);
    const auto status = XML_Parse(st.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    // Stopping through fail also ends in this status, so expat's text is used only when no message
    // of ours is present.
    if (status == XML_STATUS_ERROR && st.error.empty()) {
        st.error = "not a well-formed GPX file: " + std::string(XML_ErrorString(XML_GetErrorCode(st.parser))) +
                   " at line " + std::to_string(XML_GetCurrentLineNumber(st.parser));
    }
    // Freed after the error text and line have been read from it, and before the returns below, so
    // each path releases it.
    XML_ParserFree(st.parser);
    if (st.error.empty() && !st.sawRoot) st.error = "not a GPX file: no root element";
    if (st.error.empty() && st.track.fixes.empty()) st.error = "the GPX file has no track points";
    if (!st.error.empty()) {
        setError(error, st.error);
        return std::nullopt;
    }
    // Has to wait for the last point, since a fix needs the neighbour after it as well.
    deriveMotion(st.track.fixes, st.hasSpeed, st.hasCourse);
    // A member is not moved by a plain return; without std::move the whole track would be copied.
    return std::move(st.track);
}

// Reads row by row and stops at the first bad one. Fields are split at commas alone, with no
// quoting.
std::optional<Track> parseTrackCsv(std::string_view text, std::string* error) {
    // Some programs put a byte order mark in front, which would spoil the match with the header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Track track;
    std::vector<char> hasSpeed;
    size_t pos = 0;
    int lineNo = 0;
    bool header = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank lines are skipped, so the number matches what an editor shows.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trim(line).empty()) continue;
        const std::string at = "line " + std::to_string(lineNo) + ": ";
        // The first line that is not blank must be the header, with the columns in this order;
        // they are later read by position.
        if (!header) {
            if (trim(line) != kCsvHeader) {
                setError(error, at + "expected the header \"" + std::string(kCsvHeader) + "\"");
                return std::nullopt;
            }
            header = true;
            continue;
        }
        std::string_view f[6];
        int n = 0;
        size_t start = 0;
        // Runs one step past the last character so that the end of the line closes the last field.
        // A row ending in a comma thus has an empty sixth field.
        for (size_t i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == ',') {
                // A seventh field is counted but not stored, as f has room for six.
                if (n == 6) {
                    n = 7;
                    break;
                }
                f[n++] = trim(line.substr(start, i - start));
                start = i + 1;
            }
        }
        if (n != 6) {
            setError(error, at + "expected 6 fields, found " + (n > 6 ? std::string("more") : std::to_string(n)));
            return std::nullopt;
        }
        Location l;
        auto t = parseNumber(f[0]), lat = parseNumber(f[1]), lon = parseNumber(f[2]);
        if (!t) {
            setError(error, at + "time \"" + std::string(f[0]) + "\" is not a number");
            return std::nullopt;
        }
        if (!trackTimeInRange(*t)) {
            setError(error, at + "time \"" + std::string(f[0]) + "\" is before 1970 or after 9999");
            return std::nullopt;
        }
        if (!lat || !lon || !trackCoordinateInRange(*lat, *lon)) {
            setError(error, at + "latitude/longitude out of range or not numbers");
            return std::nullopt;
        }
        l.timestamp = *t;
        l.coordinate = {*lat, *lon};
        if (!track.fixes.empty() && l.timestamp < track.fixes.back().timestamp) {
            setError(error, at + "time goes backwards");
            return std::nullopt;
        }
        // Accuracy is read before altitude, although its column comes later, because the vertical
        // accuracy is derived from it. Empty means the default; text or a negative number is an
        // error.
        if (f[4].empty()) {
            l.horizontalAccuracy = kDefaultTrackAccuracy;
        } else if (auto acc = parseNumber(f[4]); acc && *acc >= 0) {
            l.horizontalAccuracy = *acc;
        } else {
            setError(error, at + "accuracy \"" + std::string(f[4]) + "\" is not a distance in metres");
            return std::nullopt;
        }
        if (f[3].empty()) {
            l.verticalAccuracy = -1;
        } else if (auto alt = parseNumber(f[3])) {
            l.altitude = *alt;
            l.verticalAccuracy = l.horizontalAccuracy * 1.5;
        } else {
            setError(error, at + "altitude \"" + std::string(f[3]) + "\" is not a number");
            return std::nullopt;
        }
        if (f[5].empty()) {
            l.speed = -1;
        } else if (auto sp = parseNumber(f[5])) {
            l.speed = *sp;
        } else {
            setError(error, at + "speed \"" + std::string(f[5]) + "\" is not a number");
            return std::nullopt;
        }
        track.fixes.push_back(l);
        hasSpeed.push_back(1);  // an empty speed means "no reading", not "unknown"
    }
    if (!header) {
        setError(error, "empty track file: expected the header \"" + std::string(kCsvHeader) + "\"");
        return std::nullopt;
    }
    if (track.fixes.empty()) {
        setError(error, "the track file has no points");
        return std::nullopt;
    }
    // There is no course column, so each course is derived, while the speeds are all marked as
    // given and stay untouched.
    std::vector<char> hasCourse(track.fixes.size(), 0);
    deriveMotion(track.fixes, hasSpeed, hasCourse);
    return track;
}

// The file name plays no part in choosing the format. A file that is empty or blank goes to the
// CSV parser and is refused there for its missing header.
std::optional<Track> readTrackFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, path + ": cannot be read");
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::string_view head = text;
    // Skipped here just to find the first character; the parser gets the text unchanged.
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    head = trim(head);
    std::string why;
    auto track = !head.empty() && head.front() == '<' ? parseGpx(text, &why) : parseTrackCsv(text, &why);
    if (!track) setError(error, path + ": " + why);
    return track;
}

namespace {

// A finite number in fixed notation, never cut short (the widest double
// needs 309 digits before the point).
void appendFixed(std::string& out, double v, int precision) {
    // 309 digits, a sign, the point and the 7 decimals used at most here come to 318 characters,
    // so 400 is enough.
    char buf[400];
    // Like from_chars on reading, this ignores the locale, so the decimal sign stays a point.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    out.append(buf, ec == std::errc() ? p : buf);
}

// The writers only write what the readers take back.
bool fixWritable(const Location& f, bool csv, size_t index, std::string* error) {
    // The index starts at 0 and the message at 1.
    const std::string at = "point " + std::to_string(index + 1) + ": ";
    if (!trackTimeInRange(f.timestamp)) {
        setError(error, at + "the time is not between 1970 and 9999");
        return false;
    }
    if (!trackCoordinateInRange(f.coordinate.latitude, f.coordinate.longitude)) {
        setError(error, at + "latitude/longitude out of range or not numbers");
        return false;
    }
    // The CSV reader refuses a negative accuracy and the GPX reader takes it, hence the flag.
    if (!std::isfinite(f.horizontalAccuracy) || (csv && f.horizontalAccuracy < 0)) {
        setError(error, at + "the accuracy is not a distance in metres");
        return false;
    }
    // Tests a value only if it will be written, using the same signs as the writers: a NaN
    // altitude passes when the vertical accuracy is negative.
    if ((f.verticalAccuracy >= 0 && !std::isfinite(f.altitude)) || (f.speed >= 0 && !std::isfinite(f.speed))) {
        setError(error, at + "the altitude or the speed is not a number");
        return false;
    }
    return true;
}

}  // namespace

// Stops at the first fix that cannot be written and drops the text built so far. The course is not
// written; the reader derives it again.
std::optional<std::string> writeGpx(const Track& track, const std::string& creator, std::string* error) {
    std::string out;
    out.reserve(track.fixes.size() * 200 + 400);
    // Used for the name and for creator; the latter stands in an attribute, where a bare quote
    // would end the value.
    auto esc = [](const std::string& s) {
        std::string r;
        for (char c : s) {
            switch (c) {
                case '&': r += "&amp;"; break;
                case '<': r += "&lt;"; break;
                case '>': r += "&gt;"; break;
                case '"': r += "&quot;"; break;
                default: r += c;
            }
        }
        return r;
    };
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<gpx version=\"1.1\" creator=\"" + esc(creator) +
           "\" xmlns=\"http://www.topografix.com/GPX/1/1\" xmlns:zv=\"urn:zelvo:track\">\n";
    out += "  <trk>\n";
    if (!track.name.empty()) out += "    <name>" + esc(track.name) + "</name>\n";
    out += "    <trkseg>\n";
    for (size_t i = 0; i < track.fixes.size(); ++i) {
        const auto& f = track.fixes[i];
        if (!fixWritable(f, false, i, error)) return std::nullopt;
        out += "      <trkpt lat=\"";
        appendFixed(out, f.coordinate.latitude, 7);
        out += "\" lon=\"";
        appendFixed(out, f.coordinate.longitude, 7);
        out += "\">";
        // The vertical accuracy itself is not stored. It comes back as 1.5 times the horizontal
        // one, so 4 m is read as 6 m.
        if (f.verticalAccuracy >= 0) {
            out += "<ele>";
            appendFixed(out, f.altitude, 1);
            out += "</ele>";
        }
        out += "<time>" + formatIsoTime(f.timestamp) + "</time>";
        out += "<extensions><zv:accuracy>";
        appendFixed(out, f.horizontalAccuracy, 1);
        out += "</zv:accuracy>";
        // A speed left out here is derived from the neighbours on reading, not kept as missing.
        if (f.speed >= 0) {
            out += "<zv:speed>";
            appendFixed(out, f.speed, 2);
            out += "</zv:speed>";
        }
        out += "</extensions></trkpt>\n";
    }
    out += "    </trkseg>\n  </trk>\n</gpx>\n";
    return out;
}

// Starts with the same constant that the reader compares against, so the two cannot drift apart.
// The name and the course are lost in this format.
std::optional<std::string> writeTrackCsv(const Track& track, std::string* error) {
    std::string out(kCsvHeader);
    out += '\n';
    for (size_t i = 0; i < track.fixes.size(); ++i) {
        const auto& f = track.fixes[i];
        if (!fixWritable(f, true, i, error)) return std::nullopt;
        appendFixed(out, f.timestamp, 3);
        out += ',';
        appendFixed(out, f.coordinate.latitude, 7);
        out += ',';
        appendFixed(out, f.coordinate.longitude, 7);
        out += ',';
        // The commas are written even when the value is missing, so each row keeps its six fields.
        if (f.verticalAccuracy >= 0) appendFixed(out, f.altitude, 1);
        out += ',';
        appendFixed(out, f.horizontalAccuracy, 1);
        out += ',';
        // An empty speed is read back as -1, so unlike in GPX the gap survives.
        if (f.speed >= 0) appendFixed(out, f.speed, 2);
        out += '\n';
    }
    return out;
}

}  // namespace platform::location
