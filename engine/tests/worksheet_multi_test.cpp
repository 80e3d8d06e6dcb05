// Multi-sheet worksheet files (.WK3, .WK4) built record by record, opened
// through the engine with the Select Range dialog answered as a user would.
#include <cmath>

#include "expr_types.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "sheet_fixture.h"

namespace {

using platform::DialogStep;

Cell C(const char* s) { return std::string(s); }
const Cell kNone = std::nullopt;

constexpr int kSelectRange = 26395;
constexpr int kRangeList = 101;
constexpr int kFirstRowBox = 100;

std::string Address(uint32_t row, uint8_t sheet, uint8_t column) {
    return U16(row) + std::string(1, static_cast<char>(sheet)) + std::string(1, static_cast<char>(column));
}
std::string Label(uint32_t row, uint8_t sheet, uint8_t column, const std::string& text) {
    return Address(row, sheet, column) + "'" + text + '\0';
}
// A 10-byte extended real.
std::string Extended(double v) {
    int exponent = 0;
    const double m = std::frexp(std::fabs(v), &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    const uint32_t top = (v < 0 ? 0x8000u : 0u) | static_cast<uint32_t>(exponent - 1 + 16383);
    return U32(static_cast<uint32_t>(mantissa)) + U32(static_cast<uint32_t>(mantissa >> 32)) + U16(top);
}
std::string Beginning(uint16_t version, uint8_t lastSheet) {
    std::string p = U16(version) + U16(0) + Address(0, 0, 0) + Address(20, lastSheet, 5);
    p += std::string(4, '\0') + std::string(1, '\1');  // default character group 1
    p.resize(26, '\0');
    return p;
}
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
    r.Add(27, U16(14000) + std::string("\0\0", 2) + "Prices" + '\0');
    r.Add(34, std::string(1, '\1'));
    r.Add(9, U16(0) + Padded("Totals", 16) + Address(1, 2, 1) + Address(3, 2, 2));
    r.Add(22, Label(0, 0, 0, "Item")).Add(22, Label(0, 0, 1, "Cost")).Add(22, Label(0, 0, 2, "Day"));
    // Row formats of sheet 0, row 1: columns A and B plain, C a date.
    r.Add(19, std::string("\0\0", 2) + U16(1) + std::string("\xFF\0\0\0\xFF\0\0\0\x72\0\0\0", 12));
    r.Add(22, Label(1, 0, 0, "pen")).Add(24, Address(1, 0, 1) + U16(0x0065)).Add(23, Address(1, 0, 2) + Extended(36526));
    r.Add(22, Label(2, 0, 0, "caf\x82")).Add(23, Address(2, 0, 1) + Extended(-2.5));
    r.Add(25, Address(2, 0, 2) + std::string(8, '\0') + U16(0xFFFF) + U16(0));  // a formula without a number
    r.Add(22, Label(3, 0, 0, "\x02\x82t\x82")).Add(24, Address(3, 0, 1) + U16(static_cast<uint16_t>(-40 << 1)));
    r.Add(22, Label(0, 1, 0, "hidden"));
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
        platform::AnswerDialog(kSelectRange,
                               {DialogStep::Run([shown](HWND d) {
                                    if (!shown) return;
                                    const LRESULT n = SendDlgItemMessageA(d, kRangeList, LB_GETCOUNT, 0, 0);
                                    for (LRESULT i = 0; i < n; ++i) {
                                        char text[64] = {};
                                        SendDlgItemMessageA(d, kRangeList, LB_GETTEXT, static_cast<WPARAM>(i),
                                                            reinterpret_cast<LPARAM>(text));
                                        shown->push_back(text);
                                    }
                                }),
                                DialogStep::Select(kRangeList, item),
                                DialogStep::Check(kFirstRowBox, namesRow ? BST_CHECKED : BST_UNCHECKED),
                                DialogStep::Press(IDOK)});
        OpenParameterBlock block{};
        TableHandle* t = nullptr;
        *status = api_.XOpenTable(TypeIndex(kTypeCodeWorksheet), 0, path.c_str(), &t, &block);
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
    EXPECT_EQ(shown, (std::vector<std::string>{"Sheet Prices", "Sheet C", "Totals"}));
    EXPECT_EQ(FieldsOf(t), "Item:1:14 Cost:0:0 Day:2:8");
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
    r.Add(22, Label(0, 0, 0, "x")).Add(39, Address(0, 0, 1) + F64(1.25));
    r.Add(37, Address(1, 0, 1) + U32(123u << 6 | 17));   // 123 × 0.1
    r.Add(37, Address(2, 0, 1) + U32(7u << 6 | 34));     // 7 × -100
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

}  // namespace
