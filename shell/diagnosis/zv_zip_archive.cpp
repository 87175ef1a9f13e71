/*
 * Packs files into one zip archive with minizip, streaming each through a fixed buffer so that
 * file size does not drive memory use. write() opens the archive, has addZipEntry() add the
 * entries in order and closes it. The first failing entry stops the loop, and a failed archive is
 * deleted once it is closed.
 */
#include "shell/diagnosis/zv_zip_archive.h"

#include <zip.h>
#include <zlib.h>

#include <sys/stat.h>
#include <cstdio>
#include <ctime>

#include "foundation/log/ms_log.h"

namespace {

zip_fileinfo zipInfoOf(const std::string& path) {
    zip_fileinfo info{};
    struct stat st {};
    // When the file's own time cannot be read, the entry gets the current time instead.
    std::time_t when = ::stat(path.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    std::tm local{};
    ::localtime_r(&when, &local);
    info.tmz_date.tm_sec = local.tm_sec;
    info.tmz_date.tm_min = local.tm_min;
    info.tmz_date.tm_hour = local.tm_hour;
    info.tmz_date.tm_mday = local.tm_mday;
    info.tmz_date.tm_mon = local.tm_mon;
    // struct tm counts years from 1900, so 124 becomes 2024; the month stays zero-based, as
    // minizip expects.
    info.tmz_date.tm_year = local.tm_year + 1900;
    return info;
}

bool addZipEntry(zipFile zf, const ZVZipArchive::Entry& entry) {
    std::FILE* in = std::fopen(entry.path.c_str(), "rb");
    if (!in) return false;
    zip_fileinfo info = zipInfoOf(entry.path);
    bool ok = zipOpenNewFileInZip64(zf, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 1) == ZIP_OK;
    char buffer[64 * 1024];
    while (ok) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n > 0 && zipWriteInFileInZip(zf, buffer, static_cast<unsigned>(n)) != ZIP_OK) ok = false;
        // A short read means end of file or an error, and ferror() tells which. 100000 bytes
        // arrive as 65536 and 34464; exactly 65536 bytes need a second, empty read, which writes
        // nothing.
        if (n < sizeof buffer) {
            if (std::ferror(in)) ok = false;
            break;
        }
    }
    std::fclose(in);
    if (zipCloseFileInZip(zf) != ZIP_OK) ok = false;
    return ok;
}

}  // namespace

bool ZVZipArchive::write(const std::string& archivePath, const std::vector<Entry>& entries) {
    std::remove(archivePath.c_str());
    zipFile zf = zipOpen64(archivePath.c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        MSLOG_ERROR("cannot create archive %@", archivePath);
        return false;
    }
    bool ok = true;
    for (const Entry& entry : entries) {
        if (!addZipEntry(zf, entry)) {
            MSLOG_ERROR("cannot add %@ to the archive", entry.name);
            ok = false;
            break;
        }
    }
    // Closing writes the zip's central directory, so a failure here spoils the archive even if
    // every entry went in.
    if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    if (!ok) std::remove(archivePath.c_str());
    return ok;
}
