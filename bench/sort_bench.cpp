// External sort against GNU sort on the same random fixed-size keys, and an
// index built by the sort with lookups. Small sizes with --small (CI).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "platform/win_files.h"
#include "qengine_sort.h"

namespace {

// Measures the engine's external sort in two ways. Main first times it in turn with GNU sort, on
// random keys and then on keys with only six values, and prints both comparisons. It then hands
// over to the benchmark library, which builds an index from sorted keys and looks keys up in it.
// The sizes are globals that main lowers for a small run before anything reads them, and the files
// the benchmark itself creates go into one folder that lasts until main returns.
constexpr uint32_t kKeyLength = 12;
uint32_t g_sortCount = 10'000'000;
uint32_t g_indexCount = 1'000'000;
uint32_t g_lookups = 100'000;
std::string g_folder;  // this run's own folder: runs beside each other must not share files

// The fixed seed gives the same keys in each run. They hold only the letters a to z, so a key
// can't contain the newline that ends each line of GNU sort's input.
std::vector<char> RandomKeys(uint32_t count) {
    std::mt19937_64 rng(42);
    std::vector<char> keys(static_cast<size_t>(count) * kKeyLength);
    for (char& c : keys) c = static_cast<char>('a' + rng() % 26);
    return keys;
}

// Keys of six values only: long groups of equal keys.
std::vector<char> FewDistinctKeys(uint32_t count) {
    std::mt19937_64 rng(7);
    std::vector<char> keys(static_cast<size_t>(count) * kKeyLength, 'k');
    // Only the first letter varies, from a to f; the other eleven stay k, so comparing equal keys
    // means going through all 12 bytes.
    for (uint32_t i = 0; i < count; ++i) keys[static_cast<size_t>(i) * kKeyLength] = static_cast<char>('a' + rng() % 6);
    return keys;
}

// The time covers set-up, adding the keys, sorting and finishing, but not the release of the
// result. A negative value means failure.
double ExternalSortSeconds(const std::vector<char>& keys, uint32_t count) {
    const auto start = std::chrono::steady_clock::now();
    SortFileRecord file{};
    ExternalSort* sort = nullptr;
    // The record is the key plus four bytes, the size of the uint32_t key number that usortAdd
    // gets with each key.
    if (usortInit(&file, kKeyLength, kKeyLength + 4, -1, nullptr, -1, kSortKeyRaw, &sort, nullptr) != 0) return -1;
    for (uint32_t i = 0; i < count; ++i) usortAdd(sort, keys.data() + static_cast<size_t>(i) * kKeyLength, &i);
    if (usort_it(sort) != 0 || usortDone(sort, &file) != 0) return -1;
    const double s = bench::Seconds(start);
    std::free(file.memory);
    // The handle is closed only when the state says that the result is in a file; free accepts a
    // null memory pointer.
    if (file.state == kSortFileInFile) CloseHandle(file.file);
    return s;
}

// Writing the input file is not timed, but the start of the shell and of sort is, as is sort's own
// reading and writing.
double GnuSortSeconds(const std::vector<char>& keys, uint32_t count, const std::string& folder) {
    const std::string in = folder + "/keys.txt", out = folder + "/sorted.txt";
    FILE* f = std::fopen(in.c_str(), "w");
    if (!f) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        std::fwrite(keys.data() + static_cast<size_t>(i) * kKeyLength, 1, kKeyLength, f);
        std::fputc('\n', f);
    }
    std::fclose(f);
    // LC_ALL=C makes sort compare plain bytes instead of using the locale's order. It gets one
    // thread and a 64 MB buffer, and its temporary files stay in the run's folder.
    const std::string cmd = "LC_ALL=C sort --parallel=1 -S 64M -T '" + folder + "' -o '" + out + "' '" + in + "'";
    const auto start = std::chrono::steady_clock::now();
    const int r = std::system(cmd.c_str());
    const double s = bench::Seconds(start);
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return r == 0 ? s : -1;
}

void BM_IndexBuildAndLookups(benchmark::State& state) {
    const std::vector<char> keys = RandomKeys(g_indexCount);
    const std::string path = g_folder + "/vlmr-bench.idx";
    for (auto _ : state) {
        // CREATE_ALWAYS empties a file left by an earlier pass, so each build starts from nothing.
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        IndexFileDescription desc{1, kIndexNoBlock, kIndexNoBlock, 1024, 4096, h};
        ExternalSort* sort = nullptr;
        usortInit(nullptr, kKeyLength, kKeyLength + 4, static_cast<int32_t>(g_indexCount), nullptr, -1, kSortKeyRaw,
                  &sort, &desc);
        for (uint32_t i = 0; i < g_indexCount; ++i) usortAdd(sort, keys.data() + static_cast<size_t>(i) * kKeyLength, &i);
        usort_it(sort);
        // These sizes match the 4096 and 1024 given in desc; change them together.
        std::vector<uint8_t> leaf(4096), node(1024);
        uint32_t* path_array = nullptr;
        uint32_t capacity = 0;
        IndexState s{};
        s.ownerEntry = -1;
        s.file = &desc;
        // The path array starts null with capacity 0 and is passed by address, so the engine can
        // set both. It is freed below with free.
        s.searchPath = &path_array;
        s.pathCapacity = &capacity;
        s.leafBuffer = leaf.data();
        s.nodeBuffer = node.data();
        s.currentGroup = -1;
        uvartoindex(sort, &s, nullptr, nullptr, nullptr);
        std::mt19937 rng(1);
        uint32_t found = 0;
        void* data = nullptr;
        for (uint32_t i = 0; i < g_lookups; ++i)
            found += dseek(&s, keys.data() + static_cast<size_t>(rng() % g_indexCount) * kKeyLength, &data) == 0;
        if (found != g_lookups) state.SkipWithError("a lookup missed its key");
        std::free(path_array);
        CloseHandle(h);
    }
    std::filesystem::remove(path);
}
// One iteration is a whole build with its lookups. The sizes are read when the benchmark runs, so
// main's changes to them count.
BENCHMARK(BM_IndexBuildAndLookups)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) {
        g_sortCount = 100'000;
        g_indexCount = 20'000;
        g_lookups = 2'000;
    }
    const std::vector<char> keys = RandomKeys(g_sortCount);
    std::string pattern = (std::filesystem::temp_directory_path() / "sort_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    g_folder = pattern;
    const std::string& folder = g_folder;
    // Declared before the measurements, so the folder outlives them and is also removed on the
    // early returns.
    struct RemoveFolder {
        ~RemoveFolder() { std::filesystem::remove_all(g_folder); }
    } removeFolder;
    // Each side in turn, so that both see the same load.
    const auto [ours, gnu] = bench::RepeatInTurn(
        options.runs, [&] { return ExternalSortSeconds(keys, g_sortCount); },
        [&] { return GnuSortSeconds(keys, g_sortCount, folder); });
    std::printf("%u keys, %d runs\n", g_sortCount, options.runs);
    bench::PrintLine("external sort", ours, "GNU sort", gnu);
    if (!ours.ok()) return 1;
    const uint32_t fewCount = g_sortCount / 10;
    const std::vector<char> few = FewDistinctKeys(fewCount);
    const auto [oursFew, gnuFew] = bench::RepeatInTurn(
        options.runs, [&] { return ExternalSortSeconds(few, fewCount); },
        [&] { return GnuSortSeconds(few, fewCount, folder); });
    std::printf("%u keys of six values, %d runs\n", fewCount, options.runs);
    bench::PrintLine("external sort", oursFew, "GNU sort", gnuFew);
    if (!oursFew.ok()) return 1;
    // Comes after Options has read the command line, because Initialize takes the library's own
    // flags out of argv. Flags it doesn't know are left there without an error.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
