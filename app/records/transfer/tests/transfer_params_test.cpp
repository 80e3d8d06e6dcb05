// Import and export parameter records: the bytes of their stored forms,
// records read back whole, records cut short or with counts that lie, the
// packed forms of older documents, type codes no installed type has, and
// the connections of stored steps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "doc_fixture.h"
#include "doc_internal.h"
#include "error_report.h"
#include "field_record.h"
#include "schema.h"
#include "table_helpers.h"
#include "transfer_params.h"
#include "vlmrexpr.h"

namespace {

using namespace transfer;
using schemaops::kEntryKey;
using schemaops::kEntryUsed;

// The codes match the rows that SetUp puts in the engine's type list. The readers look a stored
// code up there and answer kParamsUnknownType when no row has it.
constexpr uint32_t kDelimited = 4;  // built-in delimited text
constexpr uint32_t kFixed = 5;      // built-in fixed-length text
constexpr uint32_t kDbase = 7;      // a driver's type
constexpr uint32_t kGroupware = 17;
// Late enough for the current record forms and too late for the packed ones: under this version a
// size word of 674 is refused and 1403 is accepted.
constexpr uint32_t kCurrentVersion = 0x80000136u;

// Hands back the default it is given, so code that asks for a preference gets the same answer in
// each run.
uint32_t DefaultPreference(int, uint32_t value) { return value; }

// Little-endian bytes built in the order a record holds them.
struct Bytes {
    std::vector<uint8_t> b;
    // The adders return the builder itself, so a record can be spelled out from top to bottom in
    // one expression that ends in .b.
    Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    Bytes& u16(uint16_t v) { b.push_back(v & 0xFF); b.push_back(v >> 8); return *this; }
    // Low byte first: 709, which is 0x2C5, becomes C5 02 00 00.
    Bytes& u32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); return *this; }
    // A u16 length and then the characters without a terminator, the way WriteCounted stores a
    // text: "CODE" gives 04 00 43 4F 44 45.
    Bytes& text(const std::string& s) { u16(static_cast<uint16_t>(s.size())); b.insert(b.end(), s.begin(), s.end()); return *this; }
    Bytes& raw(const void* p, size_t n) { auto* c = static_cast<const uint8_t*>(p); b.insert(b.end(), c, c + n); return *this; }
    Bytes& zeros(size_t n) { b.insert(b.end(), n, 0); return *this; }
};

// Runs the parameter readers and writers on record streams of the document file fixture, against a
// type list of four rows. Written turns a write into payload bytes, and ReadImport and ReadExport
// turn payload bytes back into a record, so a test can compare or damage the bytes in between.
class TransferParamsTest : public docfile_test::DocFileTest {
protected:
    void SetUp() override {
        DocFileTest::SetUp();
        schema::SetPreferenceReader(&DefaultPreference);
        // The rows cover the branches of FormatFormOf and KindCodeOf: the delimited row takes the
        // text options and kind 2, the fixed-length row takes fixed entries and kind 1 + 2 = 3,
        // and the two driver rows take the two-word form and kind 4.
        types_.resize(4);
        types_[0].typeCode = kDelimited;
        types_[0].libraryKind = kLibraryKindBuiltIn;
        types_[0].textFileKind = 2;
        types_[1].typeCode = kFixed;
        types_[1].libraryKind = kLibraryKindBuiltIn;
        types_[1].textFileKind = 1;
        types_[2].typeCode = kDbase;
        types_[2].libraryKind = kLibraryKindDriver;
        types_[3].typeCode = kGroupware;
        types_[3].libraryKind = kLibraryKindDriver;
        // The engine link borrows the vector's storage, so types_ must not be resized after this
        // point while a test is running.
        app::Engine().types = types_.data();
        app::Engine().typeCount = static_cast<uint32_t>(types_.size());
        doc_ = schema::DocCreate("steps", 0);
    }
    void TearDown() override {
        // The link is cleared before types_ dies with the fixture. Left set, it would point into
        // freed memory.
        app::Engine().types = nullptr;
        app::Engine().typeCount = 0;
        schema::DocDestroy(doc_, 1);
        schema::SetPreferenceReader(nullptr);
        DocFileTest::TearDown();
    }

    // Writes through a record of the given payload size and answers the payload bytes.
    template <typename Writer>
    std::vector<uint8_t> Written(uint32_t size, Writer write) {
        EXPECT_EQ(DocCreateRootRecordStream("REC"), 0);
        // The record is opened with the size the caller computed, so a stored-size function that
        // disagrees with its write function shows up at the completeness check below.
        EXPECT_EQ(DocBeginRecord(size, 12), 0);
        EXPECT_EQ(write(), 0);
        EXPECT_EQ(DocCheckRecordComplete(), 0) << "the stored size is exactly what was written";
        DocReleaseSection();
        std::vector<uint8_t> all = Get(Root(), "REC");
        // The first six bytes are the record header, a u32 length and a u16 type. They are dropped
        // because the parameter readers start after it.
        return all.size() >= 6 ? std::vector<uint8_t>(all.begin() + 6, all.end()) : std::vector<uint8_t>{};
    }
    // Puts the payload into a record and opens it for reading.
    void Readable(const std::vector<uint8_t>& payload) {
        Put(Root(), "IN", Frame(12, payload));
        ASSERT_EQ(DocOpenRootRecordStream("IN"), 0);
        uint32_t length = 0;
        uint16_t type = 0;
        // Taking the header off here leaves the stream at the payload's first byte, where the
        // parameter readers expect their size word.
        ASSERT_EQ(DocReadRecordHeader(&length, &type), 0);
    }
    int ReadImport(const std::vector<uint8_t>& payload, std::unique_ptr<ImportParams>* out,
                   uint32_t version = kCurrentVersion) {
        Readable(payload);
        const int s = ImportParamsRead(out, doc_, version);
        // The section is released whatever the status was, so that the next case can open a stream
        // of its own after a failed read.
        DocReleaseSection();
        return s;
    }
    // No document is passed on, unlike for an import: an export record has no source fields that
    // would have to be read for one.
    int ReadExport(const std::vector<uint8_t>& payload, std::unique_ptr<ExportParams>* out,
                   uint32_t version = kCurrentVersion) {
        Readable(payload);
        const int s = ExportParamsRead(out, version);
        DocReleaseSection();
        return s;
    }

    // An import of a delimited file into two fields, key on the first.
    std::unique_ptr<ImportParams> SampleImport() {
        auto p = ImportParamsCreate(doc_->segment);
        p->map.options = 0x5;
        p->map.keyCount = 1;
        p->map.count = 2;
        p->map.entries = schemaops::FieldMapAlloc(2);
        // The two entries cross over, source field 1 to target 2 and source field 2 to target 1,
        // so a reader or writer that swapped the sides would be noticed.
        p->map.entries[0] = {kEntryUsed | kEntryKey, MakeFieldId(1, 1), MakeFieldId(1, 2)};
        p->map.entries[1] = {kEntryUsed, MakeFieldId(1, 2), MakeFieldId(1, 1)};
        std::strcpy(p->source.tableSpec.name, "/data/in.csv");
        p->source.typeCode = kDelimited;
        p->source.storedConnection = 0;
        p->format.separator = ';';
        p->format.textWord1 = 0;
        p->format.textWord2 = 1;
        // The table and its fields live on the stack. ImportParamsSetTable makes copies of its
        // own, so the returned record does not refer to them.
        TableRecord table{};
        FieldRecord fields[2]{};
        std::strcpy(fields[0].name, "NAME");
        fields[0].dataType = 1;
        fields[0].width = 20;
        std::strcpy(fields[1].name, "AMOUNT");
        fields[1].dataType = 2;
        fields[1].width = 10;
        fields[1].decimals = 2;
        table.fields = fields;
        table.fieldCount = 2;
        std::strcpy(table.displayName, "in");
        EXPECT_TRUE(ImportParamsSetTable(p.get(), table));
        return p;
    }

    std::vector<DataSourceTypeRecord> types_;
    DocumentRecord* doc_ = nullptr;
};

// A missing record is stored as a size word of 0 and nothing more, and reading that is a success
// without a record. Both pointers start out filled, to show that the readers empty them first.
TEST_F(TransferParamsTest, AStepWithoutParametersStoresASingleZero) {
    EXPECT_EQ(ImportParamsStoredSize(nullptr), 4u);
    EXPECT_EQ(ExportParamsStoredSize(nullptr), 4u);
    EXPECT_EQ(Written(4, [] { return ImportParamsWrite(nullptr); }), (std::vector<uint8_t>{0, 0, 0, 0}));
    auto import = ImportParamsCreate(0);
    EXPECT_EQ(ReadImport({0, 0, 0, 0}, &import), 0);
    EXPECT_EQ(import, nullptr) << "no record";
    auto exported = ExportParamsCreate();
    EXPECT_EQ(ReadExport({0, 0, 0, 0}, &exported), 0);
    EXPECT_EQ(exported, nullptr);
}

// Pins the layout of a current export record, so a change in the order or width of a part fails
// here even if writer and reader still agree with each other.
TEST_F(TransferParamsTest, AnExportToDelimitedTextIsStoredByteForByte) {
    auto p = ExportParamsCreate();
    p->storedWord = 0x0102;
    p->options = kExportFoundSet;
    std::strcpy(p->target->tableSpec.name, "out.csv");
    p->target->typeCode = kDelimited;
    p->target->storedConnection = 3;
    p->format->separator = ',';  // never changed by the user: form 1 all the same
    p->map.options = 1;
    p->map.count = 1;
    p->map.entries = schemaops::FieldMapAlloc(1);
    p->map.entries[0] = {kEntryUsed, MakeFieldId(2, 4), MakeFieldId(1, 1)};

    // The words 216, 709 and 20 are fixed marks and not the lengths of what follows. The real
    // length is 4 + 2 + 4 + 4 for the opening words, 9 + 12 for the location, 4 + 9 for the
    // options and 8 + 12 for a map of one entry, together 68 bytes.
    const std::vector<uint8_t> expected = Bytes{}
                                              .u32(216)
                                              .u16(0x0102)
                                              .u32(3)
                                              .u32(709)
                                              .text("out.csv")
                                              .u32(kDelimited)
                                              .u32(3)
                                              .u32(2)  // kind: built-in file source
                                              .u32(20)
                                              .u8(',')
                                              .u32(0)
                                              .u32(1)
                                              .u32(1)
                                              .u16(0)
                                              .u16(1)
                                              .u32(kEntryUsed)
                                              .u32(MakeFieldId(2, 4))
                                              .u32(MakeFieldId(1, 1))
                                              .b;
    ASSERT_EQ(ExportParamsStoredSize(p.get()), expected.size());
    EXPECT_EQ(Written(ExportParamsStoredSize(p.get()), [&] { return ExportParamsWrite(p.get()); }), expected);

    std::unique_ptr<ExportParams> back;
    ASSERT_EQ(ReadExport(expected, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->storedWord, 0x0102);
    EXPECT_EQ(back->options, kExportFoundSet);
    EXPECT_STREQ(back->target->tableSpec.name, "out.csv");
    EXPECT_EQ(back->target->typeCode, kDelimited);
    // The type index is not among the bytes. The reader finds it from the type code, and delimited
    // text is row 0 of the fixture's list.
    EXPECT_EQ(back->target->tableSpec.typeIndex, 0);
    EXPECT_EQ(back->target->storedConnection, 3u);
    EXPECT_EQ(back->format->separator, ',');
    EXPECT_EQ(back->format->textWord2, 1u);
    ASSERT_EQ(back->map.count, 1);
    EXPECT_EQ(back->map.entries[0].sourceId, MakeFieldId(2, 4));
    ExportParamsFree(std::move(back));
    ExportParamsFree(std::move(p));
}

TEST_F(TransferParamsTest, AnImportIsStoredWithItsSourceSchemaAndReadBackWhole) {
    auto p = SampleImport();
    const uint32_t size = ImportParamsStoredSize(p.get());
    const std::vector<uint8_t> bytes = Written(size, [&] { return ImportParamsWrite(p.get()); });
    // Unlike an export, an import has no size words in front of its location and its options. The
    // head is 4 bytes of size word, 8 + 24 of map, 14 + 12 of location, 9 of options and 2 of
    // field count, together 73.
    const std::vector<uint8_t> head = Bytes{}
                                          .u32(1403)
                                          .u32(0x5)
                                          .u16(1)
                                          .u16(2)
                                          .u32(kEntryUsed | kEntryKey)
                                          .u32(MakeFieldId(1, 1))
                                          .u32(MakeFieldId(1, 2))
                                          .u32(kEntryUsed)
                                          .u32(MakeFieldId(1, 2))
                                          .u32(MakeFieldId(1, 1))
                                          .text("/data/in.csv")
                                          .u32(kDelimited)
                                          .u32(0)
                                          .u32(2)
                                          .u8(';')
                                          .u32(0)
                                          .u32(1)
                                          .u16(2)
                                          .b;
    ASSERT_EQ(bytes.size(), size);
    ASSERT_GT(bytes.size(), head.size());
    // Just the head is compared with bytes written out by hand. The field records behind it are
    // checked through the fields read back and through the second write at the end.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);

    std::unique_ptr<ImportParams> back;
    ASSERT_EQ(ReadImport(bytes, &back), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->map.options, 0x5u);
    EXPECT_EQ(back->map.keyCount, 1);
    ASSERT_EQ(back->map.count, 2);
    EXPECT_EQ(back->map.entries[0].targetId, MakeFieldId(1, 2));
    EXPECT_STREQ(back->source.tableSpec.name, "/data/in.csv");
    EXPECT_EQ(back->format.separator, ';');
    ASSERT_EQ(back->sourceTable.fieldCount, 2);
    EXPECT_STREQ(back->sourceTable.fields[0].name, "NAME");
    EXPECT_STREQ(back->sourceTable.fields[1].name, "AMOUNT");
    EXPECT_EQ(back->sourceTable.fields[1].dataType, 2u);
    EXPECT_EQ(back->sourceTable.fields[1].remapId, MakeFieldId(1, 2)) << "field n links to 0x10000 + n";
    // What was read is stored again to the same bytes.
    EXPECT_EQ(Written(ImportParamsStoredSize(back.get()), [&] { return ImportParamsWrite(back.get()); }), bytes);
    ImportParamsFree(std::move(back));
    ImportParamsFree(std::move(p));
}

TEST_F(TransferParamsTest, FixedLengthEntriesAreStoredOneByOneAndReadIntoAFreshArray) {
    auto p = ExportParamsCreate();
    std::strcpy(p->target->tableSpec.name, "fixed.txt");
    p->target->typeCode = kFixed;
    p->format->fixedCount = 2;
    p->format->fixedFields = AllocFixedLengthFieldInfo(2);
    p->format->fixedOem = 1;
    p->format->fixedFromFirstLine = 1;
    p->format->fixedFields[0] = {"CODE", 1, 1, 4};
    p->format->fixedFields[1] = {"PRICE", 2, 5, 8};
    const uint32_t size = ExportParamsStoredSize(p.get());
    const std::vector<uint8_t> bytes = Written(size, [&] { return ExportParamsWrite(p.get()); });
    // The options mark 20, the count, the two option words, and for each entry a counted name with
    // three words: 4 + 12 + 18 + 19 = 53 bytes.
    const std::vector<uint8_t> options =
        Bytes{}.u32(20).u32(2).u32(1).u32(1).text("CODE").u32(1).u32(1).u32(4).text("PRICE").u32(2).u32(5).u32(8).b;
    // The sequence is searched for and not compared at an offset, so the test does not depend on
    // the length of the location in front of it.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), options.begin(), options.end()), bytes.end());

    std::unique_ptr<ExportParams> back;
    ASSERT_EQ(ReadExport(bytes, &back), 0);
    ASSERT_EQ(back->format->fixedCount, 2u);
    // A different address shows that the reader allocated entries of its own. Two records sharing
    // one array would both free it.
    EXPECT_NE(back->format->fixedFields, p->format->fixedFields);
    EXPECT_STREQ(back->format->fixedFields[1].name, "PRICE");
    // Packed entries: their words copied out before they are compared.
    const uint32_t start = back->format->fixedFields[1].startColumn, width = back->format->fixedFields[1].width;
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(width, 8u);

    // A copy has entries of its own as well.
    auto copy = ExportParamsCreate();
    ASSERT_TRUE(ExportParamsCopy(copy.get(), *back));
    EXPECT_NE(copy->format->fixedFields, back->format->fixedFields);
    EXPECT_EQ(std::memcmp(copy->format->fixedFields, back->format->fixedFields, 2 * sizeof(FixedLengthFieldRecord)), 0);

    // A count without entries is refused before anything is written.
    FreeFixedLengthFieldInfo(copy->format->fixedFields);
    // The pointer is cleared while the count of 2 stays, which is the state the writer has to
    // refuse. Clearing it also keeps the free below from releasing the same array again.
    copy->format->fixedFields = nullptr;
    EXPECT_EQ(DocCreateRootRecordStream("BAD"), 0);
    // The record has room for 64 bytes, so the refusal comes from the check of the entries and not
    // from a lack of space.
    EXPECT_EQ(DocBeginRecord(64, 12), 0);
    EXPECT_EQ(FormatOptionsWrite(*copy->format, FormatForm::kFixedLength), kParamsMalformed);
    DocReleaseSection();
    ExportParamsFree(std::move(copy));
    ExportParamsFree(std::move(back));
    ExportParamsFree(std::move(p));
}

// Every cut of a good record fails with the reader's status, never reads
// past what is there, and leaves a record that can be freed.
TEST_F(TransferParamsTest, RecordsCutShortFailAtEveryLength) {
    auto import = SampleImport();
    const std::vector<uint8_t> importBytes =
        Written(ImportParamsStoredSize(import.get()), [&] { return ImportParamsWrite(import.get()); });
    // The cuts run from one byte to one byte short of the whole, so the break falls into each part
    // of the record at some length.
    for (size_t n = 1; n < importBytes.size(); ++n) {
        std::unique_ptr<ImportParams> back;
        EXPECT_NE(ReadImport(std::vector<uint8_t>(importBytes.begin(), importBytes.begin() + static_cast<long>(n)), &back), 0)
            << "import cut at " << n;
        // A cut inside the size word leaves no record at all, and a later one leaves a half-filled
        // record. The free function has to take both.
        ImportParamsFree(std::move(back));
    }
    ImportParamsFree(std::move(import));

    auto p = ExportParamsCreate();
    std::strcpy(p->target->tableSpec.name, "out.csv");
    p->target->typeCode = kDelimited;
    // The map is the last part of an export, so two entries give the longest cuts something to
    // break after the options have been read.
    p->map.count = 2;
    p->map.entries = schemaops::FieldMapAlloc(2);
    const std::vector<uint8_t> exportBytes =
        Written(ExportParamsStoredSize(p.get()), [&] { return ExportParamsWrite(p.get()); });
    for (size_t n = 1; n < exportBytes.size(); ++n) {
        std::unique_ptr<ExportParams> back;
        EXPECT_NE(ReadExport(std::vector<uint8_t>(exportBytes.begin(), exportBytes.begin() + static_cast<long>(n)), &back), 0)
            << "export cut at " << n;
        ExportParamsFree(std::move(back));
    }
    ExportParamsFree(std::move(p));
}

// Each payload is well formed up to the one value that is wrong, so the status can be put down to
// that value. The counts are chosen so large that believing them would mean a big allocation or a
// read far past the record.
TEST_F(TransferParamsTest, CountsThatLieAndSizesThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        bool import;
        uint32_t version;
        int expected;  // 0: any failure
    };
    // The last three cases announce more than they hold: 65535 map entries of 12 bytes would need
    // 786420 bytes and 24 are there, a million fixed-length entries need at least 14000000, and
    // 60000 source fields are measured at 8 bytes each, 480000 against 16.
    const Case cases[] = {
        {"a size that is neither 0 nor 216", Bytes{}.u32(215).b, false, kCurrentVersion, kParamsMalformed},
        {"an import size under an export", Bytes{}.u32(1403).b, false, kCurrentVersion, kParamsMalformed},
        {"the current form in a file before it", Bytes{}.u32(1403).zeros(40).b, true, 0x80000110u, kParamsMalformed},
        {"an old form in a current file", Bytes{}.u32(674).zeros(700).b, true, kCurrentVersion, kParamsMalformed},
        {"a location size of 708", Bytes{}.u32(216).u16(0).u32(0).u32(708).b, false, kCurrentVersion, kParamsMalformed},
        {"an options size of 19",
         Bytes{}.u32(216).u16(0).u32(0).u32(0).u32(19).b, false, kCurrentVersion, kParamsMalformed},
        {"a path longer than 260", Bytes{}.u32(216).u16(0).u32(0).u32(709).u16(300).zeros(300).b, false,
         kCurrentVersion, kParamsMalformed},
        {"65535 map entries in a few bytes", Bytes{}.u32(216).u16(0).u32(0).u32(0).u32(0).u32(1).u16(0).u16(65535).zeros(24).b,
         false, kCurrentVersion, 0},
        {"a million fixed-length entries",
         Bytes{}.u32(216).u16(0).u32(0).u32(709).text("f").u32(kFixed).u32(0).u32(1).u32(20).u32(1000000).u32(0).u32(0).b,
         false, kCurrentVersion, 0},
        {"60000 source fields",
         Bytes{}.u32(1403).u32(1).u16(0).u16(0).text("a.csv").u32(kDelimited).u32(0).u32(2).u8(',').u32(0).u32(1).u16(60000).zeros(16).b,
         true, kCurrentVersion, 0},
    };
    for (const Case& c : cases) {
        int s = 0;
        if (c.import) {
            std::unique_ptr<ImportParams> back;
            s = ReadImport(c.payload, &back, c.version);
            // A refused read may already have created its record, so it is freed here without
            // looking at the status.
            ImportParamsFree(std::move(back));
        } else {
            std::unique_ptr<ExportParams> back;
            s = ReadExport(c.payload, &back, c.version);
            ExportParamsFree(std::move(back));
        }
        if (c.expected) EXPECT_EQ(s, c.expected) << c.what;
        else EXPECT_NE(s, 0) << c.what;
    }
}

// The writer does not mind an unknown type: it stores kind 0 and the text options. The reader
// picks the same form, gets through the whole record and reports the missing type at the end.
TEST_F(TransferParamsTest, ATypeCodeNoInstalledTypeHasGivesMinus9985) {
    auto p = ExportParamsCreate();
    std::strcpy(p->target->tableSpec.name, "x.zz");
    p->target->typeCode = 9999;
    const std::vector<uint8_t> bytes = Written(ExportParamsStoredSize(p.get()), [&] { return ExportParamsWrite(p.get()); });
    std::unique_ptr<ExportParams> back;
    EXPECT_EQ(ReadExport(bytes, &back), kParamsUnknownType);
    ExportParamsFree(std::move(back));
    ExportParamsFree(std::move(p));
}

TEST_F(TransferParamsTest, OldPackedFormsConvertTheirTypeCodes) {
    EXPECT_EQ(ConvertOldTypeCode(200), 17u);
    EXPECT_EQ(ConvertOldTypeCode(201), 18u);
    EXPECT_EQ(ConvertOldTypeCode(3), 205u);
    EXPECT_EQ(ConvertOldTypeCode(8), 204u);
    EXPECT_EQ(ConvertOldTypeCode(11), 206u);
    EXPECT_EQ(ConvertOldTypeCode(15), 207u);
    // A code outside the table stays as it is. The import further down relies on this for its type
    // 7.
    EXPECT_EQ(ConvertOldTypeCode(7), 7u);

    // An export step of a document written before the current forms.
    Bytes block;
    block.u16(9).u32(3).u32(1).u16(0).u16(1);
    // The initialiser fills the rest of the array with zeros, and the reader ends the path at the
    // first of them.
    char path[144] = "C:\\OLD\\PEOPLE.DB";
    block.raw(path, sizeof path).u32(200).u32(2).u32(0).u32(0);
    // 2 for the stored word, 4 for the options, 8 for the map header, 144 for the path, 8 for type
    // and connection and 8 for the format words make 174.
    ASSERT_EQ(block.b.size(), 174u);
    // An old map entry takes 10 bytes, because its flags are a u16 where the current form has a
    // u32.
    const std::vector<uint8_t> payload =
        Bytes{}.u32(174).raw(block.b.data(), block.b.size()).u16(kEntryUsed).u32(MakeFieldId(1, 3)).u32(MakeFieldId(1, 1)).b;
    std::unique_ptr<ExportParams> back;
    ASSERT_EQ(ReadExport(payload, &back, 0x80000060u), 0);
    EXPECT_EQ(back->target->typeCode, kGroupware) << "old 200 is 17";
    EXPECT_EQ(back->target->storedConnection, 2u);
    EXPECT_STREQ(back->target->tableSpec.name, "C:\\OLD\\PEOPLE.DB");
    EXPECT_EQ(back->storedWord, 9);
    EXPECT_EQ(back->options, 3u);
    ASSERT_EQ(back->map.count, 1);
    EXPECT_EQ(back->map.entries[0].flags, kEntryUsed);
    EXPECT_EQ(back->map.entries[0].sourceId, MakeFieldId(1, 3));
    ExportParamsFree(std::move(back));

    // An import step of such a document, with its source fields after the
    // entries (from 0x80000052 on).
    Bytes importBlock;
    importBlock.u32(1).u16(0).u16(1);
    char importPath[260] = "C:\\OLD\\IN.DBF";
    // The parts that are read back end at 8 + 260 + 8 + 8 = 284. Zeros fill the block up to its
    // full 674 bytes.
    importBlock.raw(importPath, sizeof importPath).u32(kDbase).u32(0).u32(0).u32(0).zeros(674 - 284);
    ASSERT_EQ(importBlock.b.size(), 674u);
    FieldRecord field{};
    std::strcpy(field.name, "CITY");
    field.dataType = 1;
    field.width = 30;
    // A plain field of such a file has no position word.
    const std::vector<uint8_t> fieldBytes =
        Written(docrecords::FldRecordSize(&field, docrecords::FieldLayout::kPrevious),
                [&] { return docrecords::FldWriteRecord(&field, 0, docrecords::FieldLayout::kPrevious); });
    // The field's bytes come from a record written on its own. They are pasted in behind the
    // block, its single entry and the u16 field count.
    Bytes importPayload;
    importPayload.u32(674).raw(importBlock.b.data(), importBlock.b.size());
    importPayload.u16(kEntryUsed).u32(MakeFieldId(1, 1)).u32(MakeFieldId(1, 1)).u16(1);
    importPayload.raw(fieldBytes.data(), fieldBytes.size());
    std::unique_ptr<ImportParams> import;
    ASSERT_EQ(ReadImport(importPayload.b, &import, 0x80000100u), kParamsMalformed)
        << "the packed form only before 0x80000100";
    ImportParamsFree(std::move(import));
    // The same bytes pass under an earlier version, so the version alone made the difference. Type
    // 7 belongs to a driver, so the reader looks for no fixed-length entries between the map and
    // the source fields.
    ASSERT_EQ(ReadImport(importPayload.b, &import, 0x80000060u), 0);
    EXPECT_STREQ(import->source.tableSpec.name, "C:\\OLD\\IN.DBF");
    EXPECT_EQ(import->map.options, 1u);
    ASSERT_EQ(import->sourceTable.fieldCount, 1);
    EXPECT_STREQ(import->sourceTable.fields[0].name, "CITY");
    ImportParamsFree(std::move(import));
}

TEST_F(TransferParamsTest, StepsPast128ConnectionsComeBackWithoutOne) {
    std::vector<std::unique_ptr<ImportParams>> steps;
    // One byte for each connection is enough. The mapping compares and stores the pointers without
    // looking behind them, so distinct addresses are all that is needed.
    std::vector<char> bytes(130);
    auto records = [&](size_t i) { return reinterpret_cast<EngineConnectionRecord*>(&bytes[i]); };
    // StepRecords holds plain pointers, so steps and shared have to stay alive until the second
    // mapping is done.
    StepRecords all;
    for (size_t i = 0; i < 130; ++i) {
        steps.push_back(ImportParamsCreate(0));
        steps.back()->source.tableSpec.connection = records(i);
        all.imports.push_back(steps.back().get());
    }
    // A step sharing the first connection shares its position.
    auto shared = ExportParamsCreate();
    // Imports are mapped before exports, so the table is already full when this step's turn comes.
    // Its connection is still found, because the search runs before the limit is checked.
    shared->target->tableSpec.connection = records(0);
    all.exports.push_back(shared.get());
    StepConnections before;
    DocMapStepConnections(all, &before, kConnectionsBeforeWrite);
    ASSERT_EQ(before.table.size(), 128u);
    // Positions count from 1, which leaves 0 free to mean that a step has no connection. The last
    // two steps below get that 0.
    for (size_t i = 0; i < 128; ++i) EXPECT_EQ(steps[i]->source.storedConnection, i + 1);
    EXPECT_EQ(steps[128]->source.storedConnection, 0u);
    EXPECT_EQ(steps[129]->source.storedConnection, 0u);
    EXPECT_EQ(shared->target->storedConnection, 1u);

    // Read back against the 128 connection records the document kept.
    std::vector<EngineConnectionRecord*> kept(before.table.begin(), before.table.end());
    StepConnections after;
    after.read = kept.data();
    after.readCount = static_cast<uint16_t>(kept.size());
    steps[5]->source.storedConnection = 200;  // beyond the count
    // The steps still hold the pointers they had before the write, so the null results below show
    // that the mapping replaces a pointer it cannot resolve and does not leave it standing.
    DocMapStepConnections(all, &after, kConnectionsAfterRead);
    EXPECT_EQ(steps[0]->source.tableSpec.connection, records(0));
    // Position 128 is the last one within the count and takes the record at index 127.
    EXPECT_EQ(steps[127]->source.tableSpec.connection, records(127));
    EXPECT_EQ(steps[5]->source.tableSpec.connection, nullptr);
    EXPECT_EQ(steps[128]->source.tableSpec.connection, nullptr);
    EXPECT_EQ(steps[129]->source.tableSpec.connection, nullptr);
    EXPECT_EQ(shared->target->tableSpec.connection, records(0));
}

}  // namespace
