#pragma once
// The older file manager of the upload kit: the Documents folder and the
// files directly in it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

class qnLoadFile {
public:
    static std::shared_ptr<qnLoadFile> sharedInstance();

    // Makes Documents the process's current folder and gives its path.
    std::string appDocumentsDirectory();
    // The names of the entries of Documents; nothing when it cannot be read.
    std::optional<std::vector<std::string>> enumBinFiles();
    // The bytes of the file of that name in Documents; nothing when there is
    // none. A name with a path separator or ".." names no file there.
    std::optional<std::string> readBinFile(const std::string& name);
};
