#pragma once
#include <string>
#include <vector>

// Writes one zip archive (deflate) of whole files, each stored under its own
// file name. An older file at the path is replaced.
class ZVZipArchive {
public:
    struct Entry {
        std::string path;  // the file on disk
        std::string name;  // its name inside the archive
    };
    // False (and no archive left behind) when a file cannot be read or the
    // archive cannot be written.
    static bool write(const std::string& archivePath, const std::vector<Entry>& entries);
};
