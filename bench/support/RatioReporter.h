#pragma once

// Google Benchmark's console table, followed by the ratios of CPU time per iteration between
// pairs of benchmarks of the same run ("ours / peer"). With repetitions, the medians are used.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
    std::string label;
    std::string numerator;
    std::string denominator;
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& ratio : ratios_) {
            const double* top = find(ratio.numerator);
            const double* bottom = find(ratio.denominator);
            if (top && bottom && *bottom > 0) {
                std::printf("ratio %-48s %8.3f  (%s / %s)\n", ratio.label.c_str(), *top / *bottom,
                            ratio.numerator.c_str(), ratio.denominator.c_str());
            }
        }
        std::fflush(stdout);
    }

  private:
    const double* find(const std::string& name) const {
        for (const auto& candidate : {name + "_median", name}) {
            if (auto it = cpu_.find(candidate); it != cpu_.end()) {
                return &it->second;
            }
        }
        return nullptr;
    }

    std::vector<Ratio> ratios_;
    std::map<std::string, double> cpu_;
};

// Runs the registered benchmarks with a ratio reporter; what BENCHMARK_MAIN would do otherwise.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
