// startup_bench: from exec to the window's first painted frame, Torvane on the desktop host
// against a bare GTK 4 window holding one WebKitWebView (startup_peer), each started RUNS times,
// alternately, on the display and in the environment this program was given. Each program
// writes a "window-painted" line to descriptor 3 (Torvane through --events /dev/fd/3) when its
// window has painted its first frame; the time from just before exec to that line's arrival is
// one run. Prints each side's median and the ratio of the medians.
//
// Usage: startup_bench [RUNS]   (default 11; startup.sh beside it sets up the display and the
// local ad network)

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRuns = 11;
constexpr int kEventDescriptor = 3;
constexpr int kPaintTimeoutMs = 60'000;
constexpr double kRatioTarget = 1.5;

struct Program {
    const char* name;
    std::vector<std::string> arguments;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void execWithEventPipe(const Program& program, int writeEnd) {
    dup2(writeEnd, kEventDescriptor);
    if (writeEnd != kEventDescriptor) {
        close(writeEnd);
    }
    std::vector<char*> argv;
    for (const auto& argument : program.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Reads the pipe until a line names the window-painted event; false at its end or time-out.
bool waitForFirstPaint(int readEnd) {
    std::string received;
    char buffer[4096];
    pollfd watched{readEnd, POLLIN, 0};
    while (received.find("\"window-painted\"") == std::string::npos) {
        if (poll(&watched, 1, kPaintTimeoutMs) <= 0) {
            return false;
        }
        const ssize_t count = read(readEnd, buffer, sizeof buffer);
        if (count <= 0) {
            return false;
        }
        received.append(buffer, size_t(count));
    }
    return true;
}

// One start of `program`: seconds from exec to its first painted frame.
std::optional<double> timeToFirstPaint(const Program& program) {
    int ends[2];
    if (pipe(ends) != 0) {
        return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        execWithEventPipe(program, ends[1]);
    }
    close(ends[1]);
    const bool painted = child > 0 && waitForFirstPaint(ends[0]);
    const double seconds = secondsSince(start);
    // Stopped before the pipe closes, so that its event log stays writable to the end.
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    close(ends[0]);
    if (!painted) {
        std::fprintf(stderr, "startup_bench: %s painted no frame\n", program.name);
        return std::nullopt;
    }
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printSide(const char* name, const std::vector<double>& seconds) {
    std::printf("  %-34s median %7.1f ms  (min %7.1f, max %7.1f)\n", name, median(seconds) * 1e3,
                *std::min_element(seconds.begin(), seconds.end()) * 1e3,
                *std::max_element(seconds.begin(), seconds.end()) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : kDefaultRuns;
    const Program torvane{
        "torvane", {TORVANE_PROGRAM, "--desktop", "--events", "/dev/fd/3", "--run-for", "120"}};
    const Program peer{"startup_peer", {STARTUP_PEER_PROGRAM}};
    std::vector<double> ours, peers;
    for (int run = 0; run < runs; ++run) {
        // Alternately first, so that a change in the machine's load weighs on both alike.
        const bool torvaneFirst = run % 2 == 0;
        for (const Program* program :
             {torvaneFirst ? &torvane : &peer, torvaneFirst ? &peer : &torvane}) {
            auto seconds = timeToFirstPaint(*program);
            if (!seconds) {
                return 1;
            }
            (program == &torvane ? ours : peers).push_back(*seconds);
        }
    }
    const double ratio = median(ours) / median(peers);
    std::printf("\nstartup_bench: exec to the window's first painted frame, %d starts each\n",
                runs);
    printSide("torvane --desktop", ours);
    printSide("GTK 4 window + WebKitWebView", peers);
    std::printf("  %-34s %7.2f x  (target <= %.1f: %s)\n", "ratio torvane / peer", ratio,
                kRatioTarget, ratio <= kRatioTarget ? "met" : "MISSED");
    return 0;
}
