// ad_pipeline: the cost of one complete ad cycle (request, response, banner image, action icon,
// ready) of the real VelmoAd against velmo-adnet on loopback, beside a baseline of bare libraries
// doing the same work in the same run, as ratios of CPU time and of wall time from the request to
// the ad ready; the CPU time of the client's longest run-loop turn; and the process's resident
// memory as ads go by.
//
// Usage: ad_pipeline [ads]   (default 1000; the smoke test runs 20)
//
// Client and baseline alternate in rounds of 100 ads. The exchanges of each client round are read
// back from the emulator's request log and replayed by the baseline with bare libcurl, which
// decodes each image that arrives with gdk-pixbuf and parses each JSON answer with RapidJSON, as
// the client decodes and parses them. (The action icon comes from the client's image cache, whose
// decoded copy is reused while its file is unchanged: in the steady state neither side decodes it.)
// The baseline's own request log is then checked against the client's: same methods, URLs, headers
// and count. The exit status is non-zero when an ad fails to become ready or the two runs did not
// make the same exchanges; the targets are reported, not enforced.

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "adclient/core/VelmoView.h"
#include "bench/ad_pipeline/AdCycleRunner.h"
#include "bench/ad_pipeline/BareCurlReplay.h"
#include "bench/ad_pipeline/ProcessMeters.h"
#include "bench/support/ProcessSample.h"
#include "tests/support/AdnetProcess.h"
#include "tests/support/DocumentsFolder.h"

namespace {

constexpr int kDefaultAdCount = 1000;
// Client and baseline alternate in rounds of this many ads; the memory is read after the first.
constexpr int kAdsPerRound = 100;
// One pass over the emulator's rotation caches the strings table, the browser icons and every
// action icon, so the measured cycles are the steady state of a running application.
constexpr int kWarmUpAds = 11;
// Client over baseline, in CPU and in wall time.
constexpr double kRatioTarget = 1.5;
constexpr long kMemoryGrowthTargetKiB = 1024;
// A turn that spends this much CPU keeps input and drawing waiting visibly.
constexpr double kLongestTurnTargetSeconds = 0.002;

struct Figures {
    PhaseCost client;
    PhaseCost baseline;
    std::vector<MemoryCheckpoint> memory;
    TurnStatistics turns;
    size_t exchanges = 0;
    size_t imageExchanges = 0;
    // The baseline's image decodes and JSON parses again alone: their share of the baseline.
    PhaseCost imageDecoding;
    size_t imageDecodes = 0;
    PhaseCost jsonParsing;
    size_t jsonParses = 0;
};

// Points the client's ad server and static-content base at the emulator.
void pointClientAt(const std::string& baseURL) {
    velmo::VelmoView::setAdServerEndpoint(baseURL);
    velmo::VelmoView::setStaticContentBase(baseURL);
}

int adCountFromArguments(int argc, char** argv) {
    if (argc < 2) {
        return kDefaultAdCount;
    }
    const int count = std::atoi(argv[1]);
    return count > 0 ? count : kDefaultAdCount;
}

size_t countImageExchanges(const std::vector<RecordedExchange>& exchanges) {
    size_t images = 0;
    for (const auto& exchange : exchanges) {
        images += exchange.url.ends_with(".png") ? 1 : 0;
    }
    return images;
}

// Checks that each measured cycle made one ad request and downloaded its images: one for a
// classic ad, one per asset for a flex ad.
bool everyCycleDownloadedItsImage(const Figures& figures, int ads) {
    const size_t expected = static_cast<size_t>(ads);
    if (figures.exchanges - figures.imageExchanges == expected &&
        figures.imageExchanges >= expected) {
        return true;
    }
    std::fprintf(stderr, "ad_pipeline: %d cycles made %zu exchanges, %zu of them images\n", ads,
                 figures.exchanges, figures.imageExchanges);
    return false;
}

void printCpuRow(const char* label, const PhaseCost& cost, size_t ads) {
    std::printf("  %-28s %9.1f %9.1f %9.1f %11.1f\n", label,
                perAdMicroseconds(cost.cpuSeconds, ads), perAdMicroseconds(cost.userSeconds, ads),
                perAdMicroseconds(cost.systemSeconds, ads),
                perAdMicroseconds(cost.wallSeconds, ads));
}

const char* verdict(bool met) {
    return met ? "met" : "MISSED";
}

double ratioOf(double client, double baseline) {
    return baseline > 0 ? client / baseline : 0;
}

void printRatioRow(const char* label, double ratio) {
    std::printf("  %-28s %9.2f x  (target <= %.1f: %s)\n", label, ratio, kRatioTarget,
                verdict(ratio <= kRatioTarget));
}

void printTurns(const TurnStatistics& turns) {
    // A turn can take long because the main thread was not running; its CPU time tells, and is
    // what the target is about.
    std::printf("  %-28s %9.3f ms CPU (target < %.0f: %s)\n", "longest run-loop turn",
                turns.mostCpuSeconds * 1e3, kLongestTurnTargetSeconds * 1e3,
                verdict(turns.mostCpuSeconds < kLongestTurnTargetSeconds));
    std::printf("  %-28s %s\n", "  in phase", turns.mostCpuPhase.c_str());
    std::printf("  %-28s %9.3f ms in %s\n", "  longest in wall time", turns.longestSeconds * 1e3,
                turns.longestPhase.c_str());
    std::printf("  %-28s %zu of %zu\n\n", "  turns over the target (wall)", turns.turnsOverTarget,
                turns.turns);
}

void printTable(const Figures& figures, int ads) {
    const size_t count = static_cast<size_t>(ads);
    std::printf(
        "\nad_pipeline: %d ad cycles against velmo-adnet on loopback (after %d warm-up ads)\n", ads,
        kWarmUpAds);
    // The action icon is in the image cache after the warm-up, so neither side fetches it.
    std::printf("  exchanges per run: %zu (%zu ad requests, %zu images; icons cached)\n\n",
                figures.exchanges, figures.exchanges - figures.imageExchanges,
                figures.imageExchanges);
    std::printf("  baseline: libcurl, %zu gdk-pixbuf image decodes, %zu RapidJSON parses\n\n",
                figures.imageDecodes, figures.jsonParses);
    std::printf("  %-28s %9s %9s %9s %11s\n", "per ad cycle, us", "CPU", "user", "system", "wall");
    printCpuRow("client (VelmoAd)", figures.client, count);
    printCpuRow("baseline (bare libraries)", figures.baseline, count);
    printCpuRow("  of which image decodes", figures.imageDecoding, count);
    printCpuRow("  of which JSON parses", figures.jsonParsing, count);
    printRatioRow("CPU client / baseline",
                  ratioOf(figures.client.cpuSeconds, figures.baseline.cpuSeconds));
    // The wall time of a cycle runs from the request to the ad ready: what a user waits.
    printRatioRow("wall client / baseline",
                  ratioOf(figures.client.wallSeconds, figures.baseline.wallSeconds));
    std::printf("\n");
    printTurns(figures.turns);
    for (const auto& checkpoint : figures.memory) {
        std::printf("  RSS after %5d ads %21ld KiB\n", checkpoint.ads, checkpoint.residentKiB);
    }
    if (figures.memory.size() == 2) {
        const long growth = figures.memory[1].residentKiB - figures.memory[0].residentKiB;
        std::printf("  %-28s %10ld KiB  (target <= %ld: %s)\n", "RSS growth", growth,
                    kMemoryGrowthTargetKiB, verdict(growth <= kMemoryGrowthTargetKiB));
    }
}

// One round: `ads` client cycles, then the baseline over the exchanges they made; false on a
// failed cycle or when the two runs did not make the same exchanges.
bool measureRound(velmo::test::AdnetProcess& adnet, AdCycleRunner& runner, BareCurlReplay& replay,
                  int ads, Figures& figures) {
    adnet.reset();
    if (!runner.runMeasured(ads, figures.client, kLongestTurnTargetSeconds, figures.turns)) {
        return false;
    }
    const std::string clientLog = adnet.requestsJSON();
    const auto exchanges = recordedExchanges(clientLog, adnet.baseURL());
    figures.exchanges += exchanges.size();
    figures.imageExchanges += countImageExchanges(exchanges);
    adnet.reset();
    if (!replay.run(exchanges, figures.baseline)) {
        return false;
    }
    figures.imageDecodes += replay.workAgain(ResponseKind::Image, figures.imageDecoding);
    figures.jsonParses += replay.workAgain(ResponseKind::JSON, figures.jsonParsing);
    return sameExchanges(clientLog, adnet.requestsJSON());
}

// Client and baseline take turns, a round of ads each, so that a change in the machine's load
// weighs on both alike. The resident memory is read after the first round and after the last.
bool measure(velmo::test::AdnetProcess& adnet, int ads, Figures& figures) {
    AdCycleRunner runner;
    if (!runner.runWarmUp(kWarmUpAds)) {
        return false;
    }
    BareCurlReplay replay;
    for (int done = 0; done < ads;) {
        const int round = std::min(kAdsPerRound, ads - done);
        if (!measureRound(adnet, runner, replay, round, figures)) {
            return false;
        }
        done += round;
        if (done == round || done == ads) {
            figures.memory.push_back({done, bench::residentKiB()});
        }
    }
    return everyCycleDownloadedItsImage(figures, ads);
}

}  // namespace

int main(int argc, char** argv) {
    const int ads = adCountFromArguments(argc, argv);
    DocumentsFolder documents;
    if (documents.path().empty()) {
        std::fprintf(stderr, "ad_pipeline: no temporary documents folder\n");
        return 1;
    }
    // Before any thread starts, as libcurl asks.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    velmo::test::AdnetProcess adnet;
    if (!adnet.started()) {
        std::fprintf(stderr, "ad_pipeline: velmo-adnet did not start\n");
        return 1;
    }
    pointClientAt(adnet.baseURL());
    Figures figures;
    const bool ok = measure(adnet, ads, figures);
    if (ok) {
        printTable(figures, ads);
    }
    return ok ? 0 : 1;
}
