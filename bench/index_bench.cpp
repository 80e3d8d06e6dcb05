// The dBASE driver's own index: an index built over a table and keyed reads
// through it, beside SQLite's CREATE INDEX and indexed lookups of the same
// rows (sqlite3 from Debian) in the same run; the ratios are printed.
// Small size with --small (CI).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "index_slots.h"
#include "platform/win_module.h"
#include "slots.h"
#include "vlmrexpr.h"

namespace {

uint32_t g_rows = 1'000'000;
uint32_t g_reads = 100'000;

// Rows in scrambled key order.
std::string NameOf(uint32_t row) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07u", static_cast<uint32_t>((row * 7919ull) % g_rows));
    return name;
}

void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A dBASE III table: NAME C(8), AMOUNT N(10,2).
void WriteDbf(const std::string& path) {
    std::string head;
    head.push_back(0x03);
    head.append({char(126), char(1), char(1)});
    Put32(head, g_rows);
    Put16(head, 32 + 32 * 2 + 1);
    Put16(head, 1 + 8 + 10);
    head.append(20, '\0');
    const struct { const char* name; char type; uint8_t length, decimals; } fields[] = {{"NAME", 'C', 8, 0},
                                                                                        {"AMOUNT", 'N', 10, 2}};
    for (const auto& f : fields) {
        char d[32] = {};
        std::strncpy(d, f.name, 10);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        head.append(d, 32);
    }
    head.push_back(0x0D);
    std::ofstream out(path, std::ios::binary);
    out << head;
    char text[64];
    for (uint32_t i = 1; i <= g_rows; ++i) {
        std::snprintf(text, sizeof text, " %-8s%10.2f", NameOf(i).c_str(), (i % 1000) * 0.25);
        out.write(text, 19);
    }
    out.put(0x1A);
}

std::vector<std::string> ReadKeys() {
    std::mt19937 rng(5);
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < g_reads; ++i) keys.push_back(NameOf(1 + rng() % g_rows));
    return keys;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct EngineRun {
    std::string folder;
    TableHandle* table = nullptr;
    int32_t index = 0;
    uint32_t found = 0;

    bool Prepare() {
        ExpressionSettingsRecord* s = nullptr;
        ExpressionCallbackTable* c = nullptr;
        if (ExprInit(LoadLibraryA("QENGRSEN.DLL"), &s, &c, 1, "EN") != 0) return false;
        HostCallbackTable host{};
        uint32_t number = 1;
        if (DBInfo(nullptr, nullptr, &host, 1, &number, "EN") != 0 || InitDB() != 0) return false;
        DBLogin(1, "NONE", 0, 0, 0, 0, 0, 0);
        WriteDbf(folder + "/rows.dbf");
        return Open();
    }
    bool Open() {
        SlotWord block[5] = {0, 1, 0, 0, 0};
        return OpenTable(0, (folder + "/rows.dbf").c_str(), &table, block, nullptr) == 0;
    }
    // A fresh build each time: the index file is removed first.
    double Build() {
        if (table) CloseTable(table);
        std::filesystem::remove(folder + "/rows.VDX");
        if (!Open()) return -1;
        uint8_t code[10] = {25, 21, 1, 0, 0, 0, 0, 8, 0, 0};
        ExpressionList* list = nullptr;
        exprCreateS(&list);
        exprAddS(code, sizeof code, 1, 8, 1, &list);
        const auto start = std::chrono::steady_clock::now();
        const int r = Index(table, list, &index, 1, 0);
        const double s = Seconds(start);
        exprDelS(list);
        return r == 0 ? s : -1;
    }
    double Reads(const std::vector<std::string>& keys) {
        std::vector<uint8_t> key(10), out(64);
        found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& k : keys) {
            std::memset(key.data(), 0, key.size());
            std::memcpy(key.data() + 1, k.data(), k.size());
            int32_t count = 1;
            if (SearchIdx(table, index, key.data(), 0, &count, out.data()) != 0) return -1;
            found += static_cast<uint32_t>(count);
        }
        return Seconds(start);
    }
};

// SQLite's times from its own timer: index creation, then the same keyed
// reads as one join against a table of the keys.
bool SqliteSeconds(const std::string& folder, const std::vector<std::string>& keys, double* build, double* reads,
                   uint32_t* found) {
    const std::string db = folder + "/rows.db";
    {
        std::ofstream rows(folder + "/rows.csv"), k(folder + "/keys.csv");
        for (uint32_t i = 1; i <= g_rows; ++i) rows << NameOf(i) << ',' << (i % 1000) * 0.25 << '\n';
        for (const std::string& key : keys) k << key << '\n';
        std::ofstream(folder + "/load.sql") << "CREATE TABLE t(name TEXT, amount REAL);\nCREATE TABLE k(name TEXT);\n"
                                            << ".mode csv\n.import " << folder << "/rows.csv t\n.import " << folder
                                            << "/keys.csv k\n";
    }
    std::filesystem::remove(db);
    if (std::system(("sqlite3 " + db + " < " + folder + "/load.sql").c_str()) != 0) return false;
    std::ofstream(folder + "/query.sql") << ".timer on\nCREATE INDEX i ON t(name);\n"
                                         << "SELECT count(t.rowid) FROM k JOIN t ON t.name = k.name;\n";
    FILE* p = popen(("sqlite3 " + db + " < " + folder + "/query.sql 2>&1").c_str(), "r");
    if (!p) return false;
    char line[256];
    std::vector<double> times;
    double t = 0;
    unsigned count = 0;
    while (std::fgets(line, sizeof line, p)) {
        if (std::sscanf(line, "Run Time: real %lf", &t) == 1) times.push_back(t);
        else std::sscanf(line, "%u", &count);
    }
    pclose(p);
    if (times.size() != 2) return false;
    *build = times[0];
    *reads = times[1];
    *found = count;
    return true;
}

EngineRun* g_run = nullptr;
std::vector<std::string>* g_keys = nullptr;

void BM_IndexBuild(benchmark::State& state) {
    for (auto _ : state) {
        const double s = g_run->Build();
        if (s < 0) state.SkipWithError("the index build failed");
        state.SetIterationTime(s);
    }
    state.counters["rows"] = g_rows;
}

void BM_KeyedReads(benchmark::State& state) {
    for (auto _ : state) {
        const double s = g_run->Reads(*g_keys);
        if (s < 0) state.SkipWithError("a search failed");
        state.SetIterationTime(s);
    }
    state.counters["reads"] = g_reads;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) {
            g_rows = 20'000;
            g_reads = 5'000;
        } else {
            args.push_back(argv[i]);
        }
    }
    char pattern[] = "/tmp/index_bench.XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string folderPattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/index_bench.XXXXXX";
    std::vector<char> buffer(folderPattern.begin(), folderPattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data()) && !mkdtemp(pattern)) return 1;
    EngineRun run;
    run.folder = buffer.data();
    if (!run.Prepare()) {
        std::fprintf(stderr, "the table could not be prepared\n");
        return 1;
    }
    std::vector<std::string> keys = ReadKeys();
    g_run = &run;
    g_keys = &keys;
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RegisterBenchmark("IndexBuild", BM_IndexBuild)->UseManualTime()->Iterations(2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("KeyedReads", BM_KeyedReads)->UseManualTime()->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    const double build = run.Build(), reads = run.Reads(keys);
    double sqlBuild = 0, sqlReads = 0;
    uint32_t sqlFound = 0;
    int status = build < 0 || reads < 0 || run.found != g_reads ? 1 : 0;
    if (!SqliteSeconds(run.folder, keys, &sqlBuild, &sqlReads, &sqlFound)) {
        std::printf("sqlite3 not available: build %.3f s, %u reads %.3f s over %u rows\n", build, g_reads, reads,
                    g_rows);
    } else {
        std::printf("rows %u: index build %.3f s, sqlite3 CREATE INDEX %.3f s, ratio %.2f\n", g_rows, build, sqlBuild,
                    build / sqlBuild);
        std::printf("reads %u: keyed reads %.3f s (%u found), sqlite3 %.3f s (%u found), ratio %.2f\n", g_reads,
                    reads, run.found, sqlReads, sqlFound, reads / sqlReads);
        if (sqlFound != run.found) status = 1;
    }
    if (run.table) CloseTable(run.table);
    std::filesystem::remove_all(run.folder);
    return status;
}
