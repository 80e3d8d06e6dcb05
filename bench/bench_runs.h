// Repeated timing for the benchmarks: each measurement runs several times
// and is reported as min and median, ours beside the peer's.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Figures {
    double min = -1, median = -1;
    bool ok() const { return min >= 0; }
};

inline double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `once` (seconds of one run, negative on failure) `runs` times.
template <typename F>
Figures Repeat(int runs, F once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double s = once();
        if (s < 0) return {};
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// Runs `ours` and `theirs` in turn, `runs` times each, so that both sides
// see the same load on a shared machine.
template <typename A, typename B>
std::pair<Figures, Figures> RepeatInTurn(int runs, A ours, B theirs) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        const double x = ours();
        const double y = theirs();
        if (x < 0 || y < 0) return {};
        a.push_back(x);
        b.push_back(y);
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {{a.front(), a[a.size() / 2]}, {b.front(), b[b.size() / 2]}};
}

// The read and write system calls this process has made so far (Linux's
// own counts from /proc/self/io; zero where they cannot be read).
struct SystemCalls {
    uint64_t reads = 0, writes = 0;
};
inline SystemCalls CountSystemCalls() {
    SystemCalls calls;
    std::FILE* f = std::fopen("/proc/self/io", "r");
    char line[128];
    unsigned long long n = 0;
    while (f && std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "syscr: %llu", &n) == 1) calls.reads = n;
        if (std::sscanf(line, "syscw: %llu", &n) == 1) calls.writes = n;
    }
    if (f) std::fclose(f);
    return calls;
}

// The read and write system calls between two counts, per unit of work
// (locks and other calls are counted by syscall_budget.sh under strace).
inline void PrintCallsPer(const char* what, const SystemCalls& before, const SystemCalls& after, uint64_t units,
                          const char* unit) {
    const uint64_t calls = (after.reads - before.reads) + (after.writes - before.writes);
    std::printf("read/write system calls of %s: %llu, %.4f per %s\n", what, static_cast<unsigned long long>(calls),
                units ? static_cast<double>(calls) / static_cast<double>(units) : 0.0, unit);
}

// C++ allocations made so far in this process (counted by the benchmark's
// own operator new, see BENCH_COUNT_ALLOCATIONS).
inline std::atomic<uint64_t> g_allocations{0};

inline void PrintLine(const char* what, const Figures& ours, const char* peer, const Figures& theirs) {
    std::printf("%-28s min %8.4f s  median %8.4f s | %-28s min %8.4f s  median %8.4f s | ratio min %.2f median %.2f\n",
                what, ours.min, ours.median, peer, theirs.min, theirs.median,
                theirs.min > 0 ? ours.min / theirs.min : 0.0, theirs.median > 0 ? ours.median / theirs.median : 0.0);
}

// Command-line options every benchmark takes: --small (CI size), --runs N,
// --syscalls PHASE (do only that much of our side, once, for strace -c),
// --unshared (dBASE tables opened for one user, where a benchmark offers it),
// --only PART (one part of a benchmark of several, where it offers that),
// --rows N (the table's size, where a benchmark offers it; 0: its own).
struct Options {
    bool small = false;
    int runs = 5;
    std::string syscalls;
    bool profile = false;  // only our side, --runs times (for perf)
    bool unshared = false;
    std::string only;  // empty: every part
    uint32_t rows = 0;  // 0: the benchmark's own size

    bool Runs(const char* part) const { return only.empty() || only == part; }

    Options(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--small") == 0) small = true;
            else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
            else if (std::strcmp(argv[i], "--profile") == 0) profile = true;
            else if (std::strcmp(argv[i], "--unshared") == 0) unshared = true;
            else if (std::strcmp(argv[i], "--syscalls") == 0 && i + 1 < argc) syscalls = argv[++i];
            else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
            else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
                rows = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
            // --benchmark_* and other options are accepted and ignored
        }
    }
};

// The replaced operator delete frees through this call: inlined, the
// compiler would see memory from operator new handed to free and warn.
[[gnu::noinline]] inline void ReleaseCounted(void* p) noexcept { std::free(p); }

}  // namespace bench

// Put once in a benchmark's main file: every operator new of the process
// (the engine's and the drivers' included) is counted in g_allocations.
#define BENCH_COUNT_ALLOCATIONS                                                      \
    void* operator new(std::size_t n) {                                              \
        bench::g_allocations.fetch_add(1, std::memory_order_relaxed);                \
        if (void* p = std::malloc(n ? n : 1)) return p;                              \
        throw std::bad_alloc();                                                      \
    }                                                                                \
    void operator delete(void* p) noexcept { bench::ReleaseCounted(p); }             \
    void operator delete(void* p, std::size_t) noexcept { bench::ReleaseCounted(p); }
