// A stand-in database of "Contact" documents for the groupware benchmarks,
// written straight into its file by sqlite3: document i has Name N<scrambled
// i>, City City<i % cities> and Visits i % 100; optionally a view "By name".
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vorlo_builder.h"

namespace bench_groupware {

using namespace vorlo;

// The builder first creates the database, its form and the optional view; the documents then go in
// as rows of the notes and items tables, all in one transaction. A false return means a step
// failed. `cities` must not be 0, as it is a divisor.
inline bool SeedContacts(const ProcedureTable* table, const std::string& path, uint32_t documents, uint32_t cities,
                         bool withView) {
    Builder b(table);
    Handle db = 0;
    uint32_t id = 0;
    if (b.CreateDatabase(path, "Bench", db) != 0) return false;
    if (withView && b.AddView(db, "By name", "SELECT Form = \"Contact\"",
                              {{"Name", kTypeText, true}, {"City", kTypeText}, {"Visits", kTypeNumber}}, id) != 0)
        return false;
    if (b.AddForm(db, "Contact", {{"Name", kTypeText}, {"City", kTypeText}, {"Visits", kTypeNumber}}, id) != 0)
        return false;
    // The builder lets go of the file before a second, plain sqlite3 connection opens it to write.
    b.CloseDatabase(db);
    sqlite3* s = nullptr;
    if (sqlite3_open(path.c_str(), &s) != SQLITE_OK) return false;
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* note = nullptr;
    sqlite3_stmt* item = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO notes(id, unid, class, modified) VALUES (?, randomblob(16), 1, 0)", -1, &note,
                       nullptr);
    sqlite3_prepare_v2(s, "INSERT INTO items(note, seq, name, type, flags, value) VALUES (?, ?, ?, ?, 0, ?)", -1, &item,
                       nullptr);
    // A statement that has been stepped must be reset before sqlite3 accepts new bindings. The
    // name is bound without a copy, so callers pass literals; the value is copied, because it
    // comes from locals of the loop body.
    auto put = [&](uint32_t n, int seq, const char* name, int type, const void* value, int length) {
        sqlite3_reset(item);
        sqlite3_bind_int64(item, 1, n);
        sqlite3_bind_int(item, 2, seq);
        sqlite3_bind_text(item, 3, name, -1, SQLITE_STATIC);
        sqlite3_bind_int(item, 4, type);
        sqlite3_bind_blob(item, 5, value, length, SQLITE_TRANSIENT);
        return sqlite3_step(item) == SQLITE_DONE;
    };
    bool ok = true;
    for (uint32_t i = 0; i < documents && ok; ++i) {
        const uint32_t n = 1000 + i;
        sqlite3_reset(note);
        sqlite3_bind_int64(note, 1, n);
        ok = sqlite3_step(note) == SQLITE_DONE;
        char name[32], city[16];
        // With 100,000 documents, i = 13 gives 102,947 % 100,000, so N00002947. Names differ as
        // long as the product fits 32 bits and the document count is no multiple of the prime
        // 7919.
        std::snprintf(name, sizeof name, "N%08u", (i * 7919u) % documents);
        std::snprintf(city, sizeof city, "City%u", i % cities);
        const double visits = i % 100;
        ok = ok && put(n, 0, "Form", kTypeText, "Contact", 7) &&
             put(n, 1, "Name", kTypeText, name, static_cast<int>(std::strlen(name))) &&
             put(n, 2, "City", kTypeText, city, static_cast<int>(std::strlen(city))) &&
             put(n, 3, "Visits", kTypeNumber, &visits, 8);
    }
    sqlite3_finalize(note);
    sqlite3_finalize(item);
    // One failed insert ends the loop and rolls back all the documents together.
    sqlite3_exec(s, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(s);
    return ok;
}

}  // namespace bench_groupware
