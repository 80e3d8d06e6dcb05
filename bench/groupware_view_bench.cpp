// The groupware driver's view reading: every document of a large view read
// through the engine (sign-in, open, first and next in batches) beside the
// sqlite3 library selecting the same items of the same stand-in file in the
// view's order; min and median over several runs and their ratio are
// printed. Then an indexed range search (Visits >= 90) through the engine,
// the first run building the hidden index view, beside sqlite3 answering the
// same range from an indexed table, and the range alone on an index already
// open beside sqlite3 on an open connection, with system calls and
// allocations per record found. Small size with --small (CI).
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "groupware_seed.h"
#include "engine_sandbox.h"
#include "vorlo_builder.h"

BENCH_COUNT_ALLOCATIONS

namespace {

using lqvorlo_test::Sandbox;
using namespace vorlo;

uint32_t g_documents = 100'000;

bool Seed(const std::string& path) {
    const ProcedureTable* table = LoadClientTable();
    return table && bench_groupware::SeedContacts(table, path, g_documents, 50, true);
}

// The same visits in a plain indexed table of their own file, for sqlite3's side of the range search.
bool SeedIndexedTable(const std::string& path) {
    sqlite3* s = nullptr;
    if (sqlite3_open(path.c_str(), &s) != SQLITE_OK) return false;
    bool ok = sqlite3_exec(s, "CREATE TABLE contacts(note INTEGER, visits REAL); BEGIN", nullptr, nullptr, nullptr) ==
              SQLITE_OK;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO contacts VALUES (?, ?)", -1, &row, nullptr);
    for (uint32_t i = 0; i < g_documents && ok; ++i) {
        sqlite3_reset(row);
        sqlite3_bind_int64(row, 1, 1000 + i);
        sqlite3_bind_double(row, 2, i % 100);
        ok = sqlite3_step(row) == SQLITE_DONE;
    }
    sqlite3_finalize(row);
    ok = ok && sqlite3_exec(s, "COMMIT; CREATE INDEX by_visits ON contacts(visits)", nullptr, nullptr, nullptr) ==
                   SQLITE_OK;
    sqlite3_close(s);
    return ok;
}

constexpr double kRangeStart = 90;

struct EngineRun {
    Sandbox* sandbox;
    std::string path;
    uint64_t read = 0;

    double Once() {
        const auto XDBLogin = sandbox->Get<decltype(&::XDBLogin)>("XDBLogin");
        const auto XDBLogout = sandbox->Get<decltype(&::XDBLogout)>("XDBLogout");
        const auto XOpenTable = sandbox->Get<decltype(&::XOpenTable)>("XOpenTable");
        const auto XCloseTable = sandbox->Get<decltype(&::XCloseTable)>("XCloseTable");
        const auto XReadFirst = sandbox->Get<decltype(&::XReadFirst)>("XReadFirst");
        const auto XReadNext = sandbox->Get<decltype(&::XReadNext)>("XReadNext");
        const int type = sandbox->TypeIndex(17);
        const auto start = std::chrono::steady_clock::now();
        char name[512], display[512];
        std::snprintf(name, sizeof name, "%s", path.c_str());
        SlotWord connection = 0;
        if (XDBLogin(type, 0, 0, reinterpret_cast<SlotWord>(name), reinterpret_cast<SlotWord>(display),
                     reinterpret_cast<SlotWord>(&connection)) != 0)
            return -1;
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        if (XOpenTable(type, connection, "By name", &h, &block) != 0) return -1;
        std::vector<uint8_t> space(h->recordSize * 256);
        const auto buffers = reinterpret_cast<SlotWord>(space.data());
        read = 0;
        int32_t count = 256;
        int r = XReadFirst(h, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()), buffers);
        while (r == 0 && count > 0) {
            read += static_cast<uint64_t>(count);
            // The last record's id follows its header.
            const uint8_t* at = space.data();
            uint32_t used = 0;
            for (int32_t i = 0; i < count - 1; ++i) {
                std::memcpy(&used, at, 4);
                at += used;
            }
            uint32_t last = 0;
            std::memcpy(&last, at + 8 + 4 * h->fieldCount + 1, 4);
            count = 256;
            r = XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(&last), reinterpret_cast<SlotWord>(&count),
                          static_cast<SlotWord>(space.size()), buffers);
        }
        XCloseTable(h);
        XDBLogout(type, connection);
        return r == 0 ? bench::Seconds(start) : -1;
    }
};

// Sign-in, the form as a table, an index on Visits (built as a hidden view
// the first time) and every id and key of Visits >= 90 in batches. Once()
// times all of it; Search() alone is the range search on an open index.
struct SearchRun {
    Sandbox* sandbox;
    std::string path;
    uint64_t found = 0;
    int type = 0;
    SlotWord connection = 0;
    TableHandle* h = nullptr;
    uint32_t index = 0;

    bool Open() {
        const auto XDBLogin = sandbox->Get<decltype(&::XDBLogin)>("XDBLogin");
        const auto XOpenTable = sandbox->Get<decltype(&::XOpenTable)>("XOpenTable");
        const auto XIndex = sandbox->Get<decltype(&::XIndex)>("XIndex");
        type = sandbox->TypeIndex(17);
        char name[512], display[512];
        std::snprintf(name, sizeof name, "%s", path.c_str());
        connection = 0;
        if (XDBLogin(type, 0, 0, reinterpret_cast<SlotWord>(name), reinterpret_cast<SlotWord>(display),
                     reinterpret_cast<SlotWord>(&connection)) != 0)
            return false;
        OpenParameterBlock block{};
        h = nullptr;
        if (XOpenTable(type, connection, "Contact", &h, &block) != 0) return false;
        uint32_t visits = 0;
        for (uint32_t f = 0; f < h->fieldCount; ++f)
            if (std::strcmp(h->fields[f].name, "Visits") == 0) visits = f;
        // An engine key list: one ascending part, a field reference to Visits.
        std::vector<uint8_t> list(44, 0);
        list[10] = 1;
        list[14] = 34;
        list[30] = 1;
        list[34] = 21;
        std::memcpy(list.data() + 36, &visits, 4);
        index = 0;
        return XIndex(h, reinterpret_cast<SlotWord>(list.data()), reinterpret_cast<SlotWord>(&index), 1, 0) == 0;
    }

    // The range on the open index; false on a failure.
    bool Search() {
        const auto XSearchIdx = sandbox->Get<decltype(&::XSearchIdx)>("XSearchIdx");
        const auto XSearchNextIdx = sandbox->Get<decltype(&::XSearchNextIdx)>("XSearchNextIdx");
        constexpr int32_t kBatch = 1000;
        std::vector<uint8_t> out(13 * kBatch);
        uint8_t key[9] = {};
        std::memcpy(key + 1, &kRangeStart, 8);
        found = 0;
        int32_t count = kBatch;
        int r = XSearchIdx(h, index, reinterpret_cast<SlotWord>(key), 2, reinterpret_cast<SlotWord>(&count),
                           reinterpret_cast<SlotWord>(out.data()));
        while (r == 0 && count > 0) {
            found += static_cast<uint64_t>(count);
            uint32_t last = 0;
            std::memcpy(&last, out.data() + 13 * (count - 1), 4);
            uint8_t lastKey[9];
            std::memcpy(lastKey, out.data() + 13 * (count - 1) + 4, 9);
            count = kBatch;
            r = XSearchNextIdx(h, index, reinterpret_cast<SlotWord>(key), reinterpret_cast<SlotWord>(lastKey),
                               reinterpret_cast<SlotWord>(&last), 2, reinterpret_cast<SlotWord>(&count),
                               reinterpret_cast<SlotWord>(out.data()));
        }
        return r == 0;
    }

    void Close() {
        if (h) sandbox->Get<decltype(&::XCloseTable)>("XCloseTable")(h);
        if (connection) sandbox->Get<decltype(&::XDBLogout)>("XDBLogout")(type, connection);
        h = nullptr;
        connection = 0;
    }

    double Once() {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = Open() && Search();
        Close();
        return ok ? bench::Seconds(start) : -1;
    }
};

double SqliteRangeOnce(const std::string& path, uint64_t* rows) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(s, "SELECT note, visits FROM contacts WHERE visits >= ? ORDER BY visits", -1, &q, nullptr);
    sqlite3_bind_double(q, 1, kRangeStart);
    *rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) ++*rows;
    sqlite3_finalize(q);
    sqlite3_close(s);
    return bench::Seconds(start);
}

// sqlite3's range on an open connection with a prepared statement, the
// peer of the search on an open index.
struct SqliteOpenRange {
    sqlite3* s = nullptr;
    sqlite3_stmt* q = nullptr;
    uint64_t rows = 0;

    bool Open(const std::string& path) {
        return sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(s, "SELECT note, visits FROM contacts WHERE visits >= ? ORDER BY visits", -1, &q,
                                  nullptr) == SQLITE_OK;
    }
    double Once() {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_reset(q);
        sqlite3_bind_double(q, 1, kRangeStart);
        rows = 0;
        while (sqlite3_step(q) == SQLITE_ROW) ++rows;
        return bench::Seconds(start);
    }
    ~SqliteOpenRange() {
        sqlite3_finalize(q);
        sqlite3_close(s);
    }
};

double SqliteOnce(const std::string& path, uint64_t* rows) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(s,
                       "SELECT n.note, n.value, c.value, v.value FROM items n"
                       " JOIN items f ON f.note = n.note AND f.name = 'Form' AND CAST(f.value AS TEXT) = 'Contact'"
                       " LEFT JOIN items c ON c.note = n.note AND c.name = 'City'"
                       " LEFT JOIN items v ON v.note = n.note AND v.name = 'Visits'"
                       " WHERE n.name = 'Name' ORDER BY lower(CAST(n.value AS TEXT)), n.note",
                       -1, &q, nullptr);
    *rows = 0;
    while (sqlite3_step(q) == SQLITE_ROW) ++*rows;
    sqlite3_finalize(q);
    sqlite3_close(s);
    return bench::Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) g_documents = 2'000;
    try {
        Sandbox sandbox;
        setenv("VELLOMAR_CONFIG_DIR", (sandbox.folder() + "/config").c_str(), 1);
        const std::string path = sandbox.folder() + "/bench.vkb";
        if (!Seed(path)) {
            std::fprintf(stderr, "the database could not be seeded\n");
            return 1;
        }
        if (sandbox.Start() != 0) {
            std::fprintf(stderr, "the engine did not start\n");
            return 1;
        }
        EngineRun ours{&sandbox, path};
        uint64_t sqliteRows = 0;
        const auto [engine, peer] = bench::RepeatInTurn(
            options.runs, [&] { return ours.Once(); }, [&] { return SqliteOnce(path, &sqliteRows); });
        std::printf("documents %u, %d runs; read %llu (engine), %llu (sqlite3)\n", g_documents, options.runs,
                    static_cast<unsigned long long>(ours.read), static_cast<unsigned long long>(sqliteRows));
        bench::PrintLine("view read through the engine", engine, "sqlite3 in the view's order", peer);
        const bool readOk = engine.ok() && peer.ok() && ours.read == g_documents && sqliteRows == g_documents;

        const std::string tablePath = sandbox.folder() + "/indexed.sqlite";
        if (!SeedIndexedTable(tablePath)) {
            std::fprintf(stderr, "the indexed table could not be seeded\n");
            return 1;
        }
        SearchRun search{&sandbox, path};
        uint64_t rangeRows = 0;
        // The first run builds the hidden index view and saves it; it is timed on its own.
        const double firstSearch = search.Once();
        const double firstPeer = SqliteRangeOnce(tablePath, &rangeRows);
        std::printf("first range search (building the index view): %.3f s; sqlite3 %.4f s\n", firstSearch, firstPeer);
        const auto [searches, rangePeer] = bench::RepeatInTurn(
            options.runs, [&] { return search.Once(); }, [&] { return SqliteRangeOnce(tablePath, &rangeRows); });
        const uint64_t inRange = g_documents / 10;
        std::printf("range Visits >= 90: found %llu (engine), %llu (sqlite3), expected %llu\n",
                    static_cast<unsigned long long>(search.found), static_cast<unsigned long long>(rangeRows),
                    static_cast<unsigned long long>(inRange));
        bench::PrintLine("indexed range search through the engine", searches, "sqlite3 on an indexed table",
                         rangePeer);
        const bool searchOk = firstSearch >= 0 && searches.ok() && rangePeer.ok() && search.found == inRange &&
                              rangeRows == inRange;

        // The range search alone, on an index the table already has open (the
        // stand-in has built its view), beside sqlite3 on an open connection;
        // then one more search's system calls and allocations per record found.
        SqliteOpenRange openPeer;
        const bool opened = search.Open() && openPeer.Open(tablePath);
        const auto [onOpen, openPeerFigures] = bench::RepeatInTurn(
            options.runs,
            [&] {
                const auto start = std::chrono::steady_clock::now();
                return opened && search.Search() ? bench::Seconds(start) : -1.0;
            },
            [&] { return openPeer.Once(); });
        bench::PrintLine("range search on an open index", onOpen, "sqlite3 on an open connection", openPeerFigures);
        const bench::SystemCalls before = bench::CountSystemCalls();
        const uint64_t allocationsBefore = bench::g_allocations.load();
        const bool again = opened && search.Search();
        const uint64_t allocations = bench::g_allocations.load() - allocationsBefore;
        bench::PrintCallsPer("one search on the open index", before, bench::CountSystemCalls(), search.found,
                             "record found");
        std::printf("allocations per record found: %.2f\n",
                    search.found ? static_cast<double>(allocations) / static_cast<double>(search.found) : 0.0);
        search.Close();
        const bool openOk = opened && again && onOpen.ok() && search.found == inRange && openPeer.rows == inRange;
        return readOk && searchOk && openOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
