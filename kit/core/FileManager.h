#pragma once

// kit::FileManager: the application's documents folder and the few file operations the caches
// need (folders, attributes with modification dates, whole-file reads and writes). Stateless
// functions; any thread. Dates are seconds since 1970.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct FileAttributes {
    double modificationDate = 0;
    uint64_t size = 0;
    bool isDirectory = false;
    bool isRegularFile = false;
};

class FileManager {
  public:
    // $TORVANE_DOCUMENTS (made absolute), else $XDG_DATA_HOME/torvane when that is absolute, else
    // .local/share/torvane in the home folder ($HOME when absolute, else the user database).
    // Empty, with a log line, when there is no home folder. Read anew at each call; callers keep
    // what they computed.
    static std::string documentsDirectory();

    // `folder` joined with `relative` by one "/"; empty when `folder` is empty.
    static std::string appendingPathComponent(std::string_view folder, std::string_view relative);

    // Creates the folder and, when asked, its missing parents. True when it exists afterwards.
    static bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories);

    static bool fileExistsAtPath(const std::string& path);

    // The attributes of the item itself (a symbolic link is not followed); nothing when missing.
    static std::optional<FileAttributes> attributesOfItemAtPath(const std::string& path);

    static bool setModificationDate(const std::string& path, double secondsSince1970);

    // The whole content of a regular file, or nothing: a symbolic link is not followed, a FIFO,
    // device or socket is neither waited on nor read, and a file longer than `maximumSize` is
    // not read.
    static std::optional<std::string> contentsAtPath(
        const std::string& path, uint64_t maximumSize = std::numeric_limits<uint64_t>::max());

    // Creates or replaces the regular file in place; fails on a symbolic link or any other kind
    // of file.
    static bool createFileAtPath(const std::string& path, std::string_view contents);

    // Writes to a temporary file beside `path` and renames it over `path`, so readers see either
    // the old or the new content, never a part.
    static bool writeAtomically(const std::string& path, std::string_view contents);

    static bool removeItemAtPath(const std::string& path);
};

// A file name for `name` that stays inside its folder: "%", "/" and NUL bytes are escaped as
// "%25", "%2F" and "%00", a leading "." as "%2E", and a name too long for the file system is
// replaced by a digest of it. Nothing for an empty name. Names of plain letters, digits and "_"
// are kept as they are.
std::optional<std::string> safeFileName(std::string_view name);

}  // namespace kit
