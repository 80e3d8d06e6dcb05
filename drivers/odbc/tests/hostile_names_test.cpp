// Table names that try to break out of their quotes, through CreateTable,
// OpenTable, RenameTable and DeleteTable on both data sources, and find
// values that try to break out of their constants, pushed down as finds. The
// driver manager's trace shows the statements as sent; the peers' tools show
// what the data sources made of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byte_code.h"
#include "ddl_columns.h"
#include "driver_session.h"
#include "expr_types.h"
#include "field_names.h"
#include "sql_names.h"
#include "odbc_slots.h"
#include "qengine.h"
#include "table_handles.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

// Before anything starts the driver manager.
const bool g_traced = (RequestDriverManagerTrace(), true);

struct Case {
    std::string name;     // as the engine passes it
    std::string created;  // the table the data source must then hold; "" when refused
};

std::vector<Case> Cases(int maxTable) {
    const std::string longName(200, 'n');
    return {
        {"a\"b", "a\"b"},
        {"x\"; DROP TABLE t; --", "x\"; DROP TABLE t; --"},
        {"\"", "\""},
        {"\"opened", "\"opened"},
        {"\"Mixed\"", "Mixed"},  // one well-formed quoted identifier names Mixed
        {longName, maxTable >= 200 ? longName : ""},
    };
}

std::string Escaped(const std::string& s) {  // as an SQL string literal's content
    std::string out;
    for (char ch : s) out += ch == '\'' ? std::string("''") : std::string(1, ch);
    return out;
}

void RunHostileNames(bool postgres) {
    LoginBuffers login("", "", postgres ? std::string("!!DSN=") + kPgDsn : std::string());
    ASSERT_EQ(login.Login(TypeCodeOf(postgres ? kPgDriver : kSqliteDriver)), 0) << TakeLastErrorText();
    OdbcConnection* c = login.connection;
    auto tool = [&](const std::string& sql) { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); };
    auto exists = [&](const std::string& table) {
        const std::string sql = postgres ? "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
                                           "'postgres' AND c.relname = '" + Escaped(table) + "';"
                                         : "SELECT count(*) FROM sqlite_master WHERE name = '" + Escaped(table) + "';";
        return tool(sql) == "1\n";
    };
    const std::string prefix;
    const std::string schema = postgres ? "postgres." : "";
    if (postgres) tool("CREATE SCHEMA IF NOT EXISTS postgres;");
    tool("DROP TABLE IF EXISTS " + schema + "t; DROP TABLE IF EXISTS " + schema + "keep; CREATE TABLE " + schema +
         "t (id INTEGER); CREATE TABLE " + schema + "keep (id INTEGER);");
    const int maxTable = EntryForConnection(*c)->maxTableName;
    if (postgres) {
        EXPECT_EQ(maxTable, 63);
    }

    FieldDescriptor key{};
    key.valueType = kValueText;
    key.declaredLength = 8;
    std::strcpy(key.name, "k");
    key.nativePosition = kKeyFieldMark;
    for (const Case& k : Cases(maxTable)) {
        OdbcTableRecord* t = nullptr;
        SlotWord flags[2] = {0, 0};
        const int r = CreateTable(c, (prefix + k.name).c_str(), 1, &key, &t, flags);
        if (k.created.empty()) {
            EXPECT_EQ(r, -5500) << k.name;
            EXPECT_EQ(t, nullptr);
            EXPECT_FALSE(exists(k.name));
            continue;
        }
        ASSERT_EQ(r, 0) << k.name << " " << TakeLastErrorText();
        EXPECT_TRUE(exists(k.created)) << k.name;
        CloseTable(t);
        ASSERT_EQ(OpenTable(c, (prefix + k.name).c_str(), &t, flags, 0), 0) << k.name;
        EXPECT_EQ(t->table, k.created);
        const std::string renamed = k.created.substr(0, std::min<size_t>(k.created.size(), maxTable - 8)) + "\"r";
        ASSERT_EQ(RenameTable(t, (prefix + QuoteIdentifier(renamed, "\"")).c_str()), 0) << k.name << TakeLastErrorText();
        EXPECT_TRUE(exists(renamed)) << renamed;
        EXPECT_FALSE(exists(k.created)) << k.name;
        EXPECT_EQ(DeleteTable(t), 0) << k.name;
        EXPECT_FALSE(exists(renamed)) << renamed;
    }
    EXPECT_TRUE(exists("t"));
    EXPECT_TRUE(exists("keep"));

    // Every statement the driver manager saw writes the names inside one pair
    // of quotes with the quote doubled inside.
    const std::string trace = ReadTextFile(Env().driverManagerTraceFile);
    const std::string owner = postgres ? "\"postgres\"." : "";
    for (const std::string name : {"a\"b", "x\"; DROP TABLE t; --", "\"opened"}) {
        const std::string quoted = owner + QuoteIdentifier(name, "\"");
        EXPECT_NE(trace.find("CREATE TABLE " + quoted + " ("), std::string::npos) << quoted;
        EXPECT_EQ(trace.find("CREATE TABLE " + owner + "\"" + name + "\" ("), std::string::npos) << name;
    }
    EXPECT_NE(trace.find("CREATE TABLE " + owner + "\"Mixed\" ("), std::string::npos);
    // Opening asks for the table's privileges unless every listed table is
    // accessible; the name goes as a pattern with its underscore escaped.
    EXPECT_EQ(c->accessibleTables.empty(), false);
    if (c->accessibleTables != "Y") {
        EXPECT_NE(trace.find("SQLTablePrivileges"), std::string::npos) << c->accessibleTables;
    }
}

// Finds whose values hold quotes, wildcards and escapes: the records the
// tool finds for the same value, and the statements as sent keep each value
// inside one constant.
void RunHostileFinds(bool postgres) {
    auto tool = [&](const std::string& sql) { return postgres ? PsqlQuery(sql) : SqliteQuery(sql); };
    const std::string table = postgres ? "postgres.finds" : "finds";
    if (postgres) EnsurePostgresSchema();
    tool("DROP TABLE IF EXISTS " + table + "; CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, v VARCHAR(60));"
         " INSERT INTO " + table + " VALUES (1,'O''Brien'),(2,'''; DROP TABLE t; --'),(3,'100%'),(4,'a_b'),"
         "(5,'back\\slash'),(6,'plain');");
    LoginBuffers login("", "", postgres ? std::string("!!DSN=") + kPgDsn : std::string());
    ASSERT_EQ(login.Login(TypeCodeOf(postgres ? kPgDriver : kSqliteDriver)), 0) << TakeLastErrorText();
    OdbcTableRecord* t = nullptr;
    SlotWord flags[2] = {};
    ASSERT_EQ(OpenTable(login.connection, "finds", &t, flags, 0), 0) << TakeLastErrorText();
    struct Find {
        std::string value;
        bool beginsWith;
        std::string ids;  // or "-2003": left to the program
    };
    // The longest constant a formula holds (255 bytes), quotes among them; a
    // byte the program's page (437) does not hold, which no UTF-8 text holds
    // alone either.
    const std::string longValue = std::string(120, 'a') + "''" + std::string(133, 'b');
    const Find finds[] = {
        {"O'Brien", false, "1"},       {"'; DROP TABLE t; --", false, "2"}, {"100%", false, "3"},
        {"a_b", false, "4"},           {"back\\slash", false, "5"},        {"'", true, "2"},
        {"100%", true, "3"},           {"a_", true, "4"},                   {"back\\", true, "5"},
        {"%", true, ""},               {"_", true, ""},                     {"[x*?", true, ""},
        {longValue, false, ""},        {longValue, true, ""},               {"O\xfe", false, "-2003"},
        {"\xfe", true, "-2003"},
    };
    for (const Find& f : finds) {
        Code code;
        if (f.beginsWith) code.Text(f.value).Field(1, 2).Op(19).Function(39, 2);
        else code.Field(1, 2).Text(f.value).Op(8);
        ExpressionList* list = code.List();
        int32_t handle = 0;
        ASSERT_EQ(ExtCreate(t, nullptr, &handle, nullptr, nullptr), 0);
        const int added = ExtAddExpr(t, handle, list);
        exprDelS(list);
        if (f.ids == "-2003") {
            EXPECT_EQ(added, -2003) << f.value;
            DeleteIndex(t, handle);
            continue;
        }
        ASSERT_EQ(added, 0) << f.value.substr(0, 40);
        std::vector<uint8_t> area(4096);
        SlotWord cursor = 0;
        int32_t count = 10;
        ASSERT_EQ(SeqSearchStart(t, &cursor, handle, nullptr, 0, &count, area.size(),
                                 reinterpret_cast<RecordBuffer*>(area.data())),
                  0)
            << f.value << TakeLastErrorText();
        std::string ids;
        const uint8_t* p = area.data();
        for (int32_t i = 0; i < count; ++i) {
            double id = 0;
            std::memcpy(&id, DataBuffGetValuePtr(&t->head.fields[0], reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(p))), 8);
            ids += (ids.empty() ? "" : ",") + std::to_string(static_cast<int>(id));
            uint32_t used = 0;
            std::memcpy(&used, p, 4);
            p += used;
        }
        EXPECT_EQ(ids, f.ids) << f.value.substr(0, 40);
        SeqClose(t, cursor);
        DeleteIndex(t, handle);
    }
    CloseTable(t);
    EXPECT_EQ(tool("SELECT COUNT(*) FROM " + table + ";"), "6\n");
    const std::string trace = ReadTextFile(Env().driverManagerTraceFile);
    EXPECT_NE(trace.find("\"v\"='''; DROP TABLE t; --'"), std::string::npos);
    // SQLite's LIKE ignores case where the program's "begins with" does not:
    // it takes GLOB, whose own wildcards are sets of one character.
    for (const char* sent : postgres ? std::vector<const char*>{"LIKE '100!%%' ESCAPE '!'", "LIKE 'a!_%' ESCAPE '!'"}
                                     : std::vector<const char*>{"GLOB '100%*'", "GLOB 'a_*'", "GLOB '[[]x[*][?]*'"})
        EXPECT_NE(trace.find(sent), std::string::npos) << sent;
}

}  // namespace

TEST(HostileFinds, Sqlite) {
    ASSERT_TRUE(g_traced);
    RunHostileFinds(false);
}

TEST(HostileFinds, Postgres) {
    SKIP_WITHOUT_POSTGRES();
    RunHostileFinds(true);
}

TEST(HostileNames, Sqlite) {
    ASSERT_TRUE(g_traced);
    RunHostileNames(false);
}

TEST(HostileNames, Postgres) {
    SKIP_WITHOUT_POSTGRES();
    RunHostileNames(true);
}
