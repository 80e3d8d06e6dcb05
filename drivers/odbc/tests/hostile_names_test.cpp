// Table names that try to break out of their quotes, through CreateTable,
// OpenTable, RenameTable and DeleteTable on both data sources. The driver
// manager's trace shows the statements as sent; the peers' tools show what
// the data sources made of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ddl_columns.h"
#include "driver_session.h"
#include "expr_types.h"
#include "field_names.h"
#include "sql_names.h"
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
}

}  // namespace

TEST(HostileNames, Sqlite) {
    ASSERT_TRUE(g_traced);
    RunHostileNames(false);
}

TEST(HostileNames, Postgres) {
    SKIP_WITHOUT_POSTGRES();
    RunHostileNames(true);
}
