// Value types and the records the expression library shares with every other
// deliverable: value cells, conversion targets, the settings record and the
// callback table. In-memory records: natural types, fields in their fixed order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

enum ValueType : uint32_t {
    kValueNumber = 0,   // 8-byte IEEE double
    kValueText = 1,     // NUL-terminated ANSI text
    kValueDate = 2,     // u32 day number, day 1 = 1 January of year 1
    kValueTime = 3,     // u32 hundredths of a second since midnight
    kValueMemo = 4,     // text-like reference; compares equal to everything
    kValueBoolean = 5,  // i16, nonzero = true
    kValuePicture = 6,  // reference; compares equal to everything
};

// Bytes in front of a block from dallocGFixed or dallocFixed; the last 4 of
// them hold the block's 32-bit memory handle.
inline constexpr size_t kFixedBlockHeaderSize = 16;

// Bit 7 of the flag byte in front of a key value marks it blank.
inline constexpr uint8_t kValueBlankFlag = 0x80;

inline constexpr uint32_t kInvalidDate = 0xFFFFFFFFu;
inline constexpr uint32_t kInvalidTime = 0xFFFFFFFFu;
inline constexpr uint32_t kTimeValuesPerDay = 8640000u;

// Status codes of the expression library.
enum ExprStatus : int {
    kExprOk = 0,
    kExprOutOfMemory = -1000,
    kExprBufferFull = -2000,
    kExprWrongArgumentCount = -2001,
    kExprSyntaxError = -2002,
    kExprInvalidDate = -2003,
    kExprUnknownName = -2004,
    kExprStackOverflow = -2005,
    kExprSummaryNotAllowed = -2006,
    kExprSummaryNotDelimited = -2007,
    kExprUnknownFunction = -2008,
    kExprFieldOutsideSummary = -2009,
    kExprNoFunctionGroups = -2010,
    kExprSecondSummary = -2011,
    kExprNoLanguageLibrary = -2013,  // no language resource library could be loaded
    kExprNotSupported = -3001,
};

// One entry of the evaluator's value stack.
struct ValueCell {
    union {
        double number;
        uint32_t word;  // date, time or boolean
        struct {
            char* text;
            uint32_t length;
        } text;
    } value;
    int32_t textSlot;  // -1 when the text is not in the token text buffer
    uint32_t type;     // ValueType
    uint32_t blank;    // nonzero = blank
};

// What ConvertVal converts to: the first three fields of a field descriptor.
struct ConversionTarget {
    uint32_t type;  // ValueType
    uint32_t length;
    uint32_t decimals;
};

// Yes and No texts as exprGetValue hands them out.
struct BooleanTexts {
    const char* yesText;
    const char* noText;
    uint32_t yesLength;
    uint32_t noLength;
};

inline constexpr int kBuiltinFunctionCount = 123;
inline constexpr int kFormatLetterCount = 19;

// Function group word of the language library: the low 16 bits are the
// category bit (categories 1 to 8 are bits 0 to 7), the high 16 bits the
// argument count (0xFFFF for any count). Numbers without an operation hold 0.
inline constexpr uint32_t FunctionCategoryBits(int32_t group) { return static_cast<uint32_t>(group) & 0xFFFFu; }
inline constexpr uint32_t FunctionArgumentWord(int32_t group) { return static_cast<uint32_t>(group) >> 16; }

// Settings shared by the whole formula language. Text and list fields are
// filled by ExprInit from the language resource library; the locale fields
// (separators, clock, date order, currency) are written by the main program.
struct ExpressionSettingsRecord {
    const char* functionNames[kBuiltinFunctionCount + 1];  // entry 123 is null
    int32_t functionGroups[kBuiltinFunctionCount];
    const char* monthNames[12];       // January first
    const char* shortMonthNames[12];
    const char* dayNames[7];          // Sunday first
    const char* shortDayNames[7];
    const char* quarterNames[4];      // names 1 to 4 for a run of two codes
    const char* longQuarterNames[4];  // for a run of three or more
    const char* wordOperators[3];     // and, not, or
    char tooLargeWord[9];
    char minusWord[10];
    char scaleWords[4][10];           // 10^9, 10^6, 10^3, 100
    char tenthWord[8];
    char tenthsWord[16];
    char hundredthWord[16];
    char hundredthsWord[16];
    char thousandthWord[16];
    char thousandthsWord[16];
    char zeroWord[8];
    char fractionWord[8];
    const char* numberWords[100];
    uint32_t scaleWordsFlag;
    uint32_t soundsLikeCount;
    char** soundsLikeGroups;
    uint8_t* soundsLikeCodes;
    char thousandSep;
    char decimalSep;
    char listSep;
    uint32_t use24Hour;
    char timeSep;
    char amText[9];
    char pmText[9];
    uint32_t hourLeadingZero;
    uint32_t monthLeadingZero;
    uint32_t dayLeadingZero;
    uint32_t fourDigitYear;
    uint32_t dateOrder;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
    char dateSep;
    char yesText[15];
    char noText[15];
    uint32_t yesLength;
    uint32_t noLength;
    const int32_t* argumentCounts;     // per function number, -1 = any count
    const int32_t* summaryStateSizes;  // per function number, 0 = no summary
    uint8_t characterTable[256];       // copied for the callers; unused here
    char currencySymbol[6];
    const char* separators;            // the 19 format letters of the callback table
    HMODULE languageLibrary;
};

// Predicate of built-in function 85: nonzero when the record is the last one.
using ExprLastRecordTestFn = int (*)(void* userData);
// Writes the table of a field id; nonzero when it is the given table or is
// reached from it through the document's joins.
using ExprTableReachTestFn = int (*)(uint32_t tableId, uint32_t fieldId, uint16_t* fieldTable);
// Byte code of a calculated field, or null.
using ExprCalcFieldCodeFn = const uint8_t* (*)(uint32_t fieldId, void* documentRecord);

struct ExpressionCallbackTable {
    ExprLastRecordTestFn lastRecordTest;
    ExprTableReachTestFn tableReachTest;
    ExprCalcFieldCodeFn calcFieldCode;
    char separators[kFormatLetterCount];  // first character of language strings 1 to 19
};
