// Package checksum against zlib's crc32 over the same bytes, in the same run. The ratio
// line at the end is the figure to watch: the package checksum is the hottest loop of
// an update (every pass reads the whole payload).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/crc.h"
#include "support/crc_table.h"

namespace {

constexpr size_t kSizes[] = {4096, 256 * 1024, 64 * 1024 * 1024};

const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(64 * 1024 * 1024);
        uint32_t x = 12345;
        for (uint8_t& b : d) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        return d;
    }();
    return data;
}

void BM_PackageCrc(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const uint8_t* p = Data().data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(UPDATE_CrcUpdate(p, n, CRC_PACKET_INIT));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_PackageCrcTable(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const uint8_t* p = Data().data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(UPDATE_CrcTableUpdate(p, n, CRC_PACKET_INIT));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_ZlibCrc32(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const uint8_t* p = Data().data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc32_z(0, p, n));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (size_t n : kSizes) {
        b->Arg(static_cast<int64_t>(n));
    }
}

BENCHMARK(BM_PackageCrc)->Apply(Sizes);
BENCHMARK(BM_PackageCrcTable)->Apply(Sizes);
BENCHMARK(BM_ZlibCrc32)->Apply(Sizes);

// Prints, after the usual table, one line per method at the largest size: its
// throughput and zlib's (bytes per second), and their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single runs, or the median when repetitions are asked for.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || !(single || median)) {
                continue;
            }
            const long long size = std::stoll(run.run_name.args);
            times_[run.run_name.function_name][size] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto& zlib = times_["BM_ZlibCrc32"];
        for (const auto& [name, function] :
             {std::pair{"crc", "BM_PackageCrc"}, std::pair{"crc-table", "BM_PackageCrcTable"}}) {
            const auto& mine = times_[function];
            if (mine.empty() || zlib.count(mine.rbegin()->first) == 0) {
                continue;
            }
            const auto [size, time] = *mine.rbegin();
            const double reference = zlib.at(size);
            std::printf("%s tool=%.2fGB/s reference=%.2fGB/s ratio=%.2f\n", name, size / time,
                        size / reference, reference / time);
        }
    }

  private:
    // Time per iteration (ns), by benchmark and size.
    std::map<std::string, std::map<long long, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
