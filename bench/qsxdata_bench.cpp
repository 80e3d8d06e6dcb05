// 200,000 rows of a dBASE table walked by a script's ResultSet (NextRow and
// five GetValue calls a row, through the class procedures of qsxdata, driven
// by the tests' fake script engine) beside python3-dbf iterating the same
// file and reading the same five fields, in one kept-running interpreter.
// Min and median over several runs and their ratio are printed. --small
// (20,000 rows) for CI.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "dbf_head.h"
#include "fake_engine.h"
#include "platform/testing/debian_python.h"
#include "platform/testing/python_session.h"

namespace {

namespace fs = std::filesystem;
using namespace qsx_test;

// Builds a table in a per-process temporary folder, loads the module against the fake engine and
// connects to a dBASE source, then times two lambdas in turn over the same file. Each returns its
// seconds, or -1 when the run failed or its row count is wrong, and main turns that into exit code
// 1. The module must be loaded and the connection made before a query can be tied to it, and the
// query before a result set.
constexpr uint32_t kExecute = 0x04000101, kNextRow = 0x04000106, kGetValue = 0x0400010B;
constexpr uint32_t kConnectTo = 0x04000301, kListDataSources = 0x04000304;

constexpr char kWalker[] = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
n = 0
for r in t:
    r.id; r.name; r.city; r.amount; r.code
    n += 1
t.close()
print(n)
)";

void WriteTable(const std::string& path, uint32_t rows) {
    std::ofstream out(path, std::ios::binary);
    out << bench::DbfHead({{"ID", 'N', 8, 0}, {"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"AMOUNT", 'N', 10, 2},
                           {"CODE", 'N', 6, 0}},
                          rows);
    char text[80];
    for (uint32_t i = 1; i <= rows; ++i) {
        // The leading space is the record's deletion flag, and the widths match the header's
        // fields: "Name " plus 15 fills 20, "City " plus 10 fills 15. Row 1500 gets city 503 (1500
        // % 997) and amount 500.50.
        std::snprintf(text, sizeof text, " %8uName %-15uCity %-10u%10.2f%6u", i, i, i % 997, (i % 1000) + 0.5,
                      i % 100000);
        // Exactly 60 bytes are written, so the terminating zero stays out of the file and the
        // records keep their fixed length.
        out.write(text, 1 + 8 + 20 + 15 + 10 + 6);
    }
    out.put(0x1A);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    const uint32_t rows = small ? 20'000 : 200'000;
    const std::string root = (fs::temp_directory_path() / ("qsxdata-bench-" + std::to_string(getpid()))).string();
    fs::create_directories(root);
    const std::string table = root + "/PEOPLE.DBF";
    WriteTable(table, rows);
    std::ofstream(root + "/walker.py") << kWalker;

    FakeEngine engine;
    Module module;
    if (!module.Bind() || module.message(kQsxMsgLoad, &engine.head, nullptr) != 0) {
        std::fprintf(stderr, "qsxdata did not load\n");
        return 1;
    }
    Object connection(module.connection);
    std::string dbase;
    for (const std::string& s : Texts(connection.Call(kListDataSources)))
        if (s.find("dBASE") != std::string::npos && dbase.empty()) dbase = s;
    // Success is the script's True, -1 in i16, so the calls are compared with -1 and not tested
    // for nonzero.
    if (connection.Call(kConnectTo, {Str(dbase), Omitted(kScrString), Omitted(kScrString), Omitted(kScrString)})
            .value.i16 != -1) {
        std::fprintf(stderr, "no dBASE data source\n");
        return 1;
    }

    auto ours = [&]() -> double {
        Object query(module.query);
        query.Set(515, Obj(connection, 3));
        query.Set(513, Str(table));
        Object rs(module.resultSet);
        rs.Set(256, Obj(query, 2));
        // The clock starts once the objects are wired together, so Execute and the walk are timed
        // but their construction is not.
        const auto start = std::chrono::steady_clock::now();
        if (rs.Call(kExecute).value.i16 != -1) return -1;
        uint32_t walked = 0;
        // Execute already stands on the first row, so its values are read before NextRow is first
        // called.
        do {
            for (int16_t column = 1; column <= 5; ++column) rs.Call(kGetValue, {Int(column)});
            ++walked;
            if (walked % 1024 == 0) engine.strings.clear();  // the script drops its strings as it goes
        } while (rs.Call(kNextRow).value.i16 == -1);
        const double seconds = bench::Seconds(start);
        engine.strings.clear();
        // A walk that stops early, or one that left an error in the engine, must not pass as a
        // fast run.
        return walked == rows && engine.errors.empty() ? seconds : -1;
    };
    debian_python::PythonSession python;
    const bool havePython = fs::exists(debian_python::kPython) && debian_python::PythonModuleAvailable("dbf");
    auto theirs = [&]() -> double {
        // Zero marks an absent peer, unlike -1 for a failed run. The ratio is printed only when
        // Python is present, so this zero never becomes a divisor.
        if (!havePython) return 0;
        int status = -1;
        const auto start = std::chrono::steady_clock::now();
        const std::string out = python.Run({root + "/walker.py", table}, &status);
        const double seconds = bench::Seconds(start);
        // The script prints its count with a newline, so the whole output must be "200000\n" for
        // the full table.
        return status == 0 && out == std::to_string(rows) + "\n" ? seconds : -1;
    };
    const auto [a, b] = bench::RepeatInTurn(small ? 2 : 5, ours, theirs);
    // The error_code overload keeps a failed removal from throwing and losing the results.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    if (!a.ok() || !b.ok()) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("qsxdata ResultSet, %u rows x (NextRow + 5 GetValue): min %.3f s, median %.3f s\n", rows, a.min,
                a.median);
    if (havePython)
        std::printf("python3-dbf iterating the same rows and fields:      min %.3f s, median %.3f s; ratio %.2f\n",
                    b.min, b.median, a.min / b.min);
    else
        std::printf("python3-dbf is not installed: no peer figure\n");
    return 0;
}
