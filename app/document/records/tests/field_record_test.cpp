// Field records and the CALCTABLE section.
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "doc_fixture.h"
#include "doc_layout.h"
#include "field_record.h"
#include "section_records.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

using namespace docrecords;
using docfile_test::DocFileTest;
using doctest_sections::LeaveSection;

namespace {

// Every preference has the default its caller passes in, so the tests do not depend on settings.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

// Fields are built in `doc_`, written to a CALCTABLE section and read into `other_`. As the two
// documents have their own segments, equal contents show that the data went through the file.
class FieldRecords : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        // The records layer also keeps the file version in a global context. It is set to the
        // current one here and has to be put back by whatever changes it.
        DocContext().fileVersion = docfile::kVersionCurrent;
        schema::SetPreferenceReader(&DefaultPreference);
        doc_ = schema::DocCreate("fields", 0);
        other_ = schema::DocCreate("read", 0);
        LeaveSection();
        ASSERT_EQ(CreateSectionHeader("CALCTABLE"), 0);
        ASSERT_EQ(DocOpenSectionStorage("CALCTABLE"), 0);
    }
    void TearDown() override {
        // The contents of the scratch fields lie in the segments of the two documents, so they
        // must be freed before the documents are destroyed.
        for (FieldRecord& f : scratch_) schema::FldFreeContents(&f);
        for (DocumentRecord* d : {doc_, other_}) schema::DocDestroy(d, 1);
        schema::SetPreferenceReader(nullptr);
        DocFileTest::TearDown();
    }
    // A compiled formula block of `text` in the document's segment.
    uint8_t* Formula(const char* text, uint16_t baseTable) {
        uint8_t code[256];
        // Goes in as the room in `code` and comes out as the number of bytes the parser produced.
        uint32_t length = sizeof code;
        uint32_t errorAt = 0;
        EXPECT_EQ(exprParse(text, &length, code, nullptr, nullptr, &errorAt, nullptr), 0);
        // The block starts with the base table number, has the code length at kFormulaCodeLengthAt
        // and the code itself from kFormulaHeadSize on. It must come from the document's segment
        // because the field that receives it frees it as its own.
        auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + length, doc_->segment));
        bytes::Put16(block, baseTable);
        bytes::Put16(block + kFormulaCodeLengthAt, static_cast<uint16_t>(length));
        std::memcpy(block + kFormulaHeadSize, code, length);
        return block;
    }
    // Calculated fields of doc_ with the given names.
    void SetCalcFields(const std::vector<std::string>& names) {
        TableRecord* calc = doc_->calcTable;
        // The contents go first: once the array is released, the pointers to formulas and texts in
        // it are lost.
        for (uint16_t i = 0; i < calc->fieldCount; ++i) schema::FldFreeContents(&calc->fields[i]);
        dfreeGFixed(calc->fields);
        calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * names.size()));
        calc->fieldCount = static_cast<uint16_t>(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            FieldRecord& f = calc->fields[i];
            std::strcpy(f.name, names[i].c_str());
            f.dataType = kValueNumber;
            // -1 stands for a number without fixed places; 0 would be a real setting.
            f.decimals = -1;
            f.formula = Formula("1+2", 1);
        }
    }
    // Writes one field record as record `id` and reads it back into out.
    int RoundTrip(FieldRecord& in, FieldRecord& out, FieldLayout layout, uint32_t* length, uint16_t position = 0) {
        uint32_t id = 0;
        EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
        // The size must be asked for before writing. FldRecordSize also brings the field's option
        // bits into line with what the field holds, and the record length has to agree with the
        // bytes that follow.
        const uint32_t size = FldRecordSize(&in, layout);
        EXPECT_EQ(DocBeginRecord(size, docfile::kRecCalcField), 0);
        if (int s = FldWriteRecord(&in, position, layout)) return s;
        EXPECT_EQ(DocOpenRecordStream(id), 0);
        uint16_t type = 0;
        EXPECT_EQ(DocReadRecordHeader(length, &type), 0);
        EXPECT_EQ(*length, size);
        uint16_t pos = 0;
        // The older layout is read as version 0x8000012E. The same number goes into the context
        // and the argument, so both agree during the read, and the context is restored straight
        // after it.
        const uint32_t version = layout == FieldLayout::kCurrent ? docfile::kVersionCurrent : 0x8000012Eu;
        DocContext().fileVersion = version;
        const int s = FldReadRecord(&out, &pos, other_->segment, version);
        DocContext().fileVersion = docfile::kVersionCurrent;
        // Checked whatever the read returned, so this helper suits only records that are expected
        // to be read to their end.
        EXPECT_EQ(DocCheckRecordComplete(), 0);
        return s;
    }
    DocumentRecord* doc_ = nullptr;
    DocumentRecord* other_ = nullptr;
    // Held by the fixture so that TearDown frees the contents even when an ASSERT leaves a test
    // early.
    std::vector<FieldRecord> scratch_ = std::vector<FieldRecord>(8);
};

// "Total" takes 7 bytes with its length word. A number in the current layout needs 7 + 16 + 2 = 25
// bytes, a text 23 because it has no decimals word, and a number in the previous layout 23 because
// its fixed part has 14 bytes.
TEST_F(FieldRecords, DecimalsAndLayouts) {
    struct Case {
        const char* name;
        uint32_t type;
        int32_t decimals;
        FieldLayout layout;
        uint32_t length;  // name "Total" counts 7
        int32_t readDecimals;
    };
    const std::vector<Case> cases = {
        {"number, kept from the file", kValueNumber, -2, FieldLayout::kCurrent, 7 + 16 + 2, -2},
        {"number, not fixed", kValueNumber, -1, FieldLayout::kCurrent, 7 + 16 + 2, -1},
        {"number, 3 places", kValueNumber, 3, FieldLayout::kCurrent, 7 + 16 + 2, 3},
        {"text has no decimals word", kValueText, 3, FieldLayout::kCurrent, 7 + 16, 0},
        {"previous layout, two bytes shorter", kValueNumber, -2, FieldLayout::kPrevious, 7 + 14 + 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldRecord in{};
        FieldRecord out{};
        std::strcpy(in.name, "Total");
        in.dataType = c.type;
        in.decimals = c.decimals;
        in.width = 12;
        in.storageSize = 40;
        in.engineFieldNumber = 5;
        in.flags = 0x1234;
        uint32_t length = 0;
        ASSERT_EQ(RoundTrip(in, out, c.layout, &length), 0);
        EXPECT_EQ(length, c.length);
        // The text case goes in with 3 decimals and must come back with 0, since nothing in its
        // record carries them.
        EXPECT_EQ(out.decimals, c.readDecimals);
        EXPECT_EQ(out.dataType, c.type);
        EXPECT_EQ(out.width, 12u);
        EXPECT_EQ(out.storageSize, 40);
        EXPECT_EQ(out.engineFieldNumber, 5u);
        EXPECT_EQ(out.flags, 0x1234u);
        EXPECT_STREQ(out.name, "Total");
    }
}

// The option bits announce the sub-records that follow, so a bit without its data would make a
// reader take the next bytes for something else. FldRecordSize therefore sets and clears them from
// the pointers the field really has.
TEST_F(FieldRecords, SubRecordBitsFollowWhatTheFieldHolds) {
    FieldRecord& f = scratch_[0];
    std::strcpy(f.name, "Note");
    f.dataType = kValueText;
    f.text = schema::DocHeapStrDup("hello", doc_->segment);
    // The formula and summary bits are stale on purpose: both pointers are null. The bit 0x0001
    // describes no sub-record and must survive.
    f.optionFlags = kFldTextNotStored | kFldHasFormula | kFldHasSummary | 0x0001;
    f.flags = kFldHasOptionA;
    // A text not stored: no text bit, no text bytes; stale bits and flags cleared.
    EXPECT_EQ(FldRecordSize(&f, FieldLayout::kCurrent), 6u + 16);
    EXPECT_EQ(f.optionFlags, kFldTextNotStored | 0x0001);
    EXPECT_EQ(f.flags, 0u);
    // Without the "not stored" bit the same text counts: "hello" adds 5 + 3 bytes, 30 in all, and
    // the text bit appears by itself.
    f.optionFlags = 0;
    EXPECT_EQ(FldRecordSize(&f, FieldLayout::kCurrent), 6u + 16 + 5 + 3);
    EXPECT_EQ(f.optionFlags, kFldHasText);
    // Sub-records whose owner has no codec installed are never written without them.
    int dummy = 0;
    f.autoEnter = &dummy;
    // A size of 0 reports that the field cannot be written, and writing it anyway gives -2. A
    // field is refused as a whole instead of losing a part silently.
    EXPECT_EQ(FldRecordSize(&f, FieldLayout::kCurrent), 0u);
    EXPECT_EQ(FldWriteRecord(&f, 0, FieldLayout::kCurrent), -2);
    // The pointer leads to a local variable, so it has to be cleared before TearDown frees the
    // contents of the scratch fields.
    f.autoEnter = nullptr;
}

// All optional parts are present at once, so a part read with the wrong size would spoil those
// after it.
TEST_F(FieldRecords, CalculatedFieldCarriesFormulaSummaryAndTypedText) {
    FieldRecord& in = scratch_[0];
    FieldRecord& out = scratch_[1];
    std::strcpy(in.name, "Sum");
    in.dataType = kValueNumber;
    in.formula = Formula("4*5+1", 3);
    in.summaryDefinition = SubAlloc(schema::kZeroFill, kSummarySize, doc_->segment);
    std::memcpy(in.summaryDefinition, "\x01\x00\x02\x00\x10\x20\x30\x40", kSummarySize);
    in.typedText = schema::DocNewNumberedString(77, "units", doc_->segment);
    uint32_t length = 0;
    ASSERT_EQ(RoundTrip(in, out, FieldLayout::kCurrent, &length, 4), 0);
    const uint16_t code = bytes::Get16(in.formula + kFormulaCodeLengthAt);
    // Name, fixed part and decimals word take 5 + 16 + 2 = 23 bytes. Formula, summary and typed
    // text add 25 more plus the code, whose length depends on the parser and is thus taken from
    // the block.
    EXPECT_EQ(length, 5u + 16 + 2 + code + 6 + 8 + 5 + 6);
    ASSERT_NE(out.formula, nullptr);
    EXPECT_EQ(bytes::Get16(out.formula + kFormulaCodeLengthAt), code);
    EXPECT_EQ(std::memcmp(out.formula + kFormulaHeadSize, in.formula + kFormulaHeadSize, code), 0);
    ASSERT_NE(out.summaryDefinition, nullptr);
    EXPECT_EQ(std::memcmp(out.summaryDefinition, in.summaryDefinition, kSummarySize), 0);
    ASSERT_NE(out.typedText, nullptr);
    // The typed text block is a 16-bit number followed directly by the terminated string, hence
    // the offset of 2 below.
    EXPECT_EQ(bytes::Get16(static_cast<uint8_t*>(out.typedText)), 77u);
    EXPECT_STREQ(static_cast<char*>(out.typedText) + 2, "units");
}

TEST_F(FieldRecords, AFormulaThatIsNotWholeCodeIsRefused) {
    // The code of "4*5+1" cut before its last operation: readers that walk
    // the formula later would run past it.
    FieldRecord& in = scratch_[0];
    FieldRecord& out = scratch_[1];
    std::strcpy(in.name, "Cut");
    in.dataType = kValueNumber;
    in.formula = Formula("4*5+1", 3);
    const uint16_t code = bytes::Get16(in.formula + kFormulaCodeLengthAt);
    // Guards the subtraction below: a code of 2 bytes or fewer would leave nothing or wrap round.
    ASSERT_GT(code, 2);
    // Only the length word shrinks; the code bytes stay where they are. Size and writer go by this
    // word, so the record is well formed and just its formula is cut.
    bytes::Put16(in.formula + kFormulaCodeLengthAt, static_cast<uint16_t>(code - 2));
    ASSERT_FALSE(exprCodeFits(in.formula + kFormulaHeadSize, code - 2u));
    // Written out by hand because RoundTrip expects the record to be consumed whole, which a
    // refused one need not be.
    uint32_t id = 0;
    ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
    ASSERT_EQ(DocBeginRecord(FldRecordSize(&in, FieldLayout::kCurrent), docfile::kRecCalcField), 0);
    // The writer takes the cut formula without complaint; it is the reader that must check the
    // code before it hands it on.
    ASSERT_EQ(FldWriteRecord(&in, 0, FieldLayout::kCurrent), 0);
    ASSERT_EQ(DocOpenRecordStream(id), 0);
    uint32_t length = 0;
    uint16_t type = 0, pos = 0;
    ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
    EXPECT_EQ(FldReadRecord(&out, &pos, other_->segment, docfile::kVersionCurrent), -1);
    // The field must not keep the rejected block, neither for later users nor for the freeing in
    // TearDown.
    EXPECT_EQ(out.formula, nullptr);
}

// The position word in a record, not its place in the directory, decides where the field goes.
// "Third" is the first record but carries 2, so it must end up last.
TEST_F(FieldRecords, CalcTableFieldsLandAtTheirPositions) {
    // Records in directory order carry position words 2, 0, 1.
    SetCalcFields({"Third", "First", "Second"});
    const uint16_t positions[] = {2, 0, 1};
    for (uint16_t i = 0; i < 3; ++i) {
        uint32_t id = 0;
        FieldRecord* f = &doc_->calcTable->fields[i];
        ASSERT_EQ(DocAddNamedDirEntry(&id, static_cast<uint16_t>(i + 1), f->name, positions[i]), 0);
        ASSERT_EQ(DocBeginRecord(FldRecordSize(f, FieldLayout::kCurrent), docfile::kRecCalcField), 0);
        ASSERT_EQ(FldWriteRecord(f, positions[i], FieldLayout::kCurrent), 0);
    }
    LeaveSection();
    ASSERT_EQ(DocReadCalcTable(other_, docfile::kVersionCurrent), 0);
    ASSERT_EQ(other_->calcTable->fieldCount, 3);
    EXPECT_STREQ(other_->calcTable->fields[0].name, "First");
    EXPECT_STREQ(other_->calcTable->fields[1].name, "Second");
    EXPECT_STREQ(other_->calcTable->fields[2].name, "Third");
    // The formula must move with its field and not stay in directory order.
    EXPECT_NE(other_->calcTable->fields[2].formula, nullptr);
}

// The writer creates the whole section itself and reports each record in `entries`, whose value is
// the field's position: "B" gets 1.
TEST_F(FieldRecords, CalcTableWrittenAnewRoundTrips) {
    SetCalcFields({"A", "B"});
    DocDirectoryEntry entries[2];
    LeaveSection();
    ASSERT_EQ(DocWriteCalcTable(doc_, entries), 0);
    EXPECT_STREQ(entries[1].name, "B");
    EXPECT_EQ(entries[1].value, 1u);
    uint16_t count = 0;
    DocDirectoryEntry* directory = nullptr;
    LeaveSection();
    ASSERT_EQ(DocReadSectionDirectory("CALCTABLE", &count, &directory), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(directory[0].name, "A");
    // The entries handed back must be the same as those on disk, as later writes find a record by
    // its id.
    EXPECT_EQ(directory[1].recordId, entries[1].recordId);
    delete[] directory;
    LeaveSection();
    ASSERT_EQ(DocReadCalcTable(other_, docfile::kVersionCurrent), 0);
    ASSERT_EQ(other_->calcTable->fieldCount, 2);
    EXPECT_STREQ(other_->calcTable->fields[1].name, "B");
    // Both blocks have the same layout, so comparing the length word and then that many bytes
    // covers the whole code.
    const uint8_t* written = doc_->calcTable->fields[1].formula;
    const uint8_t* read = other_->calcTable->fields[1].formula;
    ASSERT_NE(read, nullptr);
    const uint16_t code = bytes::Get16(written + kFormulaCodeLengthAt);
    ASSERT_EQ(bytes::Get16(read + kFormulaCodeLengthAt), code);
    EXPECT_EQ(std::memcmp(read + kFormulaHeadSize, written + kFormulaHeadSize, code), 0);
}

TEST_F(FieldRecords, DamagedPositionsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint16_t> positions;
    };
    // Two records allow the positions 0 and 1 only. With 5 the field would land outside the array,
    // and with 1 twice one field would overwrite another and leave place 0 empty.
    const std::vector<Case> cases = {{"position past the count", {0, 5}}, {"position taken twice", {1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeaveSection();
        // Each case needs a fresh section, or the records of the case before would be counted too.
        ASSERT_EQ(CreateSectionHeader("CALCTABLE"), 0);
        ASSERT_EQ(DocOpenSectionStorage("CALCTABLE"), 0);
        SetCalcFields({"A", "B"});
        for (uint16_t i = 0; i < 2; ++i) {
            uint32_t id = 0;
            FieldRecord* f = &doc_->calcTable->fields[i];
            // The directory entry carries the proper position `i`; just the word inside the record
            // is damaged, so it is that word the reader has to check.
            ASSERT_EQ(DocAddNamedDirEntry(&id, static_cast<uint16_t>(i + 1), f->name, i), 0);
            ASSERT_EQ(DocBeginRecord(FldRecordSize(f, FieldLayout::kCurrent), docfile::kRecCalcField), 0);
            ASSERT_EQ(FldWriteRecord(f, c.positions[i], FieldLayout::kCurrent), 0);
        }
        const uint16_t before = other_->calcTable->fieldCount;
        LeaveSection();
        EXPECT_EQ(DocReadCalcTable(other_, docfile::kVersionCurrent), -1);
        // A refused section must leave the document's own calculated table with the fields it had.
        EXPECT_EQ(other_->calcTable->fieldCount, before);
    }
}

}  // namespace

// Only what changed is written again: a deleted field's record goes, a
// changed one is rewritten in place (its count grows), one that moved up
// is written with its new position, a new one is added, others stay.
TEST_F(FieldRecords, CalcTableChangesWrittenInPlace) {
    SetCalcFields({"A", "B", "C", "D"});
    LeaveSection();
    // The entries are optional, so null is passed here. The write also notes each record's id in
    // its field, which is what the later update goes by.
    ASSERT_EQ(DocWriteCalcTable(doc_, nullptr), 0);
    TableRecord* calc = doc_->calcTable;
    // Taken before the fields are moved about, because afterwards the indexes no longer name the
    // same fields.
    const uint32_t idB = calc->fields[1].recordId, idC = calc->fields[2].recordId, idD = calc->fields[3].recordId;
    ASSERT_NE(idB, 0u);
    // B is edited, A deleted (B..D move up), E is new; D is then moved back by hand to stay put.
    calc->fields[1].width = 9;
    calc->fields[1].changedFlags = 0x01;
    // A's contents must be freed before its place is overwritten; the assignment below copies
    // pointers and would lose them.
    schema::FldFreeContents(&calc->fields[0]);
    FieldRecord d = calc->fields[3];
    calc->fields[0] = calc->fields[1];
    calc->fields[1] = calc->fields[2];
    // After the move, places 1 and 2 both point to C's contents. Clearing place 2 leaves one
    // owner, so nothing is freed twice, and it also removes C's record id, so E counts as new.
    calc->fields[2] = FieldRecord{};
    std::strcpy(calc->fields[2].name, "E");
    calc->fields[2].dataType = kValueText;
    calc->fields[2].formula = Formula("1", 1);
    calc->fields[3] = d;  // D keeps position 3
    DocDirectoryEntry entries[4];
    LeaveSection();
    ASSERT_EQ(DocWriteCalcTableChanges(doc_, entries), 0);
    EXPECT_EQ(entries[0].recordId, idB);
    // B was both edited and moved from 1 to 0, yet its count grows by one only: it is rewritten
    // once for both reasons.
    EXPECT_EQ(entries[0].changeCount, 1u);
    EXPECT_EQ(entries[1].recordId, idC);
    EXPECT_EQ(entries[1].changeCount, 1u);  // moved from 2 to 1
    // E gets a new id above all earlier ones; the id of the deleted A is not used again.
    EXPECT_GT(entries[2].recordId, idD);    // E added
    EXPECT_EQ(entries[2].changeCount, 0u);
    EXPECT_EQ(entries[3].recordId, idD);
    EXPECT_EQ(entries[3].changeCount, 0u);  // untouched

    uint16_t count = 0;
    DocDirectoryEntry* directory = nullptr;
    LeaveSection();
    ASSERT_EQ(DocReadSectionDirectory("CALCTABLE", &count, &directory), 0);
    EXPECT_EQ(count, 4);  // A's record is gone
    delete[] directory;
    LeaveSection();
    ASSERT_EQ(DocReadCalcTable(other_, docfile::kVersionCurrent), 0);
    ASSERT_EQ(other_->calcTable->fieldCount, 4);
    // The order follows the array after the changes, although E's record was added last and the
    // others kept their old ids.
    const char* names[] = {"B", "C", "E", "D"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(other_->calcTable->fields[i].name, names[i]);
    EXPECT_EQ(other_->calcTable->fields[0].width, 9u);
    // The change count must survive the file, since B's next rewrite counts on from it.
    EXPECT_EQ(other_->calcTable->fields[0].changeCount, 1u);
}
