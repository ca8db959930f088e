#pragma once

// What a benchmark or a long run watches of its own process: resident memory, open descriptors
// and threads from /proc/self, and the allocator's heap in use. Plain functions; any thread.

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// VmRSS of /proc/self/status, in KiB; -1 when it cannot be read.
inline long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            long kib = -1;
            std::istringstream(line.substr(6)) >> kib;
            return kib;
        }
    }
    return -1;
}

// Bytes the allocator has handed out and not had back, in KiB: finer than resident memory, which
// moves by pages and keeps what was freed.
inline long heapInUseKiB() {
    return long(mallinfo2().uordblks / 1024);
}

// The entries of a /proc/self folder; -1 when it cannot be read.
inline long entriesIn(const char* folder) {
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return error ? -1 : count;
}

// Open descriptors, without the one this count reads the folder through.
inline long openDescriptors() {
    const long entries = entriesIn("/proc/self/fd");
    return entries < 0 ? -1 : entries - 1;
}

// Open descriptors that are sockets (network connections, socket pairs).
inline long openSockets() {
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(it->path(), unreadable);
        count += !unreadable && target.native().starts_with("socket:") ? 1 : 0;
    }
    return error ? -1 : count;
}

inline long threadCount() {
    return entriesIn("/proc/self/task");
}

}  // namespace bench
