// Statements built from chosen structures (the table's FROM item and
// column, each operator's template from the language bundle filled by the
// condition builders over the engine's answers) run through the engine over
// a dBASE table python3-dbf wrote, beside hand-written statements that
// sqlite3 runs over the same rows as python3-dbf reads them: operator class
// by field type by value kind.
#include <gtest/gtest.h>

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
#include "platform/testing/debian_python.h"
#include "platform/win_resources.h"
#include "qengine.h"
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
        const char* build = getenv("VLMR_BUILD_DIR");
        const std::string folder = std::string(build ? build : "..") + "/lib/vellomar";
        return platform::LoadLanguageBundle(folder.c_str(), "VLMRES", "EN");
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
        const char* build = getenv("VLMR_BUILD_DIR");
        std::error_code ec;
        fs::copy_file(std::string(build ? build : ".") + "/lib/vellomar/lqzdb.so",
                      schema_test::EngineFolder() + "/vellomar/lqzdb.so", fs::copy_options::skip_existing, ec);
        DataSourceTypeRecord* types = nullptr;
        uint32_t count = 0;
        started_ = XInit(&types, &count, nullptr, nullptr, &host_, nullptr, nullptr, "EN", 0, 0) == 0;
        for (uint32_t i = 0; started_ && i < count; ++i)
            if (types[i].typeCode == kTypeCodeDbase3 && std::string(types[i].inlineExtension) == "dbf")
                dbase_ = static_cast<int>(i);
    }
    static void TearDownTestSuite() {
        if (started_) XExit();
        started_ = false;
    }
    void SetUp() override {
        if (!written_) GTEST_SKIP() << "python3-dbf is not installed for /usr/bin/python3";
        ASSERT_TRUE(started_);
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

    // The statement the assistant builds: NAME of the chosen table where the
    // condition holds.
    std::string Statement(const std::string& condition) {
        AsstClauses clauses;
        const std::string name = "NAME";
        clauses.fields = SqlColumnReference(facts_, &name);
        clauses.tables = AsstFromList({facts_}, {});
        clauses.conditions = {condition};
        clauses.conditionPanels = 1;
        return AsstBuildSqlText(clauses);
    }
    // The NAME of every row of the statement's result, through the engine.
    Names Engine(const std::string& statement, int* status) {
        std::string text = statement;
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        TableHandle* h = nullptr;
        OpenParameterBlock block{};
        *status = SQLOpen(nullptr, dbase_, text.c_str(), &h, &block);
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
    static inline HostCallbackTable host_{};
    static inline bool written_ = false, started_ = false;
    static inline int dbase_ = -1;
};

struct PeerCase {
    int op;
    const char* field;
    uint32_t fieldType;  // 0 number, 1 text, 2 date, 5 yes/no
    std::vector<std::string> values;  // a range: lower, upper
    const char* sqlite;
};

TEST_F(EnginePeer, EachOperatorSelectsTheRowsSqliteSelects) {
    const PeerCase cases[] = {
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
         "CAST(strftime('%m', BORN) AS INTEGER) IN (4, 1)"},
        {40110, "BORN", 2, {Text(asstop::kMonday)}, "strftime('%w', BORN) = '1'"},
        {40112, "BORN", 2, {"1995", "1963"}, "strftime('%Y', BORN) IN ('1995', '1963')"},
        // yes/no choices
        {40200, "ACTIVE", 5, {Text(asstop::kYes)}, "ACTIVE = 1"},
        {40203, "ACTIVE", 5, {Text(asstop::kYes)}, "ACTIVE <> 1"},
    };
    for (const PeerCase& c : cases) {
        const AsstConditionOperator& op = Op(c.op);
        AsstCondition cond;
        cond.fieldType = c.fieldType;
        cond.operatorName = c.op;
        cond.sqlTemplate = Text(op.sqlTemplateId);
        const std::string field = c.field;
        cond.column = SqlColumnReference(facts_, &field);
        cond.choices = c.op == asstop::kMonth ? AsstChoiceSet::kMonths
                       : c.op == asstop::kDay ? AsstChoiceSet::kDays
                       : c.fieldType == 5     ? AsstChoiceSet::kYesNo
                                              : AsstChoiceSet::kNone;
        cond.choiceText = [](int id) { return Text(id); };
        AsstEngineCondSource source(table_, false, 0);
        AsstCondText clause;
        if (op.valueKind == kOpValueRange) clause = AsstCondSqlFromRange(cond, {{c.values[0], c.values[1]}}, source);
        else if (op.valueKind == kOpValueNone) clause.text = "(" + AsstFormatText(cond.sqlTemplate, {cond.column}) + ")";
        else if (op.valueKind == kOpValueSingle || c.fieldType == 5) clause = AsstCondSqlFromValue(cond, c.values[0], source);
        else clause = AsstCondSqlFromList(cond, c.values, source);
        SCOPED_TRACE(std::to_string(c.op) + " " + c.field + ": " + clause.text);
        ASSERT_TRUE(clause.ready) << clause.badValue;
        const Names expected = Sorted(Sqlite(c.sqlite));
        int status = 0;
        const Names got = Sorted(Engine(Statement(clause.text), &status));
        EXPECT_EQ(status, 0) << Statement(clause.text);
        EXPECT_EQ(got, expected) << Statement(clause.text);
        EXPECT_FALSE(expected.empty()) << "the case selects something";
        EXPECT_LT(expected.size(), 10u) << "the case leaves something out";
    }
}

}  // namespace
