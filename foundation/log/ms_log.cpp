/*
 * Turns each message into a finished line on the calling thread, then hands it to one serial queue
 * whose job filters it by level, appends it to the day file and passes it to the observer. Level,
 * paths, observer and queue live in one shared state object; the mutex guards the paths and the
 * observer, and is released before file work or callbacks. Set-up must run before lines can reach
 * a file; until then errors go to stderr instead. Crash reports skip the queue and are written
 * directly by the caller.
 */
#include "foundation/log/ms_log.h"

#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/runtime/clock.h"
#include "platform/runtime/device.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/sandbox.h"

namespace {

constexpr const char* kDayFilePrefix = "MS_log_";
constexpr const char* kDayFileSuffix = ".logtraces.txt";

// An empty logDir doubles as the "not set up" flag for set-up and for the writer. minLevel is
// atomic, so it is read and set without the mutex.
struct LogState {
    std::mutex mutex;
    std::atomic<int> minLevel{MSLog::Info};
    std::string logDir;  // ends in "/"; empty until set up
    std::string crashDir;
    std::string currentFile;
    std::function<void(int, const std::string&)> observer;
    // Last, so that it is destroyed first and drains while the rest lives.
    std::unique_ptr<::platform::SerialQueue> queue;

    LogState() : queue(std::make_unique<::platform::SerialQueue>("com.ms.app.log.operationqueue")) {}
    // The sink is cleared first, so platform diagnostics stop feeding new lines in before the
    // queue is torn down.
    ~LogState() {
        ::platform::setDiagnosticSink(nullptr);
        queue.reset();
    }
};

// Built on the first call, which the language makes thread-safe, so a line can be logged before
// logIntial or from another file's static initialiser.
LogState& state() {
    static LogState s;
    return s;
}

// "yyyy-MM-dd HH:mm:ss" / "yyyy-MM-dd" in the device's zone. Formats from the
// calendar parts on the caller's stack, so no formatter is shared between the
// callers' threads and the queue.
std::string localTimeText(double t, bool withTime) {
    ::platform::DateParts p = ::platform::Calendar(::platform::currentTimeZone()).parts(t);
    // The longer form takes 19 characters and a terminator for a four-digit year; snprintf cuts
    // anything longer instead of overrunning.
    char buf[40];
    if (withTime) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    }
    return buf;
}

std::string dayFileName(double t) { return kDayFilePrefix + localTimeText(t, false) + kDayFileSuffix; }

// The search resumes at the cut, so a match formed by the joined halves stays: removing "ab" from
// "aabb" leaves "ab". The pattern must not be empty, as it would match forever.
void removeAll(std::string& s, std::string_view what) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) s.erase(at, what.size());
}

// Runs on the queue. The level is tested here and not when the line is queued, so a level change
// also applies to lines still waiting.
void writeLine(int level, const std::string& content) {
    LogState& st = state();
    if (level < st.minLevel.load()) return;
    std::string dir;
    std::function<void(int, const std::string&)> observer;
    {
        // Copies are taken so that the observer runs unlocked; it may call logDirectory, which
        // locks this same non-recursive mutex.
        std::lock_guard<std::mutex> lock(st.mutex);
        dir = st.logDir;
        observer = st.observer;
    }
    if (!dir.empty()) {
        // The file belongs to the day on which the line is written.
        std::string path = dir + dayFileName(::platform::now());
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            st.currentFile = path;
        }
        ::platform::files::append(path, content);  // a failed write drops the line
    } else if (level >= MSLog::Error) {
        // No log file yet (a tool run before the app's launch): an error must
        // still be seen, not dropped.
        std::fputs(content.c_str(), stderr);
    }
    // The observer also gets lines that had no file to go to, but not those dropped by level.
    if (observer) observer(level, content);
}

}  // namespace

void MSLog::logIntial() {
    LogState& st = state();
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        // logDir is both tested and set under one lock, so only one of several concurrent callers
        // goes on to do the set-up.
        if (!st.logDir.empty()) return;
        std::string docs = ::platform::Sandbox::shared().documentsPath();
        st.logDir = docs + "Log/";
        st.crashDir = st.logDir;
    }
    // logDirectory takes the mutex itself, so it is called only after the block above has released
    // it.
    const std::string dir = logDirectory();
    ::platform::files::makeDirectories(dir);
    const double now = ::platform::now();
    std::string today = dir + dayFileName(now);
    // Created only when missing, so a second launch on the same day keeps the earlier lines.
    if (!::platform::files::exists(today)) ::platform::files::write(today, "");
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        st.currentFile = today;
    }

    // Day files older than the seven days before today go.
    ::platform::Calendar cal(::platform::currentTimeZone());
    // 604800 seconds are seven days. At 10:00 on 2016-05-12 the cutoff is 2016-05-05 00:00: the
    // file of 05-05 stays, that of 05-04 goes.
    const double cutoff = cal.startOfDay(now - 604800);
    ::platform::DateFormatter dayFormat("yyyy-MM-dd");
    for (const std::string& name : ::platform::files::list(dir)) {
        std::string rest = name;
        removeAll(rest, kDayFileSuffix);
        removeAll(rest, kDayFilePrefix);
        // A name that does not reduce to a date is kept. Crash reports share this folder, and
        // their prefix is not stripped here.
        std::optional<double> day = dayFormat.parse(rest);
        if (day && *day < cutoff) ::platform::files::remove(dir + name);
    }

    ::platform::setDiagnosticSink(
        [](const std::string& message) { MSLog::logW("Function:%s Line:%d Des: %@", "platform", 0, message); });
}

void MSLog::setLogLevel(int level) { state().minLevel.store(level); }
int MSLog::logLevel() { return state().minLevel.load(); }

std::string MSLog::MSStringFromLogLevel(int level) {
    switch (level) {
        case Vend: return "VEND";
        case Debug: return "DEBUG";
        case Info: return "INFO";
        case Warning: return "WARNING";
        case Error: return "ERROR";
        default: return std::string();
    }
}

std::string MSLog::MSLogFormatPrefix(int level) { return "[" + MSStringFromLogLevel(level) + "] "; }

std::string MSLog::contentFromLevel(int level, std::string_view format, const std::vector<MSFormatArg>& args) {
    // The prefix joins the format before expansion; it holds no percent sign, so it uses up no
    // argument.
    std::string fmt = MSLogFormatPrefix(level);
    fmt.append(format);
    // This is the time of composing, while the file is chosen at writing: a line stamped 23:59:59
    // can land in the next day's file.
    std::string line = localTimeText(nowBeijingTime(), true);
    line += ' ';
    line += MSFormat(fmt, args);
    line += '\n';
    return line;
}

// The job owns the text, so the caller's may die at once. The call returns without waiting for the
// write.
void MSLog::logvLevel(int level, std::string content) {
    state().queue->async([level, content = std::move(content)] { writeLine(level, content); });
}

// No zone offset is added; localTimeText applies the device's zone.
double MSLog::nowBeijingTime() { return ::platform::now(); }

// The two added conversions come first, so the function and line must lead the argument list, as
// in logCaller.
std::string MSLog::callerFormat(std::string_view format) {
    std::string f = "Function:%s Line:%d Des: ";
    f.append(format);
    return f;
}

std::string MSLog::logDirectory() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().logDir;
}

std::string MSLog::currentLogFilePath() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().currentFile;
}

std::optional<double> MSLog::getLogTime(std::string_view fileName) {
    std::string rest(fileName);
    // ".logtraces.txt" must go before ".log"; the other way round, "traces.txt" would remain
    // behind the date.
    for (const char* part : {".logtraces.txt", "MS_log_", ".log", "MS_FileTransport_", "CRASH_", "MS_Conference_"}) {
        removeAll(rest, part);
    }
    if (auto at = rest.find('['); at != std::string::npos) rest.resize(at);
    // "CRASH_2016-05-12 10:00:00 +0800.log" is by now "2016-05-12 10:00:00 +0800" and is cut to
    // "2016-05-12"; the time of day is lost.
    if (auto at = rest.find(' '); at != std::string::npos) rest.resize(at);
    return ::platform::DateFormatter("yyyy-MM-dd").parse(rest);
}

void MSLog::logCrash(std::string_view reason, const std::vector<std::string>& stack) {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        dir = state().crashDir;
    }
    // Without set-up there is no folder, and the report is dropped silently.
    if (dir.empty()) return;
    std::string when = ::platform::DateFormatter("yyyy-MM-dd HH:mm:ss Z", ::platform::Locale::fromIdentifier("en_US"),
                                                 ::platform::TimeZone::utc())
                           .format(::platform::now());
    std::string stackText = "(\n";
    for (std::size_t i = 0; i < stack.size(); ++i) {
        // Frames a and b are listed one per line, with a comma after a but none after the last.
        stackText += "    " + stack[i] + (i + 1 < stack.size() ? ",\n" : "\n");
    }
    stackText += ")";
    auto langs = ::platform::preferredLanguages();
    // Reason and stack go in as arguments, not as format text, so a percent sign in them stays
    // literal.
    std::string content =
        MSFormatv("CRASH: %@\n", reason) + MSFormatv("Stack Trace: %@\n", stackText) +
        MSFormatv("iPhone:%@  iOS Version:%@ Language:%@", platformString(),
                  ::platform::Device::current().systemVersion, langs.empty() ? std::string() : langs.front());
    std::string path = dir + "CRASH_" + when + ".log";
    if (!::platform::files::writeAtomic(path, content)) {
        logE("Function:%s Line:%d Des: CRASH LOG CREAT ERR INFO IS %@", MSLOG_CALLER, __LINE__, path);
    }
}

// Falls back to uname when the device reports no machine, and gives an empty string if that fails
// too.
std::string MSLog::platform() {
    const std::string& m = ::platform::Device::current().machine;
    if (!m.empty()) return m;
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string MSLog::platformString() { return platformString(platform()); }

std::string MSLog::platformString(std::string_view machine) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"iPhone1,1", "iPhone 1G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4 (GSM)"},
        {"iPhone3,2", "iPhone 4 (GSM Rev A)"},
        {"iPhone3,3", "iPhone 4 (CDMA)"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5 (GSM)"},
        {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
        {"iPhone5,3", "iPhone 5c (GSM)"},
        {"iPhone5,4", "iPhone 5c (GSM+CDMA)"},
        {"iPhone6,1", "iPhone 5s (GSM)"},
        {"iPhone6,2", "iPhone 5s (GSM+CDMA)"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"iPhone7,2", "iPhone 6"},
        {"iPhone8,1", "iPhone 6s"},
        {"iPhone8,2", "iPhone 6s Plus"},
        {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"},
        {"iPod3,1", "iPod Touch 3G"},
        {"iPod4,1", "iPod Touch 4G"},
        {"iPod5,1", "iPod Touch 5G"},
        {"iPad1,1", "iPad"},
        {"iPad2,1", "iPad 2 (WiFi)"},
        {"iPad2,2", "iPad 2 (GSM)"},
        {"iPad2,3", "iPad 2 (CDMA)"},
        {"iPad2,5", "iPad Mini (WiFi)"},
        {"iPad2,6", "iPad Mini (GSM)"},
        {"iPad2,7", "iPad Mini (GSM+CDMA)"},
        {"iPad3,1", "iPad 3 (WiFi)"},
        {"iPad3,2", "iPad 3 (GSM+CDMA)"},
        {"iPad3,3", "iPad 3 (GSM)"},
        {"iPad3,4", "iPad 4 (WiFi)"},
        {"iPad3,5", "iPad 4 (GSM)"},
        {"iPad3,6", "iPad 4 (GSM+CDMA)"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
    };
    // Only an exact match counts; an unlisted identifier such as "iPhone9,1" comes back unchanged.
    for (const auto& [key, name] : kNames) {
        if (machine == key) return name;
    }
    return std::string(machine);
}

void MSLog::flush() { state().queue->waitIdle(); }

platform::SerialQueue& MSLog::queue() { return *state().queue; }

void MSLog::setLineObserver(std::function<void(int level, const std::string& line)> observer) {
    // Swapped on the queue: the lines queued before reach the old observer,
    // and once this returns the old one is not running and never runs again
    // (a test's observer captures its locals, which die right after).
    LogState& st = state();
    // Capturing by reference works because the caller waits for the swap. The old observer ends up
    // in the parameter and is destroyed after the lock is released.
    auto swap = [&st, &observer] {
        std::lock_guard<std::mutex> lock(st.mutex);
        st.observer.swap(observer);
    };
    // On the queue itself sync would wait for its own job, so the swap runs directly; it does so
    // too when sync returns false.
    if (st.queue->isCurrent() || !st.queue->sync(swap)) swap();
}

void MSLog::resetForTesting() {
    // Must precede the lock: queued jobs take the same mutex, so waiting while holding it would
    // deadlock. The observer and the diagnostic sink are left in place.
    flush();
    LogState& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.logDir.clear();
    st.crashDir.clear();
    st.currentFile.clear();
    st.minLevel.store(Info);
}
