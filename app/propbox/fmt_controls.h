// The choices of the display-format dialog (and of the Propbox's format
// panel) as plain data: building a display format from them, and reading a
// stored format back into them. The dialog procedure moves these values
// between its controls and this record.
#pragma once

#include <cstdint>
#include <string>

#include "pbx_format_decimals.h"

namespace pbx {

// Format kinds: the radio buttons 101 to 106.
inline constexpr int kFormatKindNone = 101;
inline constexpr int kFormatKindDate = 102;
inline constexpr int kFormatKindTime = 103;
inline constexpr int kFormatKindText = 106;

// Order of the date parts: buttons 120 to 122 and the free pattern 0x7B.
inline constexpr int kDateOrderDayMonthYear = 120;
inline constexpr int kDateOrderMonthDayYear = 121;
inline constexpr int kDateOrderYearMonthDay = 122;
inline constexpr int kDateOrderFree = 0x7B;

// Kind mask bits: value types a format suits; bit 14 the extra check box,
// bit 15 (in) enables it.
inline constexpr uint16_t kKindMaskNumber = 1;
inline constexpr uint16_t kKindMaskText = 2;
inline constexpr uint16_t kKindMaskDate = 4;
inline constexpr uint16_t kKindMaskTime = 8;
inline constexpr uint16_t kKindMaskChecked = 0x4000;
inline constexpr uint16_t kKindMaskCheckEnabled = 0x8000;

// Language strings: the text-style formulas (110 + style - 1), the fixed
// date patterns of the date-style function (463 + style), the predefined
// date patterns and the number patterns with their descriptions.
inline constexpr int kStringTextStyleFormula = 110;
inline constexpr int kStringDateStyleBase = 463;
inline constexpr int kStringDateStyleSlotted = 467;  // styles 1 to 4 take the separator twice
inline constexpr int kStringFirstDatePattern = 8840;
inline constexpr int kStringLastDatePattern = 8877;
inline constexpr int kStringFirstNumberPattern = 128;
inline constexpr int kStringLastNumberPattern = 133;
inline constexpr int kStringFirstTextStyle = 134;
inline constexpr int kStringNoFormatSample = 8951;
inline constexpr int kStringClock24Suffix = 848;

// The date controls: the part lists 125 to 128, the literal edits 129 to
// 131, the order group and the pattern combo 133.
struct FmtDateParts {
    int order = kDateOrderFree;
    int weekday = 0;  // 125: none, abbreviated, full name
    int month = 3;    // 126: none, "2", "02", abbreviated, full name
    int day = 1;      // 127: none, "5", "05"
    int year = 2;     // 128: none, "67", "1967"
    std::string literals[3] = {"", "", ","};  // 129, 130, 131
    std::string pattern;                       // 133, display form
    bool operator==(const FmtDateParts&) const = default;
};

struct FmtControls {
    int kind = kFormatKindNone;
    FmtDateParts date;
    int timeStyle = 2;  // 107's selection + 1
    bool clock24 = false;
    std::string suffix1 = " ", suffix2 = " ";  // 112, 113
    std::string timeSeparator = ":";           // 118
    std::string numberPattern;                 // 108
    std::string namedPattern;                  // 114
    uint32_t namedId = 0;                      // item data of 114's selected entry
    int textStyle = 1;                         // 109's selection + 1
};

// Kinds the in-mask enables: 101 always; 102 for text or date; 103 for text
// or time; 104 and 105 for number or text; 106 for text.
bool FmtKindEnabled(int kind, uint16_t mask);
// The value types the format a kind builds suits.
uint16_t FmtKindOutMask(int kind);

// The date pattern of the part controls in the expression library's stored
// (internal) form, and in the form the user reads and types. With the free
// pattern chosen, the display form is the text of 133.
std::string FmtDatePatternInternal(const FmtDateParts& parts);
std::string FmtDatePatternDisplay(const FmtDateParts& parts);

// Sets the part controls from a pattern in internal or display form and
// shows it in 133. Returns false when the pattern does not fit the part
// controls: then the free pattern is chosen and the parts stay as they were.
bool FmtSetDateParts(FmtDateParts& parts, const std::string& pattern, bool displayForm);

// Builds the format of the chosen kind into `format` (room for a whole
// display format). Returns false when it cannot be built (a missing
// template); the format is then unchanged.
bool FmtBuildFromControls(const FmtControls& controls, uint8_t* format);

// Reads a stored format back into the controls; the kind is 101 when the
// format is none, cannot be read or is of a kind `mask` disables.
void FmtReadBack(const uint8_t* format, uint16_t mask, FmtControls& controls);

// The sample number of a number pattern: each placeholder before the decimal
// separator adds the next digit of 1, 2, 3 ... to the integer part, each one
// after it the next decimal; quoted text and later sections do not count.
double FmtSampleNumber(const std::string& pattern, char decimalSeparator);

// A picture put into a formula template (apostrophes doubled) and compiled;
// the total length.
uint16_t FmtCompileQuotedFormula(const char* templateText, uint8_t* format, const char* picture);

}  // namespace pbx
