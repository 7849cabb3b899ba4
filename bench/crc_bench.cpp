// Package checksum against zlib's crc32 over the same 64 MiB, in the same run, and
// against a plain read of the buffer (the memory's own speed, which no checksum beats).
// The package checksum is the hottest loop of an update: every pass reads the whole
// payload.
//
// The methods take turns within each round, so that a slow moment of a shared machine
// falls on all of them; each round gives one ratio per method. The table lines give the
// median ratio, and the "-min" lines the worst round's.
//
// usage: bench_crc_bench [ROUNDS]   (default 15)
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "support/crc.h"
#include "support/crc_fold.h"
#include "support/crc_table.h"

namespace {

constexpr size_t kBytes = 64 * 1024 * 1024;
// Passes per measurement: one pass of the fastest method takes only a few milliseconds.
constexpr int kPasses = 4;

const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kBytes);
        uint32_t x = 12345;
        for (uint8_t& b : d) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        return d;
    }();
    return data;
}

volatile uint64_t sink;

uint64_t PackageCrc(const uint8_t* p, size_t n) {
    return UPDATE_CrcUpdate(p, n, CRC_PACKET_INIT);
}
uint64_t TableCrc(const uint8_t* p, size_t n) {
    return UPDATE_CrcTableUpdate(p, n, CRC_PACKET_INIT);
}
uint64_t Zlib(const uint8_t* p, size_t n) {
    return crc32_z(0, p, n);
}
// Every byte loaded once, eight at a time, with as little work as a loop can do.
uint64_t PlainRead(const uint8_t* p, size_t n) {
    uint64_t a = 0, b = 0, c = 0, d = 0;
    for (size_t i = 0; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, sizeof w);
        a ^= w[0];
        b ^= w[1];
        c ^= w[2];
        d ^= w[3];
    }
    return a ^ b ^ c ^ d;
}

// Each folding kernel the CPU runs, for the figures on standard error: a CPU without the
// widest one runs a narrower one.
template <size_t I>
uint64_t Kernel(const uint8_t* p, size_t n) {
    const CrcFoldKernel* kernels = nullptr;
    UPDATE_CrcFoldKernels(&kernels);
    return kernels[I].update(p, n, CRC_PACKET_INIT);
}
constexpr uint64_t (*kKernelRuns[])(const uint8_t*, size_t) = {Kernel<0>, Kernel<1>, Kernel<2>};

struct Method {
    const char* name;
    uint64_t (*run)(const uint8_t*, size_t);
    std::vector<double> seconds;
};

double Seconds(uint64_t (*run)(const uint8_t*, size_t)) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) {
        sink = sink + run(Data().data(), kBytes);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double GBs(double seconds) {
    return static_cast<double>(kBytes) * kPasses / seconds / 1e9;
}

// Table lines of `mine` against `reference`: by the median of the rounds' ratios
// (throughputs are the medians) and by the worst round's ratio.
void Report(const char* name, const Method& mine, const Method& reference) {
    std::vector<double> ratios;
    for (size_t r = 0; r < mine.seconds.size(); ++r) {
        ratios.push_back(reference.seconds[r] / mine.seconds[r]);
    }
    const double tool = GBs(Median(mine.seconds));
    const double ref = GBs(Median(reference.seconds));
    std::printf("%s tool=%.2fGB/s reference=%.2fGB/s ratio=%.2f\n", name, tool, ref,
                Median(ratios));
    const size_t worst =
        static_cast<size_t>(std::min_element(ratios.begin(), ratios.end()) - ratios.begin());
    std::printf("%s-min tool=%.2fGB/s reference=%.2fGB/s ratio=%.2f\n", name,
                GBs(mine.seconds[worst]), GBs(reference.seconds[worst]), ratios[worst]);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    if (rounds < 1) {
        std::fputs("usage: bench_crc_bench [ROUNDS]\n", stderr);
        return 2;
    }
    std::vector<Method> methods = {{"crc", PackageCrc, {}},
                                   {"crc-table", TableCrc, {}},
                                   {"zlib", Zlib, {}},
                                   {"read", PlainRead, {}}};
    const CrcFoldKernel* kernels = nullptr;
    const size_t count = std::min(UPDATE_CrcFoldKernels(&kernels), std::size(kKernelRuns));
    for (size_t k = 0; k < count; ++k) {
        methods.push_back({kernels[k].name, kKernelRuns[k], {}});
    }
    for (Method& m : methods) {
        Seconds(m.run);  // page the buffer in and warm each method up
    }
    for (int r = 0; r < rounds; ++r) {
        // A different method goes first in each round.
        for (size_t i = 0; i < methods.size(); ++i) {
            Method& m = methods[(i + static_cast<size_t>(r)) % methods.size()];
            m.seconds.push_back(Seconds(m.run));
        }
    }
    for (const Method& m : methods) {
        std::fprintf(stderr, "%-10s median %.2f GB/s, best %.2f GB/s, worst %.2f GB/s\n", m.name,
                     GBs(Median(m.seconds)),
                     GBs(*std::min_element(m.seconds.begin(), m.seconds.end())),
                     GBs(*std::max_element(m.seconds.begin(), m.seconds.end())));
    }
    const Method& zlib = methods[2];
    Report("crc", methods[0], zlib);
    Report("crc-table", methods[1], zlib);
    // What share of the memory's speed the checksum reaches.
    Report("crc-read", methods[0], methods[3]);
    return 0;
}
