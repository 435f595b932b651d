// The main of the benchmark programs that report ratios (BenchRatios.h): Google Benchmark's
// console table, then one line per pair.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchRatios.h"

namespace {

// Collects the real time of every run by benchmark name while the console table prints, then
// divides each subject's time by its reference's in Finalize. The pairs come from global Ratio
// objects constructed before main, in no fixed order across source files, so the list is a
// function-local static that exists from its first use.
std::vector<std::pair<std::string, std::string>>& Pairs() {
  static std::vector<std::pair<std::string, std::string>> pairs;
  return pairs;
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Aggregate) {
        // Other aggregates, such as mean and stddev, are dropped. Times are in each benchmark's
        // own unit, so both halves of a pair need the same Unit().
        if (run.aggregate_name == "median") mMedians[name] = run.GetAdjustedRealTime();
      } else {
        mSingles[name] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    bool header = false;
    for (const auto& [name, time] : Times()) {
      for (const auto& [subject, reference] : Pairs()) {
        const size_t at = name.find(subject);
        if (at == std::string::npos) continue;
        // BM_StreamSlots becomes BM_PlainStreams; any text around the matched part is kept.
        std::string other = name;
        other.replace(at, subject.size(), reference);
        const auto found = Times().find(other);
        // A reference that was filtered out or failed gives no line, and a zero time is never
        // divided by.
        if (found == Times().end() || found->second <= 0) continue;
        if (!header) {
          std::printf("\nratios (real time, %s):\n", mMedians.empty() ? "single runs" : "medians");
          header = true;
        }
        std::printf("  %-40s / %-40s %6.2f\n", name.c_str(), other.c_str(), time / found->second);
      }
    }
  }

 private:
  const std::map<std::string, double>& Times() const {
    // A single median switches the whole report to medians.
    return mMedians.empty() ? mSingles : mMedians;
  }

  std::map<std::string, double> mMedians;
  std::map<std::string, double> mSingles;
};

}  // namespace

bench::Ratio::Ratio(const char* subjectPart, const char* referencePart) {
  Pairs().emplace_back(subjectPart, referencePart);
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
