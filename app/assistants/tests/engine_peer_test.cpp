// Statements built from chosen structures (the table's FROM item and
// column, each operator's template from the language bundle filled by the
// condition builders over the engine's answers) run through the engine over
// a dBASE table python3-dbf wrote, beside hand-written statements that
// sqlite3 runs over the same rows as python3-dbf reads them: operator class
// by field type by value kind.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "condition_operators.h"
#include "linked_engine.h"
#include "odbc_fixture.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/debian_python.h"
#include "platform/win_resources.h"
#include "qengine.h"
#include "qengine_conn.h"
#include "qengine_ops.h"
#include "qengine_sql.h"
#include "sql_text.h"

namespace {

namespace fs = std::filesystem;
using debian_python::kPython;
using Names = std::vector<std::string>;

inline constexpr char kWriter[] = R"(
import dbf, datetime, sys
rows = [
    ('Anna', 'Paris', 34, 2500.50, datetime.date(1990, 4, 12), True),
    ('Bob', 'Oslo', 27, 1800, datetime.date(1997, 11, 3), False),
    ('Carla', 'Berlin', 45, 4100.25, datetime.date(1979, 1, 30), True),
    ('Dan', None, 52, 3900, None, False),
    ('Eve', 'Paris', 29, 950.75, datetime.date(1995, 6, 18), True),
    ("O'Brien", 'Rome', None, 3100, datetime.date(1984, 2, 29), True),
    ('Gina', 'Oslo', 38, 2750, datetime.date(1986, 9, 8), False),
    ('Hugo', 'Berlin', 61, 5200, datetime.date(1963, 12, 24), True),
    ('Ian', 'Madrid', 23, 720, datetime.date(2001, 4, 16), False),
    ('Jon', 'Paris', 41, 2100, datetime.date(1983, 7, 7), True),
]
t = dbf.Table(sys.argv[1], 'NAME C(10); CITY C(12); AGE N(3,0); SALARY N(9,2); BORN D; ACTIVE L',
              dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for r in rows:
    t.append(r)
t.close()
)";

// sqlite3 over the rows python3-dbf reads back (blank cells are nulls);
// the NAME of every row the query selects.
inline constexpr char kSqlite[] = R"(
import dbf, sqlite3, sys
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
db = sqlite3.connect(':memory:')
db.execute('create table people (NAME text, CITY text, AGE real, SALARY real, BORN text, ACTIVE integer)')
def text(v):
    v = None if v is None else v.rstrip()
    return v or None
for r in t:
    born = r.born.isoformat() if r.born else None
    db.execute('insert into people values (?, ?, ?, ?, ?, ?)',
               (text(r.name), text(r.city), r.age, r.salary, born, None if r.active is None else int(r.active)))
for row in db.execute(sys.stdin.read()):
    print(row[0])
)";

HMODULE Bundle() {
    static HMODULE bundle = [] {
        return platform::testing::LoadBuildTreeBundle();
    }();
    return bundle;
}

std::string Text(int id) {
    char text[256] = {};
    LoadStringA(Bundle(), static_cast<UINT>(id), text, sizeof text);
    return text;
}

const AsstConditionOperator& Op(int nameId) {
    for (const AsstConditionOperator& op : AsstConditionOperators())
        if (op.nameId == nameId) return op;
    ADD_FAILURE() << "no operator " << nameId;
    return AsstConditionOperators().front();
}

// The ODBC data sources are set up before the engine starts (the ODBC
// plug-in reads the driver manager's lists once per process); the engine is
// started once for every suite and stopped when they are done.
class Engine : public ::testing::Environment {
public:
    void SetUp() override {
        // The data sources' folder lies in the system's temporary folder: the
        // PostgreSQL server runs as its own user, who cannot enter the
        // installation's private folder.
        const char* settings = std::getenv("VELLOMAR_CONFIG_DIR");
        const char* temporary = std::getenv("TMPDIR");
        const std::string kept = settings ? settings : "", keptTemporary = temporary ? temporary : "";
        setenv("TMPDIR", "/tmp", 1);
        odbctest::Env();
        if (settings) setenv("VELLOMAR_CONFIG_DIR", kept.c_str(), 1);
        if (temporary) setenv("TMPDIR", keptTemporary.c_str(), 1);
        const char* build = getenv("VLMR_BUILD_DIR");
        std::error_code ec;
        fs::copy_file(std::string(build ? build : ".") + "/lib/vellomar/lqzdb.so",
                      schema_test::EngineFolder() + "/vellomar/lqzdb.so", fs::copy_options::skip_existing, ec);
        started = XInit(&types, &count, nullptr, nullptr, &host, nullptr, nullptr, "EN", 0, 0) == 0;
    }
    void TearDown() override {
        if (started) XExit();
        started = false;
    }
    static int TypeWhere(bool (*match)(const DataSourceTypeRecord&)) {
        for (uint32_t i = 0; started && i < count; ++i)
            if (match(types[i])) return static_cast<int>(i);
        return -1;
    }
    static inline bool started = false;
    static inline DataSourceTypeRecord* types = nullptr;
    static inline uint32_t count = 0;
    static inline HostCallbackTable host{};
};
::testing::Environment* const g_engine = ::testing::AddGlobalTestEnvironment(new Engine);

// The first column of every row of the statement's result, through the
// engine (line breaks run as blanks, as the assistant runs a statement).
Names RunSelect(EngineConnectionRecord* connection, int type, const std::string& statement, int* status) {
    std::string text = statement;
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    TableHandle* h = nullptr;
    OpenParameterBlock block{};
    *status = SQLOpen(connection, type, text.c_str(), &h, &block);
    Names names;
    if (*status != 0 || !h) return names;
    std::vector<uint8_t> buffer(h->recordSize + 256);
    std::vector<uint8_t> id(h->recordIdSize);
    int32_t n = 1;
    int r = XReadFirst(h, 0, reinterpret_cast<SlotWord>(&n), static_cast<SlotWord>(buffer.size()),
                       reinterpret_cast<SlotWord>(buffer.data()));
    while (r == 0 && n == 1) {
        const void* v = DataBuffGetValuePtr(&h->fields[0], reinterpret_cast<RecordBuffer*>(buffer.data()));
        names.push_back(v ? static_cast<const char*>(v) : "<blank>");
        std::memcpy(id.data(), buffer.data() + 8 + 4 * h->fieldCount + 1, id.size());
        n = 1;
        r = XReadNext(h, 0, 0, reinterpret_cast<SlotWord>(id.data()), reinterpret_cast<SlotWord>(&n),
                      static_cast<SlotWord>(buffer.size()), reinterpret_cast<SlotWord>(buffer.data()));
    }
    XCloseTable(h);
    return names;
}

Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

class EnginePeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = schema_test::EngineFolder() + "/people";
        fs::create_directories(folder_);
        if (!fs::exists(kPython) || !debian_python::PythonModuleAvailable("dbf")) return;
        std::ofstream(folder_ + "/writer.py") << kWriter;
        std::ofstream(folder_ + "/sqlite.py") << kSqlite;
        written_ = std::system((std::string(kPython) + " " + folder_ + "/writer.py " + Path()).c_str()) == 0;
        dbase_ = Engine::TypeWhere([](const DataSourceTypeRecord& t) {
            return t.typeCode == kTypeCodeDbase3 && std::string(t.inlineExtension) == "dbf";
        });
    }
    void SetUp() override {
        if (!written_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_TRUE(Engine::started);
        ASSERT_GE(dbase_, 0);
        ASSERT_NE(Bundle(), nullptr) << "run through ctest";
        OpenParameterBlock block{};
        ASSERT_EQ(XOpenTable(dbase_, 0, Path().c_str(), &table_, &block), 0);
        facts_.storedPath = Path();
        facts_.displayName = "People";
        facts_.shortName = "People";
        facts_.typeCode = kTypeCodeDbase3;
    }
    void TearDown() override {
        if (table_) XCloseTable(table_);
    }
    static std::string Path() { return folder_ + "/PEOPLE.DBF"; }

    static Names Sqlite(const std::string& where) {
        const std::string query = folder_ + "/query.sql";
        std::ofstream(query) << "SELECT NAME FROM people WHERE " << where;
        Names names;
        FILE* p = popen((std::string(kPython) + " " + folder_ + "/sqlite.py " + Path() + " < " + query).c_str(), "r");
        if (!p) return names;
        char line[128];
        while (std::fgets(line, sizeof line, p)) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            names.push_back(s);
        }
        EXPECT_EQ(pclose(p), 0) << where;
        return names;
    }

    TableHandle* table_ = nullptr;
    SqlTableFacts facts_;
    static inline std::string folder_;
    static inline bool written_ = false;
    static inline int dbase_ = -1;
};

struct PeerCase {
    int op;
    const char* field;
    uint32_t fieldType;               // 0 number, 1 text, 2 date, 5 yes/no
    std::vector<std::string> values;  // a range: lower, upper
    const char* sqlite;               // the hand-written condition for sqlite3
    const char* psql = nullptr;       // for psql, when it is written otherwise
};

// Operator class by field type by value kind.
std::vector<PeerCase> Cases() {
    return {
        // numbers: lists, single values, a range, no value; whole and with decimals
        {40056, "AGE", 0, {"34", "27"}, "AGE IN (34, 27)"},
        {40058, "AGE", 0, {"29"}, "AGE <> 29"},
        {40060, "AGE", 0, {"30"}, "AGE < 30"},
        {40062, "SALARY", 0, {"2100"}, "SALARY <= 2100"},
        {40064, "SALARY", 0, {"2500.5"}, "SALARY > 2500.5"},
        {40066, "AGE", 0, {"41"}, "AGE >= 41"},
        {40104, "AGE", 0, {"30", "45"}, "AGE BETWEEN 30 AND 45"},
        {40056, "SALARY", 0, {"950.75", "2100"}, "SALARY IN (950.75, 2100)"},
        {40250, "AGE", 0, {}, "AGE IS NOT NULL"},
        // texts: lists, an apostrophe, comparisons, a range, patterns, no value
        {40068, "CITY", 1, {"Paris", "Oslo"}, "CITY IN ('Paris', 'Oslo')"},
        {40068, "NAME", 1, {"O'Brien"}, "NAME = 'O''Brien'"},
        {40070, "CITY", 1, {"Paris"}, "CITY <> 'Paris'"},
        {40072, "CITY", 1, {"Oslo"}, "CITY < 'Oslo'"},
        {40078, "CITY", 1, {"Oslo"}, "CITY >= 'Oslo'"},
        {40106, "CITY", 1, {"B", "P"}, "CITY BETWEEN 'B' AND 'P'"},
        {40050, "CITY", 1, {"Ber", "Ro"}, "CITY LIKE 'Ber%' OR CITY LIKE 'Ro%'"},
        {40052, "CITY", 1, {"ari"}, "CITY LIKE '%ari%'"},
        {40054, "CITY", 1, {"lo"}, "CITY LIKE '%lo'"},
        {40246, "CITY", 1, {}, "CITY IS NULL"},
        // dates: typed days, a range, month and weekday choices, years
        {40080, "BORN", 2, {"1990-04-12", "1984-02-29"}, "BORN IN ('1990-04-12', '1984-02-29')"},
        {40084, "BORN", 2, {"1985-01-01"}, "BORN < '1985-01-01'"},
        {40090, "BORN", 2, {"1995-06-18"}, "BORN >= '1995-06-18'"},
        {40194, "BORN", 2, {"1980-01-01", "1990-12-31"}, "BORN BETWEEN '1980-01-01' AND '1990-12-31'"},
        {40108, "BORN", 2, {Text(asstop::kJanuary + 3), Text(asstop::kJanuary)},
         "CAST(strftime('%m', BORN) AS INTEGER) IN (4, 1)", "EXTRACT(MONTH FROM BORN) IN (4, 1)"},
        {40110, "BORN", 2, {Text(asstop::kMonday)}, "strftime('%w', BORN) = '1'", "EXTRACT(DOW FROM BORN) = 1"},
        {40112, "BORN", 2, {"1995", "1963"}, "strftime('%Y', BORN) IN ('1995', '1963')",
         "EXTRACT(YEAR FROM BORN) IN (1995, 1963)"},
        // yes/no choices
        {40200, "ACTIVE", 5, {Text(asstop::kYes)}, "ACTIVE = 1"},
        {40203, "ACTIVE", 5, {Text(asstop::kYes)}, "ACTIVE <> 1"},
    };
}

// The condition the panel writes for the case, over the column as written.
AsstCondText Condition(const PeerCase& c, const std::string& column, AsstCondSource& source) {
    const AsstConditionOperator& op = Op(c.op);
    AsstCondition cond;
    cond.fieldType = c.fieldType;
    cond.operatorName = c.op;
    cond.sqlTemplate = Text(op.sqlTemplateId);
    cond.column = column;
    cond.choices = c.op == asstop::kMonth ? AsstChoiceSet::kMonths
                   : c.op == asstop::kDay ? AsstChoiceSet::kDays
                   : c.fieldType == 5     ? AsstChoiceSet::kYesNo
                                          : AsstChoiceSet::kNone;
    cond.choiceText = [](int id) { return Text(id); };
    AsstCondText clause;
    if (op.valueKind == kOpValueRange) clause = AsstCondSqlFromRange(cond, {{c.values[0], c.values[1]}}, source);
    else if (op.valueKind == kOpValueNone) clause.text = "(" + AsstFormatText(cond.sqlTemplate, {cond.column}) + ")";
    else if (op.valueKind == kOpValueSingle || c.fieldType == 5) clause = AsstCondSqlFromValue(cond, c.values[0], source);
    else clause = AsstCondSqlFromList(cond, c.values, source);
    return clause;
}

// The statement the assistant builds: the column of the chosen table where
// the condition holds.
std::string Statement(const SqlTableFacts& table, const std::string& column, const std::string& condition) {
    AsstClauses clauses;
    clauses.fields = column;
    clauses.tables = AsstFromList({table}, {});
    clauses.conditions = {condition};
    clauses.conditionPanels = 1;
    return AsstBuildSqlText(clauses);
}

void ExpectSameRows(const Names& expected, const Names& got, int status, const std::string& statement) {
    EXPECT_EQ(status, 0) << statement;
    EXPECT_EQ(Sorted(got), Sorted(expected)) << statement;
    EXPECT_FALSE(expected.empty()) << "the case selects something";
    EXPECT_LT(expected.size(), 10u) << "the case leaves something out";
}

TEST_F(EnginePeer, EachOperatorSelectsTheRowsSqliteSelects) {
    const std::string name = "NAME";
    const std::string nameColumn = SqlColumnReference(facts_, &name);
    for (const PeerCase& c : Cases()) {
        const std::string field = c.field;
        AsstEngineCondSource source(table_, false, 0);
        const AsstCondText clause = Condition(c, SqlColumnReference(facts_, &field), source);
        SCOPED_TRACE(std::to_string(c.op) + " " + c.field + ": " + clause.text);
        ASSERT_TRUE(clause.ready) << clause.badValue;
        const std::string statement = Statement(facts_, nameColumn, clause.text);
        int status = 0;
        const Names got = RunSelect(nullptr, dbase_, statement, &status);
        ExpectSameRows(Sqlite(c.sqlite), got, status, statement);
    }
}

// A sorted statement as the assistant writes it (the ORDER BY list of the
// sort panel, a descending column first) gives sqlite3's rows in sqlite3's
// order.
inline constexpr char kSorted[] = R"(
import dbf, sqlite3, sys
people = dbf.Table(sys.argv[1])
people.open(dbf.READ_ONLY)
db = sqlite3.connect(':memory:')
db.execute('create table people (NAME text, CITY text)')
strip = lambda v: (v or '').rstrip() or None
for r in people:
    db.execute('insert into people values (?, ?)', (strip(r.name), strip(r.city)))
for row in db.execute('SELECT NAME FROM people WHERE CITY IS NOT NULL ORDER BY CITY DESC, NAME'):
    print(row[0])
)";

TEST_F(EnginePeer, ASortedStatementGivesSqlitesRowsInItsOrder) {
    const std::string script = folder_ + "/sorted.py";
    std::ofstream(script) << kSorted;
    Names expected;
    FILE* p = popen((std::string(kPython) + " " + script + " " + Path()).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128];
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        expected.push_back(s);
    }
    ASSERT_EQ(pclose(p), 0);
    const std::string name = "NAME", city = "CITY";
    AsstClauses clauses;
    clauses.fields = SqlColumnReference(facts_, &name);
    clauses.tables = AsstFromList({facts_}, {});
    clauses.conditions = {"(" + SqlColumnReference(facts_, &city) + " IS NOT NULL)"};
    clauses.conditionPanels = 1;
    clauses.sort = SqlColumnReference(facts_, &city) + " DESC," + SqlColumnReference(facts_, &name);
    const std::string statement = AsstBuildSqlText(clauses);
    int status = 0;
    const Names got = RunSelect(nullptr, dbase_, statement, &status);
    EXPECT_EQ(status, 0) << statement;
    EXPECT_EQ(got, expected) << statement;
    EXPECT_EQ(expected.size(), 9u) << "Dan has no city";
}

// The same rows in the ODBC fixture's "lite" (SQLite) and "pg" (PostgreSQL)
// data sources, the statements run through the ODBC driver, which speaks
// SQL: its quote, names and rewrites.
inline constexpr char kPeopleRows[] =
    "('Anna', 'Paris', 34, 2500.50, '1990-04-12', 1), ('Bob', 'Oslo', 27, 1800, '1997-11-03', 0), "
    "('Carla', 'Berlin', 45, 4100.25, '1979-01-30', 1), ('Dan', NULL, 52, 3900, NULL, 0), "
    "('Eve', 'Paris', 29, 950.75, '1995-06-18', 1), ('O''Brien', 'Rome', NULL, 3100, '1984-02-29', 1), "
    "('Gina', 'Oslo', 38, 2750, '1986-09-08', 0), ('Hugo', 'Berlin', 61, 5200, '1963-12-24', 1), "
    "('Ian', 'Madrid', 23, 720, '2001-04-16', 0), ('Jon', 'Paris', 41, 2100, '1983-07-07', 1)";

class OdbcPeer : public ::testing::Test {
protected:
    void TearDown() override {
        if (table_) XCloseTable(table_);
        if (connection_.handle) XDBLogout(type_, connection_.handle);
    }
    // Logs in to the data source of type `typeName` (server: the data source
    // named with "!" for the generic type) and opens its people table.
    void Open(const char* typeName, const char* server) {
        ASSERT_TRUE(Engine::started);
        type_ = -1;
        for (uint32_t i = 0; i < Engine::count; ++i)
            if (std::string(Engine::types[i].displayName) == typeName) type_ = static_cast<int>(i);
        ASSERT_GE(type_, 0) << typeName;
        char user[41] = {}, password[32] = {}, serverText[261] = {}, description[565] = {};
        std::snprintf(serverText, sizeof serverText, "%s", server);
        SlotWord connection = 0;
        ASSERT_EQ(XDBLogin(type_, reinterpret_cast<SlotWord>(user), reinterpret_cast<SlotWord>(password),
                           reinterpret_cast<SlotWord>(serverText), reinterpret_cast<SlotWord>(description),
                           reinterpret_cast<SlotWord>(&connection)),
                  0);
        connection_.handle = connection;
        connection_.typeCode = Engine::types[type_].typeCode;
        OpenParameterBlock block{};
        ASSERT_EQ(XOpenTable(type_, connection, "people", &table_, &block), 0);
        // The table as the assistant describes a table of a source that
        // speaks SQL: the driver's quote and qualified name.
        facts_.storedPath = "people";
        facts_.displayName = facts_.shortName = "people";
        facts_.speaksSql = true;
        facts_.typeCode = connection_.typeCode;
        char text[AsstEngineCondSource::kPropertyText] = {};
        if (XGetPKProperty(type_, 7, connection, reinterpret_cast<SlotWord>(text)) == 0) facts_.quote = text;
        text[0] = '\0';
        if (XGetTableProperty(table_, 23, reinterpret_cast<SlotWord>(text)) == 0 && text[0]) facts_.driverName = text;
    }
    // The field's column as the driver writes it, qualified.
    std::string Column(const char* field) {
        for (uint32_t i = 0; i < table_->fieldCount; ++i) {
            if (strcasecmp(table_->fields[i].name, field) != 0) continue;
            AsstEngineCondSource source(table_, true, i);
            std::string written;
            EXPECT_TRUE(source.FieldText(1, &written)) << field;
            return SqlColumnReference(facts_, &written);
        }
        ADD_FAILURE() << "no field " << field;
        return field;
    }
    uint32_t FieldNumber(const char* field) const {
        for (uint32_t i = 0; i < table_->fieldCount; ++i)
            if (strcasecmp(table_->fields[i].name, field) == 0) return i;
        return 0;
    }
    // Every case but the yes/no ones (these tables keep ACTIVE as a number).
    // The SQLite ODBC driver announces the date functions and the date
    // conversion of the ODBC escapes, but SQLite runs none of them: its date
    // cases are left out.
    void ExpectRowsOfTheTool(std::string (*tool)(const std::string&), bool postgres) {
        const std::string nameColumn = Column("NAME");
        for (const PeerCase& c : Cases()) {
            if (c.fieldType == 5 || (!postgres && c.fieldType == 2)) continue;
            AsstEngineCondSource source(table_, true, FieldNumber(c.field));
            const AsstCondText clause = Condition(c, Column(c.field), source);
            SCOPED_TRACE(std::to_string(c.op) + " " + c.field + ": " + clause.text);
            ASSERT_TRUE(clause.ready) << clause.badValue;
            const std::string statement = Statement(facts_, nameColumn, clause.text);
            int status = 0;
            const Names got = RunSelect(&connection_, type_, statement, &status);
            const char* where = postgres && c.psql ? c.psql : c.sqlite;
            Names expected;
            const std::string answer = tool(std::string("SELECT NAME FROM people WHERE ") + where + ";");
            for (size_t at = 0; at < answer.size();) {
                const size_t end = answer.find('\n', at);
                expected.push_back(answer.substr(at, end - at));
                at = end == std::string::npos ? answer.size() : end + 1;
            }
            ExpectSameRows(expected, got, status, statement);
        }
    }

    int type_ = -1;
    EngineConnectionRecord connection_{};
    TableHandle* table_ = nullptr;
    SqlTableFacts facts_;
};

TEST_F(OdbcPeer, TheLiteSourceSelectsTheRowsSqliteSelects) {
    odbctest::SqliteQuery(std::string("DROP TABLE IF EXISTS people; CREATE TABLE people (NAME VARCHAR(10), "
                                      "CITY VARCHAR(12), AGE INTEGER, SALARY NUMERIC(9,2), BORN DATE, ACTIVE "
                                      "INTEGER); INSERT INTO people VALUES ") +
                          kPeopleRows + ";");
    Open(odbctest::kSqliteDriver, "");
    if (HasFatalFailure()) return;
    ExpectRowsOfTheTool(&odbctest::SqliteQuery, false);
}

TEST_F(OdbcPeer, ThePgSourceSelectsTheRowsPsqlSelects) {
    SKIP_WITHOUT_POSTGRES();
    ASSERT_TRUE(odbctest::EnsurePostgresSchema());
    // Columns as PostgreSQL users name them (folded to lower case).
    ASSERT_TRUE(odbctest::RunPsql(std::string("DROP TABLE IF EXISTS postgres.people; CREATE TABLE postgres.people "
                                              "(name VARCHAR(10), city VARCHAR(12), age INTEGER, salary "
                                              "NUMERIC(9,2), born DATE, active INTEGER); INSERT INTO "
                                              "postgres.people VALUES ") +
                                  kPeopleRows + ";"));
    Open("ODBC Data Sources", (std::string("!") + odbctest::kPgDsn).c_str());
    if (HasFatalFailure()) return;
    ExpectRowsOfTheTool(&odbctest::PsqlQuery, true);
}

}  // namespace
