// Multi-sheet worksheet files (.WK3, .WK4) built record by record, opened
// through the engine with the Select Range dialog answered as a user would.
#include <cmath>

#include "expr_types.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "sheet_fixture.h"

namespace {

using platform::DialogStep;


constexpr int kSelectRange = 26395;
constexpr int kRangeList = 101;
constexpr int kMultiFirstRowBox = 100;

// Four bytes: row, sheet, column. The row comes first here, and the sheet and column get one byte
// each, so neither can go above 255.
std::string Address(uint32_t row, uint8_t sheet, uint8_t column) {
    return U16(row) + std::string(1, static_cast<char>(sheet)) + std::string(1, static_cast<char>(column));
}
// The apostrophe is the label's alignment prefix and is not part of the text a reader returns. The
// NUL is appended as a single char, so it really lands in the record as the terminator.
std::string MultiLabel(uint32_t row, uint8_t sheet, uint8_t column, const std::string& text) {
    return Address(row, sheet, column) + "'" + text + '\0';
}
// A 10-byte extended real.
std::string Extended(double v) {
    // frexp splits the value as m × 2^exponent with m from 0.5 up to, but not reaching, 1. Scaling
    // m by 2^64 therefore fits 64 bits and sets the top bit, which this format stores explicitly.
    // The exponent is lowered by one because the stored mantissa counts as 1.x. For 10, m is 0.625
    // and the exponent 4, giving mantissa 0xA000000000000000 and top word 3 + 16383 = 0x4002; -2.5
    // gives 0xC000. Callers pass finite values other than zero.
    int exponent = 0;
    const double m = std::frexp(std::fabs(v), &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    const uint32_t top = (v < 0 ? 0x8000u : 0u) | static_cast<uint32_t>(exponent - 1 + 16383);
    return U32(static_cast<uint32_t>(mantissa)) + U32(static_cast<uint32_t>(mantissa >> 32)) + U16(top);
}
// The two addresses are the corners of the used area. Row 20 and column 5 are only an upper bound,
// larger than what the tests fill in, so a reader can't take them as the real number of records or
// fields. The fields come to 17 bytes and the resize pads them with zeros to 26.
std::string Beginning(uint16_t version, uint8_t lastSheet) {
    std::string p = U16(version) + U16(0) + Address(0, 0, 0) + Address(20, lastSheet, 5);
    p += std::string(4, '\0') + std::string(1, '\1');  // default character group 1
    p.resize(26, '\0');
    return p;
}
// Fills with NULs up to n bytes, and cuts the text if it is longer, so the fields after it keep
// their offsets.
std::string Padded(const std::string& text, size_t n) {
    std::string s = text;
    s.resize(n, '\0');
    return s;
}

// Three sheets: "Prices", a hidden second one, and a third with the named
// range "Totals" (rows 1 to 3, columns B and C).
std::string ThreeSheets() {
    RecordBytes r;
    r.Add(0, Beginning(0x1000, 2));
    // The explicit length keeps the two zero bytes; as a bare literal the string would end at the
    // first one. This gives sheet 0 its name, and sheet 2 gets none so that its letter has to
    // stand in.
    r.Add(27, U16(14000) + std::string("\0\0", 2) + "Prices" + '\0');
    r.Add(34, std::string(1, '\1'));
    // Both corners are inclusive and count rows from 0. The cells at row 1 column E and row 5 of
    // this sheet, added below, lie outside on purpose.
    r.Add(9, U16(0) + Padded("Totals", 16) + Address(1, 2, 1) + Address(3, 2, 2));
    r.Add(22, MultiLabel(0, 0, 0, "Item")).Add(22, MultiLabel(0, 0, 1, "Cost")).Add(22, MultiLabel(0, 0, 2, "Day"));
    // Row formats of sheet 0, row 1: columns A and B plain, C a date.
    r.Add(19, std::string("\0\0", 2) + U16(1) + std::string("\xFF\0\0\0\xFF\0\0\0\x72\0\0\0", 12));
    // A record 24 value with its low bit set is scaled: 0x0065 has 6 in the upper twelve bits and
    // scale number 2 in the three bits between, and reads as 6 × 0.05 = 0.3. With the low bit
    // clear, as for -40 below, the upper 15 bits are a plain signed integer.
    r.Add(22, MultiLabel(1, 0, 0, "pen")).Add(24, Address(1, 0, 1) + U16(0x0065)).Add(23, Address(1, 0, 2) + Extended(36526));
    r.Add(22, MultiLabel(2, 0, 0, "caf\x82")).Add(23, Address(2, 0, 1) + Extended(-2.5));
    r.Add(25, Address(2, 0, 2) + std::string(8, '\0') + U16(0xFFFF) + U16(0));  // a formula without a number
    // The leading byte 2 switches the character group for this label and is not a character
    // itself, so the text read back has three letters.
    r.Add(22, MultiLabel(3, 0, 0, "\x02\x82t\x82")).Add(24, Address(3, 0, 1) + U16(static_cast<uint16_t>(-40 << 1)));
    r.Add(22, MultiLabel(0, 1, 0, "hidden"));
    // Row 3 of the range stays empty, and row 2 has no cell in column B. That covers both a row
    // that makes no record and a record with a missing value.
    r.Add(23, Address(1, 2, 1) + Extended(10)).Add(23, Address(1, 2, 2) + Extended(11)).Add(23, Address(1, 2, 4) + Extended(99));
    r.Add(23, Address(2, 2, 2) + Extended(21)).Add(23, Address(5, 2, 1) + Extended(50));
    r.Add(1, "");
    return r.bytes;
}

class MultiSheets : public SheetSources {
protected:
    // Opens with the list item `item` chosen; the list's texts land in *shown.
    TableHandle* OpenChoosing(const std::string& path, int item, bool namesRow, int* status,
                              std::vector<std::string>* shown = nullptr) {
        // The answers must be queued before XOpenTable, because the dialog comes up during that
        // call. The steps run in order: the list is copied out before the selection is made, and
        // IDOK comes last.
        platform::AnswerDialog(kSelectRange,
                               {DialogStep::Run([shown](HWND d) {
                                    if (!shown) return;
                                    const LRESULT n = SendDlgItemMessageA(d, kRangeList, LB_GETCOUNT, 0, 0);
                                    for (LRESULT i = 0; i < n; ++i) {
                                        // LB_GETTEXT takes no buffer size, so sheet and range
                                        // names in these tests must stay below 64 characters with
                                        // their prefix.
                                        char text[64] = {};
                                        SendDlgItemMessageA(d, kRangeList, LB_GETTEXT, static_cast<WPARAM>(i),
                                                            reinterpret_cast<LPARAM>(text));
                                        shown->push_back(text);
                                    }
                                }),
                                DialogStep::Select(kRangeList, item),
                                DialogStep::Check(kMultiFirstRowBox, namesRow ? BST_CHECKED : BST_UNCHECKED),
                                DialogStep::Press(IDOK)});
        OpenParameterBlock block{};
        TableHandle* t = nullptr;
        *status = api_.XOpenTable(TypeIndex(kTypeCodeWorksheet), 0, path.c_str(), &t, &block);
        // Only tables that really opened go into open_; after a failure the caller gets null and
        // the engine's code in *status.
        if (*status == 0) open_.push_back(t);
        return *status == 0 ? t : nullptr;
    }
};

TEST_F(MultiSheets, SheetsNotOfferedAreLeftOutAndASheetReadsWithItsRowFormats) {
    const std::string path = Path("three.wk3");
    WriteFile(path, ThreeSheets());
    int status = 0;
    std::vector<std::string> shown;
    TableHandle* t = OpenChoosing(path, 0, true, &status, &shown);
    ASSERT_EQ(status, 0);
    // The hidden sheet B is missing, the unnamed third sheet shows its letter, and named ranges
    // follow the sheets. Item numbers in these tests count positions in this list, so "Totals" is
    // 2.
    EXPECT_EQ(shown, (std::vector<std::string>{"Sheet Prices", "Sheet C", "Totals"}));
    // Each entry is name, type and length. The text length is the longest data text plus 10:
    // "café" has 4 characters, giving 14. Day becomes a date because of the format on row 1, the
    // first data row.
    EXPECT_EQ(FieldsOf(t), "Item:1:14 Cost:0:0 Day:2:8");
    // Dates come back as day numbers counted from year 1, so serial 36526 (1 January 2000) reads
    // as 730120.
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("pen"), C("0.3"), C("730120")},
                                            {C("caf\xE9"), C("-2.5"), kNone},
                                            {C("\xE9t\xE9"), C("-40"), kNone}}));
}

TEST_F(MultiSheets, NamedRangeBoundsRowsAndColumns) {
    const std::string path = Path("range.wk3");
    WriteFile(path, ThreeSheets());
    int status = 0;
    TableHandle* t = OpenChoosing(path, 2, false, &status);
    ASSERT_EQ(status, 0);
    // Without a names row the letters are those of the sheet, so a range starting at column B
    // yields B and C, not A and B.
    EXPECT_EQ(FieldsOf(t), "B:0:0 C:0:0");
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("10"), C("11")}, {kNone, C("21")}}));
}

TEST_F(MultiSheets, CancelAndPasswordProtection) {
    const std::string path = Path("cancel.wk3");
    WriteFile(path, ThreeSheets());
    platform::AnswerDialog(kSelectRange, {DialogStep::Press(IDCANCEL)});
    OpenParameterBlock block{};
    TableHandle* t = nullptr;
    EXPECT_EQ(api_.XOpenTable(TypeIndex(kTypeCodeWorksheet), 0, path.c_str(), &t, &block), -999);
    RecordBytes locked;
    // Record 2 marks the file as password protected. The open must fail with its own code,
    // distinct from the -999 of a cancelled dialog.
    locked.Add(0, Beginning(0x1000, 0)).Add(2, std::string(16, 'k')).Add(1, "");
    const std::string lockedPath = Path("locked.wk3");
    WriteFile(lockedPath, locked.bytes);
    int status = 0;
    EXPECT_EQ(OpenChoosing(lockedPath, 0, false, &status), nullptr);
    EXPECT_EQ(status, -6);
}

TEST_F(MultiSheets, LaterFormatNumbersAfterTheFormatSection) {
    RecordBytes r;
    r.Add(0, Beginning(0x1003, 0));
    r.Add(0x0104, std::string(6, '\0'));
    r.Add(22, MultiLabel(0, 0, 0, "x")).Add(39, Address(0, 0, 1) + F64(1.25));
    // The upper 26 bits hold the number and the low six its scale: 17 is 16 + 1, divide by 10
    // once; 34 is 32 + 2, negative and times 10 twice.
    r.Add(37, Address(1, 0, 1) + U32(123u << 6 | 17));   // 123 × 0.1
    r.Add(37, Address(2, 0, 1) + U32(7u << 6 | 34));     // 7 × -100
    // The eight value bytes form a NaN, so the formula in column B has no number. The text record
    // after it carries its own address and fills column A of the same row.
    r.Add(40, Address(3, 0, 1) + U32(0) + U16(0) + U16(0xFFFF) + U16(0));
    r.Add(26, Address(3, 0, 0) + "result" + '\0');
    r.Add(1, "");
    const std::string path = Path("later.wk4");
    WriteFile(path, r.bytes);
    int status = 0;
    TableHandle* t = OpenChoosing(path, 0, false, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(FieldsOf(t), "A:1:16 B:0:0");
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("x"), C("1.25")}, {kNone, C("12.3")}, {kNone, C("-700")},
                                            {C("result"), kNone}}));
}


// .WK4 number formats live in a section after the cells, as nested runs of
// sheets, columns and rows; the first data row's formats type the columns.
// Column A carries its own date format word, column B a shared format by
// number, column C a plain number word. Which codes are dates or times
// depends on the file's version.
std::string FormattedWk4(uint16_t version) {
    RecordBytes r;
    r.Add(0, Beginning(version, 0));
    r.Add(0x0104, std::string(6, '\0'));
    r.Add(22, MultiLabel(0, 0, 0, "When")).Add(22, MultiLabel(0, 0, 1, "At")).Add(22, MultiLabel(0, 0, 2, "Qty"));
    r.Add(39, Address(1, 0, 0) + F64(36526)).Add(39, Address(1, 0, 1) + F64(0.5)).Add(39, Address(1, 0, 2) + F64(3));
    r.Add(39, Address(2, 0, 0) + F64(36527)).Add(39, Address(2, 0, 2) + F64(4));
    r.Add(1, "");
    // Record 0x0106 goes one level deeper, from sheets to columns to rows, and its last word says
    // how many of them the first run covers. 0x0800 starts the next run on the same level and
    // 0x0107 closes the level.
    auto open = [](uint16_t run) { return U16(0) + U16(0) + U16(run); };
    r.Add(0x0293, "\x10\x90\x03\xFF").Add(0x0804, "");
    r.Add(0x0802, U16(6) + U32(0x80000000u | 99u << 16));   // a shared format the cell does not use
    r.Add(0x0106, open(1));                                  // sheet 0
    r.Add(0x0106, open(1));                                  //   column A
    // The names row gets a different code from the data rows. A reader typing the column by row 0
    // would make it a time in version 0x1004 instead of a date.
    r.Add(0x0106, open(1)).Add(0x0801, U32(0x80000000u | 130u << 16));  // row 0 (the names)
    r.Add(0x0800, U16(5)).Add(0x0801, U32(0x80000000u | 99u << 16));    // rows 1 to 5
    r.Add(0x0107, "");
    r.Add(0x0800, U16(1));                                   //   column B
    r.Add(0x0106, open(3)).Add(0x0803, U16(7)).Add(0x0107, "");
    r.Add(0x0800, U16(1));                                   //   column C
    r.Add(0x0106, open(2)).Add(0x0801, U32(0x00000003u)).Add(0x0107, "");
    r.Add(0x0107, "").Add(0x0107, "");
    // Shared format 7 is defined only after column B has referred to it, so a reader has to keep
    // the number and look it up once the section has been read.
    r.Add(0x0802, U16(7) + U32(0x80000000u | 130u << 16));
    r.Add(0x0293, "\x11\x90\x04\xFF");
    return r.bytes;
}

TEST_F(MultiSheets, LaterFormatCellFormatsTypeDateAndTimeColumns) {
    struct Case {
        uint16_t version;
        const char* fields;
    } cases[] = {
        {0x1004, "When:2:8 At:3:8 Qty:0:0"},  // 99 a date, 130 a time
        {0x1005, "When:0:0 At:2:8 Qty:0:0"},  // 99 no date yet, 130 a date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string path = Path("formats.wk4");
        WriteFile(path, FormattedWk4(c.version));
        int status = 0;
        TableHandle* t = OpenChoosing(path, 0, true, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(FieldsOf(t), c.fields);
        const auto rows = ReadAll(t);
        ASSERT_EQ(rows.size(), 2u);
        // Values are compared for one version only; for the other the field types already show the
        // difference. Half a day is 4320000 hundredths of a second.
        if (c.version == 0x1004) {
            EXPECT_EQ(rows[0], (Row{C("730120"), C("4320000"), C("3")}));
            EXPECT_EQ(rows[1], (Row{C("730121"), kNone, C("4")}));
        }
    }
}

TEST_F(MultiSheets, LaterFormatWithoutFormatsOrWithACutSectionKeepsNumbers) {
    std::string whole = FormattedWk4(0x1004);
    // Finds the first format record by its header (id 0x0293, length 4) and the start of its
    // payload. The length 6 is needed because the pattern contains a NUL.
    const size_t formats = whole.find(std::string("\x93\x02\x04\x00\x10\x90", 6));
    ASSERT_NE(formats, std::string::npos);
    // Three cuts: no format section at all; 18 bytes in, two bytes into the payload of the first
    // shared format; and 60 bytes in, right after the format word of row 0 in column A, with all
    // three levels still open. The cells come before the section, so the table must open each
    // time, with every column a plain number.
    for (size_t keep : {formats, formats + 8 + 4 + 6, formats + 60}) {
        SCOPED_TRACE(keep);
        const std::string path = Path("cut.wk4");
        WriteFile(path, whole.substr(0, keep));
        int status = 0;
        TableHandle* t = OpenChoosing(path, 0, true, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(FieldsOf(t), "When:0:0 At:0:0 Qty:0:0");
    }
}


TEST_F(MultiSheets, HiddenColumnMakesNoFieldEvenWithAName) {
    RecordBytes r;
    r.Add(0, Beginning(0x1000, 0));
    r.Add(8, std::string("\0\0\0\0\x01", 5));  // sheet 0: column B hidden
    r.Add(22, MultiLabel(0, 0, 0, "Item")).Add(22, MultiLabel(0, 0, 1, "Secret")).Add(22, MultiLabel(0, 0, 2, "Cost"));
    r.Add(22, MultiLabel(1, 0, 0, "pen")).Add(23, Address(1, 0, 1) + Extended(7)).Add(23, Address(1, 0, 2) + Extended(2));
    r.Add(23, Address(2, 0, 1) + Extended(8));  // a row with only a hidden cell is no record
    r.Add(1, "");
    const std::string path = Path("hidden.wk3");
    WriteFile(path, r.bytes);
    int status = 0;
    TableHandle* t = OpenChoosing(path, 0, true, &status);
    ASSERT_EQ(status, 0);
    // Item is 13 long, from "pen" plus 10. The four letters of its own heading would have given
    // 14, so the names row does not count toward the length.
    EXPECT_EQ(FieldsOf(t), "Item:1:13 Cost:0:0");
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{C("pen"), C("2")}}));
}

}  // namespace
