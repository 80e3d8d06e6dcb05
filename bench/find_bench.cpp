// A find with two conditions over a dBASE table beside SQLite's
// SELECT rowid ... WHERE over the same rows (sqlite3 from Debian), in the
// same run; the ratio is printed. Small size with --small (CI).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "find/find_block.h"
#include "find_sandbox.h"

namespace {

uint32_t g_rows = 1'000'000;
const char* kCities[] = {"Berlin", "bern", "Paris", "PARIS", "Oslo", ""};

struct Row {
    std::string name, city;
    double amount;
};

Row MakeRow(uint32_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07u", i);
    return {name, kCities[i % 6], static_cast<double>((i * 37u) % 1000u) - 200 + (i % 4) * 0.25};
}

void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A dBASE III table: NAME C(8), CITY C(10), AMOUNT N(10,2).
void WriteDbf(const std::string& path, uint32_t rows) {
    const struct { const char* name; char type; uint8_t length, decimals; } fields[] = {
        {"NAME", 'C', 8, 0}, {"CITY", 'C', 10, 0}, {"AMOUNT", 'N', 10, 2}};
    const uint16_t recordLength = 1 + 8 + 10 + 10;
    std::string head;
    head.push_back(0x03);
    head.append({char(126), char(1), char(1)});
    Put32(head, rows);
    Put16(head, static_cast<uint16_t>(32 + 32 * 3 + 1));
    Put16(head, recordLength);
    head.append(20, '\0');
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
    std::string record;
    char text[64];
    for (uint32_t i = 1; i <= rows; ++i) {
        const Row r = MakeRow(i);
        std::snprintf(text, sizeof text, " %-8s%-10s%10.2f", r.name.c_str(), r.city.c_str(), r.amount);
        out.write(text, recordLength);
    }
    out.put(0x1A);
}

void WriteCsv(const std::string& path, uint32_t rows) {
    std::ofstream out(path);
    for (uint32_t i = 1; i <= rows; ++i) {
        const Row r = MakeRow(i);
        out << r.name << ',' << r.city << ',' << r.amount << '\n';
    }
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The query time sqlite3 reports, or -1.
double SqliteSeconds(const std::string& folder, uint32_t rows, uint32_t* found) {
    const std::string db = folder + "/rows.db", csv = folder + "/rows.csv", script = folder + "/load.sql";
    WriteCsv(csv, rows);
    std::ofstream(script) << "CREATE TABLE t(name TEXT, city TEXT, amount REAL);\n.mode csv\n.import " << csv
                          << " t\n";
    if (std::system(("sqlite3 " + db + " < " + script).c_str()) != 0) return -1;
    const std::string query = folder + "/query.sql";
    std::ofstream(query) << ".timer on\n.output " << folder << "/ids.txt\n"
                         << "SELECT rowid FROM t WHERE city LIKE 'paris%' AND amount > 100;\n";
    FILE* p = popen(("sqlite3 " + db + " < " + query + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char line[256];
    double real = -1;
    while (std::fgets(line, sizeof line, p))
        if (std::sscanf(line, "Run Time: real %lf", &real) == 1) break;
    pclose(p);
    std::ifstream ids(folder + "/ids.txt");
    std::string id;
    *found = 0;
    while (std::getline(ids, id)) ++*found;
    return real;
}

struct FindRun {
    FindSandbox box;
    std::unique_ptr<TestDocument> doc;
    uint16_t table = 0;
    EngineFind* find = nullptr;

    bool Prepare(uint32_t rows) {
        HostCallbackTable host{};
        if (box.Start(&host) != 0) return false;
        WriteDbf(box.File("rows.dbf"), rows);
        doc = std::make_unique<TestDocument>(box.api);
        table = doc->AddDbfTable(box.File("rows.dbf"), box.DbaseType(), "rows");
        find = box.api.FndAlloc(1, 3);
        int first = -1, second = -1;
        if (box.api.FndParse("paris", &find, table, doc->FieldIndex(table, "CITY"), &first, doc->doc()) != 0) return false;
        qengine::find::Part(find, qengine::find::PartCount(find) - 1)->connector = qengine::find::kConnectNextCell;
        if (box.api.FndParse(">100", &find, table, doc->FieldIndex(table, "AMOUNT"), &second, doc->doc()) != 0) return false;
        qengine::find::Part(find, qengine::find::PartCount(find) - 1)->connector = qengine::find::kConnectLastRequest;
        box.api.FndAddTblPtr(&find, 0, table, static_cast<uint16_t>(first));
        return true;
    }

    // Seconds of one run; the found count goes to *found.
    double Once(uint32_t* found) {
        const auto start = std::chrono::steady_clock::now();
        FindResult* result = nullptr;
        uint32_t sortNumber = 0;
        if (box.api.FndExecStart(&find, &result, nullptr, nullptr, 4, &sortNumber, nullptr, nullptr, nullptr,
                                 nullptr, table, doc->doc()) != 0)
            return -1;
        const double s = Seconds(start);
        int32_t count = 0;
        box.api.FndExecCount(nullptr, result, &count);
        *found = static_cast<uint32_t>(count);
        box.api.dsortFree(sortNumber);
        box.api.FndResultFree(result);
        return s;
    }
};

FindRun* g_run = nullptr;

void BM_FindTwoConditions(benchmark::State& state) {
    uint32_t found = 0;
    for (auto _ : state) {
        const double s = g_run->Once(&found);
        if (s < 0) state.SkipWithError("the find failed");
        state.SetIterationTime(s);
    }
    state.counters["found"] = found;
    state.counters["rows"] = g_rows;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0) g_rows = 20'000;
        else args.push_back(argv[i]);
    }
    if (!getenv("VLMR_BUILD_DIR")) {
        // bin/bench/find_bench -> the build tree.
        const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
        setenv("VLMR_BUILD_DIR", std::filesystem::path(exe).parent_path().parent_path().parent_path().c_str(), 1);
    }
    FindRun run;
    if (!run.Prepare(g_rows)) {
        std::fprintf(stderr, "the find could not be prepared\n");
        return 1;
    }
    g_run = &run;
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RegisterBenchmark("FindTwoConditions", BM_FindTwoConditions)->UseManualTime()->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    uint32_t engineFound = 0, sqliteFound = 0;
    const double engine = run.Once(&engineFound);
    const double sqlite = SqliteSeconds(run.box.folder(), g_rows, &sqliteFound);
    if (sqlite <= 0) {
        std::printf("sqlite3 not available: engine %.3f s for %u rows\n", engine, g_rows);
        return engine < 0 ? 1 : 0;
    }
    std::printf("rows %u: engine find %.3f s (%u found), sqlite3 %.3f s (%u found), ratio %.2f\n", g_rows, engine,
                engineFound, sqlite, sqliteFound, engine / sqlite);
    return engine < 0 || engineFound != sqliteFound ? 1 : 0;
}
