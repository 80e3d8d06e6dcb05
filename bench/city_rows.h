// The rows the find benchmarks search: NAME "N0000001"…, CITY cycling
// through six spellings (two of "Paris", one blank), AMOUNT spread over
// -200..799.75. The same rows go into a dBASE III table for the engine and
// into a SQLite file database in the same process for the peer, whose
// timed query is the find's two conditions.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_runs.h"
#include "dbf_head.h"

namespace bench {

inline const char* const kCityNames[] = {"Berlin", "bern", "Paris", "PARIS", "Oslo", ""};

struct CityRow {
    char name[16];
    const char* city;
    double amount;
};

inline CityRow MakeCityRow(uint32_t i) {
    CityRow r{};
    std::snprintf(r.name, sizeof r.name, "N%07u", i);
    r.city = kCityNames[i % 6];
    r.amount = static_cast<double>((i * 37u) % 1000u) - 200 + (i % 4) * 0.25;
    return r;
}

// NAME C(8), CITY C(10), AMOUNT N(10,2).
inline void WriteCityDbf(const std::string& path, uint32_t rows) {
    const uint16_t recordLength = 1 + 8 + 10 + 10;
    std::ofstream out(path, std::ios::binary);
    out << DbfHead({{"NAME", 'C', 8, 0}, {"CITY", 'C', 10, 0}, {"AMOUNT", 'N', 10, 2}}, rows);
    char text[64];
    for (uint32_t i = 1; i <= rows; ++i) {
        const CityRow r = MakeCityRow(i);
        std::snprintf(text, sizeof text, " %-8s%-10s%10.2f", r.name, r.city, r.amount);
        out.write(text, recordLength);
    }
    out.put(0x1A);
}

// SQLite on the same rows, from a file database as ours.
struct SqliteCityRun {
    sqlite3* db = nullptr;
    ~SqliteCityRun() { sqlite3_close(db); }

    bool Prepare(const std::string& folder, uint32_t rows) {
        std::filesystem::remove(folder + "/rows.db");
        if (sqlite3_open((folder + "/rows.db").c_str(), &db) != SQLITE_OK) return false;
        sqlite3_exec(db, "CREATE TABLE t(name TEXT, city TEXT, amount REAL); BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &insert, nullptr);
        for (uint32_t i = 1; i <= rows; ++i) {
            const CityRow r = MakeCityRow(i);
            sqlite3_bind_text(insert, 1, r.name, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, r.city, -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 3, r.amount);
            if (sqlite3_step(insert) != SQLITE_DONE) return false;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    // SELECT rowid FROM t WHERE `where`; the number of rows to *found.
    double Once(const char* where, uint32_t* found) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* query = nullptr;
        const std::string text = std::string("SELECT rowid FROM t WHERE ") + where;
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &query, nullptr) != SQLITE_OK) return -1;
        *found = 0;
        while (sqlite3_step(query) == SQLITE_ROW) ++*found;
        sqlite3_finalize(query);
        return Seconds(start);
    }

    // The find's two conditions: city begins with "paris" in any case and
    // amount above 100.
    double Once(uint32_t* found) { return Once("city LIKE 'paris%' AND amount > 100", found); }
};

}  // namespace bench
