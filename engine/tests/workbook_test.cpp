// The workbook source through the engine: plain version-3 files built record
// by record, compound files, damaged files, and files we write read back.
#include <filesystem>

#include "expr_types.h"
#include "platform/vlmrans1.h"
#include "platform/win_dialogs.h"
#include "sheet_fixture.h"

namespace {

namespace fs = std::filesystem;


// The length goes into a single byte, so the text may have at most 255 characters; a longer one
// would get a wrong count.
std::string Counted(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }
// The six bytes that all cell records here begin with. Rows and columns count from 0, and the last
// number is an index into the cell formats, which decides how a number is read.
std::string CellHead(uint32_t row, uint32_t column, uint32_t cellFormat) { return U16(row) + U16(column) + U16(cellFormat); }
// The text length is stored apart from the record length. The damage tests make the two disagree
// by building the body by hand.
std::string BookLabel(uint32_t row, uint32_t column, const std::string& text) {
    return CellHead(row, column, 0) + U16(static_cast<uint32_t>(text.size())) + text;
}
std::string BookNumber(uint32_t row, uint32_t column, uint32_t cellFormat, double v) {
    return CellHead(row, column, cellFormat) + F64(v);
}
// A packed number: bit 1 marks an integer kept in the upper 30 bits, so 36526 becomes 146106.
// Setting bit 0 as well divides by 100, which callers do with | 1. The cast before the shift keeps
// negative values well defined.
uint32_t IntegerRk(int32_t v) { return static_cast<uint32_t>(v) << 2 | 2; }
// A formula whose result is text (given in the next string record).
std::string TextFormula(uint32_t row, uint32_t column) {
    // The eight result bytes end in FF FF, which marks a result that is not a number. The explicit
    // length 8 is needed because the string would otherwise end at its first zero byte.
    return CellHead(row, column, 0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + U16(0) + U16(0);
}

// Version-3 start: the number formats, one cell format per number format.
RecordBytes Start(const std::vector<std::string>& formats) {
    RecordBytes r;
    r.Add(0x0209, U16(0) + U16(0x10) + U16(0));
    r.Add(0x0042, U16(0x8001));
    for (const std::string& f : formats) r.Add(0x001E, Counted(f));
    // Cell format i refers to number format i, so the format argument of BookNumber and CellHead
    // is simply a position in the list given to Start.
    for (size_t i = 0; i < formats.size(); ++i) r.Add(0x0243, std::string(1, '\0') + static_cast<char>(i) + std::string(10, '\0'));
    return r;
}

// Nothing is added to the fixture; the class gives these tests a suite name of their own.
class Workbooks : public SheetSources {};

TEST_F(Workbooks, CellsFormatsAndRowsOfAVersion3File) {
    // The order matters, as cells refer to these by index: 1 has date and time, 2 time, 3 and 5
    // date, and 4 ("hmm") is not taken as a time, so its column stays a plain number.
    RecordBytes r = Start({"General", "m/d/yy\\ h:mm", "mm:ss", "mmm-yy", "hmm", "mm/dd/yy"});
    r.Add(0x0204, BookLabel(0, 0, "Name")).Add(0x0204, BookLabel(0, 1, "Start")).Add(0x0204, BookLabel(0, 2, "Dur"));
    r.Add(0x0204, BookLabel(0, 3, "Month")).Add(0x0204, BookLabel(0, 4, "Odd")).Add(0x0204, BookLabel(0, 5, "Both"));
    r.Add(0x0204, BookLabel(0, 6, "Flag")).Add(0x0204, BookLabel(0, 7, "Calc"));
    // A text formula on the names row: its text is neither a name nor a value.
    r.Add(0x0206, TextFormula(0, 7)).Add(0x0207, U16(7) + "ignored");
    r.Add(0x0204, BookLabel(1, 0, "alpha"));
    // Days become day numbers by adding 693594, so 36526 gives 730120. The fraction becomes
    // hundredths of a second: 0.75 of 8640000 is 6480000. As the format shows date and time, the
    // column is split into two fields.
    r.Add(0x0203, BookNumber(1, 1, 1, 36526.75));
    r.Add(0x0203, BookNumber(1, 2, 2, 0.0125));
    r.Add(0x027E, CellHead(1, 3, 3) + U32(IntegerRk(36526)));
    r.Add(0x0203, BookNumber(1, 4, 4, 5));
    // The format has a date alone, but the value carries half a day. The column is split all the
    // same, into Both_date and Both_time, so that the time is not lost.
    r.Add(0x0203, BookNumber(1, 5, 5, 36526.5));
    // The first of the two bytes is the value, the second tells a Boolean (0) from an error (1).
    r.Add(0x0205, CellHead(1, 6, 0) + std::string("\1\0", 2));
    r.Add(0x0206, TextFormula(1, 7)).Add(0x0207, U16(3) + "sum");
    r.Add(0x0204, BookLabel(2, 0, "beta"));
    // Three numbers of consecutive columns in one record: 36527, 0.5 (50 × 0.01), 36557.
    r.Add(0x00BD, U16(2) + U16(1) + U16(1) + U32(IntegerRk(36527)) + U16(2) + U32(IntegerRk(50) | 1) + U16(3) +
                      U32(IntegerRk(36557)) + U16(3));
    r.Add(0x0205, CellHead(2, 6, 0) + std::string("\0\1", 2));  // an error value: no value
    r.Add(0x0203, BookNumber(3, 9, 0, 1));                           // a column that is no field: no record
    r.Add(0x0204, BookLabel(4, 0, "gamma"));
    r.Add(0x000A, "");
    const std::string path = Path("cells.xls");
    WriteFile(path, r.bytes);
    int status = 0;
    TableHandle* t = OpenSheet(kTypeCodeWorkbook, path, true, &status);
    ASSERT_EQ(status, 0);
    // Each entry gives name, value type and length. Eight columns make ten fields, because Start
    // and Both are each split in two.
    EXPECT_EQ(FieldsOf(t),
              "Name:1:255 Start_date:2:8 Start_time:3:8 Dur:3:8 Month:2:8 Odd:0:0 Both_date:2:8 Both_time:3:8 "
              "Flag:5:1 Calc:1:255");
    const std::vector<Row> rows = ReadAll(t, 2);
    // The second row comes from the packed record: 36527 has no fraction, so Start_time is 0 and
    // not absent, and 50 divided by 100 gives 4320000. The fourth sheet row, with its single cell
    // outside the fields, has no entry here.
    const std::vector<Row> want = {
        {C("alpha"), C("730120"), C("6480000"), C("108000"), C("730120"), C("5"), C("730120"), C("4320000"),
         C("true"), C("sum")},
        {C("beta"), C("730121"), C("0"), C("4320000"), C("730151"), kNone, kNone, kNone, kNone, kNone},
        {C("gamma"), kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
    };
    EXPECT_EQ(rows, want);
}

TEST_F(Workbooks, WithoutNamesRowColumnsAreNamedByLettersOrNumbers) {
    for (bool numbered : {false, true}) {
        RecordBytes r = Start({"General"});
        // This one record switches the naming of columns from letters to numbers.
        if (numbered) r.Add(0x000F, U16(0));
        // The dimensions give first row, row after the last, first column and column after the
        // last: 28 columns, 0 to 27.
        r.Add(0x0200, U16(0) + U16(2) + U16(0) + U16(28));
        r.Add(0x0204, BookLabel(0, 0, "x")).Add(0x0203, BookNumber(0, 27, 0, 2.5));
        r.Add(0x0203, BookNumber(1, 0, 0, 7));
        r.Add(0x000A, "");
        const std::string path = Path(numbered ? "numbered.xls" : "letters.xls");
        WriteFile(path, r.bytes);
        int status = 0;
        TableHandle* t = OpenSheet(kTypeCodeWorkbook, path, false, &status);
        ASSERT_EQ(status, 0);
        // Columns without cells make no fields, so column 27 follows column 0 directly, as AB or
        // C28. The first column holds a text and a number and becomes text, which is why 7 is read
        // as text below.
        EXPECT_EQ(FieldsOf(t), numbered ? "C1:1:255 C28:0:0" : "A:1:255 AB:0:0");
        EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("x"), C("2.5")}, {C("7"), kNone}}));
    }
}

TEST_F(Workbooks, CellFormatIndexBeyondTheFileIsAPlainNumber) {
    RecordBytes r = Start({"General", "m/d/yy"});
    // Both cells hold the same serial. The second has a valid date format and shows that the first
    // stays 36526 because of its index 999 and for no other reason.
    r.Add(0x0203, BookNumber(0, 0, 999, 36526)).Add(0x0203, BookNumber(0, 1, 1, 36526)).Add(0x000A, "");
    const std::string path = Path("badindex.xls");
    WriteFile(path, r.bytes);
    int status = 0;
    TableHandle* t = OpenSheet(kTypeCodeWorkbook, path, false, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(FieldsOf(t), "A:0:0 B:2:8");
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("36526"), C("730120")}}));
}

TEST_F(Workbooks, DamagedAndForeignFilesGiveClearErrors) {
    // The file ends in a number record of 18 bytes and an end record of 4. Taking off 9 bytes cuts
    // into the number's body, taking off 2 leaves half of the end record's header.
    const std::string good = Start({"General"}).Add(0x0203, BookNumber(0, 0, 0, 1)).Add(0x000A, "").bytes;
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    // The codes separate three situations: -5005 for content that is not a readable format, -4101
    // for a recognised file with broken records, and -1025 for an intact file without cells.
    const std::vector<Case> cases = {
        {"empty file", "", -5005},
        {"text file", "a,b,c\r\n1,2,3\r\n", -5005},
        {"oldest version", RecordBytes().Add(0x0009, U16(2) + U16(0x10)).bytes, -5005},
        {"cut inside a record", good.substr(0, good.size() - 9), -4101},
        {"cut inside a header", good.substr(0, good.size() - 2), -4101},
        {"number record too short", Start({"General"}).Add(0x0203, U16(0) + U16(0)).Add(0x000A, "").bytes, -4101},
        {"label longer than its record",
         Start({"General"}).Add(0x0204, CellHead(0, 0, 0) + U16(40) + "short").Add(0x000A, "").bytes, -4101},
        {"no cells", Start({"General"}).Add(0x000A, "").bytes, -1025},
        // The later format's beginning record: a version, not a damage.
        {"later format version",
         RecordBytes().Add(0x0809, U16(0x0600) + U16(0x0005) + U16(0) + U16(0)).Add(0x0203, BookNumber(0, 0, 0, 1))
             .Add(0x000A, "").bytes,
         -5005},
    };
    for (const Case& c : cases) {
        const std::string path = Path("damaged.xls");
        // All cases share one path. This works because each open is expected to fail, so no table
        // holds the file when the next case overwrites it.
        WriteFile(path, c.bytes);
        int status = 0;
        EXPECT_EQ(OpenSheet(kTypeCodeWorkbook, path, false, &status), nullptr) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
    // A names-row label whose record is longer than any name can be.
    const std::string longName(600, 'n');
    const std::string path = Path("long-name.xls");
    // The record itself is sound, as it holds the 600 characters it announces. It is refused
    // because the first row is read as names, so the open must pass true here.
    WriteFile(path, Start({"General"}).Add(0x0204, CellHead(0, 0, 0) + U16(600) + longName).Add(0x000A, "").bytes);
    int status = 0;
    EXPECT_EQ(OpenSheet(kTypeCodeWorkbook, path, true, &status), nullptr);
    EXPECT_EQ(status, -4101);
}

TEST_F(Workbooks, CompoundFileReadsItsBookStreamFirstSheetWithCells) {
    // The three 0x00E0 records are cell formats 0, 1 and 2, referring to number formats 0, 164 and
    // 20. Number 164 is defined just before them; 20 has no definition in the stream and must be
    // known to the reader as a time format.
    const std::string globals =
        RecordBytes().Add(0x0809, U16(0x0500) + U16(0x0005) + U32(0)).Add(0x041E, U16(164) + Counted("d-mmm-yyyy"))
            .Add(0x00E0, U16(0) + U16(0) + std::string(12, '\0'))
            .Add(0x00E0, U16(0) + U16(164) + std::string(12, '\0'))
            .Add(0x00E0, U16(0) + U16(20) + std::string(12, '\0'))
            .Add(0x000A, "").bytes;
    // A sheet that begins and ends without cells. Placed before the real one, it checks that the
    // reader goes on to the next sheet and does not report an empty table.
    const std::string emptySheet = RecordBytes().Add(0x0809, U16(0x0500) + U16(0x10) + U32(0)).Add(0x000A, "").bytes;
    const std::string sheet = RecordBytes()
                                  .Add(0x0809, U16(0x0500) + U16(0x10) + U32(0))
                                  .Add(0x0204, BookLabel(0, 0, "When"))
                                  .Add(0x0204, BookLabel(0, 1, "At"))
                                  .Add(0x0203, BookNumber(1, 0, 1, 36526))
                                  .Add(0x0203, BookNumber(1, 1, 2, 0.25))
                                  .Add(0x000A, "")
                                  .bytes;
    // The ASSERTs need a function without a return value, and when one fails it leaves this
    // lambda, not the test. The open that follows would then fail and report the problem.
    auto writeCompound = [&](const std::string& path, const char* streamName, const std::string& bytes) {
        IStorage* root = nullptr;
        ASSERT_EQ(AnsStgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        IStream* s = nullptr;
        ASSERT_EQ(root->CreateStream(streamName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
        ULONG written = 0;
        ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
        // The stream and the storage were opened for exclusive use, so both must be released
        // before the engine can open the file.
        s->Release();
        root->Release();
    };
    const std::string path = Path("book.xls");
    writeCompound(path, "Book", globals + emptySheet + sheet);
    int status = 0;
    TableHandle* t = OpenSheet(kTypeCodeWorkbook, path, true, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(FieldsOf(t), "When:2:8 At:3:8");
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("730120"), C("2160000")}}));

    // A "Workbook" stream is the later format: refused for its format
    // version; a compound file with neither stream cannot be opened.
    const std::string later = Path("later.xls");
    // The sheet data is of the same kind as above, so the stream's name alone leads to the
    // refusal.
    writeCompound(later, "Workbook", globals + sheet);
    EXPECT_EQ(OpenSheet(kTypeCodeWorkbook, later, true, &status), nullptr);
    EXPECT_EQ(status, -5005);
    const std::string other = Path("other.xls");
    writeCompound(other, "Sheets", globals + sheet);
    EXPECT_EQ(OpenSheet(kTypeCodeWorkbook, other, true, &status), nullptr);
    EXPECT_EQ(status, -5009);
    const std::string unfinished = Path("unfinished.xls");
    // Dropping 4 bytes removes exactly the end record, so the remaining records are whole but the
    // sheet is never closed. This gives -1025, while a cut through a record of a plain file gives
    // -4101.
    writeCompound(unfinished, "Book", globals + sheet.substr(0, sheet.size() - 4));
    EXPECT_EQ(OpenSheet(kTypeCodeWorkbook, unfinished, true, &status), nullptr);
    EXPECT_EQ(status, -1025);
}

TEST_F(Workbooks, WrittenFileHasTheTemplateTheRowsAndTheClosingBlock) {
    const std::string path = Path("written.xls");
    int status = 0;
    TableHandle* t = CreateSheet(kTypeCodeWorkbook, path,
                                 {WithType("Name", kValueText, 20), WithType("Qty", kValueNumber, 0),
                                  WithType("When", kValueDate, 8), WithType("At", kValueTime, 8),
                                  WithType("Ok", kValueBoolean, 1), WithType("Note", kValueMemo, 10)},
                                 true, &status);
    ASSERT_EQ(status, 0);
    // A memo is accepted but becomes text of at most 255 characters in the created table, and it
    // comes back as text when the file is read.
    EXPECT_EQ(t->fields[5].valueType, static_cast<uint32_t>(kValueText));
    EXPECT_EQ(t->fields[5].declaredLength, 255u);
    ASSERT_EQ(Insert(t, {C("one"), C("1.5"), C("730120"), C("4320000"), C("true"), C("memo")}), 0);
    ASSERT_EQ(Insert(t, {C("two"), kNone, kNone, kNone, C("false"), kNone}), 0);
    ASSERT_EQ(Insert(t, {kNone, C("-3"), kNone, kNone, kNone, kNone}), 0);
    open_.clear();
    ASSERT_EQ(api_.XCloseTable(t), 0);

    const std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 1177u + 60u);
    // The template ends with the dimensions: 4 bytes of header at 1163 and 10 of body, so the
    // cells start at 1177.
    EXPECT_EQ(bytes.substr(1163, 4), U16(0x0200) + U16(10)) << "the dimensions record closes the template";
    // The row after the last is 4: the names row and three records. That number is not known at
    // creation, so it must be written into the template afterwards.
    EXPECT_EQ(bytes.substr(1169, 2), U16(4));
    EXPECT_EQ(bytes.substr(1173, 2), U16(6));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), U16(0x000A) + U16(0));
    // The date is a number cell of cell format 19 holding the serial.
    EXPECT_NE(bytes.find(U16(0x0203) + U16(14) + U16(1) + U16(2) + U16(19) + F64(36526)), std::string::npos);
    EXPECT_NE(bytes.find(U16(0x0203) + U16(14) + U16(1) + U16(3) + U16(20) + F64(0.5)), std::string::npos);
    // The absent number of the second row is an empty cell.
    EXPECT_NE(bytes.find(U16(0x0201) + U16(6) + U16(2) + U16(1) + U16(15)), std::string::npos);

    TableHandle* back = OpenSheet(kTypeCodeWorkbook, path, true, &status);
    ASSERT_EQ(status, 0);
    // The types are recovered from the cells and their formats, as the file has no list of fields.
    // The date and time columns depend on cell formats 19 and 20 having been written.
    EXPECT_EQ(FieldsOf(back), "Name:1:255 Qty:0:0 When:2:8 At:3:8 Ok:5:1 Note:1:255");
    EXPECT_EQ(ReadAll(back), (std::vector<Row>{{C("one"), C("1.5"), C("730120"), C("4320000"), C("true"), C("memo")},
                                               {C("two"), kNone, kNone, kNone, C("false"), kNone},
                                               {kNone, C("-3"), kNone, kNone, kNone, kNone}}));
}

TEST_F(Workbooks, CreationRefusesPicturesAndLeavesNoFile) {
    const std::string path = Path("picture.xls");
    int status = 0;
    EXPECT_EQ(CreateSheet(kTypeCodeWorkbook, path, {WithType("Pic", kValuePicture, 0)}, true, &status), nullptr);
    EXPECT_EQ(status, -1038);
    // As with text tables, a refused creation must not leave a file that would block the next
    // attempt.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(Workbooks, OpenedTableRefusesInsertAndCreatedTableRefusesReading) {
    const std::string path = Path("modes.xls");
    int status = 0;
    TableHandle* t = CreateSheet(kTypeCodeWorkbook, path, {WithType("N", kValueNumber, 0)}, false, &status);
    ASSERT_EQ(status, 0);
    int32_t count = 1;
    std::vector<uint8_t> area(4096);
    // A created workbook answers reads with -3001, where created text tables return
    // kEngineNotSupported. The same -3001 is used below for the opposite case, an insert into an
    // opened table.
    EXPECT_EQ(api_.XReadNext(t, 0, 0, 0, reinterpret_cast<SlotWord>(&count), static_cast<SlotWord>(area.size()),
                             reinterpret_cast<SlotWord>(area.data())),
              -3001);
    ASSERT_EQ(Insert(t, {C("4")}), 0);
    open_.clear();
    ASSERT_EQ(api_.XCloseTable(t), 0);
    TableHandle* back = OpenSheet(kTypeCodeWorkbook, path, false, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Insert(back, {C("5")}), -3001);
    // The refused insert must leave the reading side intact, so the one stored record is still
    // delivered.
    EXPECT_EQ(ReadAll(back), (std::vector<Row>{{C("4")}}));
    open_.clear();
    EXPECT_EQ(api_.XDeleteTable(back), 0);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace

namespace {

TEST_F(Workbooks, OpenOnlyBitOpensWithoutAskingOrReading) {
    const std::string xls = Path("openonly.xls");
    WriteFile(xls, Start({"General"}).Add(0x0203, BookNumber(0, 0, 0, 1)).Add(0x000A, "").bytes);
    const std::string wk1 = Path("openonly.wk1");
    // This worksheet has a start and an end but no cells. It can be opened here because nothing is
    // read from it.
    WriteFile(wk1, RecordBytes().Add(0, U16(0x0406)).Add(1, "").bytes);
    platform::ClearDialogAnswers();
    for (const auto& [type, path] : {std::pair{kTypeCodeWorkbook, xls}, std::pair{kTypeCodeWorksheet, wk1}}) {
        OpenParameterBlock block{};
        // Bit 0x20 in the first byte of the block requests the bare open. The rest stays zero, so
        // no other choice is given and a normal open might have to ask for it.
        reinterpret_cast<uint8_t*>(&block)[0] = 0x20;
        TableHandle* t = nullptr;
        ASSERT_EQ(api_.XOpenTable(TypeIndex(type), 0, path.c_str(), &t, &block), 0) << path;
        // No fields are known after such an open, since the sheet has not been scanned, although
        // the workbook does contain a cell.
        EXPECT_EQ(t->fieldCount, 0u);
        EXPECT_EQ(api_.XCloseTable(t), 0);
    }
    EXPECT_TRUE(platform::DialogsShown().empty());
}

}  // namespace

namespace {

// The workbook and worksheet rows follow the two text types and carry their
// own records.
TEST_F(Workbooks, SpreadsheetTypesAreRegisteredWithTheirRecordsAndSlots) {
    const int workbook = TypeIndex(kTypeCodeWorkbook), worksheet = TypeIndex(kTypeCodeWorksheet);
    ASSERT_GE(workbook, 0);
    // The order of registration is fixed: delimited, fixed-length, workbook, worksheet. An
    // insertion between them would move the indexes and fail here.
    EXPECT_EQ(workbook, fixedType_ + 1);
    EXPECT_EQ(worksheet, workbook + 1);
    struct Expected {
        int type;
        const char *display, *library, *extensions, *filter, *saveFilter;
    };
    for (const Expected& e :
         {Expected{workbook, "Excel", "excel", "xls", "Excel (*.XLS)|*.XLS|", nullptr},
          Expected{worksheet, "Tabra", "quarn", "wk1;wks;wrk;wr1;wk3;wk4;Tabra",
                   "Tabra (*.Tabra;*.WK*)|*.WK1;*.WKS;*.WRK;*.WR1;*.WK3;*.WK4;*.Tabra|", "Tabra (*.WK1)|*.WK1|"}}) {
        SCOPED_TRACE(e.display);
        const DataSourceTypeRecord& r = types_[e.type];
        EXPECT_STREQ(r.displayName, e.display);
        EXPECT_STREQ(r.libraryName, e.library);
        EXPECT_STREQ(r.extensions, e.extensions);
        EXPECT_STREQ(r.openFilter, e.filter);
        // The workbook type has no save filter, and nullptr in the table of expectations means
        // that the record must hold nullptr too.
        if (e.saveFilter) EXPECT_STREQ(r.saveFilter, e.saveFilter);
        else EXPECT_EQ(r.saveFilter, nullptr);
        // Set here but 0 for the text types, so the extension takes part in choosing a spreadsheet
        // type.
        EXPECT_EQ(r.extensionCheck, 1u);
        EXPECT_EQ(r.textFileKind, 0u);
        EXPECT_EQ(r.libraryKind, kLibraryKindBuiltIn);
        EXPECT_EQ(r.capabilities[kValueNumber].maxLength, 0xFFFFu);
        EXPECT_EQ(r.capabilities[kValueText].maxLength, 255u);
        // Compared with the text types, slots 21 and 107 move from the supported to the
        // unsupported list; the others are the same.
        for (int slot : {3, 4, 5, 6, 9, 11, 13, 19}) EXPECT_EQ(api_.XIsSupported(e.type, slot), 1) << slot;
        for (int slot : {10, 12, 17, 18, 21, 22, 31, 107}) EXPECT_EQ(api_.XIsSupported(e.type, slot), 0) << slot;
    }
}

}  // namespace
