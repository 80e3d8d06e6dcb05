// Names and value images through the real drivers: hostile table names are
// created exactly and harm no other table; values sent as parameter images
// read back through the result bindings as they were sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "field_mapping.h"
#include "odbc_api.h"
#include "odbc_fixture.h"
#include "sql_names.h"
#include "value_conversion.h"
#include "vlmrexpr.h"

using namespace lqodbc;

namespace {

// One plain ODBC connection to a fixture data source.
struct PeerConnection {
    // A null dbc is how a failed connection shows; the helpers below assert on it before they run
    // any SQL.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    explicit PeerConnection(const std::string& dsn) {
        odbctest::Env();
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The ODBC version has to be set before a connection handle is allocated from env, or that
        // allocation fails with a sequence error.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string text = "DSN=" + dsn + ";";
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr,
                                            0, nullptr, SQL_DRIVER_NOPROMPT)))
            dbc = SQL_NULL_HDBC;
    }
    // Handles go in the order ODBC demands: disconnect, then the connection, then the environment
    // it came from.
    ~PeerConnection() {
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // The data source's table-name limit; 0 when it has none.
    int MaxTableName() {
        // Starts at 0, so a call that writes nothing reads as "no limit".
        SQLUSMALLINT n = 0;
        SQLGetInfo(dbc, SQL_MAX_TABLE_NAME_LEN, &n, sizeof n, nullptr);
        return n;
    }
    std::string Quote() {
        char q[8] = {};
        SQLSMALLINT n = 0;
        SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &n);
        return q;
    }
    // Each call uses a statement handle of its own and frees it before returning, so no cursor
    // stays open between statements. SQL_SUCCESS_WITH_INFO counts as success.
    bool Run(const std::string& sql) {
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
        const bool ok = SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return ok;
    }
    // The table names SQLTables lists.
    std::vector<std::string> Tables() {
        std::vector<std::string> names;
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
        // Null catalog, schema and table arguments restrict nothing; the type "TABLE" leaves views
        // out.
        SQLTables(s, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE")), SQL_NTS);
        char name[512];
        SQLLEN length = 0;
        // Column 3 of the SQLTables result is TABLE_NAME. The one buffer is overwritten by each
        // fetch, so the loop copies the name before fetching again.
        SQLBindCol(s, 3, SQL_C_CHAR, name, sizeof name, &length);
        while (SQL_SUCCEEDED(SQLFetch(s))) names.emplace_back(name);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return names;
    }
};

// Compares whole names byte for byte, so a name that was cut or changed in case does not count as
// found.
bool Holds(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

// Each name contains the quote character itself. Put between quotes unescaped, the second would
// close the identifier early and turn its rest into SQL; in standard SQL a\"b must be sent as
// \"a\"\"b\".
const char* const kHostileNames[] = {"a\"b", "x\"; DROP TABLE keep; --", "\"", "\"open"};

// The asserts return from this helper only and the calling test goes on, which is why
// RoundTripValues checks the connection again.
void CreateHostileTables(PeerConnection& c, const std::string& suffix) {
    ASSERT_TRUE(c.dbc != SQL_NULL_HDBC);
    const std::string q = c.Quote();
    // The hostile names are built around this character; with another quote they would not test
    // the escaping.
    ASSERT_EQ(q, "\"");
    ASSERT_TRUE(c.Run("CREATE TABLE " + QuoteIdentifier("keep" + suffix, q) + " (id INTEGER)"));
    std::vector<std::string> wanted;
    for (const char* name : kHostileNames) wanted.push_back(name + suffix);
    // 200 characters, or as many as the data source keeps (names beyond its
    // limit are cut by the server, so they must be refused before).
    const size_t limit = c.MaxTableName() > 0 ? std::min<size_t>(200, static_cast<size_t>(c.MaxTableName())) : 200;
    // The suffix counts towards the limit: with 63 and "_pg" this is 60 times n plus 3 characters.
    // The suffix must not be longer than the limit, as the subtraction is unsigned.
    wanted.push_back(std::string(limit - suffix.size(), 'n') + suffix);
    for (const std::string& name : wanted) {
        const std::string sql = "CREATE TABLE " + TableReference({"", "", name}, q, "") + " (id INTEGER)";
        EXPECT_TRUE(c.Run(sql)) << sql;
    }
    // Listed only after all the creates, so a statement that damaged an earlier table shows up
    // here.
    const auto tables = c.Tables();
    EXPECT_TRUE(Holds(tables, "keep" + suffix));
    for (const std::string& name : wanted) EXPECT_TRUE(Holds(tables, name)) << name;
    for (const std::string& name : wanted)
        EXPECT_TRUE(c.Run("DROP TABLE " + TableReference({"", "", name}, q, ""))) << name;
    // Listed afresh, because the drops carried the hostile names too.
    EXPECT_TRUE(Holds(c.Tables(), "keep" + suffix));
}

// The mark is stored in decimals and the SQL type in driverWord2. strncpy fills up to 32 bytes
// with zeros, but a name of 32 characters or more would get no terminator from it.
FieldDescriptor PeerField(uint32_t type, const char* name, uint32_t length, uint32_t mark, int sqlType) {
    FieldDescriptor f{};
    f.valueType = type;
    f.declaredLength = length;
    f.decimals = mark;
    std::strncpy(f.name, name, 32);
    f.driverWord2 = static_cast<uint32_t>(sqlType);
    return f;
}

// Sends one row through parameter images and reads it back through the
// result bindings.
void RoundTripValues(PeerConnection& c, const std::string& table) {
    ASSERT_TRUE(c.dbc != SQL_NULL_HDBC);
    // Six fields describe five columns: f[3] and f[4] are the date and the time of the one ORDERED
    // timestamp.
    std::vector<FieldDescriptor> f = {PeerField(kValueText, "NAME", 10, kVariableMark, SQL_VARCHAR),
                                      PeerField(kValueTime, "AT", 8, 0, SQL_TIME),
                                      PeerField(kValueBoolean, "PAID", 1, 0, SQL_BIT),
                                      PeerField(kValueDate, "ORDERED", 26, kVariableMark, SQL_TIMESTAMP),
                                      PeerField(kValueTime, "ORDERED_TIME", 8, kVariableMark, SQL_TIMESTAMP),
                                      PeerField(kValueText, "CITY", 20, kVariableMark, SQL_VARCHAR)};
    const SourceTypes types;
    const std::string q = c.Quote();
    // The result is ignored because the table may not exist yet.
    c.Run("DROP TABLE " + QuoteIdentifier(table, q));
    ASSERT_TRUE(c.Run("CREATE TABLE " + QuoteIdentifier(table, q) +
                      " (NAME VARCHAR(10), AT TIME, PAID BOOLEAN, ORDERED TIMESTAMP, CITY VARCHAR(20))"));

    const char name[] = "ab  ";
    // The last part, 55, does not survive the TIME column: the encoder reports timeLowered and the
    // value reads back with 0.
    const uint32_t at = toTime(10, 15, 30, 55);
    const uint32_t day = toDate(2021, 12, 31), ordered = toTime(23, 59, 58, 0);
    const char city[] = "Z\xfcrich \x80";  // 1252: u-umlaut, euro sign
    ParameterSource sources[5];
    sources[0] = {kValueText, &f[0], 0, name, sizeof name, false, nullptr};
    sources[1] = {kValueTime, &f[1], 0, &at, 4, false, nullptr};
    sources[2] = {kValueBoolean, &f[2], kBlankFlag, nullptr, 0, false, nullptr};
    // The date source also points to the time of day, so both travel in one timestamp parameter.
    sources[3] = {kValueDate, &f[3], 0, &day, 4, true, &ordered};
    sources[4] = {kValueText, &f[5], 0, city, sizeof city, false, nullptr};
    // SQLBindParameter keeps pointers to the bytes and the indicator, and the driver reads them at
    // SQLExecute, so the images must stay in place until then.
    ParameterImage images[5];
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s);
    std::string insert = "INSERT INTO " + QuoteIdentifier(table, q) + " VALUES (?,?,?,?,?)";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(insert.data()), SQL_NTS)));
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(EncodeParameter(sources[i], types, false, SourceEncoding::kUtf8, images[i]), 0);
        ParameterImage& p = images[i];
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(s, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                                   p.sqlType, p.columnSize, p.scale, p.bytes.data(),
                                                   static_cast<SQLLEN>(p.bytes.size()), &p.indicator)))
            << i;
    }
    EXPECT_TRUE(images[1].timeLowered);
    EXPECT_EQ(images[2].indicator, SQL_NULL_DATA);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(s)));
    SQLFreeHandle(SQL_HANDLE_STMT, s);

    SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s);
    std::string select = "SELECT NAME, AT, PAID, ORDERED, CITY FROM " + QuoteIdentifier(table, q);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(select.data()), SQL_NTS)));
    // Maps result columns to fields; 4 is skipped because ORDERED_TIME has no column of its own,
    // so CITY is field 5.
    const size_t fieldOf[5] = {0, 1, 2, 3, 5};
    std::vector<std::vector<uint8_t>> areas(5);
    SQLLEN indicators[5] = {};
    for (int i = 0; i < 5; ++i) {
        const ResultBinding b = ResultBindingOf(f.data(), f.size(), fieldOf[i], types);
        // Sized before binding and not resized afterwards, since the fetch writes through the
        // bound address.
        areas[i].assign(b.size, 0);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindCol(s, static_cast<SQLUSMALLINT>(i + 1), b.cType, areas[i].data(),
                                             static_cast<SQLLEN>(b.size), &indicators[i])));
    }
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s)));
    auto value = [&](int i) {
        return ConvertResultValue(f.data(), f.size(), fieldOf[i], indicators[i], areas[i].data(), types,
                                  SourceEncoding::kUtf8, nullptr);
    };
    // The two trailing blanks of the value sent are gone.
    EXPECT_EQ(value(0).text, "ab");
    EXPECT_EQ(value(1).time, toTime(10, 15, 30, 0));
    // The blank boolean came back blank.
    EXPECT_TRUE(value(2).blank);
    // One column gives back both the day and the time.
    const ResultValue pair = value(3);
    EXPECT_EQ(pair.day, day);
    EXPECT_EQ(pair.time, ordered);
    EXPECT_EQ(value(4).text, "Z\xfcrich \x80");
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

}  // namespace

TEST(PeerNames, HostileTableNamesOnSqlite) {
    PeerConnection c(odbctest::kSqliteDsn);
    CreateHostileTables(c, "");
    // The text went in with exactly two characters, as UTF-8.
    RoundTripValues(c, "vals");
    // Asks outside the ODBC connection to see what was stored: the 1252 bytes FC and 80 became
    // C3BC and E282AC.
    EXPECT_EQ(odbctest::SqliteQuery("SELECT length(NAME), hex(CITY), coalesce(PAID, '(null)') FROM vals;"), "2|5AC3BC7269636820E282AC|(null)\n");
}

TEST(PeerNames, HostileTableNamesOnPostgres) {
    SKIP_WITHOUT_POSTGRES();
    PeerConnection c(odbctest::kPgDsn);
    // With this limit the long name takes the short branch, 63 characters instead of 200.
    EXPECT_EQ(c.MaxTableName(), 63);
    CreateHostileTables(c, "_pg");
    RoundTripValues(c, "vals");
    // The cast gives coalesce two text arguments; Postgres would otherwise try to read '(null)' as
    // a boolean and fail.
    EXPECT_EQ(odbctest::PsqlQuery("SELECT length(name), coalesce(CAST(paid AS text), '(null)') FROM vals;"), "2|(null)\n");
}
