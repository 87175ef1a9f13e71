#pragma once
// Stateless file, digest and text helpers of the in-house kit. Failures are
// values: nothing for a digest or file that cannot be read, 0 for sizes and
// times, plus an INFO log line where noted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class MSFileKit {
public:
    // Documents and Caches of the device's sandbox, each ending in "/". The
    // first use (per device folder) logs "path: ..." at INFO.
    static std::string documentDirPath();
    static std::string cacheDirPath();
    // Size of the file itself (a link is not followed); 0 and a log line when
    // it cannot be read.
    static std::uint64_t fileSizeAtPath(const std::string& path);
    // The later of last access and last modification, whole seconds since
    // 1970 (a link is not followed); 0 and a log line when it cannot be read.
    static long long fileLastAccessTimeAtPath(const std::string& path);
    // Writes home + "/" + preFilePath + "/" + fileName (creating the folders),
    // not atomically; the full path, or nothing when the write failed.
    static std::optional<std::string> writeToFile(std::string_view data, const std::string& fileName,
                                                  const std::string& preFilePath);
    // Lower-case hex digests of a file, streamed in 4096-byte chunks.
    static std::optional<std::string> md5HashOfFileAtPath(const std::string& path);
    static std::optional<std::string> sha1HashOfFileAtPath(const std::string& path);
    static std::optional<std::string> sha512HashOfFileAtPath(const std::string& path);
    enum class Digest { Md5, Sha1, Sha512 };
    static std::optional<std::string> hashOfFileAtPath(const std::string& path, Digest withComputationContext);
};

class MD5File {
public:
    // MD5 of the file; logs "MD5// <digest>" at INFO on every call.
    static std::optional<std::string> fileMD5HashCreateWithPath(const std::string& path);
};

// MD5 of the text's UTF-8 bytes up to the first zero byte: 32 lower-case hex
// digits.
std::string md5HexDigest(std::string_view text);

class MSStringKit {
public:
    // A new random UUID, 36 upper-case characters 8-4-4-4-12.
    static std::string genUUID();
    // Contains "http://", "https://" or "ftp://" anywhere.
    static bool isNetPath(std::string_view text);
    // Missing, empty, or nothing left once blanks are removed and white space
    // and line breaks trimmed at both ends.
    static bool isEmptyStr(std::string_view text);
    static bool isEmptyStr(const std::string& text) { return isEmptyStr(std::string_view(text)); }
    static bool isEmptyStr(const char* text) { return !text || isEmptyStr(std::string_view(text)); }
    static bool isEmptyStr(const std::optional<std::string>& text) {
        return !text || isEmptyStr(std::string_view(*text));
    }
    // The whole text is four decimal numbers 0..255 joined by points, each at
    // most three digits (leading zeros allowed).
    static bool isIP(std::string_view text);
};

// The older file helper: MSFileKit's paths and size without the log lines.
class NEFileMgr {
public:
    static std::string documentDirPath();
    static std::string cacheDirPath();
    static std::uint64_t fileSizeAtPath(const std::string& path);
    static long long fileLastAccessTimeAtPath(const std::string& path);
};

class Base64 {
public:
    // Standard alphabet with "=" padding; line feeds and CR LF pairs are
    // skipped. Empty data for any other character or bad padding.
    static std::string decodeString(std::string_view text);
};
