#pragma once

// Diagnostic log lines: the platform log. One line per call, written to stderr, never shown to
// the user. Tests capture lines through a sink instead. Main thread or any thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Writes one line (a trailing newline is added) to the current sink.
void log(std::string_view line);

using LogSink = std::function<void(std::string_view line)>;

// Replaces the sink (nullptr restores stderr); returns the previous one.
LogSink setLogSink(LogSink sink);

// Captures every log line for as long as it lives (tests).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool contains(std::string_view line) const;
    size_t count(std::string_view line) const;
    void clear() { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
    LogSink previous_;
};

}  // namespace kit
