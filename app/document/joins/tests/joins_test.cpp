// Join editing, the join matrix and the join-tree walk.
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "field_values.h"
#include "join_fixture.h"
#include "table_helpers.h"
#include "platform/vlmrsup.h"
#include "vlmrexpr.h"

using namespace joins;
using joins_test::JoinTest;

namespace {

struct MatrixCase {
    const char* name;
    uint16_t tables;
    std::vector<std::pair<uint16_t, uint16_t>> joins;
    std::vector<uint16_t> matrix;  // row by row, [a][b] at (a-1)*n + (b-1)
};

TEST_F(JoinTest, MatrixNamesTheTableBeforeTheTarget) {
    const std::vector<MatrixCase> cases = {
        {"three tables, 1-2 and 2-3", 3, {{1, 2}, {2, 3}}, {0, 1, 2, /**/ 2, 0, 2, /**/ 2, 3, 0}},
        {"chain of four", 4, {{1, 2}, {2, 3}, {3, 4}},
         {0, 1, 2, 3, /**/ 2, 0, 2, 3, /**/ 2, 3, 0, 3, /**/ 2, 3, 4, 0}},
        {"chain given from its far end", 4, {{3, 4}, {2, 3}, {1, 2}},
         {0, 1, 2, 3, /**/ 2, 0, 2, 3, /**/ 2, 3, 0, 3, /**/ 2, 3, 4, 0}},
        {"star around 2", 4, {{2, 1}, {2, 3}, {2, 4}},
         {0, 1, 2, 2, /**/ 2, 0, 2, 2, /**/ 2, 3, 0, 2, /**/ 2, 4, 2, 0}},
        // A circle: the direct joins win, the first join in list order decides the rest.
        {"circle of three", 3, {{1, 2}, {2, 3}, {3, 1}}, {0, 1, 1, /**/ 2, 0, 2, /**/ 3, 3, 0}},
        {"two islands", 4, {{1, 2}, {3, 4}}, {0, 1, 0, 0, /**/ 2, 0, 0, 0, /**/ 0, 0, 0, 3, /**/ 0, 0, 4, 0}},
        {"no joins", 2, {}, {0, 0, 0, 0}},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        schema::DocDestroy(doc_, 1);
        doc_ = NewDocument(c.tables);
        for (auto [a, b] : c.joins) Join(a, b);
        ASSERT_EQ(JoinBuildMatrix(doc_), 1);
        ASSERT_NE(doc_->joinMatrix, nullptr);
        std::vector<uint16_t> got;
        for (uint16_t a = 1; a <= c.tables; ++a)
            for (uint16_t b = 1; b <= c.tables; ++b) got.push_back(DocGetJoinEntry(doc_, a, b));
        EXPECT_EQ(got, c.matrix);
    }
}

// A table appended after the matrix was built: the matrix grows with the
// table count, so every lookup stays inside it and gives what a rebuild
// gives (the new table joined to none until a join names it).
TEST_F(JoinTest, AnAppendedTableGrowsTheMatrixWithIt) {
    schema::DocDestroy(doc_, 1);
    doc_ = NewDocument(3);
    Join(1, 2);
    Join(2, 3);
    ASSERT_EQ(JoinBuildMatrix(doc_), 1);
    ASSERT_NE(schema::DocAppendTable(doc_), nullptr);
    ASSERT_EQ(doc_->tableCount, 4);
    auto entries = [&] {
        std::vector<uint16_t> got;
        for (uint16_t a = 1; a <= 4; ++a)
            for (uint16_t b = 1; b <= 4; ++b) got.push_back(DocGetJoinEntry(doc_, a, b));
        return got;
    };
    const std::vector<uint16_t> appended = entries();
    EXPECT_EQ(appended, (std::vector<uint16_t>{0, 1, 2, 0, /**/ 2, 0, 2, 0, /**/ 2, 3, 0, 0, /**/ 0, 0, 0, 0}));
    ASSERT_EQ(JoinBuildMatrix(doc_), 1);
    EXPECT_EQ(entries(), appended) << "as a rebuild lays it out";
    // A join to the new table then reaches it through the others.
    Join(3, 4);
    ASSERT_EQ(JoinBuildMatrix(doc_), 1);
    EXPECT_EQ(DocGetJoinEntry(doc_, 1, 4), 3);
    EXPECT_EQ(DocGetJoinEntry(doc_, 4, 1), 2);
}

TEST_F(JoinTest, MatrixEdges) {
    // A join whose pairs are all empty is skipped and marked unusable.
    Join(1, 2);
    const uint16_t empty = Join(2, 3);
    ASSERT_EQ(JoinClearFieldPair(doc_, empty, 1), 0);
    ASSERT_EQ(JoinBuildMatrix(doc_), 1);
    JoinInfo info{};
    ASSERT_EQ(JoinGetInfo(doc_, empty, &info), 0);
    EXPECT_EQ(info.tableA, kTableUnused);
    EXPECT_EQ(info.tableB, kTableUnused);
    EXPECT_EQ(DocGetJoinEntry(doc_, 1, 3), 0);
    EXPECT_EQ(DocGetJoinEntry(doc_, 2, 3), 0);
    EXPECT_EQ(DocGetJoinEntry(doc_, 1, 2), 1);
    // Out-of-range lookups.
    EXPECT_EQ(DocGetJoinEntry(doc_, 1, 0), 0);
    EXPECT_EQ(DocGetJoinEntry(doc_, 1, 256), 0);
    EXPECT_EQ(DocGetJoinEntry(doc_, 5, 1), 0);
    EXPECT_EQ(DocGetJoinEntry(doc_, 0, 1), 0);

    // A join naming a table the document does not have draws no path.
    const uint16_t stray = Join(1, 9);
    EXPECT_NE(stray, 0);
    ASSERT_EQ(JoinBuildMatrix(doc_), 1);
    EXPECT_EQ(DocGetJoinEntry(doc_, 2, 1), 2);

    // Under two tables there is no matrix.
    schema::DocDestroy(doc_, 1);
    doc_ = NewDocument(1);
    EXPECT_EQ(JoinBuildMatrix(doc_), 1);
    EXPECT_EQ(doc_->joinMatrix, nullptr);
    EXPECT_EQ(DocGetJoinEntry(doc_, 1, 1), 0);
}

TEST_F(JoinTest, FifthPairMovesTheIdsOutOfTheRecordAndKeepsTheList) {
    const uint16_t first = Join(1, 2);
    const uint16_t wide = Join(2, 3);
    const uint16_t last = Join(3, 4);
    for (uint16_t i = 2; i <= 6; ++i) {
        // Ids given in the other order are put back on their sides.
        ASSERT_EQ(JoinAddFieldPair(doc_, wide, MakeFieldId(3, i), MakeFieldId(2, i)), 0);
    }
    EXPECT_EQ(JoinFieldCount(doc_, wide), 6u);
    for (uint16_t i = 1; i <= 6; ++i) {
        uint32_t a = 0, b = 0;
        ASSERT_EQ(JoinGetFieldPair(doc_, wide, i, &a, &b), 0) << i;
        EXPECT_EQ(a, MakeFieldId(2, i));
        EXPECT_EQ(b, MakeFieldId(3, i));
    }
    EXPECT_EQ(JoinGetFieldPair(doc_, wide, 7, nullptr, nullptr), 1);
    EXPECT_EQ(JoinGetFieldPair(doc_, wide, 0, nullptr, nullptr), 1);
    // The neighbours are still reached through the list.
    EXPECT_EQ(doc_->joinCount, 3);
    EXPECT_EQ(JoinFieldCount(doc_, first), 1u);
    EXPECT_EQ(JoinFieldCount(doc_, last), 1u);
    EXPECT_EQ(JoinFirstKey(doc_, 4, 3), MakeFieldId(4, 1));
    EXPECT_EQ(JoinFirstKey(doc_, 3, 2), MakeFieldId(3, 1));
    EXPECT_EQ(JoinFirstKey(doc_, 1, 4), 0u);
}

TEST_F(JoinTest, CompactDropsEmptyPairsAndEmptyJoins) {
    Join(1, 2);
    const uint16_t lone = Join(2, 3);
    const uint16_t wide = Join(3, 4);
    for (uint16_t i = 2; i <= 6; ++i) JoinAddFieldPair(doc_, wide, MakeFieldId(3, i), MakeFieldId(4, i));
    ASSERT_EQ(JoinClearFieldPair(doc_, lone, 1), 0);
    for (uint16_t i : {1, 3, 6}) ASSERT_EQ(JoinClearFieldPair(doc_, wide, i), 0);
    EXPECT_EQ(JoinClearFieldPair(doc_, wide, 7), 1);

    JoinCompact(doc_);
    EXPECT_EQ(doc_->joinCount, 2);
    // The wide join is now number 2 and holds pairs 2, 4 and 5 in order.
    JoinInfo info{};
    ASSERT_EQ(JoinGetInfo(doc_, 2, &info), 0);
    EXPECT_EQ(info.tableA, 3);
    EXPECT_EQ(info.pairCount, 3);
    const uint16_t expected[] = {2, 4, 5};
    for (uint16_t i = 1; i <= 3; ++i) {
        uint32_t a = 0, b = 0;
        ASSERT_EQ(JoinGetFieldPair(doc_, 2, i, &a, &b), 0);
        EXPECT_EQ(a, MakeFieldId(3, expected[i - 1]));
        EXPECT_EQ(b, MakeFieldId(4, expected[i - 1]));
    }
    EXPECT_EQ(JoinGetInfo(doc_, 3, &info), 1);
    // The one-pair join marks both of its keys.
    EXPECT_TRUE(doc_->tables[0]->fields[0].flags & kFieldSingleKey);
    EXPECT_TRUE(doc_->tables[1]->fields[0].flags & kFieldSingleKey);
    EXPECT_FALSE(doc_->tables[2]->fields[1].flags & kFieldSingleKey);
    // A pair added after compaction lands after the kept ones on both sides.
    ASSERT_EQ(JoinAddFieldPair(doc_, 2, MakeFieldId(3, 7), MakeFieldId(4, 7)), 0);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(JoinGetFieldPair(doc_, 2, 4, &a, &b), 0);
    EXPECT_EQ(a, MakeFieldId(3, 7));
    EXPECT_EQ(b, MakeFieldId(4, 7));
    ASSERT_EQ(JoinGetFieldPair(doc_, 2, 3, &a, &b), 0);
    EXPECT_EQ(b, MakeFieldId(4, 5));
}

TEST_F(JoinTest, OptionsSidesAndMissingJoins) {
    const uint16_t n = static_cast<uint16_t>(JoinNew(doc_));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(JoinGetOption2(doc_, n), 1u);
    EXPECT_EQ(JoinSetOption2(doc_, n, 7), 1);
    EXPECT_EQ(JoinGetOption2(doc_, n), 7u);
    JoinSetOption(doc_, n, 0x31);
    EXPECT_EQ(JoinGetOption(doc_, n), 0x31u);
    ASSERT_EQ(JoinSetTables(doc_, n, 2, kSideAllowsCreate, 4, 1), 0);
    ASSERT_EQ(JoinAddFieldPair(doc_, n, MakeFieldId(2, 3), MakeFieldId(4, 5)), 0);
    EXPECT_EQ(JoinSideOption(doc_, 2, 4), kSideAllowsCreate);
    EXPECT_EQ(JoinSideOption(doc_, 4, 2), 1);

    // Side flags in either order; a table not in the join is an internal error.
    EXPECT_EQ(JoinSetSideFlags(doc_, n, 4, 0x40, 2, 0x20), 0);
    JoinInfo info{};
    ASSERT_EQ(JoinGetInfo(doc_, n, &info), 0);
    EXPECT_EQ(info.flagsA, 0x20);
    EXPECT_EQ(info.flagsB, 0x40);
    const unsigned long before = platform::InternalErrorCount();
    EXPECT_EQ(JoinSetSideFlags(doc_, n, 1, 1, 2, 1), 0);
    EXPECT_EQ(platform::InternalErrorCount(), before + 1);
    ASSERT_EQ(JoinGetInfo(doc_, n, &info), 0);
    EXPECT_EQ(info.flagsA, 0x20);

    // Joins that do not exist give the neutral results.
    EXPECT_EQ(JoinFieldCount(doc_, 2), 0u);
    EXPECT_EQ(JoinGetOption(doc_, 0), 0u);
    EXPECT_EQ(JoinSetOption2(doc_, 9, 3), 0);
    EXPECT_EQ(JoinGetInfo(doc_, 2, &info), 1);
    EXPECT_EQ(JoinSetTables(doc_, 2, 1, 0, 2, 0), 1);
    EXPECT_EQ(JoinAddFieldPair(doc_, 2, 1, 2), 1);
    EXPECT_EQ(JoinSideOption(doc_, 1, 3), 0);
    EXPECT_TRUE(JoinHasCalculatedKey(doc_, 1, 3));
    EXPECT_FALSE(JoinHasCalculatedKey(doc_, 2, 4));
}

TEST_F(JoinTest, CalculatedKeyBelongsToItsFormulasTable) {
    // Calculated field 1 is based on table 3.
    TableRecord* calc = doc_->calcTable;
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
    calc->fieldCount = 1;
    calc->fields[0].formula =
        static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + 2, doc_->segment));
    calc->fields[0].formula[0] = 3;
    const uint16_t n = static_cast<uint16_t>(JoinNew(doc_));
    JoinSetTables(doc_, n, 3, 0, 1, 0);
    // Given second, the calculated id still lands on table 3's side.
    ASSERT_EQ(JoinAddFieldPair(doc_, n, MakeFieldId(1, 2), MakeFieldId(kTableCalculated, 1)), 0);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(JoinGetFieldPair(doc_, n, 1, &a, &b), 0);
    EXPECT_EQ(a, MakeFieldId(kTableCalculated, 1));
    EXPECT_EQ(b, MakeFieldId(1, 2));
    EXPECT_TRUE(JoinHasCalculatedKey(doc_, 3, 1));
    EXPECT_FALSE(JoinHasCalculatedKey(doc_, 1, 3));

    // A watched field is used when it is the key itself.
    FieldRecord& key = doc_->tables[0]->fields[1];
    EXPECT_FALSE(JoinUsesField(doc_, MakeFieldId(1, 2), 1, 3));
    key.optionFlags |= kFieldOptionKeyWatched;
    EXPECT_TRUE(JoinUsesField(doc_, MakeFieldId(1, 2), 1, 3));
    EXPECT_FALSE(JoinUsesField(doc_, MakeFieldId(1, 2), 1, 2));
}

struct Visit {
    uint16_t table, parent;
    bool operator==(const Visit&) const = default;
};
struct WalkLog {
    std::vector<Visit> visits;
    uint16_t stopAt = 0;
};
int Record(uint16_t table, uint16_t parent, void* user) {
    auto* log = static_cast<WalkLog*>(user);
    log->visits.push_back({table, parent});
    return table == log->stopAt ? 0 : 7;
}

TEST_F(JoinTest, WalkVisitsTheTreeParentsFirstAndStopsOnZero) {
    schema::DocDestroy(doc_, 1);
    doc_ = NewDocument(5);
    // Tree rooted at 1: 1-3, 3-5, 1-2, 2-4.
    Join(3, 1);
    Join(3, 5);
    Join(1, 2);
    Join(4, 2);
    ASSERT_EQ(JoinBuildMatrix(doc_), 1);

    WalkLog log;
    EXPECT_EQ(JoinWalkTree(doc_, 1, 1, 0, &Record, &log), 7);
    const std::vector<Visit> all = {{1, 0}, {2, 1}, {4, 2}, {3, 1}, {5, 3}};
    EXPECT_EQ(log.visits, all);

    // The same tree seen from table 4's view.
    log = {};
    JoinWalkTree(doc_, 4, 4, 0, &Record, &log);
    const std::vector<Visit> from4 = {{4, 0}, {2, 4}, {1, 2}, {3, 1}, {5, 3}};
    EXPECT_EQ(log.visits, from4);

    log = {};
    log.stopAt = 4;
    EXPECT_EQ(JoinWalkTree(doc_, 1, 1, 0, &Record, &log), 0);
    const std::vector<Visit> stopped = {{1, 0}, {2, 1}, {4, 2}};
    EXPECT_EQ(log.visits, stopped);

    // Path checks walk from b back to the root.
    EXPECT_TRUE(JoinPathPasses(doc_, 1, 3, 5));
    EXPECT_TRUE(JoinPathPasses(doc_, 1, 1, 5));
    EXPECT_FALSE(JoinPathPasses(doc_, 1, 2, 5));
    EXPECT_FALSE(JoinPathPasses(doc_, 1, 5, 5));
    EXPECT_TRUE(JoinPathPasses(doc_, 4, 1, 3));
}

}  // namespace

namespace {

class FormulaScans : public JoinTest {
protected:
    // A formula block of doc_'s segment adding up the given fields (the
    // code the formula compiler makes of "a + b + ...").
    uint8_t* Formula(const std::vector<uint32_t>& ids) {
        std::vector<uint8_t> code = {25};  // case-insensitive mark
        for (uint32_t id : ids) {
            const uint8_t field[8] = {21, kValueNumber, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                      static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24), 8, 0};
            code.insert(code.end(), field, field + 8);
            if (code.size() > 9) code.push_back(10);  // add
        }
        code.push_back(0);  // end
        EXPECT_TRUE(exprCodeFits(code.data(), static_cast<uint32_t>(code.size())));
        const uint32_t length = static_cast<uint32_t>(code.size());
        auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + length, doc_->segment));
        bytes::Put16(block + kFormulaCodeLengthAt, static_cast<uint16_t>(length));
        std::memcpy(block + kFormulaHeadSize, code.data(), length);
        return block;
    }
    // Calculated fields C1..Cn of the given formulas, with base tables set
    // as the schema keeps them.
    void SetCalcFields(const std::vector<std::vector<uint32_t>>& texts) {
        TableRecord* calc = doc_->calcTable;
        for (uint16_t i = 0; i < calc->fieldCount; ++i) schema::FldFreeContents(&calc->fields[i]);
        dfreeGFixed(calc->fields);
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * texts.size()));
        calc->fieldCount = static_cast<uint16_t>(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) calc->fields[i].formula = Formula(texts[i]);
        for (size_t i = 0; i < texts.size(); ++i) {
            const uint16_t base = FormulaBaseTable(doc_, calc->fields[i].formula);
            bytes::Put16(calc->fields[i].formula, base);
        }
    }
};

TEST_F(FormulaScans, BaseTableOfAFormula) {
    const uint32_t c1 = MakeFieldId(kTableCalculated, 1), c2 = MakeFieldId(kTableCalculated, 2);
    const uint32_t c4 = MakeFieldId(kTableCalculated, 4), v1 = MakeFieldId(kTableVariable, 1);
    // C1 = T1F2, C2 = C1 + T1F3, C3 = C1 + T2F1, C4 = no fields, C5 = T3F1 + V1.
    SetCalcFields({{MakeFieldId(1, 2)}, {c1, MakeFieldId(1, 3)}, {c1, MakeFieldId(2, 1)}, {},
                   {MakeFieldId(3, 1), v1}});
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
        uint16_t base;
    };
    const std::vector<Case> cases = {
        {"one table", {MakeFieldId(1, 2)}, 1},
        {"calculated field and its table", {c1, MakeFieldId(1, 3)}, 1},
        {"calculated field of a calculated field", {c2}, 1},
        {"two tables", {c1, MakeFieldId(2, 1)}, 0},
        {"two fields of table 2", {MakeFieldId(2, 1), MakeFieldId(2, 4)}, 2},
        {"no fields", {}, 0},
        {"a variable", {MakeFieldId(3, 1), v1}, 0},
        {"calculation without fields is neutral", {c4, MakeFieldId(4, 1)}, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(FormulaBaseTable(doc_, Formula(c.ids)), c.base) << c.name;
    EXPECT_EQ(doc_->calcTable->fields[2].formula[0], 0);  // C3 spans two tables
}

TEST_F(FormulaScans, KeyUsesAFieldThroughCalculatedFields) {
    // C1 = T1F2, C2 = C1 + T1F6, C3 = T1F5.
    SetCalcFields({{MakeFieldId(1, 2)}, {MakeFieldId(kTableCalculated, 1), MakeFieldId(1, 6)}, {MakeFieldId(1, 5)}});
    const uint16_t n = static_cast<uint16_t>(JoinNew(doc_));
    JoinSetTables(doc_, n, 1, 0, 3, 0);
    ASSERT_EQ(JoinAddFieldPair(doc_, n, MakeFieldId(kTableCalculated, 2), MakeFieldId(3, 1)), 0);
    for (uint16_t i : {2, 3, 4}) doc_->tables[0]->fields[i - 1].optionFlags |= kFieldOptionKeyWatched;
    EXPECT_TRUE(JoinUsesField(doc_, MakeFieldId(1, 2), 1, 3));   // C2 -> C1 -> T1F2
    EXPECT_FALSE(JoinUsesField(doc_, MakeFieldId(1, 3), 1, 3));
    EXPECT_FALSE(JoinUsesField(doc_, MakeFieldId(1, 2), 3, 1));  // not on table 3's side
    EXPECT_TRUE(JoinHasCalculatedKey(doc_, 1, 3));
}

}  // namespace

namespace {

TEST_F(FormulaScans, MemoReferencesThroughPerRecordCalculations) {
    // T1F4 is a memo. C1 = T1F4, C2 = C1 + T1F2, C3 = T1F4 evaluated once
    // (not per record), C4 = C3 + T1F1, C5 = C6, C6 = C5 (a circle).
    doc_->tables[0]->fields[3].dataType = schema::kTypeMemo;
    const uint32_t c1 = MakeFieldId(kTableCalculated, 1), c2 = MakeFieldId(kTableCalculated, 2);
    const uint32_t c3 = MakeFieldId(kTableCalculated, 3), c4 = MakeFieldId(kTableCalculated, 4);
    const uint32_t c5 = MakeFieldId(kTableCalculated, 5), c6 = MakeFieldId(kTableCalculated, 6);
    SetCalcFields({{MakeFieldId(1, 4)}, {c1, MakeFieldId(1, 2)}, {MakeFieldId(1, 4)}, {c3, MakeFieldId(1, 1)},
                   {c6}, {c5}});
    doc_->calcTable->fields[2].formula[2] |= kFormulaNotPerRecord;
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
        bool memo;
    };
    const std::vector<Case> cases = {
        {"memo field", {MakeFieldId(1, 4)}, true},
        {"number fields", {MakeFieldId(1, 1), MakeFieldId(2, 4)}, false},
        {"through two calculated fields", {c2}, true},
        {"not through a calculation done once", {c4}, false},
        {"calculations in a circle", {c5}, false},
        {"no fields", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(FormulaUsesMemo(doc_, Formula(c.ids)), c.memo) << c.name;
    EXPECT_FALSE(FormulaUsesMemo(doc_, nullptr));
}

TEST_F(FormulaScans, ChangedTablesOfAFormula) {
    // C1 = T1F1 + T2F3 + V1, C2 = T3F2 (not per record).
    auto* vars = doc_->variableTable;
    vars->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord)));
    vars->fieldCount = 1;
    const uint32_t v1 = MakeFieldId(kTableVariable, 1);
    SetCalcFields({{MakeFieldId(1, 1), MakeFieldId(2, 3), v1}, {MakeFieldId(3, 2)}});
    doc_->calcTable->fields[1].formula[2] |= kFormulaNotPerRecord;
    const uint32_t c1 = MakeFieldId(kTableCalculated, 1), c2 = MakeFieldId(kTableCalculated, 2);
    struct Case {
        const char* name;
        std::vector<uint32_t> marked;
        uint32_t field;
        std::vector<uint8_t> flags;  // tables 1..4, then the variable table
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}, c1, {0, 0, 0, 0, 0}},
        {"a field of table 2", {MakeFieldId(2, 3)}, c1, {0, 1, 0, 0, 0}},
        {"a changed field the formula does not use", {MakeFieldId(2, 4)}, c1, {0, 0, 0, 0, 0}},
        {"table 1 and the variable", {MakeFieldId(1, 1), v1}, c1, {1, 0, 0, 0, 1}},
        {"a formula evaluated once", {MakeFieldId(3, 2)}, c2, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t id : c.marked) schema::FldGetById(doc_, id)->optionFlags |= kFieldChangeMark;
        std::vector<uint8_t> flags(5, 0);
        const bool any = FormulaMarkChangedTables(doc_, c.field, flags.data());
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(any, c.flags != std::vector<uint8_t>(5, 0));
        for (uint32_t id : c.marked) schema::FldGetById(doc_, id)->optionFlags &= ~kFieldChangeMark;
    }
}

}  // namespace
