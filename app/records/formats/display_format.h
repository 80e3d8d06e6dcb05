// Showing field values as text: a value through the field's display format
// (a small compiled formula of the expression library), or by its type when
// it has none, and the three locale formats shared by every document.
//
// A display format is stored as {u16 total length (header included, 0 = no
// format), u16 offset in the code of the value reference's operands (0xFFFF
// none), u32 named number format id, compiled code (at most 1024 bytes)}.
#pragma once

#include <cstdint>

struct DocumentRecord;
struct FieldRecord;

namespace records {

inline constexpr uint32_t kFormatHeaderSize = 8;
inline constexpr uint32_t kFormatCodeMax = 1024;
inline constexpr uint32_t kFormatBlobMax = kFormatHeaderSize + kFormatCodeMax;
inline constexpr uint16_t kNoValueReference = 0xFFFF;

// Display format ids of field objects: 0 none; bits 0x6000 pick a locale
// format; the other bits (0x9FFF) the 1-based number in the document's list.
inline constexpr uint16_t kFormatNone = 0;
inline constexpr uint16_t kFormatShortDate = 0x2000;
inline constexpr uint16_t kFormatLongDate = 0x4000;
inline constexpr uint16_t kFormatTime = 0x6000;
inline constexpr uint16_t kFormatKindBits = 0x6000;
inline constexpr uint16_t kFormatNumberBits = 0x9FFF;
inline constexpr uint16_t kFormatUnchecked = 0xFFFF;  // taken as no format

// Language strings: the date format template (one text argument), the text
// shown for memo and picture values, the formula used when a format does not
// compile.
inline constexpr int kStringDateFormatTemplate = 114;
inline constexpr int kStringLongValue = 33255;
inline constexpr int kStringFallbackFormat = 33324;

// The display text of a value of `field` (value bytes, or null for no value)
// in `format` of the current document: at most length - 1 characters, always
// terminated. Returns the text's length.
int FmtFormatValue(char* text, int length, const void* value, const FieldRecord* field, uint16_t format);
// A date (day number) or time (hundredths) as if it were a date or time
// field's value shown in `format`.
int FmtFormatDate(char* text, int length, uint32_t day, uint16_t format);
int FmtFormatTime(char* text, int length, uint32_t time, uint16_t format);
// Today's date and the current time of day in `format`, as the date and
// time fields would show them.
int FmtFormatToday(char* text, int length, uint16_t format);
int FmtFormatNow(char* text, int length, uint16_t format);
inline uint16_t FmtNone() { return kFormatNone; }

// The shared locale formats: built at start-up (and again when the locale
// changes); FmtDefaultFormat gives the blob of kind 0x2000, 0x4000 or 0x6000,
// null when the locale gave none.
void FmtBuildDefaults();
const uint8_t* FmtDefaultFormat(uint16_t kind);
// The blob a format id of `doc` names (a document format or a locale one),
// null for none or a number past the document's list.
const uint8_t* FmtFormatBlob(const DocumentRecord* doc, uint16_t format);

// Compiles a format text into `format` (room for kFormatBlobMax bytes); a text
// that does not compile gets the fallback formula of string 33324. Returns
// the total length (0 when not even the fallback compiles).
uint16_t FmtCompileFormula(const char* text, uint8_t* format);
// Evaluates a format on a value of `type` (value bytes, null for no value)
// into `text` (room for `room` bytes, terminated). Returns 1 with the length
// in *length when the format gave a text, else 0 (*length 0).
int FmtEvalFormulaText(uint32_t type, const uint8_t* format, const void* value, int* length, char* text, int room);

}  // namespace records
