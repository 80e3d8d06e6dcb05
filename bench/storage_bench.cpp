// Compound files with many small streams in one storage, the shape of a
// document section that keeps one stream per record: 10,000 streams written
// to a file, then opened and read back.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/storage.h"

namespace {

// Measures writing and reading a compound file that holds many short streams in one inner storage.
// WriteStreams names the streams by number from 1 to count, and ReadStreams opens them by the same
// numbers, so it needs a file written with at least that count. Both benchmarks use one path in a
// folder made on first use and removed at exit.
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// A private folder for the run, removed at exit.
struct BenchDir {
    BenchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stgbench-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

std::string BenchFile() {
    // The static object makes the folder once; later calls return the same path.
    static const BenchDir dir;
    return dir.path + "/bench.vdb";
}

// STGM_CREATE replaces what an earlier pass left, so each pass writes a whole new file.
void WriteStreams(const std::string& file, int count) {
    IStorage* root = nullptr;
    IStorage* section = nullptr;
    StgCreateDocfile(file.c_str(), kCreate, 0, &root);
    root->CreateStorage("VIEW", kCreate, 0, 0, &section);
    std::vector<char> record(120, 'r');
    for (int i = 1; i <= count; ++i) {
        IStream* s = nullptr;
        section->CreateStream(std::to_string(i).c_str(), kCreate, 0, 0, &s);
        // The lengths run from 40 to 119 bytes and so stay inside the 120-byte record: i = 79
        // writes 119, i = 80 writes 40.
        s->Write(record.data(), static_cast<ULONG>(40 + i % 80), nullptr);
        s->Release();
    }
    section->Release();
    root->Release();
}

uint64_t ReadStreams(const std::string& file, int count) {
    IStorage* root = nullptr;
    IStorage* section = nullptr;
    StgOpenStorage(file.c_str(), nullptr, kRead, nullptr, 0, &root);
    root->OpenStorage("VIEW", nullptr, kRead, nullptr, 0, &section);
    char buffer[256];
    uint64_t total = 0;
    for (int i = 1; i <= count; ++i) {
        IStream* s = nullptr;
        section->OpenStream(std::to_string(i).c_str(), nullptr, kRead, 0, &s);
        ULONG got = 0;
        // The buffer is larger than the longest stream, so one read takes a stream whole. For
        // 1,000 streams the total is 78,740 bytes.
        s->Read(buffer, sizeof buffer, &got);
        total += got;
        s->Release();
    }
    section->Release();
    root->Release();
    return total;
}

void BM_WriteStreams(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) WriteStreams(BenchFile(), count);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WriteStreams)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReadStreams(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // The file is written before the timed loop, so only opening and reading are measured.
    WriteStreams(BenchFile(), count);
    for (auto _ : state) benchmark::DoNotOptimize(ReadStreams(BenchFile(), count));
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadStreams)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
