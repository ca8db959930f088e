// soak: a long run of the real ad client against velmo-adnet on loopback, on virtual time, that
// watches the process for what it keeps. Every catalogue kind is shown in turn (a fresh ad every
// 30 virtual seconds, a new ad view after an ad the client never replaces); every tenth cycle
// taps the banner and follows the click to its end. Resident memory, open descriptors and
// threads are sampled every so many cycles, after the loop has settled, and printed as a table.
//
// Usage: soak [CYCLES [SAMPLE_EVERY]]   (default 10000 and 500; the short test runs 600 and 50)
//
// The run is measured from the sample at a tenth of the cycles (cycle 1,000 of 10,000), or after
// the warm-up when that comes later, to the last: resident memory may grow by less than 1 MiB,
// threads and descriptors may not change (sockets, libcurl's idle keep-alive connections among
// them, may come and go within a bound). Exits non-zero when a cycle does not end as its kind does
// or a target is missed.

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "bench/soak/AdCycler.h"
#include "bench/soak/CatalogueKinds.h"
#include "bench/support/ProcessSample.h"
#include "hosts/headless/HeadlessHost.h"
#include "kit/core/RunLoop.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/DocumentsFolder.h"

namespace {

constexpr int kDefaultCycles = 10000;
constexpr int kDefaultSampleEvery = 500;
constexpr int kClickEvery = 10;
constexpr long kGrowthTargetKiB = 1024;
// libcurl's wake-up socket pair and the idle keep-alive connections it keeps for reuse: about as
// many as transfers overlapped (pixels, a click report, an ad request), and more while
// connections the server closed wait to be pruned. They come and go (2 to 6 seen over 10,000
// cycles); a leak keeps climbing past any bound.
constexpr long kMostSockets = 8;
// Real time for the transfers still running (pixels, acquisition reports) to end before a sample.
constexpr double kSettleSeconds = 0.2;

struct Sample {
    int cycle = 0;
    long residentKiB = 0;
    long heapKiB = 0;
    long descriptors = 0;
    long sockets = 0;
    long threads = 0;
    ClickTally clicks;
    double wallSeconds = 0;
};

struct Options {
    int cycles = kDefaultCycles;
    int sampleEvery = kDefaultSampleEvery;
};

Options optionsFrom(int argc, char** argv) {
    Options options;
    if (argc > 1) {
        options.cycles = std::max(1, std::atoi(argv[1]));
    }
    if (argc > 2) {
        options.sampleEvery = std::max(1, std::atoi(argv[2]));
    }
    return options;
}

double wallSecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Kinds in turn: every kind on the cycles that only show, the kinds that load on click cycles.
class KindRotation {
  public:
    const CatalogueKind& next(bool forClick) {
        const auto kinds = catalogueKinds();
        if (!forClick) {
            return kinds[shown_++ % kinds.size()];
        }
        while (!kinds[clicked_ % kinds.size()].loads) {
            ++clicked_;
        }
        return kinds[clicked_++ % kinds.size()];
    }

  private:
    size_t shown_ = 0;
    size_t clicked_ = 0;
};

Sample sampleAt(int cycle, const AdCycler& cycler, double startSeconds) {
    kit::RunLoop::main().runUntil([] { return false; }, kSettleSeconds);
    return {cycle,
            bench::residentKiB(),
            bench::heapInUseKiB(),
            bench::openDescriptors(),
            bench::openSockets(),
            bench::threadCount(),
            cycler.tally(),
            wallSecondsNow() - startSeconds};
}

void printHeader(const velmo::test::AdnetProcess& adnet, const Options& options) {
    std::printf("soak: %d ad cycles over %zu catalogue kinds, a click every %dth, against %s\n\n",
                options.cycles, catalogueKinds().size(), kClickEvery, adnet.baseURL().c_str());
    std::printf("  %6s %9s %9s %5s %7s %7s %6s %6s %6s %9s %7s\n", "cycle", "RSS KiB", "heap KiB",
                "fds", "sockets", "threads", "clicks", "pages", "alerts", "hand-offs", "wall s");
}

void printRow(const Sample& sample) {
    std::printf("  %6d %9ld %9ld %5ld %7ld %7ld %6ld %6ld %6ld %9ld %7.1f\n", sample.cycle,
                sample.residentKiB, sample.heapKiB, sample.descriptors, sample.sockets,
                sample.threads, sample.clicks.clicks, sample.clicks.pagesOpenedAndClosed,
                sample.clicks.alertsAnswered, sample.clicks.handOffs, sample.wallSeconds);
    std::fflush(stdout);
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

struct Range {
    long least = 0;
    long most = 0;
};

Range rangeOf(std::span<const Sample> samples, long (*figure)(const Sample&)) {
    Range range{figure(samples.front()), figure(samples.front())};
    for (const auto& sample : samples) {
        range.least = std::min(range.least, figure(sample));
        range.most = std::max(range.most, figure(sample));
    }
    return range;
}

long otherDescriptors(const Sample& sample) {
    return sample.descriptors - sample.sockets;
}

bool printRangeVerdict(const char* figure, Range range, bool met, const std::string& target) {
    std::printf("  %-24s %4ld to %-4ld (target %s: %s)\n", figure, range.least, range.most,
                target.c_str(), verdict(met));
    return met;
}

// Checks the window of samples against the targets and prints the verdicts.
bool targetsMet(std::span<const Sample> window) {
    const long growth = window.back().residentKiB - window.front().residentKiB;
    const bool memoryMet = growth < kGrowthTargetKiB;
    std::printf("\n  from cycle %d to %d:\n", window.front().cycle, window.back().cycle);
    std::printf("  %-24s %6ld KiB  (target < %ld: %s)\n", "resident memory growth", growth,
                kGrowthTargetKiB, verdict(memoryMet));
    std::printf("  %-24s %6ld KiB\n", "heap in use growth",
                window.back().heapKiB - window.front().heapKiB);
    const Range others = rangeOf(window, otherDescriptors);
    const Range sockets = rangeOf(window, [](const Sample& sample) { return sample.sockets; });
    const Range threads = rangeOf(window, [](const Sample& sample) { return sample.threads; });
    const bool othersMet =
        printRangeVerdict("descriptors but sockets", others, others.least == others.most, "flat");
    const bool socketsMet = printRangeVerdict("sockets", sockets, sockets.most <= kMostSockets,
                                              "at most " + std::to_string(kMostSockets));
    const bool threadsMet =
        printRangeVerdict("threads", threads, threads.least == threads.most, "flat");
    return memoryMet && othersMet && socketsMet && threadsMet;
}

// The cycles until every kind has been clicked and each alert answered both ways, so that every
// path has made its one-time allocations (fonts, caches, the address book): the click rotation
// twice over, since alert answers alternate between two buttons.
int warmUpCycles() {
    const auto kinds = catalogueKinds();
    const auto clickable = std::count_if(kinds.begin(), kinds.end(),
                                         [](const CatalogueKind& kind) { return kind.loads; });
    return 2 * kClickEvery * int(clickable);
}

// The samples from `fromCycle` on.
std::span<const Sample> windowFrom(const std::vector<Sample>& samples, int fromCycle) {
    auto first = std::find_if(samples.begin(), samples.end(),
                              [&](const Sample& sample) { return sample.cycle >= fromCycle; });
    return {first, samples.end()};
}

// Runs the cycles, sampling as it goes; false when a cycle went wrong.
bool runCycles(const Options& options, AdCycler& cycler, std::vector<Sample>& samples) {
    KindRotation rotation;
    const double start = wallSecondsNow();
    samples.push_back(sampleAt(0, cycler, start));
    printRow(samples.back());
    for (int cycle = 1; cycle <= options.cycles; ++cycle) {
        const bool click = cycle % kClickEvery == 0;
        const CatalogueKind& kind = rotation.next(click);
        if (!cycler.showAd(kind) || (click && !cycler.clickAd(kind))) {
            std::fprintf(stderr, "soak: cycle %d (%s) failed\n", cycle, kind.name);
            return false;
        }
        if (cycle % options.sampleEvery == 0) {
            samples.push_back(sampleAt(cycle, cycler, start));
            printRow(samples.back());
        }
    }
    return true;
}

bool catalogueMatches() {
    const auto mismatches = catalogueMismatches(VELMO_ADNET_CATALOG "/ads");
    for (const auto& line : mismatches) {
        std::fprintf(stderr, "soak: %s\n", line.c_str());
    }
    return mismatches.empty();
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = optionsFrom(argc, argv);
    if (!catalogueMatches()) {
        return 1;
    }
    DocumentsFolder documents;
    velmo::test::AdnetProcess adnet;
    if (!adnet.started()) {
        std::fprintf(stderr, "soak: velmo-adnet did not start\n");
        return 1;
    }
    setenv("VELMO_AD_SERVER", adnet.adEndpoint().c_str(), 1);
    setenv("VELMO_STATIC_BASE", adnet.baseURL().c_str(), 1);
    kit::RunLoop::main().resetForTesting(std::make_shared<kit::ManualClock>());
    headless::HeadlessHost screen;
    AdCycler cycler(adnet, screen);
    printHeader(adnet, options);
    std::vector<Sample> samples;
    if (!runCycles(options, cycler, samples)) {
        return 1;
    }
    const auto window = windowFrom(samples, std::max(options.cycles / 10, warmUpCycles()));
    if (window.size() < 2) {
        std::fprintf(stderr, "soak: fewer than two samples after cycle %d: nothing to compare\n",
                     warmUpCycles());
        return 1;
    }
    return targetsMet(window) ? 0 : 1;
}
