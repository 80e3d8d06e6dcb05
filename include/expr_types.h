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

// --- Formulas ----------------------------------------------------------------

// Resolves a name of a formula (qualifier null when none; double-quoted names
// keep their quotes); 0 when the name is a field.
using ExprNameResolverFn = int (*)(const char* qualifier, const char* name, uint32_t* fieldId, uint32_t* valueType,
                                   uint32_t* length, uint32_t* caseSensitive, void* userValue);

// Supplies the value of field `fieldId` (see exprEval); 0 on success.
using ExprFieldFn = int (*)(uint32_t fieldId, void* destination, uint32_t* blank, void* userData);

// Answers whether a field's texts compare case-sensitively.
using ExprCaseQueryFn = int (*)(uint32_t fieldId, uint32_t* caseSensitive, void* userValue);

// The value exprEval hands back.
struct ExprResult {
    uint32_t length;  // 8 number, text length, 4 date or time, 2 boolean, 0 blank
    uint32_t type;    // ValueType
    const void* value;
    uint32_t blank;
};

// Text and length of a memo value, as a field callback fills it.
struct ExprMemoValue {
    char* text;
    uint32_t length;
};

// --- Type inference, display, field references and expression lists ---------

// Called for each field reference of byte code with the reference's operands
// (type byte, u32 field id, u16 length, unaligned); nonzero stops the walk.
using ExprFieldRefFn = int (*)(uint8_t* operands, void* userData);

// Writes the display name of a field (NUL-terminated) at `buffer`; `size`
// holds the room there and may be lowered by what was written. 0 on success.
using ExprFieldNameFn = int (*)(uint32_t fieldId, uint32_t* size, char* buffer, void* userData);

// Logical structure of a condition for editors: comparisons, and, or as
// operator nodes; everything else as text leaves.
enum ExpressionTreeKind : uint32_t {
    kTreeText = 0,
    kTreeOr = 1,
    kTreeAnd = 2,
    kTreeEqual = 3,
    kTreeNotEqual = 4,
    kTreeGreater = 5,
    kTreeGreaterEqual = 6,
    kTreeLess = 7,
    kTreeLessEqual = 8,
};

struct __attribute__((visibility("default"))) ExpressionTree {
    virtual ~ExpressionTree();  // frees the children first, then the text
    uint32_t kind = kTreeText;
    char* text = nullptr;       // owned; for operator nodes the operator as shown
    ExpressionTree* left = nullptr;
    ExpressionTree* right = nullptr;
};

// An expression list is one movable, locked memory block with a fixed
// little-endian layout (it is stored in documents as it stands); callers only
// hold its address. Offsets of the block:
inline constexpr uint32_t kListHandleOffset = 0;     // u32 the block's own handle
inline constexpr uint32_t kListSizeOffset = 4;       // u32 total size
inline constexpr uint32_t kListCarriedOffset = 8;    // u16 carried from the compact layout
inline constexpr uint32_t kListCountOffset = 10;     // u32 part count
inline constexpr uint32_t kListPartsOffset = 14;     // 20 bytes per part:
inline constexpr uint32_t kListPartSize = 20;        //   code offset, type, value length,
                                                     //   code length, ascending flag (u32 each)
struct ExpressionList;

// The leading fields of the main program's document record that the
// expression library reads.
struct DocumentRecordHead {
    char name[260];
    uint16_t tableCount;
};

// Tables of a field id: the high 16 bits. Pseudo-tables of calculated fields.
inline constexpr uint32_t kCalcFieldTable = 0x7fff;
inline constexpr uint32_t kPlacedCalcFieldTable = 0x7ffd;
inline constexpr uint32_t kAllTables = 0xAAAA;  // exprExtractS: copy every part
inline constexpr int kExprNoKeyForm = -1038;    // exprType: a field type without a key form
