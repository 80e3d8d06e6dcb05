// A 1,000,000-line CSV file imported into a new dBASE IV table through the
// program's import (the engine's delimited text source, the copy plan, one
// batched insert) and the table exported back to CSV through its export,
// beside sqlite3's .import of the same file and its .mode csv output of the
// same rows, in the same run. Min and median over several runs, their ratio,
// and the read and write system calls per record of our side are printed.
// --small for CI. Runs under the tests' engine starter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "error_report.h"
#include "import_export.h"
#include "linked_engine.h"
#include "qengine.h"
#include "schema.h"
#include "table_create.h"
#include "view_context.h"
#include "vlmrexpr.h"

namespace {

namespace fs = std::filesystem;

// Times a CSV import into a dBASE IV table and the export back to CSV, each in turn with sqlite3
// doing the same. The test writes the CSV file once, and Transfers keeps the engine and one
// document for our side. Each import run starts with a new table, and the export runs then read
// what the last import left, so the import part must come first. A run whose record count differs
// from g_lines is reported as failed.
uint32_t g_lines = 1'000'000;
constexpr uint32_t kDelimitedCode = 4;
constexpr uint32_t kDbase4Code = 7;

void WriteCsv(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "ID,NAME,AMOUNT,CITY\r\n";
    char line[128];
    for (uint32_t i = 1; i <= g_lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "%u,\"Customer %u\",%u.%02u,\"City, %u\"\r\n", i, i, i % 9973,
                                    i % 100, i % 97);
        out.write(line, n);
    }
}

// Answers each preference with its default, so stored settings can't change the measurement.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// Holds the engine session and at most one document. Start comes first, then NewTable before each
// Import; Export works on the table that is there. The engine is given the address of host_, a
// member, so the object must stay in place until XExit.
class Transfers {
public:
    bool Start() {
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        started_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0) == 0;
        if (!started_) return false;
        // The program's modules find the engine's types here.
        app::Engine().types = types;
        app::Engine().typeCount = count;
        schema::SetPreferenceReader(&NoPreference);
        return true;
    }
    // The order matters: Drop closes the table while the engine still runs, then the engine ends,
    // and last the link that holds its type list is reset.
    ~Transfers() {
        Drop();
        if (started_) XExit();
        app::Engine() = app::EngineLink{};
    }
    // A new document whose table 1 is a new, empty dBASE IV file.
    bool NewTable(const std::string& path) {
        // The old document goes first, so its table is closed before the file is removed.
        Drop();
        fs::remove(path);
        doc_ = schema::DocCreate("bench", 0);
        if (!doc_ || !tables::TblInitFields(doc_, 1)) return false;
        TableRecord* t = doc_->tables[0];
        std::snprintf(t->fileName, sizeof t->fileName, "%s", path.c_str());
        t->dataSourceType = kDbase4Code;
        // The widths hold the generated values: at 1,000,000 lines the longest name, Customer
        // 1000000, has 16 characters, and the largest amount is below 10,000. Text fields carry -1
        // for the decimals.
        struct FieldShape {
            const char* name;
            uint32_t type, width;
            int32_t decimals;
        } specs[] = {{"ID", kValueNumber, 8, 0}, {"NAME", kValueText, 20, -1}, {"AMOUNT", kValueNumber, 10, 2},
                     {"CITY", kValueText, 12, -1}};
        auto* fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * 4));
        for (int i = 0; i < 4; ++i) {
            fields[i].dataType = specs[i].type;
            fields[i].width = specs[i].width;
            fields[i].decimals = specs[i].decimals;
            std::snprintf(fields[i].name, sizeof fields[i].name, "%s", specs[i].name);
        }
        // The array that TblInitFields left is released before the new one takes its place. Both
        // go through the same allocator family, as the document keeps the new one.
        dfreeGFixed(t->fields);
        t->fields = fields;
        t->fieldCount = 4;
        app::CurrentView().document = doc_;
        return tables::TblCreateFromDefinition(doc_, 1, nullptr, false) == 0;
    }
    // Imports the CSV into table 1: the records written.
    uint32_t Import(const std::string& csv) {
        auto p = transfer::ImportParamsCreate(doc_->segment);
        std::snprintf(p->source.tableSpec.name, sizeof p->source.tableSpec.name, "%s", csv.c_str());
        p->source.typeCode = kDelimitedCode;
        p->format.separator = ',';
        p->format.textWord2 = 1;
        p->map.options = 1;
        p->map.count = 4;
        p->map.entries = schemaops::FieldMapAlloc(4);
        // Column k of the CSV goes to field k of table 1. Field numbers start at 1, the array at
        // 0.
        for (uint16_t k = 1; k <= 4; ++k) p->map.entries[k - 1] = {schemaops::kEntryUsed, MakeFieldId(1, k), MakeFieldId(1, k)};
        transfer::CopyCounts counts;
        // Mode 1: the map as given, without resolving the recorded names.
        const int r = transfer::ImportRecords(doc_, p.get(), 1, &counts);
        transfer::ImportParamsFree(std::move(p));
        // Any result but 1 gives 0 records, which the caller's comparison with g_lines turns into
        // a failed run.
        return r == 1 ? counts.inserted : 0;
    }
    // Exports table 1 into a new CSV file: the records written.
    uint32_t Export(const std::string& csv) {
        auto p = transfer::ExportParamsCreate();
        std::snprintf(p->target->tableSpec.name, sizeof p->target->tableSpec.name, "%s", csv.c_str());
        p->target->typeCode = kDelimitedCode;
        p->format->separator = ',';
        p->format->textWord2 = 1;
        p->map.count = 4;
        p->map.entries = schemaops::FieldMapAlloc(4);
        // Only the source field is named here; the target side stays kNoFieldId, unlike in the
        // import map.
        for (uint16_t k = 1; k <= 4; ++k) p->map.entries[k - 1] = {schemaops::kEntryUsed, MakeFieldId(1, k), kNoFieldId};
        transfer::CopyCounts counts;
        const int r = transfer::ExportRecords(doc_, 1, p.get(), &counts);
        transfer::ExportParamsFree(std::move(p));
        return r == 1 ? counts.inserted : 0;
    }

private:
    // Can be called with no document. The view's pointer is cleared first, so it doesn't point to
    // a destroyed document, and the open tables are closed before DocDestroy takes their records.
    void Drop() {
        app::CurrentView().document = nullptr;
        if (!doc_) return;
        for (uint16_t t = 1; t <= doc_->tableCount; ++t)
            if (TableIsOpen(doc_->tables[t - 1])) {
                XCloseTable(doc_->tables[t - 1]->engineTable);
                doc_->tables[t - 1]->engineTable = nullptr;
            }
        schema::DocDestroy(doc_, 1);
        doc_ = nullptr;
    }
    HostCallbackTable host_{};
    bool started_ = false;
    DocumentRecord* doc_ = nullptr;
};

// The test has no main of its own here, so the arguments come from gtest's copy. Must run before
// WriteCsv, because it sets g_lines. A small run makes two rounds unless --runs is given, and a
// row count other than 0 overrides the small size.
bench::Options CommandLine() {
    std::vector<std::string> args = ::testing::internal::GetArgvs();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    bench::Options options(static_cast<int>(argv.size()), argv.data());
    if (options.small) {
        g_lines = 20'000;
        if (std::find(args.begin(), args.end(), "--runs") == args.end()) options.runs = 2;
    }
    if (options.rows) g_lines = options.rows;
    return options;
}

// The time includes starting the shell and the command; a non-zero exit status gives -1.
double Shell(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    return std::system(command.c_str()) == 0 ? bench::Seconds(start) : -1.0;
}

TEST(TransferBench, CsvImportedAndExportedBesideSqlite) {
    const bench::Options options = CommandLine();
    const std::string folder = schema_test::EngineFolder() + "/bench";
    fs::create_directories(folder);
    const std::string csv = folder + "/rows.csv";
    WriteCsv(csv);
    Transfers ours;
    ASSERT_TRUE(ours.Start());
    uint32_t imported = 0, exported = 0;
    bench::SystemCalls importBefore, importAfter, exportBefore, exportAfter;
    const std::string db = folder + "/rows.db";
    const auto [ourImport, theirImport] = bench::RepeatInTurn(
        options.runs,
        [&] {
            if (!ours.NewTable(folder + "/ROWS.DBF")) return -1.0;
            // The calls are counted outside the clock's span, so the counting adds nothing to the
            // time. Each run overwrites the counts, which leaves those of the last one for
            // printing.
            importBefore = bench::CountSystemCalls();
            const auto start = std::chrono::steady_clock::now();
            imported = ours.Import(csv);
            const double s = bench::Seconds(start);
            importAfter = bench::CountSystemCalls();
            return imported == g_lines ? s : -1.0;
        },
        [&] {
            // Without this the next .import would add the rows to table p a second time. The
            // closing select gives sqlite3 a statement to run, after which it exits instead of
            // waiting for input.
            fs::remove(db);
            return Shell("sqlite3 " + db + " -cmd '.import --csv " + csv + " p' 'select 1' > /dev/null");
        });
    const auto [ourExport, theirExport] = bench::RepeatInTurn(
        options.runs,
        [&] {
            exportBefore = bench::CountSystemCalls();
            const auto start = std::chrono::steady_clock::now();
            exported = ours.Export(folder + "/out.csv");
            const double s = bench::Seconds(start);
            exportAfter = bench::CountSystemCalls();
            return exported == g_lines ? s : -1.0;
        },
        [&] { return Shell("sqlite3 -cmd '.mode csv' " + db + " 'select * from p' > " + folder + "/sqlite.csv"); });
    // These checks don't stop the test, so the figures are printed even when a count is wrong.
    EXPECT_EQ(imported, g_lines);
    EXPECT_EQ(exported, g_lines);
    std::printf("%u CSV lines\n", g_lines);
    bench::PrintLine("import (TblImport, CSV->DBF)", ourImport, "sqlite3 .import --csv", theirImport);
    bench::PrintLine("export (TblExport, DBF->CSV)", ourExport, "sqlite3 .mode csv", theirExport);
    bench::PrintCallsPer("the last import", importBefore, importAfter, imported, "record");
    bench::PrintCallsPer("the last export", exportBefore, exportAfter, exported, "record");
}

}  // namespace
