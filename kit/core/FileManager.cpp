/*
 * Finds the documents folder from the environment or the user database and does the file
 * operations with plain POSIX calls, each opened descriptor held by Descriptor so it is closed on
 * every return. Reads and in-place writes go through openRegularFile, which turns down symbolic
 * links and anything but regular files; writeAtomically instead writes a fresh temporary beside
 * the target and renames it over. Failures come back as false or nothing, not as exceptions.
 */
#include "kit/core/FileManager.h"

#include <fcntl.h>
#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "kit/core/Log.h"

namespace kit {

namespace {

constexpr size_t kMaximumFileNameLength = 255;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// $HOME when it is absolute, else the user database's entry for this user.
std::optional<std::string> homeDirectory() {
    if (auto home = environment("HOME"); home.starts_with('/')) {
        return home;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Moving leaves the source at -1, so only one of the two closes the descriptor.
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write also counts as failure, so the loop cannot spin without progress.
        if (written <= 0) {
            return false;
        }
        contents.remove_prefix(size_t(written));
    }
    return true;
}

// Opens without following a symbolic link and without waiting for a FIFO's other end; only a
// regular file is kept open.
Descriptor openRegularFile(const std::string& path, int flags) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO; the mode 0644 applies only when
    // O_CREAT creates the file.
    Descriptor file(::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    struct stat info {};
    // A non-regular file is closed here, and the -1 left behind makes callers treat it as not
    // opened.
    if (file.fd >= 0 && (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(std::exchange(file.fd, -1));
    }
    return file;
}

bool writeFile(const std::string& path, std::string_view contents, int extraFlags) {
    Descriptor file = openRegularFile(path, O_WRONLY | O_CREAT | extraFlags);
    return file.fd >= 0 && writeAll(file.fd, contents);
}

std::string sha256Hex(std::string_view text) {
    std::unique_ptr<gchar, decltype(&g_free)> digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, (const guchar*)text.data(), text.size()),
        &g_free);
    // GLib returns a newly allocated lower-case hex string of 64 digits, copied into the result
    // before unique_ptr frees it.
    return digest.get();
}

}  // namespace

std::string FileManager::documentsDirectory() {
    if (auto documents = environment("TORVANE_DOCUMENTS"); !documents.empty()) {
        // For example "docs/../x" with the current directory /home/u becomes "/home/u/x".
        return std::filesystem::absolute(documents).lexically_normal().string();
    }
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    if (auto dataHome = environment("XDG_DATA_HOME"); dataHome.starts_with('/')) {
        return appendingPathComponent(dataHome, "torvane");
    }
    if (auto home = homeDirectory()) {
        return appendingPathComponent(*home, ".local/share/torvane");
    }
    log("torvane: no home folder (HOME unset and no user entry); documents are not stored");
    return {};
}

std::string FileManager::appendingPathComponent(std::string_view folder,
                                                std::string_view relative) {
    // No folder (no documents folder could be found) gives no path, never a relative one that
    // would land in the current directory.
    if (folder.empty()) {
        return {};
    }
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += relative;
    return path;
}

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories) {
    if (withIntermediateDirectories) {
        // Starting at 1 skips the root's slash: "/a/b/c" makes "/a" and "/a/b", then the final
        // mkdir makes "/a/b/c". mkdir errors such as an existing folder are ignored; success is
        // judged by lstat below, so a symbolic link to a folder counts as failure.
        for (size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            ::mkdir(path.substr(0, slash).c_str(), 0755);
        }
    }
    ::mkdir(path.c_str(), 0755);
    auto attributes = attributesOfItemAtPath(path);
    return attributes && attributes->isDirectory;
}

bool FileManager::fileExistsAtPath(const std::string& path) {
    return attributesOfItemAtPath(path).has_value();
}

std::optional<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Nanoseconds are kept as the fraction of the seconds.
    return FileAttributes{double(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9,
                          uint64_t(info.st_size), S_ISDIR(info.st_mode), S_ISREG(info.st_mode)};
}

bool FileManager::setModificationDate(const std::string& path, double secondsSince1970) {
    // floor, not truncation, keeps the nanoseconds non-negative before 1970: -1.5 gives -2 seconds
    // plus 500000000 nanoseconds. UTIME_OMIT below leaves the access time untouched.
    double whole = std::floor(secondsSince1970);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(whole);
    times[1].tv_nsec = long((secondsSince1970 - whole) * 1e9);
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> FileManager::contentsAtPath(const std::string& path,
                                                       uint64_t maximumSize) {
    Descriptor file = openRegularFile(path, O_RDONLY);
    if (file.fd < 0) {
        return std::nullopt;
    }
    std::string contents;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The size check comes before appending, so a file of exactly maximumSize bytes is read,
        // and reading stops as soon as one more chunk would exceed it.
        if (got < 0 || contents.size() + uint64_t(got) > maximumSize) {
            return std::nullopt;
        }
        if (got == 0) {
            return contents;
        }
        contents.append(buffer, size_t(got));
    }
}

bool FileManager::createFileAtPath(const std::string& path, std::string_view contents) {
    // O_TRUNC drops the old content; an existing file keeps its permissions.
    return writeFile(path, contents, O_TRUNC);
}

bool FileManager::writeAtomically(const std::string& path, std::string_view contents) {
    // A short hidden name beside the file, so that a name of full length still has room; a safe
    // file name never begins with ".", so the two cannot collide.
    auto slash = path.rfind('/');
    std::string temporary =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".tmp-XXXXXX";
    // mkostemp replaces the six X's with a unique suffix and creates the file with mode 0600,
    // hence the fchmod below; with no slash in path the temporary lands in the current directory.
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.fd < 0) {
        return false;
    }
    // fsync comes before rename so the name never points at data not yet on disk; any failing step
    // stops the chain and the temporary is unlinked.
    bool written = writeAll(file.fd, contents) && ::fchmod(file.fd, 0644) == 0 &&
                   ::fsync(file.fd) == 0 && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
    }
    return written;
}

bool FileManager::removeItemAtPath(const std::string& path) {
    return ::remove(path.c_str()) == 0;
}

std::optional<std::string> safeFileName(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    std::string safe;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '%') {
            safe += "%25";
        } else if (c == '/') {
            safe += "%2F";
        } else if (c == '\0') {
            safe += "%00";
        } else if (c == '.' && i == 0) {
            safe += "%2E";
        } else {
            safe += c;
        }
    }
    if (safe.size() > kMaximumFileNameLength) {
        // An escaped name has "%" only before two hexadecimal digits, so no escaped name can
        // collide with a digest name.
        safe = "%sha256-" + sha256Hex(name);
    }
    return safe;
}

}  // namespace kit
