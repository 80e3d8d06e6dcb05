// Field definitions in the document file: auto-enter and validation
// records written and read back, field definitions of every file layout,
// and damaged definitions that must end with a status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "auto_enter.h"
#include "doc_fixture.h"
#include "doc_layout.h"
#include "field_definition.h"
#include "platform/mempool.h"
#include "qengine.h"
#include "schema.h"
#include "validation.h"
#include "vlmrexpr.h"

using namespace schema;
using docfile_test::DocFileTest;

namespace {

// Checks the readers and writers of auto-enter, validation and field definitions against records
// in a real document file. A test either writes records with the library's own writers or spells
// out the stored bytes with the little-endian builder, then reads them back under a chosen file
// version and compares the fields. The fixture creates a document with an open TABLE section for
// each test and installs this preference reader, which hands back the value it is given. Its
// helpers write under the current version and switch to the version under test only after the
// record header has been read.
uint32_t DefinitionsPreference(int, uint32_t value) { return value; }

// Little-endian payload bytes.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& U8(uint8_t x) { v.push_back(x); return *this; }
    // The low byte goes first, so 0x1234 is stored as 34 12; U32 builds on this and puts its low
    // half first.
    Bytes& U16(uint16_t x) { U8(x & 0xFF); return U8(x >> 8); }
    Bytes& U32(uint32_t x) { U16(x & 0xFFFF); return U16(x >> 16); }
    Bytes& Raw(const void* p, size_t n) { v.insert(v.end(), (const uint8_t*)p, (const uint8_t*)p + n); return *this; }
    // The 16-bit length counts the characters only. A terminating zero is stored just when the
    // string itself contains one, as with std::string("note", 5).
    Bytes& Str(const std::string& s) { U16(static_cast<uint16_t>(s.size())); return Raw(s.data(), s.size()); }
};

class Definitions : public DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        SetPreferenceReader(&DefinitionsPreference);
        // The document has to exist before its section: the header is created next, then the
        // section's storage is opened for the records the tests add.
        doc_ = DocCreate("definitions", 0);
        ASSERT_NE(doc_, nullptr);
        ASSERT_EQ(CreateSectionHeader("TABLE"), 0);
        ASSERT_EQ(DocOpenSectionStorage("TABLE"), 0);
    }
    void TearDown() override {
        // The field's blocks go while the document still exists, because blocks read into the
        // field, such as its formula, lie in the document's segment.
        FldFreeContents(&field_);
        DocDestroy(doc_, 1);
        SetPreferenceReader(nullptr);
        DocFileTest::TearDown();
    }
    // Writes a record of `length` payload bytes through `write`, then opens
    // it for reading as a file of `version`.
    template <typename Write>
    void Record(uint32_t length, uint32_t version, Write write) {
        uint32_t id = 0;
        // Set again on each call, since the previous record left the context at the version it was
        // testing.
        DocContext().fileVersion = docfile::kVersionCurrent;
        ASSERT_EQ(DocAddDirEntry(&id, 0), 0);
        ASSERT_EQ(DocBeginRecord(length, docfile::kRecTable), 0);
        write();
        ASSERT_EQ(DocOpenRecordStream(id), 0);
        uint32_t read = 0;
        uint16_t type = 0;
        // The header must give back the length the record was begun with, so a test starts from a
        // sound record and at the first payload byte.
        ASSERT_EQ(DocReadRecordHeader(&read, &type), 0);
        ASSERT_EQ(read, length);
        // Changed last: the record and its header are written and read under the current version,
        // and only the payload is read as the older one.
        DocContext().fileVersion = version;
    }
    void Payload(const Bytes& b, uint32_t version) {
        Record(static_cast<uint32_t>(b.v.size()), version, [&] { ASSERT_EQ(DocWriteBytes(b.v.data(), b.v.size()), 0); });
    }
    // A compiled formula block of `code` with a result type.
    uint8_t* Formula(uint32_t resultType, std::vector<uint8_t> code) {
        // The code bytes follow a head of kFormulaHeadSize bytes. The zero fill covers the head
        // bytes that are not set below.
        auto* block = static_cast<uint8_t*>(SubAlloc(kZeroFill, kFormulaHeadSize + code.size(), doc_->segment));
        bytes::Put16(block, 1);
        bytes::Put32(block + kFormulaResultSizeAt, 8);
        bytes::Put32(block + kFormulaResultTypeAt, resultType);
        bytes::Put16(block + kFormulaCodeLengthAt, static_cast<uint16_t>(code.size()));
        std::memcpy(block + kFormulaHeadSize, code.data(), code.size());
        return block;
    }
    DocumentRecord* doc_ = nullptr;
    FieldRecord field_{};
};

TEST_F(Definitions, AutoEnterRecordsRoundTripAtTheirStoredSize) {
    // Next value and increment, in that order: the copy read back must have nextValue 41 and
    // increment 3.
    const uint32_t serialWords[2] = {41, 3};
    AutoEnterRecord* serial = AutoEnterNew(kAutoSerial, serialWords, doc_->segment);
    serial->sequenceId = 7;
    AutoEnterRecord* data = AutoEnterNew(kAutoData, "hello", doc_->segment);
    AutoEnterRecord* last = AutoEnterNew(kAutoLastValue, nullptr, doc_->segment);
    AutoEnterRecord* formula = AutoEnterNew(kAutoCreationFormula, Formula(1, {9, 8, 7, 6}), doc_->segment);
    const std::vector<AutoEnterRecord*> records = {serial, data, last, formula};
    uint32_t total = 0;
    for (auto* r : records) total += AutoEnterStoredSize(r);
    // A kind byte and a 16-bit length make 3 bytes. The serial payload is three 32-bit words, 3 +
    // 12 = 15; "hello" with its zero gives 3 + 6 = 9; the formula stores 6 head bytes and 4 code
    // bytes, 13 in all.
    EXPECT_EQ(AutoEnterStoredSize(serial), 15u);
    EXPECT_EQ(AutoEnterStoredSize(data), 9u);
    EXPECT_EQ(AutoEnterStoredSize(formula), 3u + 6 + 4);
    // The sum of the stored sizes is the length of the one record that takes all four, so the size
    // function and the writer have to agree.
    Record(total, docfile::kVersionCurrent, [&] {
        for (auto* r : records) ASSERT_EQ(AutoEnterWrite(r), 0);
    });
    std::vector<AutoEnterRecord*> back(records.size());
    // Read in the order written, as each read starts where the one before it stopped.
    for (auto*& r : back) ASSERT_EQ(AutoEnterRead(docfile::kVersionCurrent, doc_->segment, &r), 0);
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    EXPECT_TRUE(docfile_test::reported.empty());
    EXPECT_EQ(back[0]->kind, kAutoSerial);
    EXPECT_EQ(back[0]->sequenceId, 7u);
    EXPECT_EQ(back[0]->nextValue, 41u);
    EXPECT_EQ(back[0]->increment, 3u);
    EXPECT_STREQ(back[1]->text, "hello");
    EXPECT_EQ(back[2]->kind, kAutoLastValue);
    ASSERT_NE(back[3]->formula, nullptr);
    // Offset 2 in the code 9, 8, 7, 6 is the 7, which shows that the code lands right behind the
    // head.
    EXPECT_EQ(back[3]->formula[kFormulaHeadSize + 2], 7);
    EXPECT_EQ(SubSeg(back[3]->formula), doc_->segment);
    // A copy owns its own formula.
    AutoEnterRecord* copy = AutoEnterCopy(back[3]);
    // The copy is freed before the record it came from, so a shared formula would be freed twice.
    EXPECT_NE(copy->formula, back[3]->formula);
    AutoEnterFree(copy);
    for (auto* r : records) AutoEnterFree(r);
    for (auto* r : back) AutoEnterFree(r);
}

TEST_F(Definitions, OldAutoEnterBlocksAreRead) {
    Bytes b;
    // The leading word counts what follows it: 1 kind byte, 4 further bytes, 2 length bytes and
    // the 4 bytes of "abc" with its zero make 11. The next block has no payload and counts 7.
    b.U16(7 + 4).U8(kAutoData).U32(0).U16(4).Raw("abc", 4);  // {kind, 4 bytes, length, payload}
    b.U16(7).U8(kAutoLastValue).U32(0).U16(0);
    Payload(b, 0x80000020);
    AutoEnterRecord* data = nullptr;
    AutoEnterRecord* last = nullptr;
    ASSERT_EQ(AutoEnterRead(0x80000020, doc_->segment, &data), 0);
    ASSERT_EQ(AutoEnterRead(0x80000020, doc_->segment, &last), 0);
    EXPECT_STREQ(data->text, "abc");
    EXPECT_EQ(last->kind, kAutoLastValue);
    AutoEnterFree(data);
    AutoEnterFree(last);
}

TEST_F(Definitions, ValidationRecordsRoundTripAtTheirStoredSize) {
    ValidationRecord* v = ValidationNew(doc_->segment);
    v->notEmpty = 1;
    v->lookupField = 0x00020003;
    const char* bounds[] = {"10", "1"};
    const char* items[] = {"red", "green", "blue"};
    ValidationSetRange(v, ValueListFromTexts(kListRange, bounds, 2, doc_->segment));
    ValidationSetList(v, ValueListFromTexts(kListMembers, items, 3, doc_->segment));
    FormulaSet(v, Formula(5, {1, 2}));
    // A second record with no range, list or formula shows that missing parts come back as null,
    // and that reading the first one stopped exactly at its end.
    ValidationRecord* empty = ValidationNew(doc_->segment);
    empty->unique = 1;
    const uint32_t total = ValidationStoredSize(v) + ValidationStoredSize(empty);
    Record(total, docfile::kVersionCurrent, [&] {
        ASSERT_EQ(ValidationWrite(v), 0);
        ASSERT_EQ(ValidationWrite(empty), 0);
    });
    ValidationRecord* a = nullptr;
    ValidationRecord* b = nullptr;
    ASSERT_EQ(ValidationRead(docfile::kVersionCurrent, doc_->segment, &a), 0);
    ASSERT_EQ(ValidationRead(docfile::kVersionCurrent, doc_->segment, &b), 0);
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    EXPECT_EQ(a->notEmpty, 1);
    EXPECT_EQ(a->lookupField, 0x00020003u);
    ASSERT_NE(a->range, nullptr);
    EXPECT_EQ(a->range->kind, kListRange);
    EXPECT_STREQ(ArrStrideItem(a->range, 0), "10");
    EXPECT_STREQ(ArrStrideItem(a->range, 1), "1");
    // The range has two items, so index 2 is past its end and must give null.
    EXPECT_EQ(ArrStrideItem(a->range, 2), nullptr);
    ASSERT_NE(a->members, nullptr);
    EXPECT_EQ(a->members->count, 3);
    // The slots share one width, that of the longest item with its zero: "green" needs 5 + 1 = 6.
    EXPECT_EQ(a->members->itemSize, 6);
    EXPECT_STREQ(ArrStrideItem(a->members, 2), "blue");
    ASSERT_NE(a->formula, nullptr);
    EXPECT_EQ(b->unique, 1);
    EXPECT_EQ(b->range, nullptr);
    EXPECT_EQ(b->members, nullptr);
    EXPECT_EQ(b->formula, nullptr);
    ValidationRecord* copy = ValidationCopy(a);
    ASSERT_NE(copy, nullptr);
    // The copy must have its own list, as both records are freed at the end of the test.
    EXPECT_NE(copy->members, a->members);
    EXPECT_STREQ(ArrStrideItem(copy->members, 1), "green");
    for (ValidationRecord* r : {v, empty, a, b, copy}) ValidationFree(r);
}

TEST_F(Definitions, OldValidationBlocksAreRead) {
    Bytes list;
    // Kind, count 2 and slot size 4, then 2 * 4 = 8 bytes of items. The shorter "de" is filled up
    // with a second zero.
    list.U8(kListMembers).U16(2).U16(4).Raw("abc\0de\0\0", 8);
    Bytes b;
    // The leading 18 counts the two single bytes and the four 32-bit words. The list follows with
    // its own length, 1 + 2 + 2 + 8 = 13.
    b.U16(18).U8(0).U8(1).U32(0).U32(1).U32(0x00010002).U32(0);
    b.U16(static_cast<uint16_t>(list.v.size())).Raw(list.v.data(), list.v.size());
    Payload(b, 0x80000010);
    ValidationRecord* v = nullptr;
    ASSERT_EQ(ValidationRead(0x80000010, doc_->segment, &v), 0);
    EXPECT_EQ(v->unique, 1);
    EXPECT_EQ(v->lookupField, 0x00010002u);
    EXPECT_EQ(v->range, nullptr);
    ASSERT_NE(v->members, nullptr);
    EXPECT_STREQ(ArrStrideItem(v->members, 0), "abc");
    EXPECT_STREQ(ArrStrideItem(v->members, 1), "de");
    ValidationFree(v);
}

// A field definition of the current layout with every sub-record.
Bytes CurrentField(uint32_t version, uint16_t options, uint32_t flags) {
    Bytes b;
    // The values come back in this order: engine field number 4, type 0, width 8, decimals 0xFFFF
    // read as -1, storage size 8, then the options. The position word and the flags are written
    // only for versions that store them.
    b.U16(4);
    if (version > kVersionPositionWord) b.U16(5);
    b.U16(0).U16(8).U16(0xFFFF).U16(8).U16(options);
    if (version > kVersionFieldFlags) b.U32(flags);
    b.Str("AMOUNT");
    return b;
}

TEST_F(Definitions, FieldDefinitionsOfEveryLayoutAreRead) {
    struct Case {
        uint32_t version;
        bool packedOptions;
    } cases[] = {{docfile::kVersionCurrent, true}, {0x8000012A, true}, {0x80000120, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version));
        // 0x1000 is a transient request: not kept from the file.
        Bytes b = CurrentField(c.version, 0x1000 | 0x0004 | 0x0008 | 0x0200 | 0x0800 | 0x0020, 0xC0000002u);
        // The sub-records follow the name in a fixed order. Option bit 0x0004 announces the
        // auto-enter record, 0x0008 the validation and 0x0200 the text, so a bit without its bytes
        // would shift all that comes after.
        b.U8(kAutoSerial).U16(12).U32(9).U32(100).U32(1);        // serial auto-enter
        b.U8(1).U8(0).U16(0).U16(0).U32(0).U16(0);               // validation: not empty
        b.Str(std::string("note", 5));                           // text with its zero
        b.U16(7).U16(3).Str("12.5");                             // typed text
        // The packed form holds two values in one word: 5 in the low five bits and 2 above them,
        // 0x45 in all. The older form spends a full word on each, and its last value has 32 bits
        // instead of 16.
        if (c.packedOptions) b.U16(0x5 | (2 << 5)).U16(0x1234);  // option records
        else b.U16(0x15).U16(7).U16(2).U32(0x1234);
        Payload(b, c.version);
        // Each round fills the same field, so the blocks of the last one are freed before the
        // struct is overwritten.
        FldFreeContents(&field_);
        field_ = FieldRecord{};
        ASSERT_EQ(DocReadTableSubRecord(doc_, &field_, c.version), 0);
        EXPECT_EQ(DocCheckRecordComplete(), 0);
        EXPECT_EQ(field_.engineFieldNumber, 4u);
        EXPECT_EQ(field_.dataType, 0u);
        EXPECT_EQ(field_.width, 8u);
        EXPECT_EQ(field_.decimals, -1);
        EXPECT_EQ(field_.storageSize, 8);
        // The same bits as written, without 0x1000.
        EXPECT_EQ(field_.optionFlags, 0x0004 | 0x0008 | 0x0200 | 0x0800 | 0x0020);
        EXPECT_EQ(field_.flags, 0xC0000002u);
        EXPECT_STREQ(field_.name, "AMOUNT");
        ASSERT_NE(AutoEnterGet(&field_), nullptr);
        EXPECT_EQ(AutoEnterGet(&field_)->nextValue, 100u);
        ASSERT_NE(ValidationGet(&field_), nullptr);
        EXPECT_EQ(ValidationGet(&field_)->notEmpty, 1);
        EXPECT_STREQ(field_.text, "note");
        ASSERT_NE(field_.typedText, nullptr);
        EXPECT_EQ(bytes::Get16(static_cast<uint8_t*>(field_.typedText)), 3);
        EXPECT_STREQ(static_cast<char*>(field_.typedText) + 2, "12.5");
        auto* a = static_cast<uint8_t*>(field_.optionRecordA);
        auto* o = static_cast<uint8_t*>(field_.optionRecordB);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(o, nullptr);
        // The first record differs by layout, 5 when packed and 0x15 otherwise; the second must
        // come out the same from both.
        EXPECT_EQ(bytes::Get16(a), c.packedOptions ? 5 : 0x15);
        EXPECT_EQ(bytes::Get16(o), 2);
        EXPECT_EQ(bytes::Get32(o + 2), 0x1234u);
    }
}

TEST_F(Definitions, FormulaAndSummaryOfACalculatedField) {
    Bytes b = CurrentField(docfile::kVersionCurrent, 0x0002 | 0x0100, 0);
    // The first word is the code length, 3, which has to reappear in the head of the formula block
    // in memory.
    b.U16(3).U16(0x0001).U16(0).Raw("\x01\x02\x03", 3);  // counted expression block
    b.U16(1).U16(0).U32(77);                              // summary definition
    Payload(b, docfile::kVersionCurrent);
    ASSERT_EQ(DocReadTableSubRecord(doc_, &field_, docfile::kVersionCurrent), 0);
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    ASSERT_NE(field_.formula, nullptr);
    EXPECT_EQ(bytes::Get16(field_.formula + kFormulaCodeLengthAt), 3);
    EXPECT_EQ(field_.formula[kFormulaHeadSize + 2], 3);
    EXPECT_EQ(SubSeg(field_.formula), doc_->segment);
    ASSERT_NE(field_.summaryDefinition, nullptr);
    // The 77 sits behind two 16-bit words, so it is found at offset 4 of the block, just as in the
    // file.
    EXPECT_EQ(bytes::Get32(static_cast<uint8_t*>(field_.summaryDefinition) + 4), 77u);
}

TEST_F(Definitions, TheOldestFieldBlockIsRead) {
    // This form has fixed offsets: engine field number at 0, width at 2, decimals at 4, name at 10
    // and type at 43, which leaves 33 bytes for a name of 32 characters and its zero.
    uint8_t block[45] = {};
    bytes::Put16(block, 2);
    bytes::Put16(block + 2, 20);
    // The width is 20, while the storage size of 21 is not in the block but follows it as a word
    // of its own.
    bytes::Put16(block + 4, 0xFFFE);
    std::memcpy(block + 10, "CITY", 5);
    bytes::Put16(block + 43, 1);
    Bytes b;
    // 0x0200 & 0xFF is 0, so the single option byte is zero and no sub-record follows.
    b.Raw(block, sizeof block).U16(21).U8(0x0200 & 0xFF);
    Payload(b, 0x80000001);
    ASSERT_EQ(DocReadTableSubRecord(doc_, &field_, 0x80000001), 0);
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    EXPECT_EQ(field_.engineFieldNumber, 2u);
    EXPECT_EQ(field_.width, 20u);
    EXPECT_EQ(field_.decimals, -2);
    EXPECT_STREQ(field_.name, "CITY");
    EXPECT_EQ(field_.dataType, 1u);
    EXPECT_EQ(field_.storageSize, 21);
    EXPECT_EQ(field_.optionFlags, 0);  // only the low byte of the options is in this form
}

// Damaged definitions end the reading with a status and never read past
// the record (the sanitizer tree checks the second half).
TEST_F(Definitions, DamagedDefinitionsGiveAStatus) {
    const uint32_t v = docfile::kVersionCurrent;
    // The option bits choose which sub-record the reader expects next; the case then supplies a
    // damaged one.
    auto head = [&](uint16_t options) { return CurrentField(v, options, 0); };
    // Lengths and counts disagree with the data: an auto-enter payload claims 500 bytes where 2
    // follow, a serial payload has 4 bytes instead of 12, and a list slot of 2 bytes is given 6
    // characters.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"name over 32 characters", Bytes(CurrentField(v, 0, 0)).U16(0)},
        {"unknown auto-enter kind", head(0x0004).U8(12).U16(0)},
        {"auto-enter payload past the record", head(0x0004).U8(kAutoData).U16(500).Raw("ab", 2)},
        {"serial payload too short", head(0x0004).U8(kAutoSerial).U16(4).U32(1)},
        {"value-list count past the data", head(0x0008).U8(0).U8(0).U16(60000).U16(3).U8(0).Str("ab")},
        {"list item longer than its slot", head(0x0008).U8(0).U8(0).U16(1).U16(2).U8(0).Str("abcdef")},
        {"text length past the record", head(0x0200).U16(900).Raw("xy", 2)},
        {"option records cut short", Bytes(CurrentField(v, 0, 0x80000000u)).U8(1)},
    };
    // The first case's name: 40 characters.
    Bytes longName;
    longName.U16(4).U16(5).U16(1).U16(8).U16(9).U16(0).U32(0).Str(std::string(40, 'N'));
    cases[0].bytes = longName;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Payload(c.bytes, v);
        // A failed read may leave the field partly filled, so its blocks are freed before the next
        // case; TearDown frees those of the last one.
        FldFreeContents(&field_);
        field_ = FieldRecord{};
        // Any status but 0 will do; the test does not fix which one a given damage yields.
        EXPECT_NE(DocReadTableSubRecord(doc_, &field_, v), 0);
    }
    // The list of reported messages outlives the test body, so whatever these reads reported is
    // dropped here.
    docfile_test::reported.clear();
}

}  // namespace
