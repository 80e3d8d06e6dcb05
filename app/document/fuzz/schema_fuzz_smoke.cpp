// A short fixed-seed run of the schema-records target: seeds are documents
// written by the section writers (current and older versions); mutations
// damage the compound file or one of its streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conn_record.h"
#include "damaged_files.h"
#include "doc_file.h"
#include "doc_layout.h"
#include "docinfo.h"
#include "field_record.h"
#include "format_records.h"
#include "joins.h"
#include "auto_enter.h"
#include "field_definition.h"
#include "field_values.h"
#include "validation.h"
#include "platform/vlmrans1.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "schema.h"
#include "schema_fuzz_last_read.h"
#include "vlmrexpr.h"

// Builds three small documents in memory with the section writers, feeds them to the fuzz target,
// and then feeds it damaged copies of them. Seed writes through the global document context that
// BeginMemoryFile sets up, so the version and the section headers go in before a section is
// opened, and FinishMemoryFile comes last. The counts the test expects are those of the records
// Seed writes, so a change to one needs the same change to the other. They come back through
// schemafuzz::last, which the target fills anew for an input it can open.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using docfuzz::Bytes;

// Hands back the default it is given, so the seeds do not depend on stored preferences.
uint32_t SmokeDefaultPreference(int, uint32_t value) { return value; }

// The head of a field definition as a table record holds it (current form).
uint32_t DefinitionHeadSize(const char* name) { return 2 + 2 + 2 + 2 + 2 + 2 + 4 + 2 + std::strlen(name); }
// The writes must add up to DefinitionHeadSize: six words, a 32-bit value, a length word and the
// name without its terminator. For "Code" that is 12 + 4 + 2 + 4 = 22 bytes.
void WriteDefinitionHead(uint16_t type, uint16_t width, uint16_t storage, uint16_t options, const char* name) {
    EXPECT_EQ(DocWriteU16(1), 0);  // engine field
    EXPECT_EQ(DocWriteU16(1), 0);  // position
    EXPECT_EQ(DocWriteU16(type), 0);
    EXPECT_EQ(DocWriteU16(width), 0);
    EXPECT_EQ(DocWriteU16(storage), 0);
    EXPECT_EQ(DocWriteU16(options), 0);
    EXPECT_EQ(DocWriteU32(0), 0);
    EXPECT_EQ(DocWriteU16(static_cast<uint16_t>(std::strlen(name))), 0);
    EXPECT_EQ(DocWriteBytes(name, static_cast<uint32_t>(std::strlen(name))), 0);
}

// Field definitions with auto-enter values, validation rules and a text, as
// the TABLE records carry them (here in a section of their own).
void WriteFieldDefinitions(DocumentRecord* doc) {
    schema::AutoEnterRecord* data = schema::AutoEnterNew(schema::kAutoData, "abc", doc->segment);
    const uint32_t serialWords[2] = {100, 5};
    schema::AutoEnterRecord* serial = schema::AutoEnterNew(schema::kAutoSerial, serialWords, doc->segment);
    schema::ValidationRecord* rules = schema::ValidationNew(doc->segment);
    const char* const members[] = {"abc", "xyz"};
    rules->notEmpty = 1;
    schema::ValidationSetList(rules, schema::ValueListFromTexts(0, members, 2, doc->segment));
    const char* text = "a note";
    const uint16_t textOptions = schema::kFieldHasAutoEnter | schema::kFieldHasValidation | schema::kFieldHasText;
    // The size is announced before the first byte is written, so this sum has to match the writes
    // below term by term. The note adds 2 + 6 bytes and the Serial head 18 + 6 = 24; the lone 2
    // after that head is the decimals word, which DefinitionHeadSize does not count.
    const uint32_t size = DefinitionHeadSize("Code") + schema::AutoEnterStoredSize(data) +
                          schema::ValidationStoredSize(rules) + 2 + static_cast<uint32_t>(std::strlen(text)) +
                          DefinitionHeadSize("Serial") + 2 + schema::AutoEnterStoredSize(serial);
    EXPECT_EQ(DocOpenSectionStorage("FIELDDEFS"), 0);
    uint32_t id = 0;
    EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
    EXPECT_EQ(DocBeginRecord(size, docfile::kRecTable), 0);
    // The parts announced in textOptions follow the head in a fixed order: auto-enter, validation,
    // text.
    WriteDefinitionHead(schema::kTypeText, 10, 11, textOptions, "Code");
    EXPECT_EQ(schema::AutoEnterWrite(data), 0);
    EXPECT_EQ(schema::ValidationWrite(rules), 0);
    EXPECT_EQ(DocWriteU16(static_cast<uint16_t>(std::strlen(text))), 0);
    EXPECT_EQ(DocWriteBytes(text, static_cast<uint32_t>(std::strlen(text))), 0);
    // A number field: a decimals word after the width.
    EXPECT_EQ(DocWriteU16(2), 0);
    // This head is written out by hand because the decimals word sits between the width and the
    // storage word, where WriteDefinitionHead has no place for it.
    EXPECT_EQ(DocWriteU16(2), 0);
    EXPECT_EQ(DocWriteU16(schema::kTypeNumber), 0);
    EXPECT_EQ(DocWriteU16(6), 0);
    EXPECT_EQ(DocWriteU16(0), 0);  // decimals
    EXPECT_EQ(DocWriteU16(8), 0);
    EXPECT_EQ(DocWriteU16(schema::kFieldHasAutoEnter), 0);
    EXPECT_EQ(DocWriteU32(0), 0);
    EXPECT_EQ(DocWriteU16(6), 0);
    EXPECT_EQ(DocWriteBytes("Serial", 6), 0);
    EXPECT_EQ(schema::AutoEnterWrite(serial), 0);
    // Expects the announced size to be used up exactly, so a wrong term in the sum above shows
    // here.
    EXPECT_EQ(DocCheckRecordComplete(), 0);
    schema::AutoEnterFree(data);
    schema::AutoEnterFree(serial);
    schema::ValidationFree(rules);
}

// Two calculated fields, joins 1-2 (one pair) and 2-3 (five pairs), two
// formats, a connection, DOCINFO and two field definitions, written by the
// section writers.
Bytes Seed(uint32_t version) {
    // Needed here because the target installs its own reader only on its first call, and the seeds
    // are built before that.
    schema::SetPreferenceReader(&SmokeDefaultPreference);
    ILockBytes* file = docfuzz::BeginMemoryFile();
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(DocWriteVersion(DocContext().root, version), 0);
    // Set beside the stored version so that the context and the file agree while the sections are
    // written.
    DocContext().fileVersion = version;
    for (const char* s : {"DOCINFO", "CALCTABLE", "JOIN", "FORMAT", "LCONNECTION", "FIELDDEFS"})
        EXPECT_EQ(CreateSectionHeader(s), 0);

    DocumentRecord* doc = schema::DocCreate("seed", 0);
    doc->tableCount = 1;
    TableRecord* calc = doc->calcTable;
    // The block that came with the calc table is released before its pointer is replaced by one
    // with room for two records.
    dfreeGFixed(calc->fields);
    calc->fields = static_cast<FieldRecord*>(dallocGFixed(sizeof(FieldRecord) * 2));
    calc->fieldCount = 2;
    // The id lies low byte first in 2, 0, 1, 0: low word 2 is the field, high word 1 the table.
    // Both formulas use these bytes, so each holds a single reference, to table 1.
    const uint8_t code[] = {25, 21, 0, 2, 0, 1, 0, 8, 0, 0};  // field 0x00010002
    for (uint16_t i = 0; i < 2; ++i) {
        FieldRecord& f = calc->fields[i];
        std::snprintf(f.name, sizeof f.name, "Calc%u", i + 1);
        auto* block = static_cast<uint8_t*>(SubAlloc(schema::kZeroFill, kFormulaHeadSize + sizeof code, doc->segment));
        // The length, 10, fits in one byte; the rest of the head stays zero from the zero-filled
        // allocation.
        block[kFormulaCodeLengthAt] = sizeof code;
        std::memcpy(block + kFormulaHeadSize, code, sizeof code);
        f.formula = block;
        f.summaryDefinition = SubAlloc(schema::kZeroFill, docrecords::kSummarySize, doc->segment);
    }
    EXPECT_EQ(docrecords::DocWriteCalcTable(doc, nullptr), 0);

    // On this new document the two JoinNew calls give the numbers 1 and 2, since a join's number
    // is its place in the list.
    const uint16_t a = static_cast<uint16_t>(joins::JoinNew(doc));
    joins::JoinSetTables(doc, a, 1, 0, 2, 2);
    joins::JoinAddFieldPair(doc, a, MakeFieldId(1, 1), MakeFieldId(2, 1));
    const uint16_t b = static_cast<uint16_t>(joins::JoinNew(doc));
    joins::JoinSetTables(doc, b, 2, 0, 3, 0);
    // Five pairs are one more than a new join has room for, so the fifth call makes
    // JoinAddFieldPair grow the record from 4 to 8 slots a side.
    for (uint16_t i = 1; i <= 5; ++i) joins::JoinAddFieldPair(doc, b, MakeFieldId(2, i), MakeFieldId(3, i));
    EXPECT_EQ(joins::JoinWriteSection(doc), 0);

    auto* entries = static_cast<formats::FormatEntry*>(
        SubAlloc(schema::kZeroFill, sizeof(formats::FormatEntry) * 2, doc->segment));
    entries[0].blob = formats::FormatNewBlob(1, 0, "0.00", 5, doc->segment);
    entries[1].blob = formats::FormatNewBlob(2, 7, "d/m/y", 6, doc->segment);
    // Once attached to the document, the list is what FmtWriteSection writes and what
    // FormatFreeList releases at the end.
    doc->formatList = entries;
    doc->formatCount = 2;
    EXPECT_EQ(formats::FmtWriteSection(doc), 0);

    EXPECT_EQ(DocOpenSectionStorage("LCONNECTION"), 0);
    uint32_t id = 0;
    EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
    docrecords::StoredConnection c{};
    c.typeCode = 150;
    std::strcpy(c.server, "srv");
    std::strcpy(c.user, "me");
    std::strcpy(c.typeName, "Sheets");
    EXPECT_EQ(docrecords::ConnWriteRecord(c), 0);

    EXPECT_EQ(DocOpenSectionStorage("DOCINFO"), 0);
    EXPECT_EQ(DocAddDirEntry(&id, 0), 0);
    // The join and format counts agree with the sections written above. The table count is that of
    // the target's document, not of this one, which has a single table.
    docrecords::DocInfo info{};
    std::strcpy(info.path, "seed.vlm");
    info.tableCount = 4;
    info.joinCount = 2;
    info.formatCount = 2;
    info.passwordLength = 3;
    EXPECT_EQ(docrecords::DocInfoWrite(info), 0);

    WriteFieldDefinitions(doc);

    formats::FormatFreeList(doc);
    schema::DocDestroy(doc, 1);
    return docfuzz::FinishMemoryFile(file);
}

TEST(SchemaFuzzSmoke, DamagedSectionsGiveStatuses) {
    const std::vector<Bytes> seeds = {Seed(docfile::kVersionCurrent), Seed(0x80000116u), Seed(0x80000010u)};
    // An empty seed means that FinishMemoryFile could not close the file; the test stops there, as
    // the later checks would have nothing to read.
    for (const Bytes& s : seeds) ASSERT_FALSE(s.empty());
    // Undamaged, the current seed reads whole. The others carry current
    // records under older version numbers: readers of those versions
    // misread them, which is input like any other.
    for (const Bytes& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
    // The current seed runs once more because each opened input resets schemafuzz::last, and the
    // loop ended on the oldest version.
    LLVMFuzzerTestOneInput(seeds[0].data(), seeds[0].size());
    {
        EXPECT_EQ(schemafuzz::last.docInfo, 1);
        EXPECT_EQ(schemafuzz::last.calcFields, 2);
        EXPECT_EQ(schemafuzz::last.joins, 2);
        EXPECT_EQ(schemafuzz::last.formats, 2);
        EXPECT_EQ(schemafuzz::last.connections, 1);
        EXPECT_EQ(schemafuzz::last.fieldDefinitions, 2);
    }
    // With 8 as the interval, 250 of the 2000 inputs are damaged as whole files and 1750 in one
    // stream. Whole-file damage can keep the storage from opening, in which case no section reader
    // runs, so the larger share goes to streams.
    docfuzz::RunDamaged(seeds, 2000, 8, &LLVMFuzzerTestOneInput);
}

}  // namespace
