#pragma once
// The app's one logger: levelled lines appended, on one serial queue, to the
// day file Documents/Log/MS_log_yyyy-MM-dd.logtraces.txt. A line reads
//   2016-05-12 08:03:17 [INFO] Function:ZVDB::sharedDb Line:87 Des: ...
//
// Call sites use the macros, which fill the caller prefix with the calling
// method's qualified name (inside a lambda, the function it is written in):
//   MSLOG_INFO("path: %@", path);
//   MSLOG_ERROR("open failed: %@ (%d)", file, code);
// Formats follow the platform's syntax (%@ any value, %s, %d, %ld, %lld,
// %qi, %u, %f, %.2f, %g, %x, %02x, %%), filled type-safely: any argument goes
// with any conversion (a text under %d is written as the text).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/runtime/json.h"

namespace platform {
class SerialQueue;
}

// One formatting argument, type-erased.
class MSFormatArg {
public:
    enum class Kind { Int, Unsigned, Double, Text, Json, Null };

    MSFormatArg(bool v) : kind_(Kind::Int), i_(v ? 1 : 0) {}
    template <class T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>, int> = 0>
    MSFormatArg(T v) : kind_(Kind::Int), i_(static_cast<long long>(v)) {}
    template <class T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>, int> = 0>
    MSFormatArg(T v) : kind_(Kind::Unsigned), u_(static_cast<unsigned long long>(v)) {}
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    MSFormatArg(T v) : kind_(Kind::Double), d_(static_cast<double>(v)) {}
    MSFormatArg(const char* v) : kind_(v ? Kind::Text : Kind::Null), text_(v ? v : "") {}
    MSFormatArg(std::string_view v) : kind_(Kind::Text), text_(v) {}
    MSFormatArg(const std::string& v) : kind_(Kind::Text), text_(v) {}
    MSFormatArg(std::nullptr_t) : kind_(Kind::Null) {}
    MSFormatArg(const Json& v);
    // Anything else that can be streamed.
    template <class T, std::enable_if_t<!std::is_arithmetic_v<std::decay_t<T>> &&
                                            !std::is_convertible_v<const T&, std::string_view> &&
                                            !std::is_same_v<std::decay_t<T>, Json>,
                                        int> = 0>
    MSFormatArg(const T& v) : kind_(Kind::Text) {
        std::ostringstream s;
        s << v;
        text_ = s.str();
    }

    Kind kind() const { return kind_; }
    long long asInt() const { return i_; }
    unsigned long long asUnsigned() const { return u_; }
    double asDouble() const { return d_; }
    const std::string& text() const { return text_; }

private:
    Kind kind_ = Kind::Null;
    long long i_ = 0;
    unsigned long long u_ = 0;
    double d_ = 0;
    std::string text_;  // owned: an argument list may outlive its sources
};

// Expands a platform-style format with the arguments. Missing arguments
// leave their conversion empty; extra ones are ignored.
std::string MSFormat(std::string_view format, const std::vector<MSFormatArg>& args);
template <class... A>
std::string MSFormatv(std::string_view format, const A&... args) {
    return MSFormat(format, std::vector<MSFormatArg>{MSFormatArg(args)...});
}

class MSLog {
public:
    enum Level { Vend = 0, Debug = 1, Info = 2, Warning = 3, Error = 4 };

    // Sets the logger up: the Log folder under Documents, today's day file,
    // the seven-day clean-up, the queue; installs the logger as the
    // platform's diagnostic sink. Later calls change nothing.
    static void logIntial();
    static void setLogLevel(int level);
    static int logLevel();

    template <class... A>
    static void logV(std::string_view format, const A&... args) {
        logLevelLogInfo(Vend, format, args...);
    }
    template <class... A>
    static void logD(std::string_view format, const A&... args) {
        logLevelLogInfo(Debug, format, args...);
    }
    template <class... A>
    static void logI(std::string_view format, const A&... args) {
        logLevelLogInfo(Info, format, args...);
    }
    template <class... A>
    static void logW(std::string_view format, const A&... args) {
        logLevelLogInfo(Warning, format, args...);
    }
    template <class... A>
    static void logE(std::string_view format, const A&... args) {
        logLevelLogInfo(Error, format, args...);
    }
    template <class... A>
    static void logLevelLogInfo(int level, std::string_view format, const A&... args) {
        logvLevel(level, contentFromLevel(level, format, std::vector<MSFormatArg>{MSFormatArg(args)...}));
    }
    // The form the macros use: "Function:%s Line:%d Des: " + format.
    template <class... A>
    static void logCaller(int level, std::string_view function, int line, std::string_view format, const A&... args) {
        logvLevel(level, contentFromLevel(
                             level, callerFormat(format),
                             std::vector<MSFormatArg>{MSFormatArg(function), MSFormatArg(line), MSFormatArg(args)...}));
    }

    // "VEND" ... "ERROR"; "" for any other number.
    static std::string MSStringFromLogLevel(int level);
    // "[INFO] "; "[] " for an unknown level.
    static std::string MSLogFormatPrefix(int level);
    // The whole line: local time of now, blank, prefix, message, line feed.
    static std::string contentFromLevel(int level, std::string_view format, const std::vector<MSFormatArg>& args);
    // Queues a finished line for writing.
    static void logvLevel(int level, std::string content);
    static double nowBeijingTime();

    // Paths (valid after logIntial).
    static std::string logDirectory();  // ".../Documents/Log/"
    static std::string currentLogFilePath();
    // Date of a log-ish file name ("MS_log_2016-05-12.logtraces.txt",
    // "CRASH_2016-05-12 10:00:00 +0800.log", ...), or nothing.
    static std::optional<double> getLogTime(std::string_view fileName);
    // Writes CRASH_<time>.log with the reason, stack and device facts.
    static void logCrash(std::string_view reason, const std::vector<std::string>& stack);
    // Machine identifier and its device name.
    static std::string platform();
    static std::string platformString();
    static std::string platformString(std::string_view machine);

    // ---- masking secrets in request and answer logs ----
    // The fixed text shown in place of a secret.
    static const std::string& maskText();
    // Whether values under this key are secrets (passwords, session and
    // access tokens, signatures, sign-in and verification codes).
    static bool isSecretKey(std::string_view key);
    // A copy with the value of every secret key replaced by the mask, at any
    // depth; texts that carry a query or form ("a=b&c=d", URLs), JSON text
    // and Authorization-style texts ("OAuth oauth_token=..", "Bearer ..")
    // are masked too. Phone numbers keep only their last four digits, device
    // identifiers are masked. The server's numeric result `code` stays
    // visible. Nesting deeper than kMaxMaskDepth is elided (kElidedText).
    static Json maskSecrets(const Json& value);
    // A URL, query, form or Authorization-style text with the values of
    // secret keys masked.
    static std::string maskQuery(std::string_view text);
    // Whether values under this key are phone numbers or device identifiers.
    static bool isPhoneKey(std::string_view key);
    // Whether a value is a phone number (masked whatever its key): a mainland
    // mobile number (11 digits, "1" then 3-9; "86" in front allowed) or "+"
    // and 8 to 15 digits.
    static bool isPhoneNumber(std::string_view text);
    static bool isDeviceIdKey(std::string_view key);
    // "*******1234": every digit but the last four hidden.
    static std::string maskPhone(std::string_view text);
    static constexpr int kMaxMaskDepth = 128;
    static const std::string& elidedText();

    // ---- tests ----
    // Blocks until every line queued so far is written.
    static void flush();
    // The log queue (tests hold it to stage a midnight crossing).
    static ::platform::SerialQueue& queue();
    // Called on the queue with every line written (after the file write).
    static void setLineObserver(std::function<void(int level, const std::string& line)> observer);
    // Forgets the set-up (paths) and restores level INFO, so the next
    // logIntial runs again on the current device folder.
    static void resetForTesting();

private:
    static std::string callerFormat(std::string_view format);
};

// The qualified name in a compiler's full signature (__PRETTY_FUNCTION__):
// "ZVDB::sharedDb" of "static std::shared_ptr<ZVDB> ZVDB::sharedDb()", the
// enclosing function of a lambda; no return type, parameters or anonymous
// namespaces. A view into `signature`.
std::string_view MSLogCallerName(std::string_view signature);

#define MSLOG_CALLER ::MSLogCallerName(__PRETTY_FUNCTION__)
#define MSLOG_AT(level, ...) ::MSLog::logCaller((level), MSLOG_CALLER, __LINE__, __VA_ARGS__)
#define MSLOG_VEND(...) MSLOG_AT(::MSLog::Vend, __VA_ARGS__)
#define MSLOG_DEBUG(...) MSLOG_AT(::MSLog::Debug, __VA_ARGS__)
#define MSLOG_INFO(...) MSLOG_AT(::MSLog::Info, __VA_ARGS__)
#define MSLOG_WARNING(...) MSLOG_AT(::MSLog::Warning, __VA_ARGS__)
#define MSLOG_ERROR(...) MSLOG_AT(::MSLog::Error, __VA_ARGS__)
