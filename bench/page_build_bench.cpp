// Page building: every page of a two-level report (a leading CITY band and
// a band every two records) over a dBASE table of 100,000 people in runs
// of one city, built by the page builder the screen and the printer share
// (ViewBuildPage, page after page, each page's records released as the
// next is built), beside sqlite3 in this process running GROUP BY city over
// the same rows from an in-memory table. The records the pages hold and
// the CITY bands they show are checked against sqlite3's counts before
// anything is timed. Min and median over several runs, their ratios, and
// C++ allocations per record of our side are printed. --small (2,000
// records) for CI; --runs N; --rows N. Runs under the tests' engine
// starter.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "browse_install.h"
#include "current_record.h"
#include "dbf_head.h"
#include "design/parts.h"
#include "fields/layout_from_fields.h"
#include "layout/layouts.h"
#include "page_build.h"
#include "pane/view_pane.h"
#include "people_dbf_fixture.h"
#include "view_activate.h"

BENCH_COUNT_ALLOCATIONS

namespace {

const char* const kCities[] = {"Austin", "Boston", "Denver", "Dover", "Reno", "Salem", "Tulsa", "Utica"};
constexpr int kCityCount = 8;

uint32_t g_records = 100'000;
int g_runs = 5;

struct Person {
    int city;
    int age;
};

// The people in runs of one city (the report's groups follow the file's
// order), ages from a fixed sequence.
std::vector<Person> MakePeople(uint32_t count) {
    std::vector<Person> people(count);
    uint32_t x = 2463534242u;
    for (uint32_t n = 0; n < count; ++n) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        people[n] = Person{static_cast<int>(uint64_t{n} * kCityCount / count), static_cast<int>(18 + x % 61)};
    }
    return people;
}

// PEOPLE.DBF with the fields the view's default report shows.
void WriteTable(const std::string& path, const std::vector<Person>& people) {
    std::string out = bench::DbfHead({{"ID", 'N', 6, 0}, {"NAME", 'C', 20, 0}, {"CITY", 'C', 15, 0}, {"AGE", 'N', 3, 0}},
                                     static_cast<uint32_t>(people.size()));
    char record[64];
    for (size_t n = 0; n < people.size(); ++n) {
        std::snprintf(record, sizeof record, " %6zu%-20s%-15s%3d", n + 1, ("Person " + std::to_string(n + 1)).c_str(),
                      kCities[people[n].city], people[n].age);
        out += record;
    }
    out.push_back(0x1A);
    std::ofstream(path, std::ios::binary) << out;
}

bench::Options ReadOptions() {
    std::vector<std::string> argvs = ::testing::internal::GetArgvs();
    std::vector<char*> argv;
    for (std::string& a : argvs) argv.push_back(a.data());
    const bench::Options options(static_cast<int>(argv.size()), argv.data());
    g_runs = options.runs;
    if (options.small) {
        g_records = 2'000;
        g_runs = 2;
    }
    if (options.rows) g_records = options.rows;
    return options;
}

// Records and bands the pages hold.
struct Counts {
    uint32_t pages = 0;
    uint32_t records = 0;
    uint32_t cityBands = 0;
};

class PageBuildBench : public print_test::PeopleDbfFixture {
protected:
    static void SetUpTestSuite() {
        ReadOptions();
        StartPeopleSuite("page_build_bench", {});
        if (!havePeers_ || writerStatus_ != 0) return;
        people_ = MakePeople(g_records);
        WriteTable(folder_ + "/PEOPLE.DBF", people_);
    }
    static void TearDownTestSuite() { StopPeopleSuite(); }
    void SetUp() override {
        if (!havePeers_) GTEST_SKIP() << "python3-dbf or python3-dbfread is missing";
        AttachPeople();
    }
    void TearDown() override {
        DetachPeople();
        PrintFixture::TearDown();
    }

    // The default report with its two leading bands; the CITY band's code.
    uint16_t OpenReport() {
        layout_ = views::ViewCreateLayoutFromFields(doc_, views::kKindReport, nullptr, "PEOPLE");
        if (!layout_) return 0;
        OpenPeopleWindow("PageBuildOwner", layout_);
        if (HasFatalFailure()) return 0;
        app::ViewPrepareBrowse();
        browse::ViewSetPendingRecord(1);
        const uint16_t city = AddLeadingBand(views::kBandBreakField, Id("CITY"), 1440 / 2);
        AddLeadingBand(views::kBandEveryN, 2, 1440 / 4);
        return city;
    }
    uint32_t Id(const char* name) const {
        const TableRecord* t = doc_->tables[print_test::kPeopleTable - 1];
        for (uint16_t i = 0; i < t->fieldCount; ++i)
            if (strcasecmp(t->fields[i].name, name) == 0)
                return MakeFieldId(print_test::kPeopleTable, static_cast<uint16_t>(i + 1));
        return 0;
    }
    uint16_t AddLeadingBand(uint16_t flags, uint32_t breakValue, int32_t size) {
        auto* l = static_cast<views::LayoutRecord*>(app::CurrentView().layout);
        views::BandEntry band;
        views::BandInit(&band);
        band.flags = static_cast<uint16_t>(views::kBandTop | flags);
        band.size = size;
        band.breakValue = breakValue;
        views::PartRef ref{views::kPartPanel, l->root};
        if (views::PartInsertBand(l, &ref, &band) != 1) return 0;
        for (uint16_t i = l->current.firstObject; i; i = l->current.objects[i].next) {
            views::ObjSlot& s = l->current.objects[i];
            if (s.part.part == l->root && s.part.code == views::kPartPanel) s.rect.top += band.size, s.rect.bottom += band.size;
        }
        return ref.code;
    }

    // Every page built afresh, in order; -1 on a failure.
    double BuildAll(Counts* counts) {
        const auto start = std::chrono::steady_clock::now();
        views::ViewFreePages(view_);
        *counts = Counts{};
        for (uint32_t p = 1; p <= views::kMaxBuiltPages; ++p) {
            const views::PageRowList* list = views::ViewBuildPage(static_cast<uint16_t>(p), false, false);
            if (!list) break;
            ++counts->pages;
            counts->records += static_cast<uint32_t>(list->entries.size());
            for (const views::PageEntry& e : list->entries) counts->cityBands += (e.bandMask & 1u) ? 1 : 0;
        }
        return bench::Seconds(start);
    }

    static inline std::vector<Person> people_;
};

// sqlite3's side: the rows in an in-memory table, GROUP BY city stepped.
struct Sqlite {
    sqlite3* db = nullptr;
    ~Sqlite() { sqlite3_close(db); }
    bool Load(const std::vector<Person>& people) {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) return false;
        if (sqlite3_exec(db, "CREATE TABLE people(id INTEGER, name TEXT, city TEXT, age INTEGER); BEGIN", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            return false;
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db, "INSERT INTO people VALUES(?, ?, ?, ?)", -1, &insert, nullptr) != SQLITE_OK)
            return false;
        for (size_t n = 0; n < people.size(); ++n) {
            const std::string name = "Person " + std::to_string(n + 1);
            sqlite3_bind_int(insert, 1, static_cast<int>(n + 1));
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, kCities[people[n].city], -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 4, people[n].age);
            if (sqlite3_step(insert) != SQLITE_DONE) return false;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Records per city; -1 on a failure.
    double Groups(std::map<std::string, uint32_t>* counts) {
        const auto start = std::chrono::steady_clock::now();
        counts->clear();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT city, COUNT(*), SUM(age) FROM people GROUP BY city ORDER BY city", -1,
                               &statement, nullptr) != SQLITE_OK)
            return -1;
        while (sqlite3_step(statement) == SQLITE_ROW)
            (*counts)[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
                static_cast<uint32_t>(sqlite3_column_int(statement, 1));
        sqlite3_finalize(statement);
        return bench::Seconds(start);
    }
};

TEST_F(PageBuildBench, EveryPageOfATwoLevelReportBesideSqlitesGroupBy) {
    ASSERT_NE(OpenReport(), 0);
    Sqlite sqlite;
    ASSERT_TRUE(sqlite.Load(people_));
    // The same records and groups on both sides first.
    Counts counts;
    std::map<std::string, uint32_t> groups;
    ASSERT_GE(BuildAll(&counts), 0);
    ASSERT_GE(sqlite.Groups(&groups), 0);
    uint32_t total = 0;
    for (const auto& [city, n] : groups) total += n;
    ASSERT_EQ(counts.records, total) << "every record on one page";
    ASSERT_EQ(counts.cityBands, groups.size()) << "one CITY band per run of a city";
    ASSERT_GT(counts.pages, 1u);

    const uint64_t allocations = bench::g_allocations;
    ASSERT_GE(BuildAll(&counts), 0);
    const double perRecord = double(bench::g_allocations - allocations) / counts.records;
    const auto [ours, theirs] = bench::RepeatInTurn(
        g_runs, [&] { return BuildAll(&counts); }, [&] { return sqlite.Groups(&groups); });
    ASSERT_TRUE(ours.ok() && theirs.ok());
    std::printf("pages of a two-level report, %u records on %u pages: ours min %.4f s median %.4f s; "
                "sqlite3 GROUP BY min %.4f s median %.4f s; ratio min %.1f median %.1f; %.2f allocations per record\n",
                counts.records, counts.pages, ours.min, ours.median, theirs.min, theirs.median,
                ours.min / std::max(theirs.min, 1e-9), ours.median / std::max(theirs.median, 1e-9), perRecord);
}

}  // namespace
