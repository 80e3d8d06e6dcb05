// Editability decisions over a document kept in memory: find mode, browse
// mode, entry options by record state and new related records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "calc_order.h"
#include "editability.h"
#include "field_values.h"
#include "joins.h"
#include "measurements.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "test_documents.h"
#include "vlmrexpr.h"

using namespace fields;
using namespace schema;

namespace {

// Asks one question, whether a field may be edited and if not why, against a document built in
// memory. The fixture makes two tables, calculated and variable fields and a join from ID to
// OWNER, and each test then changes flags on those records before asking again. Find and Browse
// prepare the question, and Refusal passes it on and returns the reason, 0 meaning editable. The
// preference reader is installed before the document is created and removed after it is destroyed.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

class Editability : public ::testing::Test {
protected:
    void SetUp() override {
        SetPreferenceReader(&DefaultPreference);
        doc_ = DocCreate("edit", 0);
        ASSERT_NE(doc_, nullptr);
        fieldtest::AddTable(doc_, "items");
        // The fifth value carries the entry option: 2 makes OLD ONLY refuse new records, 4 makes
        // NEW ONLY refuse existing ones.
        fieldtest::SetFields(DocGetTable(doc_, 1), {{"NAME", kTypeText}, {"PHOTO", kTypePicture}, {"NOTES", kTypeMemo},
                                      {"OLD ONLY", kTypeText, 0, -1, 2}, {"NEW ONLY", kTypeText, 0, -1, 4}, {"ID", kTypeNumber}});
        fieldtest::SetFields(DocGetTable(doc_, 2), {{"OWNER", kTypeNumber}, {"ITEM", kTypeText}});
        fieldtest::SetFields(doc_->calcTable, {{"TOTAL", kTypeNumber}, {"NO FORMULA", kTypeNumber}});
        fieldtest::SetFields(doc_->variableTable, {{"COUNTER", kTypeNumber}});
        // Only TOTAL gets a formula; NO FORMULA stays without one, so find mode reports it as no
        // field. The zeroed block means TOTAL starts with no dependency flags.
        doc_->calcTable->fields[0].formula = static_cast<uint8_t*>(SubAlloc(kZeroFill, kFormulaHeadSize + 2, doc_->segment));
        join_ = static_cast<uint16_t>(joins::JoinNew(doc_));
        joins::JoinSetTables(doc_, join_, 1, 0, 2, 0);
        // The pair needs its join and both table sides set first, and the matrix is built last,
        // from the finished join.
        ASSERT_EQ(joins::JoinAddFieldPair(doc_, join_, MakeFieldId(1, 6), MakeFieldId(2, 1)), 0);
        ASSERT_EQ(joins::JoinBuildMatrix(doc_), 1);
    }
    void TearDown() override {
        DocDestroy(doc_, 1);
        SetPreferenceReader(nullptr);
    }
    int Refusal(uint32_t id, EditQuestion q) {
        uint16_t table = 0;
        return FldEditRefusal(doc_, id, q, &table);
    }
    static EditQuestion Find() {
        EditQuestion q;
        q.findMode = true;
        return q;
    }
    // State 0 means no row: hasRow is false and recordState falls back to 1. That is why OLD ONLY
    // is accepted with state 0 but refused with states 3 and 4.
    static EditQuestion Browse(uint8_t state = 0, bool refuse = false) {
        EditQuestion q;
        q.hasRow = state != 0;
        q.recordState = state ? state : 1;
        q.refuse = refuse;
        q.mainTable = 1;
        return q;
    }
    DocumentRecord* doc_ = nullptr;
    uint16_t join_ = 0;
};

TEST_F(Editability, FindModeLooksAtTheKindOfField) {
    const uint32_t total = MakeFieldId(kTableCalculated, 1);
    uint8_t* formula = doc_->calcTable->fields[0].formula;
    struct Case {
        uint32_t id;
        uint16_t formulaFlags;
        uint32_t variableFlags;
        int refusal;
    } cases[] = {
        {MakeFieldId(1, 1), 0, 0, 0},
        {MakeFieldId(1, 2), 0, 0, kFindPicture},
        {MakeFieldId(1, 3), 0, 0, 0},
        {total, 0, 0, 0},
        {total, kDependsVisiting, 0, kFindCycle},
        {total, kDependsExtra | kDependsComputed, 0, kFindComputedDependency},
        {MakeFieldId(kTableCalculated, 2), 0, 0, kEditNoField},
        {MakeFieldId(kTableVariable, 1), 0, 0, kFindVariable},
        {MakeFieldId(kTableVariable, 1), 0, 0x20, kFindComputedVariable},
        {kNoFieldId, 0, 0, kEditNoField},
    };
    for (const Case& c : cases) {
        // Both flag values are written for each case, so a row with zeros also clears what the row
        // before it left behind.
        formula[kFormulaFlagsWordAt] = static_cast<uint8_t>(c.formulaFlags);
        doc_->variableTable->fields[0].flags = c.variableFlags;
        EXPECT_EQ(Refusal(c.id, Find()), c.refusal) << std::hex << c.id << " " << c.formulaFlags;
    }
}

TEST_F(Editability, BrowseModeFollowsDocumentTableAndEntryOptions) {
    struct Case {
        uint32_t id;
        uint8_t state;
        bool refuse;
        int refusal;
    } cases[] = {
        {MakeFieldId(1, 1), 0, false, 0},
        {MakeFieldId(1, 1), 1, true, kEditRefused},
        {MakeFieldId(kTableCalculated, 1), 1, false, kEditCalculated},
        {MakeFieldId(1, 4), 3, false, kEditExistingOnly},
        {MakeFieldId(1, 4), 4, false, kEditExistingOnly},
        {MakeFieldId(1, 4), 1, false, 0},
        {MakeFieldId(1, 5), 1, false, kEditNewOnly},
        {MakeFieldId(1, 5), 3, false, 0},
        {MakeFieldId(1, 4), 0, false, 0},  // without a row nothing is known of the record
        {MakeFieldId(kTableVariable, 1), 1, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.id, Browse(c.state, c.refuse)), c.refusal) << std::hex << c.id;

    // This mark locks only the memo and picture fields; the text field of the same table stays
    // editable.
    DocGetTable(doc_, 1)->accessMarks = 0x4000;
    EXPECT_EQ(Refusal(MakeFieldId(1, 3), Browse(1)), kEditMemoLocked);
    EXPECT_EQ(Refusal(MakeFieldId(1, 2), Browse(1)), kEditPictureLocked);
    EXPECT_EQ(Refusal(MakeFieldId(1, 1), Browse(1)), 0);
    DocGetTable(doc_, 1)->accessMarks = 0x8000;
    // Starts at 0 so that the 1 checked below must have been written by the call.
    uint16_t table = 0;
    EXPECT_EQ(FldEditRefusal(doc_, MakeFieldId(1, 1), Browse(1), &table), kEditReadOnlyTable);
    EXPECT_EQ(table, 1);
    DocGetTable(doc_, 1)->accessMarks = 0;
    DocGetTable(doc_, 1)->tableFlags = kTableReadOnly;
    EXPECT_EQ(Refusal(MakeFieldId(1, 1), Browse(1)), kEditReadOnlyTable);
    // The table is still read-only here, so the changed answer shows that the temporary-tables
    // refusal is tested first. Allowing edits of temporary tables then brings the read-only
    // refusal back.
    doc_->optionBits |= kDocTemporaryTables;
    EXPECT_EQ(Refusal(MakeFieldId(1, 1), Browse(1)), kEditTemporaryTables);
    doc_->optionBits |= kDocOptionEditTemporary;
    EXPECT_EQ(Refusal(MakeFieldId(1, 1), Browse(1)), kEditReadOnlyTable);
}

TEST_F(Editability, ANewRelatedRecordNeedsAJoinThatCreatesRecords) {
    // The field lies in table 2 while the question's main table is 1, so it is reached through the
    // join. State 2 is refused until the join may create records; state 1 passes without that.
    const uint32_t item = MakeFieldId(2, 2);
    EXPECT_EQ(Refusal(item, Browse(2)), kEditNoCreateThroughJoin);
    EXPECT_EQ(Refusal(item, Browse(1)), 0);
    // Same tables as in SetUp; only the flags of the second side change, from 0 to 0x02.
    joins::JoinSetTables(doc_, join_, 1, 0, 2, 0x02);
    EXPECT_EQ(Refusal(item, Browse(2)), 0);
    // A calculated key on the related side cannot be filled in.
    joins::JoinGet(doc_, join_)->sideB.fieldIds[0] = MakeFieldId(kTableCalculated, 1);
    EXPECT_EQ(Refusal(item, Browse(2)), kEditCalculatedJoinKey);
}

}  // namespace
