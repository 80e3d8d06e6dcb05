// The worksheet source through the engine: .WK1 and .WKS files built record
// by record, damaged files, and .WK1 files we write read back.
#include <filesystem>

#include "expr_types.h"
#include "sheet_fixture.h"

namespace {

namespace fs = std::filesystem;


constexpr uint8_t kPlain = 0xFF;
constexpr uint8_t kDate = 0x72;  // special format, detail 2
constexpr uint8_t kTime = 0x77;  // special format, detail 7

// The five bytes every cell record starts with. The column comes before the row, so swapped
// arguments would still build a valid record for another cell.
std::string Head(uint8_t format, uint32_t column, uint32_t row) {
    return std::string(1, static_cast<char>(format)) + U16(column) + U16(row);
}
std::string Label(uint32_t column, uint32_t row, const std::string& text) { return Head(kPlain, column, row) + "'" + text + '\0'; }
// The format byte alone decides whether a number is a date or a time; the eight value bytes look
// the same in each case.
std::string Number(uint32_t column, uint32_t row, double v, uint8_t format = kPlain) { return Head(format, column, row) + F64(v); }

// Starts a file with the .WK1 version word only. Callers add the cells and the closing record 1
// themselves, which lets the damaged-file cases leave parts out.
RecordBytes Wk1() {
    RecordBytes r;
    r.Add(0, U16(0x0406));
    return r;
}

class Worksheets : public SheetSources {};

TEST_F(Worksheets, NamesRowTextsNumbersDatesAndFormulas) {
    RecordBytes r = Wk1();
    r.Add(15, Label(0, 0, "Item")).Add(15, Label(1, 0, "Count")).Add(15, Label(2, 0, "Day")).Add(15, Label(3, 0, "At"));
    r.Add(15, Label(4, 0, "Calc"));
    // Row 1 is the first data row, and its formats make Day a date and At a time.
    r.Add(15, Label(0, 1, "apple")).Add(14, Number(1, 1, 3)).Add(14, Number(2, 1, 36526, kDate)).Add(14, Number(3, 1, 0.5, kTime));
    // Record 13 holds a signed 16-bit integer, so -7 goes through uint16_t to keep its two's
    // complement bits.
    r.Add(15, Label(0, 2, "kiwifruit")).Add(13, Head(kPlain, 1, 2) + U16(static_cast<uint16_t>(-7)));
    // A formula's last value; one whose result is text carries a NaN and gives nothing.
    r.Add(16, Number(4, 2, 12.5) + U16(0));
    // The value words put 0x7FF8 on top of zeros, which is a quiet NaN, where a formula with a
    // numeric result has its double.
    r.Add(16, Head(kPlain, 4, 3) + U32(0) + U16(0) + U16(0x7FF8) + U16(0));
    r.Add(15, Label(0, 3, "fig")).Add(14, Number(1, 3, 0.25));
    // This is the only cell in row 4, so the records go straight from row 3 to row 5.
    r.Add(14, Number(7, 4, 1));  // a column without a name: no record
    // Record 81 holds its text without an alignment prefix, so the first character must not be
    // stripped.
    r.Add(81, Head(kPlain, 0, 5) + std::string("plain text") + '\0');
    r.Add(1, "");
    const std::string path = Path("names.wk1");
    WriteFile(path, r.bytes);
    int status = 0;
    TableHandle* t = OpenSheet(kTypeCodeWorksheet, path, true, &status);
    ASSERT_EQ(status, 0);
    // The longest text in column A is "plain text" with 10 characters, and 10 more are added,
    // giving 20.
    EXPECT_EQ(FieldsOf(t), "Item:1:20 Count:0:0 Day:2:8 At:3:8 Calc:0:0");
    EXPECT_EQ(ReadAll(t, 2), (std::vector<Row>{{C("apple"), C("3"), C("730120"), C("4320000"), kNone},
                                               {C("kiwifruit"), C("-7"), kNone, kNone, C("12.5")},
                                               {C("fig"), C("0.25"), kNone, kNone, kNone},
                                               {C("plain text"), kNone, kNone, kNone, kNone}}));
}

TEST_F(Worksheets, WithoutNamesRowColumnsAreLettersAndLongTextIsCut) {
    RecordBytes r = Wk1();
    // A record of 27 six-byte entries, one for each of columns A to AA. All entries are zero and
    // must not disturb the reading of the cells.
    r.Add(150, std::string(6 * 27, '\0'));
    r.Add(15, Label(0, 0, std::string(300, 'x'))).Add(14, Number(26, 0, 1)).Add(14, Number(2, 1, 2));
    r.Add(1, "");
    const std::string path = Path("letters.wk1");
    WriteFile(path, r.bytes);
    int status = 0;
    TableHandle* t = OpenSheet(kTypeCodeWorksheet, path, false, &status);
    ASSERT_EQ(status, 0);
    // Only columns with cells become fields, so B is absent. They are ordered by column, although
    // the cell in AA comes before the one in C in the file. Index 26 is the first two-letter name,
    // and the length stops at 255 rather than growing to 310.
    EXPECT_EQ(FieldsOf(t), "A:1:255 C:0:0 AA:0:0");
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C(std::string(255, 'x').c_str()), kNone, C("1")}, {kNone, C("2"), kNone}}));
}

TEST_F(Worksheets, OldFormatTextIsOemAndEarlySerialsCountADayMore) {
    RecordBytes r;
    r.Add(0, U16(0x0404));
    r.Add(15, Label(0, 0, "caf\x82")).Add(14, Number(1, 0, 60, kDate)).Add(1, "");
    const std::string path = Path("old.wks");
    WriteFile(path, r.bytes);
    int status = 0;
    TableHandle* t = OpenSheet(kTypeCodeWorksheet, path, false, &status);
    ASSERT_EQ(status, 0);
    // The serial count includes a 29 February 1900 that never existed. From 61 on, a day number is
    // the serial plus 693594; up to 60 it is one more, so 60 gives 693655, which is 1 March 1900,
    // the same day as 61.
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("caf\xE9"), C("693655")}}));
}

TEST_F(Worksheets, DamagedAndForeignFilesGiveClearErrors) {
    const std::string good = Wk1().Add(14, Number(0, 0, 1)).Add(1, "").bytes;
    struct Case {
        const char* what;
        std::string bytes;
        bool namesRow;
        int status;
    };
    // The codes fall into three groups: -5005 when the beginning record does not identify a
    // worksheet, -4101 when a record after it is cut or too short, and -1025 when the file is
    // sound but offers nothing to build fields from. Dropping 6 bytes from the good file removes
    // the 4-byte closing record and the last two bytes of the number.
    const std::vector<Case> cases = {
        {"empty file", "", false, -5005},
        {"unknown version", RecordBytes().Add(0, U16(0x0407)).bytes, false, -5005},
        {"beginning record of another length", RecordBytes().Add(0, U16(0x0406) + U16(0)).bytes, false, -5005},
        {"cut inside a record", good.substr(0, good.size() - 6), false, -4101},
        {"label record too short", Wk1().Add(15, "\xFF\0").Add(1, "").bytes, false, -4101},
        {"number record too short", Wk1().Add(14, Head(kPlain, 0, 0) + "abc").Add(1, "").bytes, false, -4101},
        {"names row asked, no text", good, true, -1025},
        {"no cells", Wk1().Add(1, "").bytes, false, -1025},
    };
    for (const Case& c : cases) {
        const std::string path = Path("damaged.wk1");
        WriteFile(path, c.bytes);
        int status = 0;
        EXPECT_EQ(OpenSheet(kTypeCodeWorksheet, path, c.namesRow, &status), nullptr) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
}

TEST_F(Worksheets, WrittenFileHeaderRowsAndReadBack) {
    const std::string path = Path("written.wk1");
    int status = 0;
    TableHandle* t = CreateSheet(kTypeCodeWorksheet, path,
                                 {WithType("Name", kValueText, 255), WithType("Qty", kValueNumber, 0),
                                  WithType("When", kValueDate, 8), WithType("At", kValueTime, 8),
                                  WithType("Ok", kValueBoolean, 1)},
                                 true, &status);
    ASSERT_EQ(status, 0);
    // The table name gets the upper-case extension even though the path was given in lower case.
    EXPECT_STREQ(t->tableName + std::strlen(t->tableName) - 4, ".WK1");
    const std::string longText(250, 'L');
    ASSERT_EQ(Insert(t, {C(longText.c_str()), C("1.5"), C("730120"), C("4320000"), C("true")}), 0);
    ASSERT_EQ(Insert(t, {C("Caf\xE9 \xA4 \x80"), kNone, C("693655"), kNone, C("false")}), 0);
    ASSERT_EQ(Insert(t, {kNone, C("-3"), kNone, kNone, kNone}), 0);
    // The test closes this table itself, so it is taken out of open_ first.
    open_.clear();
    ASSERT_EQ(api_.XCloseTable(t), 0);

    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.substr(0, 6), U16(0) + U16(2) + U16(0x0406));
    // Columns 0 to 4 and rows 0 to 3: the names row and the three inserted records. The last row
    // is known only after the last insert.
    EXPECT_EQ(bytes.substr(6, 12), U16(6) + U16(8) + U16(0) + U16(0) + U16(4) + U16(3)) << "last row 3";
    // One six-byte entry per column, giving the column and its first and last row, so 5 × 6 = 30
    // bytes. Columns with missing values still span all rows.
    EXPECT_EQ(bytes.substr(18, 4 + 30), U16(150) + U16(30) + U16(0) + U16(0) + U16(3) + U16(1) + U16(0) + U16(3) +
                                            U16(2) + U16(0) + U16(3) + U16(3) + U16(0) + U16(3) + U16(4) + U16(0) + U16(3));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), U16(1) + U16(0));
    // Label ends the text with a NUL, so a match proves that the text stops after exactly 239
    // characters.
    EXPECT_NE(bytes.find(Label(0, 1, std::string(239, 'L'))), std::string::npos) << "labels keep 239 characters";
    EXPECT_NE(bytes.find(Number(2, 1, 36526, 0xF9)), std::string::npos);
    EXPECT_NE(bytes.find(Number(3, 1, 0.5, 0xFB)), std::string::npos);
    // The euro sign has no place in the file's character set: a question
    // mark, never the control byte 0x7F.
    EXPECT_NE(bytes.find(Label(0, 2, "Caf\xE9 \xA8 ?")), std::string::npos);
    EXPECT_EQ(bytes.find(Label(0, 2, "Caf\xE9 \xA8 \x7F")), std::string::npos);

    TableHandle* back = OpenSheet(kTypeCodeWorksheet, path, true, &status);
    ASSERT_EQ(status, 0);
    const std::vector<Row> rows = ReadAll(back);
    ASSERT_EQ(rows.size(), 3u);
    // There is no boolean cell, so true and false were written as the words Yes and No and come
    // back as text.
    EXPECT_EQ(rows[0], (Row{C(std::string(239, 'L').c_str()), C("1.5"), C("730120"), C("4320000"), C("Yes")}));
    EXPECT_EQ(rows[1], (Row{C("Caf\xE9 \xA4 ?"), kNone, C("693655"), kNone, C("No")}));
    EXPECT_EQ(rows[2], (Row{kNone, C("-3"), kNone, kNone, kNone}));
}

TEST_F(Worksheets, RowLimitWithNamesRow) {
    const std::string path = Path("limit.wk1");
    int status = 0;
    TableHandle* t = CreateSheet(kTypeCodeWorksheet, path, {WithType("N", kValueNumber, 0)}, true, &status);
    ASSERT_EQ(status, 0);
    // A sheet has 8192 rows and the names take row 0, which leaves rows 1 to 8191 for records.
    for (int row = 1; row <= 8191; ++row) ASSERT_EQ(Insert(t, {C("1")}), 0) << row;
    EXPECT_EQ(Insert(t, {C("1")}), -1010);
    open_.clear();
    ASSERT_EQ(api_.XCloseTable(t), 0);
    // Offset 16 is the last row in the range record: 6 bytes of beginning record, 4 of header and
    // three words before it. The value 8191 also shows that the refused insert was not counted.
    EXPECT_EQ(ReadFile(path).substr(16, 2), U16(8191));
}

TEST_F(Worksheets, CreationTypesAndDeletingACreatedTable) {
    int status = 0;
    const std::string picture = Path("picture.wk1");
    EXPECT_EQ(CreateSheet(kTypeCodeWorksheet, picture, {WithType("P", kValuePicture, 0)}, true, &status), nullptr);
    EXPECT_EQ(status, -1038);
    // The field types must be checked before the file is created, so a refused definition leaves
    // nothing on disk.
    EXPECT_FALSE(fs::exists(picture));

    // The table is named .WK1; deleting it removes the file it made, not an
    // unrelated file of that name.
    const std::string unrelated = Path("keep.WK1");
    WriteFile(unrelated, "not ours");
    const std::string made = Path("keep.dat");
    TableHandle* t = CreateSheet(kTypeCodeWorksheet, made, {WithType("M", kValueMemo, 10)}, false, &status);
    ASSERT_EQ(status, 0);
    // A memo field has no counterpart here: it becomes text of 255, whatever length was asked for.
    EXPECT_EQ(t->fields[0].valueType, static_cast<uint32_t>(kValueText));
    EXPECT_EQ(t->fields[0].declaredLength, 255u);
    open_.clear();
    EXPECT_EQ(api_.XDeleteTable(t), 0);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(ReadFile(unrelated), "not ours");
}

}  // namespace
