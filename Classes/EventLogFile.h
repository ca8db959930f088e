#pragma once

// The --events file: the event log appended to a file as JSON lines, one object per event,
// `{"t":SECONDS,"type":"TYPE",FIELDS...}` with "t" in milliseconds precision, written with the
// ad client's JSON writer. Each line is flushed as it is written, so a reader sees whole lines
// while the application runs. Made by main, which installs it as the event sink; main thread.

#include <cstdio>
#include <memory>
#include <string>

#include "kit/core/EventLog.h"

namespace torvane {

class EventLogFile {
  public:
    // Opens `path` for appending; nullptr when it cannot be opened.
    static std::shared_ptr<EventLogFile> open(const std::string& path);

    void write(const kit::Event& event);
    // True once a line could not be written whole (a full disk, say).
    bool failed() const { return failed_; }

    // One event's line, without the newline.
    static std::string line(const kit::Event& event);

  private:
    using File = std::unique_ptr<FILE, int (*)(FILE*)>;
    explicit EventLogFile(File file) : file_(std::move(file)) {}

    File file_;
    bool failed_ = false;
};

}  // namespace torvane
