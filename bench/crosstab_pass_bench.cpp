// Crosstab value tables: one pass over 1,000,000 records (region, year,
// amount) filling a two-level table of sums and averages and, rolled up
// from it, the per-region totals (SumBuildAllOnePass), beside sqlite3 in
// this process running the same GROUP BY region, year and GROUP BY region
// over the same rows in an in-memory table. Both sides read their rows
// from memory; the answers are compared before anything is timed. Min and
// median over several runs and their ratios, and C++ allocations per
// record of our side, are printed. --small (20,000 records) for CI;
// --runs N; --rows N.
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "summary_map.h"
#include "value_table.h"

BENCH_COUNT_ALLOCATIONS

namespace {

constexpr uint32_t kRegion = 1, kYear = 2, kAmount = 3;
const char* const kRegions[] = {"East", "North", "South", "West", "Central", "Coast", "Hills", "Plains"};

struct Record {
    uint8_t region;
    uint16_t year;
    double amount;
};

std::vector<Record> MakeRecords(uint32_t count) {
    std::vector<Record> records(count);
    uint32_t x = 2463534242u;   // xorshift: the same rows every run
    for (Record& r : records) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        r.region = static_cast<uint8_t>(x % 8);
        r.year = static_cast<uint16_t>(1990 + (x >> 8) % 30);
        r.amount = static_cast<double>((x >> 16) % 100000) / 100.0;
    }
    return records;
}

// The records as the one pass reads them.
struct Feed {
    const std::vector<Record>* records;
    size_t at = 0;
    static int Next(void* user) {
        auto* f = static_cast<Feed*>(user);
        return ++f->at <= f->records->size() ? 1 : 0;
    }
    static summaries::KeyValue Key(uint32_t field, void* user) {
        const Record& r = (*static_cast<Feed*>(user)->records)[static_cast<Feed*>(user)->at - 1];
        return field == kRegion ? summaries::KeyValue::Text(kRegions[r.region])
                                : summaries::KeyValue::Number(r.year);
    }
    static bool Value(uint32_t, double* out, void* user) {
        *out = (*static_cast<Feed*>(user)->records)[static_cast<Feed*>(user)->at - 1].amount;
        return true;
    }
};

// "region|year|sum in cents" per cell, then "region|total in cents".
using Answer = std::vector<std::string>;

long long Cents(double v) { return std::llround(v * 100); }

double OurPass(const std::vector<Record>& records, Answer* answer) {
    const auto start = std::chrono::steady_clock::now();
    summaries::SummaryMaps maps;
    for (int i = 0; i < 3; ++i) maps.maps.push_back(std::make_unique<summaries::SummaryMap>());
    summaries::ValueTable* sums =
        summaries::SumMapMakeValueTable(maps.maps[0].get(), {kRegion, kYear}, {kAmount}, {summaries::kSumTotal});
    summaries::SumMapMakeValueTable(maps.maps[1].get(), {kRegion, kYear}, {kAmount}, {summaries::kSumAverage});
    summaries::ValueTable* totals =
        summaries::SumMapMakeValueTable(maps.maps[2].get(), {kRegion}, {kAmount}, {summaries::kSumTotal});
    totals->rollsUp = true;
    Feed feed{&records};
    if (summaries::SumBuildAllOnePass(&maps, {&Feed::Next, &Feed::Key, &Feed::Value, &feed}) != 0) return -1;
    const double seconds = bench::Seconds(start);
    if (answer) {
        answer->clear();
        for (const summaries::ValueTableRow& row : sums->rows)
            answer->push_back(row.key[0].string + "|" + std::to_string(static_cast<int>(row.key[1].number)) + "|" +
                              std::to_string(Cents(row.cells[0].sum)));
        for (const summaries::ValueTableRow& row : totals->rows)
            answer->push_back(row.key[0].string + "|" + std::to_string(Cents(row.cells[0].sum)));
    }
    return seconds;
}

double SqlitePass(sqlite3* db, Answer* answer) {
    const auto start = std::chrono::steady_clock::now();
    if (answer) answer->clear();
    for (const char* query : {"SELECT region, year, SUM(amount), AVG(amount) FROM sales GROUP BY region, year "
                              "ORDER BY region, year",
                              "SELECT region, SUM(amount) FROM sales GROUP BY region ORDER BY region"}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK) return -1;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            if (!answer) continue;
            std::string line = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (columns == 4) line += "|" + std::to_string(sqlite3_column_int(statement, 1));
            line += "|" + std::to_string(Cents(sqlite3_column_double(statement, columns == 4 ? 2 : 1)));
            answer->push_back(line);
        }
        sqlite3_finalize(statement);
    }
    return bench::Seconds(start);
}

bool LoadSqlite(sqlite3* db, const std::vector<Record>& records) {
    if (sqlite3_exec(db, "CREATE TABLE sales(region TEXT, year INTEGER, amount REAL); BEGIN", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO sales VALUES(?, ?, ?)", -1, &insert, nullptr) != SQLITE_OK) return false;
    for (const Record& r : records) {
        sqlite3_bind_text(insert, 1, kRegions[r.region], -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, r.year);
        sqlite3_bind_double(insert, 3, r.amount);
        if (sqlite3_step(insert) != SQLITE_DONE) return false;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    const uint32_t count = options.rows ? options.rows : options.small ? 20000u : 1000000u;
    const std::vector<Record> records = MakeRecords(count);
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK || !LoadSqlite(db, records)) {
        std::fprintf(stderr, "sqlite3 could not load the rows\n");
        return 1;
    }
    // The same cells and totals on both sides first (sqlite3 orders its
    // texts by bytes, as our case-blind order does for these names).
    Answer ours, theirs;
    const uint64_t allocations = bench::g_allocations;
    if (OurPass(records, &ours) < 0 || SqlitePass(db, &theirs) < 0) return 1;
    const double perRecord = double(bench::g_allocations - allocations) / count;
    if (ours != theirs) {
        std::fprintf(stderr, "the answers differ: %zu lines beside %zu\n", ours.size(), theirs.size());
        for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
            if (ours[i] != theirs[i]) {
                std::fprintf(stderr, "first difference: %s beside %s\n", ours[i].c_str(), theirs[i].c_str());
                break;
            }
        return 1;
    }
    const auto [pass, sqlite] = bench::RepeatInTurn(options.runs, [&] { return OurPass(records, nullptr); },
                                                    [&] { return SqlitePass(db, nullptr); });
    sqlite3_close(db);
    if (!pass.ok() || !sqlite.ok()) return 1;
    char what[64];
    std::snprintf(what, sizeof what, "one pass, %u records", count);
    bench::PrintLine(what, pass, "sqlite3 GROUP BY, same rows", sqlite);
    std::printf("%zu cells and totals; %.3f C++ allocations per record (first run, with the answer)\n", ours.size(),
                perRecord);
    return 0;
}
