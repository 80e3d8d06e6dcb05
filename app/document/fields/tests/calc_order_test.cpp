// Calculation order and dependency flags over a document kept in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "auto_enter.h"
#include "calc_order.h"
#include "field_values.h"
#include "byte_order.h"
#include "formula_block.h"
#include "formulas.h"
#include "joins.h"
#include "names.h"
#include "platform/mempool.h"
#include "platform/win_module.h"
#include "qengine.h"
#include "schema.h"
#include "test_documents.h"
#include "vlmrexpr.h"

using namespace fields;
using namespace schema;

namespace {

uint32_t CalcOrderPreference(int, uint32_t value) { return value; }
int NoFieldWords(int id, char* buffer, int size) {
    const char* text = id == kStringNoField ? "<none>" : id == kStringUnusedField ? "<unused>" : nullptr;
    if (!text) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return static_cast<int>(std::strlen(buffer));
}

class CalcOrder : public ::testing::Test {
protected:
    // Formulas are compiled by the expression library with the engine's words.
    static void SetUpTestSuite() {
        ExpressionSettingsRecord* settings = nullptr;
        ExpressionCallbackTable* callbacks = nullptr;
        ASSERT_EQ(ExprInit(LoadLibraryA("QENGRSEN.DLL"), &settings, &callbacks, 1, "EN"), 0);
    }
    static void TearDownTestSuite() { ExprExit(); }
    void SetUp() override {
        SetPreferenceReader(&CalcOrderPreference);
        SetStringReader(&NoFieldWords);
        doc_ = DocCreate("order", 0);
        ASSERT_NE(doc_, nullptr);
        std::strcpy(DocGetTable(doc_, 1)->displayName, "people");
    }
    void TearDown() override {
        DocDestroy(doc_, 1);
        SetStringReader(nullptr);
        SetPreferenceReader(nullptr);
    }
    void AddTable(const char* name) { fieldtest::AddTable(doc_, name); }
    static void Fields(TableRecord* t, std::vector<const char*> names) {
        std::vector<fieldtest::FieldShape> shapes;
        for (const char* name : names) shapes.push_back({name, kTypeNumber});
        fieldtest::SetFields(t, shapes);
    }
    uint8_t* Compile(const char* text, uint16_t table) {
        uint8_t* block = nullptr;
        EXPECT_EQ(FormulaCompile(text, doc_, table, 0, &block), 0) << text;
        return block;
    }
    // Calculated fields with formulas over table 1 (compiled once all are named).
    void Calculated(std::vector<std::pair<const char*, const char*>> fields) {
        std::vector<const char*> names;
        for (auto& f : fields) names.push_back(f.first);
        Fields(doc_->calcTable, names);
        for (size_t i = 0; i < fields.size(); ++i) {
            doc_->calcTable->fields[i].formula = Compile(fields[i].second, 1);
            doc_->calcTable->fields[i].optionFlags |= 0x0002;
        }
    }
    std::vector<uint16_t> Order(uint16_t table) {
        TableRecord* t = DocGetTable(doc_, table);
        return std::vector<uint16_t>(t->calculationOrder, t->calculationOrder + t->fieldCount);
    }
    uint16_t Flags(uint16_t index) { return FormulaDependencyFlags(doc_->calcTable->fields[index - 1].formula); }
    DocumentRecord* doc_ = nullptr;
};

TEST_F(CalcOrder, StoredFieldsKeepTheirOrder) {
    Fields(DocGetTable(doc_, 1), {"A", "B", "C", "D"});
    ASSERT_EQ(TblRebuildFieldInfo(doc_, 1), 1);
    EXPECT_EQ(Order(1), (std::vector<uint16_t>{1, 2, 3, 4}));
    Fields(DocGetTable(doc_, 1), {});
    EXPECT_EQ(TblRebuildFieldInfo(doc_, 1), 1);
    EXPECT_EQ(DocGetTable(doc_, 1)->calculationOrder, nullptr);
}

TEST_F(CalcOrder, CalculatedFieldsComeAfterWhatTheyUse) {
    Fields(DocGetTable(doc_, 1), {"A", "B"});
    Calculated({{"TWICE", "A"}, {"SUM", "A + B"}, {"QUAD", "A"}});
    // Point the first at the second and the third at the first before ordering.
    doc_->calcTable->fields[0].formula = Compile("SUM * 2", 1);
    doc_->calcTable->fields[2].formula = Compile("TWICE * 2", 1);
    ASSERT_EQ(TblRebuildFieldInfo(doc_, kTablePlacedCalc), 1);
    EXPECT_EQ(Order(kTableCalculated), (std::vector<uint16_t>{2, 1, 3}));
    for (uint16_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(Flags(i) & kDependsBuilt, 0) << i;
        EXPECT_EQ(FormulaBaseTable(doc_->calcTable->fields[i - 1].formula), 1) << i;
    }
}

TEST_F(CalcOrder, ACycleKeepsTheVisitingBitOnItsMembersAndReferrers) {
    Fields(DocGetTable(doc_, 1), {"A"});
    Calculated({{"SELF", "A"}, {"USER", "A"}, {"FREE", "A + 1"}});
    doc_->calcTable->fields[0].formula = Compile("SELF + A", 1);
    doc_->calcTable->fields[1].formula = Compile("SELF * 2", 1);
    ASSERT_EQ(TblRebuildFieldInfo(doc_, kTableCalculated), 1);
    EXPECT_NE(Flags(1) & kDependsVisiting, 0);
    EXPECT_NE(Flags(2) & kDependsVisiting, 0);
    EXPECT_EQ(Flags(3) & kDependsVisiting, 0);
    // A rebuild after the cycle is broken clears the bit again.
    doc_->calcTable->fields[0].formula = Compile("A * 3", 1);
    ASSERT_EQ(TblRebuildFieldInfo(doc_, kTableCalculated), 1);
    EXPECT_EQ(Flags(1) & kDependsVisiting, 0);
    EXPECT_EQ(Flags(2) & kDependsVisiting, 0);
    EXPECT_EQ(Order(kTableCalculated), (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(CalcOrder, ComputedDependenciesCarryTheirFlagsToReferrers) {
    Fields(DocGetTable(doc_, 1), {"A"});
    Calculated({{"BASE", "A"}, {"USER", "A"}});
    doc_->calcTable->fields[1].formula = Compile("BASE + 1", 1);
    uint8_t* base = doc_->calcTable->fields[0].formula;
    ASSERT_EQ(TblRebuildFieldInfo(doc_, kTableCalculated), 1);
    EXPECT_EQ(Flags(2) & kDependsComputed, 0);
    // A formula marked from outside that already depends on computed values.
    bytes::Put16(base + kFormulaFlagsWordAt, kDependsOutside | kDependsComputed | kDependsPlain);
    CalcWalk walk{0, doc_, kTableCalculated, false, false, true, false, false};
    doc_->calcTable->fields[0].copyMark = 1;
    CalcOrderVisit(MakeFieldId(kTableCalculated, 1), &walk);
    EXPECT_TRUE(walk.computed);
    EXPECT_TRUE(walk.plain);
    EXPECT_FALSE(walk.cycle);
    // A rebuild clears the bits it builds and keeps the one set outside.
    ASSERT_EQ(TblRebuildFieldInfo(doc_, kTableCalculated), 1);
    EXPECT_EQ(Flags(1) & kDependsBuilt, 0);
    EXPECT_EQ(Flags(1) & kDependsOutside, kDependsOutside);
}

TEST_F(CalcOrder, AFieldOfAJoinedTablePutsTheJoinKeysFirst) {
    Fields(DocGetTable(doc_, 1), {"LABEL", "NOTE", "CITYID"});
    AddTable("cities");
    Fields(DocGetTable(doc_, 2), {"ID", "CITY"});
    const uint16_t join = static_cast<uint16_t>(joins::JoinNew(doc_));
    joins::JoinSetTables(doc_, join, 1, 0, 2, 0);
    ASSERT_EQ(joins::JoinAddFieldPair(doc_, join, MakeFieldId(1, 3), MakeFieldId(2, 1)), 0);
    ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
    uint8_t* formula = Compile("cities.CITY", 1);
    ASSERT_NE(formula, nullptr);
    FieldRecord& label = DocGetTable(doc_, 1)->fields[0];
    label.autoEnter = AutoEnterNew(kAutoCreationFormula, formula, doc_->segment);
    label.optionFlags |= kFieldHasAutoEnter;
    FormulaFree(formula);
    ASSERT_EQ(TblRebuildFieldInfo(doc_, 1), 1);
    EXPECT_EQ(Order(1), (std::vector<uint16_t>{3, 1, 2}));
    // The formula spans no table of its own: its base table is the joined one.
    EXPECT_EQ(FormulaBaseTable(AutoEnterGet(&label)->formula), 2);
}

// Summaries mark themselves and every formula over them; what else their
// referrers learn depends on where the summary summarises.
TEST_F(CalcOrder, SummariesFlagThemselvesAndTheirReferrers) {
    Fields(DocGetTable(doc_, 1), {"A"});
    Calculated({{"TOTAL", "Sum(A)"}, {"SHARE", "A / TOTAL"}, {"TWICE", "A * 2"}});
    struct Case {
        const char* summarises;      // the summary definition: none, the found set, a band
        uint16_t total, share;       // the built bits of TOTAL and SHARE
    };
    const Case cases[] = {
        {"none", kDependsComputed | kDependsSummaryNoDef, kDependsComputed | kDependsSummaryNoDef},
        {"found set", kDependsComputed | kDependsPlain, kDependsComputed | kDependsPlain},
        {"band", kDependsComputed, kDependsComputed},
    };
    for (const Case& c : cases) {
        FieldRecord& total = doc_->calcTable->fields[0];
        FldFreeContents(&total);  // only the definition is rebuilt below
        total.formula = Compile("Sum(A)", 1);
        if (std::strcmp(c.summarises, "none") != 0) {
            auto* definition = static_cast<uint8_t*>(SubAlloc(kZeroFill, 8, doc_->segment));
            bytes::Put16(definition, std::strcmp(c.summarises, "band") == 0 ? 3 : 0);  // a view
            bytes::Put16(definition + 2, 1);                                            // a part
            total.summaryDefinition = definition;
        }
        ASSERT_EQ(DocRebuildFieldInfo(doc_), 1) << c.summarises;
        EXPECT_EQ(Flags(1) & kDependsBuilt, c.total) << c.summarises;
        EXPECT_EQ(Flags(2) & kDependsBuilt, c.share) << c.summarises;
        EXPECT_EQ(Flags(3) & kDependsBuilt, 0) << c.summarises;
        // The summary is first in the order; its referrer counts as one now.
        EXPECT_EQ(Order(kTableCalculated), (std::vector<uint16_t>{1, 2, 3})) << c.summarises;
        EXPECT_TRUE(FormulaIsSummary(doc_->calcTable->fields[1].formula)) << c.summarises;
        EXPECT_FALSE(FormulaSummarisesRecords(doc_->calcTable->fields[1].formula)) << c.summarises;
        EXPECT_FALSE(FormulaIsSummary(doc_->calcTable->fields[2].formula)) << c.summarises;
    }
    // A mark set outside on the summary makes the extra bit follow to its referrer.
    uint8_t* total = doc_->calcTable->fields[0].formula;
    bytes::Put16(total + kFormulaFlagsWordAt, kDependsOutside);
    ASSERT_EQ(DocRebuildFieldInfo(doc_), 1);
    EXPECT_EQ(Flags(1) & kDependsExtra, kDependsExtra);
    EXPECT_EQ(Flags(2) & kDependsExtra, kDependsExtra);
}

// A formula over a plain one is based on its table; once the other sums
// records the rebuild leaves it no base table (it is not a value of one
// record), and gives the table back when the other is plain again.
TEST_F(CalcOrder, AFormulaOverASummaryKeepsNoBaseTable) {
    Fields(DocGetTable(doc_, 1), {"A"});
    Calculated({{"INNER", "A * 2"}, {"OUTER", "INNER + 1"}});
    const uint32_t outer = MakeFieldId(kTableCalculated, 2);
    for (const char* inner : {"A * 3", "Sum(A)", "A * 4"}) {
        FieldRecord& field = doc_->calcTable->fields[0];
        FormulaFree(field.formula);
        field.formula = Compile(inner, 1);
        ASSERT_EQ(DocRebuildFieldInfo(doc_), 1) << inner;
        const bool summary = std::strcmp(inner, "Sum(A)") == 0;
        EXPECT_EQ(FldOwnerTable(doc_, outer), summary ? 0 : 1) << inner;
        EXPECT_EQ(FormulaIsSummary(doc_->calcTable->fields[1].formula), summary) << inner;
    }
}

// An auto-enter formula is based on its table while it reads plain values.
// When its own formula changes to read a summary, or the calculated field
// it reads turns into one, the rebuild takes the base table away; when
// plain again, it gives it back.
TEST_F(CalcOrder, AnAutoEnterFormulaOverASummaryKeepsNoBaseTable) {
    Fields(DocGetTable(doc_, 1), {"PRICE", "QTY"});
    Calculated({{"INNER", "QTY * 2"}});
    FieldRecord& price = DocGetTable(doc_, 1)->fields[0];
    price.optionFlags |= kFieldHasAutoEnter;
    struct Case {
        const char* own;    // PRICE's auto-enter formula
        const char* inner;  // the calculated field it may read
        uint16_t base;
    };
    const Case cases[] = {
        {"QTY * 3", "QTY * 2", 1},   {"Sum(QTY) + 1", "QTY * 2", 0}, {"QTY * 3", "QTY * 2", 1},
        {"INNER + 1", "QTY * 2", 1}, {"INNER + 1", "Sum(QTY)", 0},   {"INNER + 1", "QTY * 4", 1},
    };
    std::string last;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " over " + c.inner);
        // The auto-enter block is replaced only when its text changes, as
        // an applied definition would; a change of INNER alone keeps it.
        if (last != c.own) {
            AutoEnterFree(static_cast<AutoEnterRecord*>(price.autoEnter));
            uint8_t* formula = Compile(c.own, 1);
            price.autoEnter = AutoEnterNew(kAutoCreationFormula, formula, doc_->segment);
            FormulaFree(formula);
            last = c.own;
        }
        FieldRecord& inner = doc_->calcTable->fields[0];
        FormulaFree(inner.formula);
        inner.formula = Compile(c.inner, 1);
        ASSERT_EQ(DocRebuildFieldInfo(doc_), 1);
        EXPECT_EQ(FormulaBaseTable(AutoEnterGet(&price)->formula), c.base);
    }
}

// Every table is ordered, after the calculated table whose flags their
// auto-enter formulas read.
TEST_F(CalcOrder, TheDocumentRebuildOrdersEveryTable) {
    Fields(DocGetTable(doc_, 1), {"PRICE", "QTY", "NET"});
    AddTable("lines");
    Fields(DocGetTable(doc_, 2), {"X", "Y"});
    Calculated({{"TOTAL", "Sum(QTY)"}});
    // PRICE (first) is entered from QTY (second) and the summary.
    uint8_t* formula = Compile("QTY * TOTAL", 1);
    FieldRecord& price = DocGetTable(doc_, 1)->fields[0];
    price.autoEnter = AutoEnterNew(kAutoCreationFormula, formula, doc_->segment);
    price.optionFlags |= kFieldHasAutoEnter;
    FormulaFree(formula);
    ASSERT_EQ(DocRebuildFieldInfo(doc_), 1);
    EXPECT_EQ(Order(1), (std::vector<uint16_t>{2, 1, 3}));
    EXPECT_EQ(Order(2), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(Order(kTableCalculated), (std::vector<uint16_t>{1}));
    EXPECT_EQ(FormulaDependencyFlags(AutoEnterGet(&price)->formula) & kDependsBuilt,
              kDependsComputed | kDependsSummaryNoDef);
    EXPECT_EQ(DocRebuildFieldInfo(nullptr), 0);
}

}  // namespace
