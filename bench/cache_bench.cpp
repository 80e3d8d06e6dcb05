// A slow source read through its scratch-table cache beside the same source
// read directly with its sequential slots (in this process, on the same
// rows): the first read through the cache (fetch and store), a second read
// (local only) and the direct read; min and median over several runs, their
// ratios, source calls and allocations per record. Each read call of the
// source waits --latency microseconds (200 unless given), as a source across
// a network would. Small size with --small (CI); --syscalls PHASE (direct,
// first, again) runs only that phase once, for strace -c.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "cache_sandbox.h"

// Every operator new in the process, counted (plug-ins included).
static std::atomic<uint64_t> g_allocations{0};
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kSlowType = 230;
constexpr SlotWord kOwnTable = 0x20;  // the driver's own table, no cache
constexpr int kBatch = 10;

struct Bench {
    CacheSandbox box;
    int type = -1;
    int records = 0;

    int SourceCalls() {
        const int* c = box.Source<int* (*)()>("SlowCounters")();
        int sum = 0;
        for (int i = 0; i <= 13; ++i)
            if (i != 2 && i != 3) sum += c[i];  // not the delivered and empty-batch figures
        return sum;
    }
    TableHandle* Open(SlotWord flags) {
        OpenParameterBlock block{};
        block.words[0] = flags;
        TableHandle* h = nullptr;
        return box.Engine<decltype(&XOpenTable)>("XOpenTable")(type, 0, "rows.slw", &h, &block) == 0 ? h : nullptr;
    }
    void Close(TableHandle* h) { box.Engine<decltype(&XCloseTable)>("XCloseTable")(h); }

    // The source read on its own, batch by batch; returns the records read.
    int ReadDirect(TableHandle* h) {
        std::vector<uint8_t> out(static_cast<size_t>(h->recordSize) * kBatch);
        SlotWord cursor = 0;
        int32_t count = -1;
        int total = 0;
        int r = box.Engine<decltype(&XSeqReadStart)>("XSeqReadStart")(
            h, reinterpret_cast<SlotWord>(&cursor), 0, reinterpret_cast<SlotWord>(&count),
            static_cast<SlotWord>(out.size()), reinterpret_cast<SlotWord>(out.data()));
        auto more = box.Engine<decltype(&XSeqReadMore)>("XSeqReadMore");
        while (r == 0 && count > 0) {
            total += count;
            count = -1;
            r = more(h, cursor, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(out.size()),
                     reinterpret_cast<SlotWord>(out.data()));
        }
        box.Engine<decltype(&XSeqClose)>("XSeqClose")(h, cursor);
        return r == 0 ? total : -1;
    }
    // The cache read forwards ten at a time.
    int ReadCache(TableHandle* h) {
        std::vector<uint8_t> out(static_cast<size_t>(h->recordSize) * kBatch);
        std::vector<uint8_t> last(h->recordIdSize);
        int32_t count = kBatch;
        int total = 0;
        int r = box.Engine<decltype(&XReadFirst)>("XReadFirst")(h, 0, reinterpret_cast<SlotWord>(&count),
                                                                 static_cast<SlotWord>(out.size()),
                                                                 reinterpret_cast<SlotWord>(out.data()));
        auto next = box.Engine<decltype(&XReadNext)>("XReadNext");
        while (r == 0 && count > 0) {
            total += count;
            uint8_t* at = out.data();
            for (int32_t i = 1; i < count; ++i) at += *reinterpret_cast<uint32_t*>(at);
            std::memcpy(last.data(), at + 8 + 4 * h->fieldCount + 1, last.size());
            count = kBatch;
            r = next(h, 0, 0, reinterpret_cast<SlotWord>(last.data()), reinterpret_cast<SlotWord>(&count),
                     static_cast<SlotWord>(out.size()), reinterpret_cast<SlotWord>(out.data()));
        }
        return r == 0 ? total : -1;
    }
};

struct Phase {
    bench::Figures times;
    double callsPerRecord = 0, allocationsPerRecord = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    Bench b;
    if (b.box.Start() != 0) {
        std::fprintf(stderr, "the engine did not start\n");
        return 1;
    }
    b.type = b.box.TypeIndex(kSlowType);
    b.records = options.small ? 2000 : 50000;
    // The source's rows exist once the engine has loaded it.
    TableHandle* probe = b.Open(kOwnTable);
    if (!probe) return 1;
    b.Close(probe);
    b.box.Source<void (*)(int)>("SlowReset")(b.records);
    unsigned latency = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--latency") == 0) latency = static_cast<unsigned>(std::atoi(argv[i + 1]));
    b.box.Source<void (*)(unsigned)>("SlowSetLatency")(latency);

    auto direct = [&](Phase* p) {
        TableHandle* h = b.Open(kOwnTable);
        const int calls = b.SourceCalls();
        const uint64_t allocations = g_allocations;
        const auto start = std::chrono::steady_clock::now();
        const int n = b.ReadDirect(h);
        const double s = bench::Seconds(start);
        if (p) {
            p->callsPerRecord = double(b.SourceCalls() - calls) / b.records;
            p->allocationsPerRecord = double(g_allocations - allocations) / b.records;
        }
        b.Close(h);
        return n == b.records ? s : -1;
    };
    // First read through a new cache (fetch and store), then, with
    // `again`, a second read of the same cache.
    auto cached = [&](bool again, Phase* p) {
        TableHandle* h = b.Open(0);
        if (again && b.ReadCache(h) != b.records) return -1.0;
        const int calls = b.SourceCalls();
        const uint64_t allocations = g_allocations;
        const auto start = std::chrono::steady_clock::now();
        const int n = b.ReadCache(h);
        const double s = bench::Seconds(start);
        if (p) {
            p->callsPerRecord = double(b.SourceCalls() - calls) / b.records;
            p->allocationsPerRecord = double(g_allocations - allocations) / b.records;
        }
        b.Close(h);
        return n == b.records ? s : -1;
    };

    if (!options.syscalls.empty()) {
        double s = -1;
        if (options.syscalls == "direct") s = direct(nullptr);
        else if (options.syscalls == "first") s = cached(false, nullptr);
        else if (options.syscalls == "again") s = cached(true, nullptr);
        return s < 0 ? 1 : 0;
    }
    Phase d, first, again;
    d.times = bench::Repeat(options.runs, [&] { return direct(&d); });
    first.times = bench::Repeat(options.runs, [&] { return cached(false, &first); });
    again.times = bench::Repeat(options.runs, [&] { return cached(true, &again); });
    if (!d.times.ok() || !first.times.ok() || !again.times.ok()) {
        std::fprintf(stderr, "a read did not deliver every record\n");
        return 1;
    }
    std::printf("%d records, %d runs, %u us per source read call\n", b.records, options.runs, latency);
    bench::PrintLine("cache, first read", first.times, "source read directly", d.times);
    bench::PrintLine("cache, second read", again.times, "source read directly", d.times);
    std::printf("source calls per record: direct %.3f, cache first %.3f, cache second %.3f\n", d.callsPerRecord,
                first.callsPerRecord, again.callsPerRecord);
    std::printf("allocations per record: direct %.2f, cache first %.2f, cache second %.2f\n", d.allocationsPerRecord,
                first.allocationsPerRecord, again.allocationsPerRecord);
    // A second read that asks the source anything is a fault, not a slowdown.
    return again.callsPerRecord == 0 ? 0 : 1;
}
