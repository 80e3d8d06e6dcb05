// The operators' texts in the language bundle: every one present, and the
// SQL templates of the number and text operators, filled by the condition
// builders, select in sqlite3 the rows a hand-written equivalent selects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "condition_operators.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_resources.h"
#include "sql_text.h"

namespace {

// The load runs once, on the first call, and every later call returns the same handle. A null
// result is kept as well, so both tests assert on the bundle before they read texts from it.
HMODULE Bundle() {
    static HMODULE bundle = [] {
        return platform::testing::LoadBuildTreeBundle();
    }();
    return bundle;
}

// The buffer starts zeroed, so an id without a string gives an empty text, which is what the
// presence checks look for. A text longer than 255 characters would be cut.
std::string Text(int id) {
    char text[256] = {};
    LoadStringA(Bundle(), static_cast<UINT>(id), text, sizeof text);
    return text;
}

TEST(OperatorTexts, EveryOperatorHasItsFourTexts) {
    ASSERT_NE(Bundle(), nullptr) << "run through ctest";
    for (const AsstConditionOperator& op : AsstConditionOperators()) {
        SCOPED_TRACE(op.nameId);
        for (int id : {op.nameId, op.readableId, op.sqlTemplateId, op.formulaTemplateId})
            EXPECT_FALSE(Text(id).empty()) << id;
        const std::string sql = Text(op.sqlTemplateId);
        EXPECT_NE(sql.find("%1"), std::string::npos);
        // The check works both ways: a range template must take a second bound through %3, and a
        // template of another kind must not mention it, since no builder call would have a value
        // for it.
        EXPECT_EQ(sql.find("%3") != std::string::npos, op.valueKind == kOpValueRange);
    }
    // These 28 consecutive ids are checked by number, apart from the four ids each operator
    // carries.
    for (int id = 40114; id <= 40141; ++id) EXPECT_FALSE(Text(id).empty()) << id;
}

// Each call gets a fresh in-memory database, so the script has to bring its own tables and rows.
// Error output is merged into the answer, so a malformed clause shows up in the comparison with
// its message.
std::string Sqlite(const std::string& sql) {
    const std::string path = ::testing::TempDir() + "asst_ops_" + std::to_string(getpid()) + ".sql";
    // The stream is a temporary that closes at the end of this statement, so the script is on disk
    // before the shell reads it. The process id keeps test processes running side by side from
    // overwriting each other's script.
    std::ofstream(path) << sql << ";\n";
    FILE* p = popen(("sqlite3 :memory: < " + path + " 2>&1").c_str(), "r");
    std::string out;
    char chunk[256];
    while (p && std::fgets(chunk, sizeof chunk, p)) out += chunk;
    if (p) pclose(p);
    std::remove(path.c_str());
    return out;
}

const AsstConditionOperator& Op(int nameId) {
    for (const AsstConditionOperator& op : AsstConditionOperators())
        if (op.nameId == nameId) return op;
    return AsstConditionOperators().front();
}

TEST(OperatorTexts, StatementsSelectWhatSqliteSelects) {
    ASSERT_NE(Bundle(), nullptr) << "run through ctest";
    if (system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
    // Rows sit on the limits the cases use: "n < 0" selects only id 3, while "n <= 0" selects 3
    // and 6. Row 5 is null in both columns, and row 2 needs its apostrophe doubled.
    const std::string rows =
        "CREATE TABLE t(id INTEGER, n REAL, s TEXT);"
        "INSERT INTO t VALUES (1, 5, 'apple'), (2, 10.5, 'O''Brien'), (3, -2, 'banana'), (4, 10, 'cherry pie'),"
        " (5, NULL, NULL), (6, 0, 'pie');";
    AsstCondSource plain;
    const struct {
        int op;
        uint32_t type;  // 0 number, 1 text
        // A range needs exactly a lower and an upper value, a single-value operator reads only the
        // first, and an operator without a value leaves the list empty.
        std::vector<std::string> values;
        const char* handWritten;
    } cases[] = {
        {40056, 0, {"5", "10.5"}, "n IN (5, 10.5)"},
        {40058, 0, {"5"}, "n <> 5"},
        {40060, 0, {"0"}, "n < 0"},
        {40062, 0, {"0"}, "n <= 0"},
        {40064, 0, {"9.99"}, "n > 9.99"},
        {40066, 0, {"10"}, "n >= 10"},
        {40104, 0, {"0", "10"}, "n BETWEEN 0 AND 10"},
        {40068, 1, {"apple", "O'Brien"}, "s IN ('apple', 'O''Brien')"},
        {40070, 1, {"pie"}, "s <> 'pie'"},
        {40072, 1, {"banana"}, "s < 'banana'"},
        {40078, 1, {"banana"}, "s >= 'banana'"},
        {40106, 1, {"b", "d"}, "s BETWEEN 'b' AND 'd'"},
        {40050, 1, {"ch", "O'"}, "s LIKE 'ch%' OR s LIKE 'O''%'"},
        {40052, 1, {"an"}, "s LIKE '%an%'"},
        {40054, 1, {"pie"}, "s LIKE '%pie'"},
        {40246, 1, {}, "s IS NULL"},
        {40250, 0, {}, "n IS NOT NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        const AsstConditionOperator& op = Op(c.op);
        AsstCondition cond;
        cond.fieldType = c.type;
        cond.operatorName = c.op;
        cond.sqlTemplate = Text(op.sqlTemplateId);
        cond.column = c.type == 0 ? "n" : "s";
        AsstCondText clause;
        // The operator's value kind picks the builder. Without a value only %1, the column, is
        // filled in, and the ready check below then rests on the flag's default.
        if (op.valueKind == kOpValueRange) clause = AsstCondSqlFromRange(cond, {{c.values[0], c.values[1]}}, plain);
        else if (op.valueKind == kOpValueNone) clause.text = "(" + AsstFormatText(cond.sqlTemplate, {cond.column}) + ")";
        else if (op.valueKind == kOpValueSingle) clause = AsstCondSqlFromValue(cond, c.values[0], plain);
        else clause = AsstCondSqlFromList(cond, c.values, plain);
        ASSERT_TRUE(clause.ready);
        // The ordered inner select makes the answer one comparable line: n IN (5, 10.5) gives
        // "1,2".
        const std::string ours = Sqlite(rows + "SELECT group_concat(id) FROM (SELECT id FROM t WHERE " + clause.text +
                                        " ORDER BY id)");
        const std::string theirs = Sqlite(rows + "SELECT group_concat(id) FROM (SELECT id FROM t WHERE " +
                                          c.handWritten + " ORDER BY id)");
        EXPECT_EQ(ours, theirs) << clause.text;
        // With no rows group_concat is null and sqlite3 prints a bare line break, so two empty
        // selections would otherwise pass as agreement.
        EXPECT_NE(ours, "\n") << "the case selects something";
    }
}

}  // namespace
