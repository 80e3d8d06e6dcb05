// What a document's open spends on its tables' index facts: a wide dBASE
// table (200 fields, 10 of them indexed through the driver's own index
// file, 100,000 records) attached as a document opens it (the engine's
// open, the field list and the record count), then TblLoadFieldIndexInfo,
// which the open runs next for every table. Min and median of both over
// several fresh opens, their ratio, and the read and write system calls of
// each are printed; python3-dbf reads the written table back first. --small
// for CI. Runs under the tests' engine starter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "engine_start.h"
#include "dbf_head.h"
#include "doc_utils.h"
#include "expr_index.h"
#include "linked_engine.h"
#include "qengine.h"
#include "schema.h"
#include "table_helpers.h"
#include "table_open.h"
#include "vlmrexpr.h"

// Writes a wide dBASE file, has python3-dbf confirm it, and builds the indexes once through a
// first document. Each timed run then attaches the table to a new document and loads the index
// facts into it, with separate timings and system call counts for the two steps. One object owns
// the engine and the current document, and it must be started, then opened, before indexes can be
// built or counted. The number of fields flagged as indexed is checked at the end.
BENCH_COUNT_ALLOCATIONS

namespace {

namespace fs = std::filesystem;

// The index step is derived from these two: 200 / 10 gives an index on every twentieth field, so
// the division should stay exact.
constexpr int kFields = 200;
constexpr int kIndexed = 10;
uint32_t g_rows = 100'000;

// Builds the names once and keeps them for the life of the program, so pointers to their text stay
// valid. Adding 1000 and dropping the first digit pads the number: 1 becomes "1001", then "F001",
// and 200 becomes "F200".
std::vector<std::string>& FieldNames() {
    static std::vector<std::string> names;
    if (names.empty())
        for (int i = 1; i <= kFields; ++i) names.push_back("F" + std::to_string(1000 + i).substr(1));
    return names;
}

// Writes header, fixed-length records and end marker directly, without the engine. Each value
// depends on its row and field, so a reader can compute what any cell should hold.
void WriteTable(const std::string& path) {
    std::vector<bench::DbfField> fields;
    for (const std::string& name : FieldNames()) fields.push_back({name.c_str(), 'C', 4, 0});
    std::ofstream out(path, std::ios::binary);
    out << bench::DbfHead(fields, g_rows);
    // A record is 1 + 4 * 200 = 801 bytes. The leading byte is dBASE's deletion flag, and a space
    // there marks a live record.
    std::string record(1 + 4 * kFields, ' ');
    char text[8];
    for (uint32_t r = 0; r < g_rows; ++r) {
        for (int f = 0; f < kFields; ++f) {
            // Row 1, field index 199 gives 7919 + 199 = 8118. Smaller results are padded with
            // zeros to fill the four characters.
            std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>((r * 7919u + static_cast<unsigned>(f)) % 10000u));
            record.replace(static_cast<size_t>(1 + 4 * f), 4, text, 4);
        }
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    // 0x1A is the end-of-file marker that dBASE files carry after the last record.
    out.put(0x1A);
}

// Answers every preference with the caller's default, so no stored user settings enter the
// measurement.
uint32_t NoPreference(int, uint32_t defaultValue) { return defaultValue; }

// Owns the running engine and at most one open document. Open can be called repeatedly, and the
// indexes built by MakeIndexes outlast the document because they are kept in a file.
class WideTable {
public:
    explicit WideTable(std::string path) : path_(std::move(path)) {}
    bool Start() {
        const bench::StartedEngine engine = bench::StartEngineForDbase(&host_);
        // Recorded before the type is checked, so that the destructor still shuts the engine down
        // when it started but offers no dBASE type.
        started_ = engine.started;
        dbaseType_ = engine.dbaseType;
        if (!started_) return false;
        schema::SetPreferenceReader(&NoPreference);
        return dbaseType_ >= 0;
    }
    ~WideTable() {
        // The document holds a table opened by the engine, so it is closed before XExit.
        Close();
        if (started_) XExit();
    }
    // A fresh document with the table attached as an open attaches it.
    bool Open() {
        // Closing first gives each call a new document with none of the previous one's loaded
        // facts.
        Close();
        doc_ = schema::DocCreate("wide", 0);
        OpenParameterBlock block{};
        TableHandle* h = nullptr;
        if (!doc_ || XOpenTable(dbaseType_, 0, path_.c_str(), &h, &block) != 0) return false;
        // The success values differ: TblAttach reports 1, while XOpenTable above reports 0.
        return docopen::TblAttach(doc_, 1, path_.c_str(), h, static_cast<uint32_t>(dbaseType_), nullptr, nullptr,
                                  nullptr, {}, 0) == 1;
    }
    // Indexes on every twentieth field, kept in the driver's index file.
    bool MakeIndexes() {
        for (int i = 0; i < kIndexed; ++i) {
            docopen::ExprIndexRecord index;
            // Field numbers count from 1, so the loop picks 1, 21, 41 and so on up to 181.
            const uint32_t id = MakeFieldId(1, static_cast<uint16_t>(1 + i * (kFields / kIndexed)));
            if (docopen::TblBuildExprIndex(doc_, 1, &index, id, 1, 0) != 0) return false;
            if (index.expression) exprDelS(index.expression);
        }
        return true;
    }
    int IndexedFields() const {
        int n = 0;
        // Table number 1 is stored at position 0.
        const TableRecord* t = doc_->tables[0];
        for (uint16_t i = 0; i < t->fieldCount; ++i) n += (t->fields[i].optionFlags & rows::kFieldIndexed) ? 1 : 0;
        return n;
    }
    DocumentRecord* doc() const { return doc_; }
    void Close() {
        if (doc_) docopen::DocCloseAndDestroy(doc_);
        // Clearing the pointer makes a second Close harmless, as happens when Open or the
        // destructor runs with nothing open.
        doc_ = nullptr;
    }

private:
    std::string path_;
    HostCallbackTable host_{};
    bool started_ = false;
    int dbaseType_ = -1;
    DocumentRecord* doc_ = nullptr;
};

uint64_t ReadWriteCalls() {
    const bench::SystemCalls c = bench::CountSystemCalls();
    return c.reads + c.writes;
}

TEST(OpenIndexInfoBench, AWideTablesIndexFactsBesideItsAttach) {
    int runs = 5;
    for (const std::string& a : ::testing::internal::GetArgvs())
        if (a == "--small") {
            g_rows = 2'000;
            runs = 2;
        }
    const std::string folder = schema_test::EngineFolder() + "/bench";
    fs::create_directories(folder);
    const std::string path = folder + "/WIDE.DBF";
    // Matching on the stem catches each file named WIDE whatever its extension, so an index file
    // from an earlier table cannot be taken for one of the new table.
    for (const auto& e : fs::directory_iterator(folder))  // the table and its index file from a run before
        if (e.path().stem() == "WIDE") fs::remove(e.path());
    WriteTable(path);
    // An independent reader checks the record count, the field count and the last cell. For 2,000
    // rows that cell is (1999 * 7919 + 199) % 10000 = 280; adding 10000 and dropping the first
    // digit keeps the leading zero, "0280".
    const std::string check = "/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                              "sys.exit(0 if len(t) == " + std::to_string(g_rows) + " and len(t.field_names) == " +
                              std::to_string(kFields) + " and t[len(t) - 1].f200 == '" +
                              std::to_string(10000 + ((g_rows - 1) * 7919u + 199u) % 10000u).substr(1) +
                              "' else 1)\" " + path;
    ASSERT_EQ(std::system(check.c_str()), 0) << "python3-dbf reads the table";

    WideTable table(path);
    ASSERT_TRUE(table.Start());
    // This first open serves only to build the indexes. The timed runs open the table anew.
    ASSERT_TRUE(table.Open());
    const auto build = std::chrono::steady_clock::now();
    ASSERT_TRUE(table.MakeIndexes());
    const double built = bench::Seconds(build);

    uint64_t attachCalls = 0, infoCalls = 0;
    int indexed = 0;
    std::vector<double> attach, info;
    for (int run = 0; run < runs; ++run) {
        // The call counter is read before the clock starts and again after it stops, so its own
        // cost stays out of the time. Each run replaces the counts, so the last run's are printed.
        uint64_t before = ReadWriteCalls();
        auto start = std::chrono::steady_clock::now();
        // Open closes the previous document first, so the attach time includes that close.
        ASSERT_TRUE(table.Open());
        attach.push_back(bench::Seconds(start));
        attachCalls = ReadWriteCalls() - before;
        before = ReadWriteCalls();
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(rows::TblLoadFieldIndexInfo(table.doc(), 1), 1);
        info.push_back(bench::Seconds(start));
        infoCalls = ReadWriteCalls() - before;
        indexed = table.IndexedFields();
    }
    EXPECT_EQ(indexed, kIndexed) << "the engine reports the indexes it keeps";
    std::sort(attach.begin(), attach.end());
    std::sort(info.begin(), info.end());
    // After sorting, the front is the minimum and position size / 2 the median: the third of five
    // runs, or the slower of two.
    const bench::Figures a{attach.front(), attach[attach.size() / 2]}, b{info.front(), info[info.size() / 2]};
    std::printf("%d fields, %d indexed, %u records; the indexes built once in %.3f s\n", kFields, kIndexed, g_rows,
                built);
    bench::PrintLine("TblLoadFieldIndexInfo", b, "TblAttach (open, fields, count)", a);
    std::printf("read/write system calls: index facts %llu, attach %llu\n", static_cast<unsigned long long>(infoCalls),
                static_cast<unsigned long long>(attachCalls));
}

}  // namespace
