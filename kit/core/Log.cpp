/*
 * Routes log lines to one replaceable sink under a single mutex, falling back to stderr;
 * LogCapture swaps in a sink that stores lines and restores the previous sink when destroyed.
 */
#include "kit/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace kit {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

void log(std::string_view line) {
    // The lock is held while the sink runs, so a sink that calls log itself would deadlock on this
    // non-recursive mutex.
    std::lock_guard lock(sinkMutex());
    if (auto& sink = currentSink()) {
        sink(line);
        return;
    }
    std::string text(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

LogCapture::LogCapture()
    : previous_(setLogSink([this](std::string_view line) { lines_.emplace_back(line); })) {}

LogCapture::~LogCapture() {
    setLogSink(std::move(previous_));
}

bool LogCapture::contains(std::string_view line) const {
    return count(line) > 0;
}

size_t LogCapture::count(std::string_view line) const {
    return size_t(std::count(lines_.begin(), lines_.end(), line));
}

}  // namespace kit
