// Pushed-down selects of the groupware driver through the engine: a grouped
// count and sum of Visits over 100,000 documents in 1,000 cities, pushed
// down (a categorised view of the stand-in), beside the same figures
// computed from every record read through the engine, beside sqlite3's
// GROUP BY on the same rows; then a two-condition find (Visits > 89 and
// City = "City95") pushed down beside the engine reading every record and
// testing both. Min and median over several runs and their ratios are
// printed; the results are checked against each other. Small size with
// --small (CI).
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "engine_sandbox.h"
#include "groupware_seed.h"

namespace {

using lqvorlo_test::Sandbox;

uint32_t g_documents = 100'000;
uint32_t g_cities = 1'000;
// A double, because ConditionCode copies its 8 bytes into the expression.
constexpr double kVisitsAbove = 89;
const char* const kCity = "City95";

// Both figures are doubles, as the pushed-down rows deliver them. Sums of whole Visits this small
// are exact, so groups can be compared with ==.
struct Group {
    double count = 0, sum = 0;
};
using Groups = std::map<std::string, Group>;

// The same rows in a plain table of their own file, for sqlite3.
bool SeedPlainTable(const std::string& path) {
    // City and visits follow the same formulas as SeedContacts, i % cities and i % 100. A change
    // to one seeder has to be made in the other, or the group comparison in main fails.
    sqlite3* s = nullptr;
    if (sqlite3_open(path.c_str(), &s) != SQLITE_OK) return false;
    bool ok = sqlite3_exec(s, "CREATE TABLE contacts(city TEXT, visits REAL); BEGIN", nullptr, nullptr, nullptr) ==
              SQLITE_OK;
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(s, "INSERT INTO contacts VALUES (?, ?)", -1, &row, nullptr);
    for (uint32_t i = 0; i < g_documents && ok; ++i) {
        const std::string city = "City" + std::to_string(i % g_cities);
        sqlite3_reset(row);
        sqlite3_bind_text(row, 1, city.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(row, 2, i % 100);
        ok = sqlite3_step(row) == SQLITE_DONE;
    }
    sqlite3_finalize(row);
    // After a failed insert nothing is committed, and closing the connection drops the open
    // transaction.
    ok = ok && sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(s);
    return ok;
}

// The time covers opening, preparing and closing too, as the engine's figures include login and
// logout. A failed open gives -1.
double SqliteGroupOnce(const std::string& path, Groups& out) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3* s = nullptr;
    if (sqlite3_open_v2(path.c_str(), &s, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(s, "SELECT city, count(*), sum(visits) FROM contacts GROUP BY city", -1, &q, nullptr);
    // The map is reused from run to run, so groups of the last run must go first.
    out.clear();
    while (sqlite3_step(q) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] = {sqlite3_column_double(q, 1),
                                                                         sqlite3_column_double(q, 2)};
    sqlite3_finalize(q);
    sqlite3_close(s);
    return bench::Seconds(start);
}

// Engine field ids of the pushed-down lists: 100 + the field number of the
// table given as the callback's data.
int MapField(uint32_t id, TableHandle** table, uint32_t* field, void* context) {
    // The lower bound keeps the subtraction from wrapping: id 102 becomes field 2, while id 99 is
    // refused.
    if (id < 100 || id >= 0x10000) return -1;
    *table = static_cast<TableHandle*>(context);
    *field = id - 100;
    return 0;
}

// An expression list of byte codes (offsets and lengths in its part table).
std::vector<uint8_t> ExpressionList(const std::vector<std::vector<uint8_t>>& codes) {
    // The codes follow a 14-byte head and one 20-byte entry per code. A list of one code has it at
    // byte 34, a list of three has the first at byte 74.
    const size_t codesAt = 14 + 20 * codes.size();
    std::vector<uint8_t> list(codesAt, 0);
    const auto count = static_cast<uint32_t>(codes.size());
    std::memcpy(list.data() + 10, &count, 4);
    for (size_t i = 0; i < codes.size(); ++i) {
        // The offset is taken before the code is appended, so it is where the code will start,
        // counted from the start of the list. The length goes 12 bytes into the same entry; the
        // entry's other bytes stay 0.
        const auto at = static_cast<uint32_t>(list.size()), length = static_cast<uint32_t>(codes[i].size());
        std::memcpy(list.data() + 14 + 20 * i, &at, 4);
        std::memcpy(list.data() + 14 + 20 * i + 12, &length, 4);
        list.insert(list.end(), codes[i].begin(), codes[i].end());
    }
    return list;
}

std::vector<uint8_t> FieldCode(uint8_t type, uint32_t id) {
    // The id fills bytes 2 to 5 and the code is 8 bytes long. It has no closing 0, so it can be
    // joined into longer expressions.
    std::vector<uint8_t> code = {21, type, 0, 0, 0, 0, 0, 0};
    std::memcpy(code.data() + 2, &id, 4);
    return code;
}

// A whole expression that is one field reference.
std::vector<uint8_t> FieldExpression(uint32_t id) {
    std::vector<uint8_t> code = FieldCode(0, id);
    code.push_back(0);
    return code;
}

// A summary marker: the field reference in a skipped block, then the
// summary function.
std::vector<uint8_t> SummaryCode(uint32_t id, uint16_t function) {
    // The 8, 0 is the length of the block, low byte first, and must equal the size of what
    // FieldCode returns. The function number at the end is also stored low byte first.
    std::vector<uint8_t> code = {22, 8, 0};
    const std::vector<uint8_t> field = FieldCode(0, id);
    code.insert(code.end(), field.begin(), field.end());
    code.insert(code.end(), {15, static_cast<uint8_t>(function), static_cast<uint8_t>(function >> 8)});
    return code;
}

// Visits > 89 and City = "City95".
std::vector<uint8_t> ConditionCode(uint32_t visits, uint32_t city) {
    // Operands come before their operator: Visits, 89, >, then City, "City95", =, and last the
    // "and" that joins the two results. The field numbers are raised by 100 because MapField takes
    // that off again.
    std::vector<uint8_t> code = FieldCode(0, 100 + visits);
    code.push_back(16);
    const auto* p = reinterpret_cast<const uint8_t*>(&kVisitsAbove);
    code.insert(code.end(), p, p + 8);
    code.push_back(2);  // >
    const std::vector<uint8_t> cityCode = FieldCode(1, 100 + city);
    code.insert(code.end(), cityCode.begin(), cityCode.end());
    code.push_back(17);
    // The length is a single byte and leaves out the closing NUL: 6 for "City95". A longer kCity
    // must stay within 255 characters.
    code.push_back(static_cast<uint8_t>(std::strlen(kCity)));
    code.insert(code.end(), kCity, kCity + std::strlen(kCity));
    code.push_back(0);
    code.push_back(8);  // =
    code.push_back(6);  // and
    code.push_back(0);
    return code;
}

// Holds one login and one open table at a time. Each timed method opens, works and closes by
// itself, so runs share no handles. The sandbox is borrowed and must outlive this object.
struct EngineSide {
    Sandbox* sandbox;
    std::string path;
    int type = 0;
    SlotWord connection = 0;
    TableHandle* h = nullptr;
    uint32_t city = 0, visits = 0;

    template <typename F>
    F Get(const char* name) {
        return sandbox->Get<F>(name);
    }
    bool Open() {
        type = sandbox->TypeIndex(17);
        // The engine's calls take pointers as SlotWord values, so the path is copied into a local
        // buffer whose address can be passed that way.
        char name[512], display[512];
        std::snprintf(name, sizeof name, "%s", path.c_str());
        if (Get<decltype(&::XDBLogin)>("XDBLogin")(type, 0, 0, reinterpret_cast<SlotWord>(name),
                                                   reinterpret_cast<SlotWord>(display),
                                                   reinterpret_cast<SlotWord>(&connection)) != 0)
            return false;
        OpenParameterBlock block{};
        if (Get<decltype(&::XOpenTable)>("XOpenTable")(type, connection, "Contact", &h, &block) != 0) return false;
        // Fields are found by name, so the rest of the code does not depend on their order in the
        // form.
        for (uint32_t f = 0; f < h->fieldCount; ++f) {
            if (std::strcmp(h->fields[f].name, "City") == 0) city = f;
            if (std::strcmp(h->fields[f].name, "Visits") == 0) visits = f;
        }
        return true;
    }
    void Close() {
        // The table is closed before its connection is logged out. Both checks let Close follow an
        // Open that failed halfway, and the resets below keep a later Close from using old
        // handles.
        if (h) Get<decltype(&::XCloseTable)>("XCloseTable")(h);
        if (connection) Get<decltype(&::XDBLogout)>("XDBLogout")(type, connection);
        h = nullptr;
        connection = 0;
    }
    // Every record of `index` (0: the table's own order), each given to `take`.
    template <typename Take>
    bool ReadAll(uint32_t index, Take take) {
        const auto XReadFirst = Get<decltype(&::XReadFirst)>("XReadFirst");
        const auto XReadNext = Get<decltype(&::XReadNext)>("XReadNext");
        std::vector<uint8_t> space(h->recordSize * 256);
        const auto buffers = reinterpret_cast<SlotWord>(space.data());
        // The count goes in as the number of records wanted and comes back as the number
        // delivered, so it is set to 256 again before the next call.
        int32_t count = 256;
        int r = XReadFirst(h, index, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(space.size()), buffers);
        while (r == 0 && count > 0) {
            const uint8_t* at = space.data();
            uint32_t used = 0, last = 0;
            for (int32_t i = 0; i < count; ++i) {
                // The pointer is good just for this call, since the next batch overwrites the
                // buffer; `take` must copy what it wants to keep.
                take(at);
                // The record number lies one byte after the 8-byte head and the table of 4-byte
                // field offsets: with three fields, at byte 8 + 12 + 1 = 21. The last one read
                // tells XReadNext where to go on.
                std::memcpy(&last, at + 8 + 4 * h->fieldCount + 1, 4);
                // A record starts with its own length, which is the step to the next one; records
                // are not spaced by recordSize.
                std::memcpy(&used, at, 4);
                at += used;
            }
            count = 256;
            r = XReadNext(h, index, 0, reinterpret_cast<SlotWord>(&last), reinterpret_cast<SlotWord>(&count),
                          static_cast<SlotWord>(space.size()), buffers);
        }
        // Running out of records with status 0 is a full read; any other status makes the whole
        // run fail.
        return r == 0;
    }
    std::string Text(const uint8_t* record, uint32_t field) const {
        // The offset counts from the start of the record, and 0 stands for no value, returned here
        // as an empty string. The text is read up to its NUL.
        uint32_t at = 0;
        std::memcpy(&at, record + 8 + 4 * field, 4);
        return at ? std::string(reinterpret_cast<const char*>(record + at)) : std::string();
    }
    double Number(const uint8_t* record, uint32_t field) const {
        uint32_t at = 0;
        // A field without a value stays NAN, which callers can tell from a real 0.
        double v = NAN;
        std::memcpy(&at, record + 8 + 4 * field, 4);
        if (at) std::memcpy(&v, record + at, 8);
        return v;
    }

    // The groups from every record read.
    double GroupByReadingOnce(Groups& out) {
        const auto start = std::chrono::steady_clock::now();
        out.clear();
        const bool ok = Open() && ReadAll(0, [&](const uint8_t* record) {
            // The group is made before the value is tested, so a city without any Visits would
            // still appear, with count 0.
            Group& g = out[Text(record, city)];
            const double v = Number(record, visits);
            if (std::isnan(v)) return;
            g.count += 1;
            g.sum += v;
        });
        // Close runs whether or not the read worked, and its time is part of the figure.
        Close();
        return ok ? bench::Seconds(start) : -1;
    }

    // The groups of a pushed-down grouped select (kind 20 searches).
    double GroupPushedDownOnce(Groups& out) {
        const auto start = std::chrono::steady_clock::now();
        out.clear();
        bool ok = Open();
        uint32_t index = 0;
        // XExtCreate fills in `index`, which the grouping, the summaries and the searches below
        // all name. MapField gets the table handle as its context.
        ok = ok && Get<decltype(&::XExtCreate)>("XExtCreate")(h, 0, reinterpret_cast<SlotWord>(&index),
                                                              reinterpret_cast<SlotWord>(&MapField),
                                                              reinterpret_cast<SlotWord>(h)) == 0;
        std::vector<uint8_t> byCity = ExpressionList({FieldExpression(100 + city)});
        // The first entry starts at byte 14, and the sort direction is 16 bytes into it.
        byCity[14 + 16] = 1;  // ascending
        ok = ok && Get<decltype(&::XExtAddGroupBy)>("XExtAddGroupBy")(h, index, reinterpret_cast<SlotWord>(byCity.data()),
                                                                      reinterpret_cast<SlotWord>(&MapField),
                                                                      reinterpret_cast<SlotWord>(h)) == 0;
        // No mapping callback goes with this list, so it uses the plain field numbers, without the
        // 100 added for byCity. Functions 62 and 63 yield the values read below as count and sum.
        const std::vector<uint8_t> summaries =
            ExpressionList({FieldExpression(city), SummaryCode(city, 62), SummaryCode(visits, 63)});
        ok = ok && Get<decltype(&::XExtAddSummary)>("XExtAddSummary")(h, index,
                                                                      reinterpret_cast<SlotWord>(summaries.data()),
                                                                      0, 0) == 0;
        const uint32_t cityWidth = h->fields[city].declaredLength + 2;  // flag byte, text and its NUL
        // A row is a 4-byte row number, the city, then two values of a flag byte and 8 bytes. If
        // the declared length were 20, the city would take 22 bytes and a row 44, with the count
        // at byte 27 and the sum at byte 36.
        const uint32_t each = 4 + cityWidth + 2 * 9;
        constexpr int32_t kBatch = 500;
        std::vector<uint8_t> rows(each * kBatch);
        int32_t count = kBatch;
        int r = ok ? Get<decltype(&::XSearchIdx)>("XSearchIdx")(h, index, 0, 20, reinterpret_cast<SlotWord>(&count),
                                                               reinterpret_cast<SlotWord>(rows.data()))
                   : -1;
        while (r == 0 && count > 0) {
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* p = rows.data() + each * i;
                // Skips the row number and the city's flag byte to reach the text.
                Group& g = out[reinterpret_cast<const char*>(p + 5)];
                std::memcpy(&g.count, p + 4 + cityWidth + 1, 8);
                std::memcpy(&g.sum, p + 4 + cityWidth + 10, 8);
            }
            // The number of the last row delivered is where XSearchNextIdx goes on. It is read
            // before count is reset, because count still tells which row was last.
            uint32_t last = 0;
            std::memcpy(&last, rows.data() + each * (count - 1), 4);
            count = kBatch;
            r = Get<decltype(&::XSearchNextIdx)>("XSearchNextIdx")(h, index, 0, 0, reinterpret_cast<SlotWord>(&last),
                                                                   20, reinterpret_cast<SlotWord>(&count),
                                                                   reinterpret_cast<SlotWord>(rows.data()));
        }
        Close();
        return ok && r == 0 ? bench::Seconds(start) : -1;
    }

    // The two-condition find pushed down into a set of the form's documents.
    double FindPushedDownOnce(uint64_t& found) {
        const auto start = std::chrono::steady_clock::now();
        found = 0;
        bool ok = Open();
        uint32_t index = 0;
        ok = ok && Get<decltype(&::XExtCreate)>("XExtCreate")(h, 0, reinterpret_cast<SlotWord>(&index),
                                                              reinterpret_cast<SlotWord>(&MapField),
                                                              reinterpret_cast<SlotWord>(h)) == 0;
        const std::vector<uint8_t> condition = ExpressionList({ConditionCode(visits, city)});
        ok = ok && Get<decltype(&::XExtAddExpr)>("XExtAddExpr")(h, index,
                                                                reinterpret_cast<SlotWord>(condition.data())) == 0;
        // Reading through `index` delivers the records that meet the condition, so the callback
        // just counts and looks at no field.
        ok = ok && ReadAll(index, [&](const uint8_t*) { ++found; });
        Close();
        return ok ? bench::Seconds(start) : -1;
    }

    // The same find by the engine's own scan: every record read and tested.
    double FindByScanOnce(uint64_t& found) {
        const auto start = std::chrono::steady_clock::now();
        found = 0;
        const bool ok = Open() && ReadAll(0, [&](const uint8_t* record) {
            // A missing Visits is NAN, and NAN > 89 is false, so such a record is not counted. The
            // number is tested first, so a string is built for just the 10 in 100 documents with
            // Visits 90 to 99.
            if (Number(record, visits) > kVisitsAbove && Text(record, city) == kCity) ++found;
        });
        Close();
        return ok ? bench::Seconds(start) : -1;
    }
};

bool SameGroups(const Groups& a, const Groups& b) {
    // With equal sizes, finding each city of `a` in `b` proves that `b` has no others.
    if (a.size() != b.size()) return false;
    for (const auto& [city, g] : a) {
        const auto it = b.find(city);
        if (it == b.end() || it->second.count != g.count || it->second.sum != g.sum) return false;
    }
    return true;
}

}  // namespace

// Seeds both databases before the engine starts, then times the grouping and the find. The exit
// code is 0 when the results agree and no run failed; speed has no part in it.
int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    if (options.small) {
        g_documents = 2'000;
        g_cities = 100;
    }
    // A size between the two, for a quicker look: documents (cities a hundredth).
    if (const char* documents = getenv("VLMR_BENCH_DOCUMENTS"); documents && atoi(documents) >= 100) {
        // Read after --small, so it wins over it. Values below 100 are ignored because they would
        // give 0 cities, and the seeders divide by that number.
        g_documents = static_cast<uint32_t>(atoi(documents));
        g_cities = g_documents / 100;
    }
    try {
        Sandbox sandbox;
        // Set before Start, so that the variable is in place when the engine comes up.
        setenv("VELLOMAR_CONFIG_DIR", (sandbox.folder() + "/config").c_str(), 1);
        const std::string path = sandbox.folder() + "/bench.vkb";
        const std::string plain = sandbox.folder() + "/plain.sqlite";
        const vorlo::ProcedureTable* table = vorlo::LoadClientTable();
        if (!table || !bench_groupware::SeedContacts(table, path, g_documents, g_cities, false) ||
            !SeedPlainTable(plain)) {
            std::fprintf(stderr, "the databases could not be seeded\n");
            return 1;
        }
        if (sandbox.Start() != 0) {
            std::fprintf(stderr, "the engine did not start\n");
            return 1;
        }
        EngineSide engine{&sandbox, path};
        Groups pushed, read, peer;
        // The first pushed-down run makes the grouping view; timed on its own.
        const double first = engine.GroupPushedDownOnce(pushed);
        std::printf("documents %u in %u cities, %d runs; first grouped select (making its view) %.3f s\n",
                    g_documents, g_cities, options.runs, first);
        const auto [down, byReading] = bench::RepeatInTurn(
            options.runs, [&] { return engine.GroupPushedDownOnce(pushed); },
            [&] { return engine.GroupByReadingOnce(read); });
        const bench::Figures bySqlite = bench::Repeat(options.runs, [&] { return SqliteGroupOnce(plain, peer); });
        bench::PrintLine("grouped count+sum pushed down", down, "engine from all records", byReading);
        bench::PrintLine("grouped count+sum pushed down", down, "sqlite3 GROUP BY", bySqlite);
        // The maps hold the groups of the last run of each side, as each run clears its map first.
        const bool groupsOk = first >= 0 && down.ok() && byReading.ok() && bySqlite.ok() && pushed.size() == g_cities &&
                              SameGroups(pushed, read) && SameGroups(pushed, peer);
        std::printf("groups: %zu pushed down, %zu read, %zu sqlite3; equal: %s\n", pushed.size(), read.size(),
                    peer.size(), groupsOk ? "yes" : "NO");

        uint64_t foundDown = 0, foundScan = 0;
        const auto [findDown, findScan] = bench::RepeatInTurn(
            options.runs, [&] { return engine.FindPushedDownOnce(foundDown); },
            [&] { return engine.FindByScanOnce(foundScan); });
        bench::PrintLine("two-condition find pushed down", findDown, "engine's scan", findScan);
        // City95 belongs to documents 95, 95 + cities and so on. When the number of cities is a
        // multiple of 100, these all have Visits 95 and pass the > 89 test, so the find gives the
        // whole city: 100 of 100,000 documents, or 20 of the small 2,000.
        const uint64_t expected = g_documents / g_cities;
        std::printf("found %llu (pushed down), %llu (scan), expected %llu\n",
                    static_cast<unsigned long long>(foundDown), static_cast<unsigned long long>(foundScan),
                    static_cast<unsigned long long>(expected));
        const bool findOk = findDown.ok() && findScan.ok() && foundDown == expected && foundScan == expected;
        return groupsOk && findOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
