#pragma once

// threadsNamed(name): the ids of this process's threads whose name is `name`, as /proc lists
// them (a thread names itself with pthread_setname_np). For tests of which thread runs what.

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

inline std::set<std::string> threadsNamed(const std::string& name) {
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string threadName;
        if (std::getline(comm, threadName) && threadName == name) {
            ids.insert(task.path().filename());
        }
    }
    return ids;
}
