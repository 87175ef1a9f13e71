/*
 * Gives access to the entries directly inside Documents through one shared object, which holds no
 * data and asks NEFileMgr for the folder on each call. Entering the folder changes the working
 * directory of the whole process, so relative paths used elsewhere then start from Documents.
 */
#include "foundation/kit/qn_load_file.h"

#include <unistd.h>

#include <mutex>

#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/files.h"

std::shared_ptr<qnLoadFile> qnLoadFile::sharedInstance() {
    static std::once_flag once;
    static std::shared_ptr<qnLoadFile> shared;
    std::call_once(once, [] { shared = std::make_shared<qnLoadFile>(); });
    return shared;
}

std::string qnLoadFile::appDocumentsDirectory() {
    std::string path = NEFileMgr::documentDirPath();
    if (::chdir(path.c_str()) != 0) MSLOG_WARNING("cannot enter the Documents folder %@", path);
    return path;
}

std::optional<std::vector<std::string>> qnLoadFile::enumBinFiles() {
    std::string dir = NEFileMgr::documentDirPath();
    if (!platform::files::isDirectory(dir)) return std::nullopt;
    return platform::files::list(dir);
}

std::optional<std::string> qnLoadFile::readBinFile(const std::string& name) {
    // Refusing any slash also stops names such as "../x" before a path is built.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    std::string path = NEFileMgr::documentDirPath() + name;
    if (platform::files::isDirectory(path)) return std::nullopt;
    return platform::files::read(path);
}
