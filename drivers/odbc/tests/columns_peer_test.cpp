// Table columns and key columns as the real drivers report them, after a
// login through the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "driver_session.h"
#include "field_mapping.h"
#include "table_columns.h"

using namespace lqodbc;
using namespace odbctest;

namespace {

std::vector<std::string> FieldNames(const std::vector<FieldDescriptor>& fields) {
    std::vector<std::string> names;
    for (const FieldDescriptor& f : fields) names.emplace_back(f.name);
    return names;
}

std::vector<std::string> KeyNames(const std::vector<KeyColumn>& keys) {
    std::vector<std::string> names;
    for (const KeyColumn& k : keys) names.push_back(k.name);
    return names;
}

// The table layout both data sources are given.
const char kColumns[] =
    "(K1 INTEGER NOT NULL, K2 VARCHAR(8) NOT NULL, ORDERED TIMESTAMP, PAID_LOGIC9 VARCHAR(1), "
    "AMOUNT_NUM9 VARCHAR(20), PRICE DECIMAL(10,2), NOTES %s, PHOTO %s, PHOTO_PICT9 %s, WIDE VARCHAR(2000), PRIMARY KEY (K1, K2))";

std::string Create(const char* table, const char* text, const char* binary) {
    char sql[512];
    std::snprintf(sql, sizeof sql, kColumns, text, binary, binary);
    return std::string("CREATE TABLE ") + table + " " + sql;
}

// PostgreSQL folds unquoted names to lower case; the time half's "_TIME" is
// the driver's own.
void ExpectMappedColumns(OdbcConnection* c, const TableNameParts& parts, bool folded, bool decimalType) {
    std::vector<FieldDescriptor> fields;
    uint32_t flags = 0;
    ColumnNotes notes;
    ASSERT_EQ(ReadTableColumns(c, parts, fields, &flags, nullptr, &notes), 0) << TakeLastErrorText();
    const std::vector<std::string> expected = {"K1", "K2", "ORDERED", "ORDERED_TIME", "PAID", "AMOUNT",
                                               "PRICE", "NOTES", "PHOTO", "WIDE"};
    std::vector<std::string> names = expected;
    if (folded)
        for (std::string& n : names)
            for (size_t i = 0; i < n.size() && n.compare(i, std::string::npos, "_TIME") != 0; ++i)
                n[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(n[i])));
    ASSERT_EQ(FieldNames(fields), names);
    EXPECT_EQ(fields[2].valueType, kValueDate);
    EXPECT_EQ(fields[3].valueType, kValueTime);
    EXPECT_EQ(fields[4].valueType, kValueBoolean);
    EXPECT_EQ(fields[5].valueType, kValueNumber);
    EXPECT_EQ(fields[5].declaredLength, 8u);
    if (decimalType) {  // an inexact number
        EXPECT_EQ(fields[6].valueType, kValueNumber);
        EXPECT_EQ(VariableMarkOf(fields[6]), kVariableMark);
    }
    EXPECT_EQ(fields[7].valueType, kValueMemo);
    EXPECT_EQ(fields[8].valueType, kValuePicture);  // PHOTO_PICT9; plain PHOTO is left out
    // Both drivers report a text column wider than their text type as long
    // text: it becomes a memo, nothing is shortened.
    EXPECT_EQ(fields[9].valueType, kValueMemo);
    EXPECT_TRUE(notes.shortened.empty());
    // The plain PHOTO is named as left out, and the open flag tells it.
    ASSERT_EQ(notes.leftOut.size(), 1u);
    EXPECT_EQ(notes.leftOut[0].rfind(folded ? "photo (" : "PHOTO (", 0), 0u) << notes.leftOut[0];
    EXPECT_EQ(flags & kShortenedText, kShortenedText);
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].valueSlot, i);
}

// The tables SQLColumns lists for the driver's catalogue pattern of a name:
// with the underscore escaped only the table of that very name.
std::vector<std::string> TablesListedFor(OdbcConnection* c, const std::string& owner, const std::string& table) {
    const std::string pattern = CatalogueTablePattern(*c, table);
    SQLHSTMT st = GetFreeStatementSlot(c)->statement;
    std::vector<std::string> listed;
    SQLCHAR* ownerArg = owner.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(owner.c_str()));
    if (!SQL_SUCCEEDED(SQLColumns(st, nullptr, 0, ownerArg, SQL_NTS,
                                  reinterpret_cast<SQLCHAR*>(const_cast<char*>(pattern.c_str())), SQL_NTS, nullptr, 0)))
        return {"(failed)"};
    char name[256];
    SQLLEN ind = 0;
    SQLBindCol(st, 3, SQL_C_CHAR, name, sizeof name, &ind);
    while (SQL_SUCCEEDED(SQLFetch(st)))
        if (listed.empty() || listed.back() != name) listed.emplace_back(name);
    SQLFreeStmt(st, SQL_CLOSE);
    SQLFreeStmt(st, SQL_UNBIND);
    return listed;
}

}  // namespace

TEST(Columns, SqliteTableFieldsAndKeys) {
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0) << TakeLastErrorText();
    OdbcConnection* c = b.connection;
    // A table named like a pattern that also matches another one.
    ASSERT_EQ(RunStatement(GetFreeStatementSlot(c), c->pool[0]->connection, Create("t_1", "TEXT", "LONGVARBINARY").c_str()), 0)
        << TakeLastErrorText();
    RunStatement(GetFreeStatementSlot(c), c->pool[0]->connection, "CREATE TABLE tx1 (OTHER INTEGER)");
    ExpectMappedColumns(c, {"", "", "t_1"}, false, true);  // sqlite3odbc gives DECIMAL as VARCHAR
    EXPECT_EQ(TablesListedFor(c, "", "t_1"), (std::vector<std::string>{"t_1"})) << c->searchEscape;

    std::vector<KeyColumn> keys;
    ASSERT_EQ(ReadKeyColumns(c, {"", "", "t_1"}, keys), 0);
    EXPECT_EQ(KeyNames(keys), (std::vector<std::string>{"K1", "K2"}));

    // INTEGER PRIMARY KEY and keyless tables answer the row id pseudo column.
    RunStatement(GetFreeStatementSlot(c), c->pool[0]->connection, "CREATE TABLE ip (ID INTEGER PRIMARY KEY, V TEXT)");
    RunStatement(GetFreeStatementSlot(c), c->pool[0]->connection, "CREATE TABLE nokey (V TEXT)");
    for (const char* table : {"ip", "nokey"}) {
        ASSERT_EQ(ReadKeyColumns(c, {"", "", table}, keys), 0) << table;
        ASSERT_EQ(keys.size(), 1u) << table;
        EXPECT_EQ(keys[0].name, "_ROWID_") << table;
    }
    std::vector<FieldDescriptor> fields;
    EXPECT_EQ(ReadTableColumns(c, {"", "", "missing"}, fields, nullptr), -17);
}

TEST(Columns, PostgresTableFieldsAndPrimaryKey) {
    SKIP_WITHOUT_POSTGRES();
    LoginBuffers b("", "", std::string("!!DSN=") + kPgDsn);
    ASSERT_EQ(b.Login(TypeCodeOf(kPgDriver)), 0) << TakeLastErrorText();
    OdbcConnection* c = b.connection;
    ASSERT_TRUE(RunPsql(Create("public.cols", "TEXT", "BYTEA") + "; CREATE TABLE public.nokey (v text);"));
    ExpectMappedColumns(c, {"", "public", "cols"}, true, true);
    ASSERT_TRUE(RunPsql("CREATE TABLE public.c_l1 (a int); CREATE TABLE public.cxl1 (b int);"));
    EXPECT_EQ(TablesListedFor(c, "public", "c_l1"), (std::vector<std::string>{"c_l1"})) << c->searchEscape;

    // No best row id on tables without OIDs: the primary key is taken, as
    // psql shows it.
    std::vector<KeyColumn> keys;
    ASSERT_EQ(ReadKeyColumns(c, {"", "public", "cols"}, keys), 0) << TakeLastErrorText();
    EXPECT_EQ(KeyNames(keys), (std::vector<std::string>{"k1", "k2"}));
    ASSERT_EQ(ReadKeyColumns(c, {"", "public", "nokey"}, keys), 0);
    EXPECT_TRUE(keys.empty());
}


namespace {

// Declared types as the tools take them and the fields they give: value
// type and length, or left out (kNone: a plain binary column holds no
// picture and is not read).
constexpr uint32_t kNone = 0xff;
struct DeclaredCase {
    const char* declared;
    uint32_t valueType;
    uint32_t length;  // 0: not checked
};

void ExpectDeclaredTypes(OdbcConnection* c, const TableNameParts& parts, const std::vector<DeclaredCase>& cases) {
    std::vector<FieldDescriptor> fields;
    ASSERT_EQ(ReadTableColumns(c, parts, fields, nullptr), 0) << TakeLastErrorText();
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "c" + std::to_string(i);
        const auto f = std::find_if(fields.begin(), fields.end(), [&](const FieldDescriptor& d) { return name == d.name; });
        if (cases[i].valueType == kNone) {
            EXPECT_EQ(f, fields.end()) << cases[i].declared;
            continue;
        }
        ASSERT_NE(f, fields.end()) << cases[i].declared;
        EXPECT_EQ(f->valueType, cases[i].valueType) << cases[i].declared;
        if (cases[i].length) {
            EXPECT_EQ(f->declaredLength, cases[i].length) << cases[i].declared;
        }
    }
}

std::string DeclaredTable(const std::string& table, const std::vector<DeclaredCase>& cases) {
    std::string sql = "CREATE TABLE " + table + " (";
    for (size_t i = 0; i < cases.size(); ++i) sql += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    return sql + ")";
}

}  // namespace

TEST(Columns, SqliteDeclaredTypesGiveFittingFields) {
    const std::vector<DeclaredCase> cases = {
        {"DOUBLE PRECISION", kValueNumber, 0}, {"REAL", kValueNumber, 0},        {"NUMERIC(10,2)", kValueNumber, 10},
        {"DECIMAL", kValueNumber, 0},          {"DECIMAL(12,3)", kValueNumber, 12}, {"BIGINT", kValueNumber, 0},
        {"VARCHAR(20)", kValueText, 20},       {"CHAR(5)", kValueText, 5},       {"TEXT", kValueMemo, 0},
        {"DATETIME", kValueDate, 0},           {"DATE", kValueDate, 0},          {"BOOLEAN", kValueBoolean, 0},
        {"BLOB", kNone, 0},
    };
    LoginBuffers b("", "", "");
    ASSERT_EQ(b.Login(TypeCodeOf(kSqliteDriver)), 0) << TakeLastErrorText();
    OdbcConnection* c = b.connection;
    ASSERT_EQ(RunStatement(GetFreeStatementSlot(c), c->pool[0]->connection, DeclaredTable("declared", cases).c_str()), 0)
        << TakeLastErrorText();
    ExpectDeclaredTypes(c, {"", "", "declared"}, cases);
}

TEST(Columns, PostgresDeclaredTypesGiveFittingFields) {
    SKIP_WITHOUT_POSTGRES();
    const std::vector<DeclaredCase> cases = {
        {"DOUBLE PRECISION", kValueNumber, 0}, {"REAL", kValueNumber, 0},         {"NUMERIC(10,2)", kValueNumber, 10},
        {"DECIMAL(12,3)", kValueNumber, 12},   {"BIGINT", kValueNumber, 0},        {"VARCHAR(20)", kValueText, 20},
        {"CHAR(5)", kValueText, 5},            {"TEXT", kValueMemo, 0},            {"TIMESTAMP", kValueDate, 0},
        {"DATE", kValueDate, 0},               {"BYTEA", kNone, 0},                {"BOOLEAN", kValueBoolean, 0},
        {"UUID", kValueText, kGuidTextLength},
        // More digits than a double holds (the driver gives 28 for a NUMERIC
        // declared without them, which holds any number of digits): the
        // column's text, sign and point included.
        {"NUMERIC(20,4)", kValueText, 22},     {"DECIMAL", kValueText, 0},
    };
    LoginBuffers b("", "", std::string("!!DSN=") + kPgDsn);
    ASSERT_EQ(b.Login(TypeCodeOf(kPgDriver)), 0) << TakeLastErrorText();
    ASSERT_TRUE(RunPsql(DeclaredTable("public.declared", cases)));
    ExpectDeclaredTypes(b.connection, {"", "public", "declared"}, cases);
}
