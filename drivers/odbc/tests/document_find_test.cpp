// Finds the engine runs from a document over ODBC tables: the table is
// opened through the engine like any other of a document, the find is
// handed to the data source, and the records found are the rows the tool
// selects for the same condition.
#include <dlfcn.h>
#include <strings.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "find_sandbox.h"
#include "odbc_fixture.h"

namespace fs = std::filesystem;
using namespace odbctest;

namespace {

struct Login {
    char user[41] = {};
    char password[32] = {};
    char server[261] = {};
    char description[565] = {};
    SlotWord connection = 0;
};

struct FormulaNames {
    const DocumentRecord* doc;
    uint16_t table;
};

int ResolveField(const char*, const char* name, uint32_t* fieldId, uint32_t* valueType, uint32_t* length,
                 uint32_t* caseSensitive, void* user) {
    const auto* n = static_cast<const FormulaNames*>(user);
    const TableRecord* t = n->doc->tables[n->table - 1];
    for (uint16_t i = 0; i < t->fieldCount; ++i)
        if (strcasecmp(t->fields[i].name, name) == 0) {
            *fieldId = MakeFieldId(n->table, static_cast<uint16_t>(i + 1));
            *valueType = t->fields[i].dataType & 0xFFFF;
            *length = *valueType == kValueText ? t->fields[i].storageSize : 8;
            *caseSensitive = 0;
            return 0;
        }
    return -2;
}

DataSourceTypeRecord* g_types = nullptr;
uint32_t g_typeCount = 0;

// One engine for the program, with the ODBC plug-in and the scratch-table
// cache that serves ODBC tables to the engine; started after the driver
// manager's ini files are in place.
FindSandbox& Box() {
    static FindSandbox* box = [] {
        Env();
        auto* b = new FindSandbox;
        b->RemoveFolderAtExit();
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string lib = std::string(build ? build : ".") + "/lib/vellomar/";
        for (const char* plugin : {"lqodbc.so", "lqzdb.so"})
            fs::copy_file(lib + plugin, b->File(std::string("vellomar/") + plugin));
        static HostCallbackTable host{};
        if (b->api.XInit(&g_types, &g_typeCount, nullptr, nullptr, &host, nullptr, nullptr, "EN", 0, 0) != 0)
            throw std::runtime_error("the engine does not start");
        return b;
    }();
    return *box;
}


struct Case {
    const char* formula;
    const char* where;
};

// Runs each find from a document over a 60-row table and compares the
// records found with the rows the tool selects.
void RunFinds(bool pg, const std::vector<Case>& cases) {
    if (pg && !StartPostgres()) GTEST_SKIP() << "PostgreSQL server did not start: " << Env().pgLog;
    auto tool = [&](const std::string& sql) { return pg ? PsqlQuery(sql) : SqliteQuery(sql); };
    const std::string table = pg ? "postgres.stock" : "stock";
    if (pg) EnsurePostgresSchema();
    std::string rows;
    for (int i = 1; i <= 60; ++i)
        rows += std::string(i > 1 ? "," : "") + "(" + std::to_string(i) + ",'item " + std::to_string(i % 7) + "'," +
                std::to_string((i * 37) % 100 - 20) + ")";
    tool("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table +
         " (id INTEGER PRIMARY KEY, name VARCHAR(20), amount DOUBLE PRECISION); INSERT INTO " + table + " VALUES " +
         rows + ";");

    FindSandbox& box = Box();
    FindApi& api = box.api;
    int type = -1;
    for (uint32_t i = 0; i < g_typeCount; ++i)
        if (std::string(g_types[i].displayName) == (pg ? kPgDriver : kSqliteDriver)) type = static_cast<int>(i);
    ASSERT_GE(type, 0);
    void* engine = dlopen(box.File("libqengine.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(engine, nullptr);
    auto login = reinterpret_cast<decltype(&XDBLogin)>(dlsym(engine, "XDBLogin"));
    auto logout = reinterpret_cast<decltype(&XDBLogout)>(dlsym(engine, "XDBLogout"));
    auto valueOf = reinterpret_cast<decltype(&DataBuffGetValuePtr)>(dlsym(engine, "DataBuffGetValuePtr"));
    dlclose(engine);
    ASSERT_NE(login, nullptr);
    ASSERT_NE(valueOf, nullptr);
    Login s;
    if (pg) std::snprintf(s.server, sizeof s.server, "!!DSN=%s", kPgDsn);
    ASSERT_EQ(login(type, reinterpret_cast<SlotWord>(s.user), reinterpret_cast<SlotWord>(s.password),
                    reinterpret_cast<SlotWord>(s.server), reinterpret_cast<SlotWord>(s.description),
                    reinterpret_cast<SlotWord>(&s.connection)),
              0);
    {
        TestDocument doc(api);
        const uint16_t t = doc.AddDbfTable("stock", type, "stock", s.connection);
        const TableHandle* h = doc.doc()->tables[t - 1]->engineTable;
        const uint16_t idField = doc.FieldIndex(t, "id");
        for (const Case& c : cases) {
            FormulaNames names{doc.doc(), t};
            std::vector<uint8_t> code(4096);
            uint32_t length = static_cast<uint32_t>(code.size()), position = 0;
            ASSERT_EQ(api.exprParse(c.formula, &length, code.data(), ResolveField, nullptr, &position, &names), 0)
                << c.formula;
            code.resize(length);
            EngineFind* f = api.FndNewFormula(code.data(), static_cast<uint16_t>(code.size()), nullptr);
            ASSERT_NE(f, nullptr);
            FindResult* result = nullptr;
            uint32_t sortNumber = 0;
            int strategy = -1;
            ASSERT_EQ(api.FndExecStart(&f, &result, nullptr, nullptr, h->recordIdSize, &sortNumber, nullptr, nullptr,
                                       nullptr, &strategy, t, doc.doc()),
                      0)
                << c.formula;
            EXPECT_EQ(strategy, kFindPushDown) << c.formula;
            int more = 0;
            for (int calls = 0;
                 (more = api.FndExecMore(result, nullptr, nullptr, nullptr, 0, nullptr, doc.doc())) == 0 && calls < 100;
                 ++calls) {
            }
            EXPECT_EQ(more, kFindMoreDone);
            // The found records read by their ids, as the document reads them.
            std::vector<int> found;
            std::vector<uint8_t> id(h->recordIdSize + 8), record(h->recordSize + 64);
            for (uint32_t n = 1;; ++n) {
                if (api.ReadSort(sortNumber, n, id.data()) != 0) break;
                int32_t one = 1;
                ASSERT_EQ(api.XReadRecord(const_cast<TableHandle*>(h), reinterpret_cast<SlotWord>(&one),
                                          reinterpret_cast<SlotWord>(id.data()), static_cast<SlotWord>(record.size()),
                                          reinterpret_cast<SlotWord>(record.data()), 0),
                          0);
                double v = -1;
                if (const void* value = valueOf(&h->fields[idField], reinterpret_cast<RecordBuffer*>(record.data())))
                    std::memcpy(&v, value, 8);
                found.push_back(static_cast<int>(v));
            }
            std::sort(found.begin(), found.end());
            std::string got;
            for (int v : found) got += std::to_string(v) + "\n";
            EXPECT_EQ(got, tool("SELECT id FROM " + table + " WHERE " + c.where + " ORDER BY id;")) << c.formula;
            api.dsortFree(sortNumber);
            api.FndResultFree(result);
            api.FndFree(f);
        }
    }
    EXPECT_EQ(logout(type, s.connection), 0);
}

class DocumentFinds : public ::testing::TestWithParam<bool> {};

// Finds of a few records each.
TEST_P(DocumentFinds, TheEngineFindsWhatTheToolSelects) {
    RunFinds(GetParam(), {{"amount > 60", "amount > 60"},
                          {"amount >= 10 and amount <= 12 or name = 'item 3'",
                           "(amount >= 10 AND amount <= 12) OR name = 'item 3'"},
                          {"name = 'ITEM 5' and amount < 0", "name = 'item 5' AND amount < 0"}});
}

// A result larger than one batch of the scratch-table cache: the cache
// fills each request from as many source batches as it takes (the engine
// reads a short batch as the end).
TEST_P(DocumentFinds, MoreRecordsThanOneBatch) { RunFinds(GetParam(), {{"amount > -100", "amount > -100"}}); }

INSTANTIATE_TEST_SUITE_P(Sources, DocumentFinds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
