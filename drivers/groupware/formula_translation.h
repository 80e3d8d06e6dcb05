// Engine conditions and summary columns as groupware @-formulas: the
// expression library's byte code walked into formula text, and the cleaning
// of a combined selection formula.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vorlo_records.h"

namespace lqvorlo {

enum : int {
    kErrNotTranslatable = -2003,
    kErrSkippedBlock = -2007,
};

// Operand types of a translated formula.
enum : int {
    kOperandEmpty = -1,
    kOperandNumber = 0,
    kOperandText = 1,
    kOperandDate = 2,
    kOperandTime = 3,
    kOperandBoolean = 5,
};

// Filled when the translated code was a summary: the summary function's
// number and the type of what it summarises.
struct VorloSummaryInfo {
    bool summary = false;
    int function = 0;
    int type = 0;
};

// Maps the field id of a reference to the table's field number (from 0);
// nonzero when the field is not the table's.
using VorloFieldMapFn = int (*)(uint32_t fieldId, uint32_t* field, void* context);

// Writes "(" formula ")" and a NUL into `out` (at most `outSize` bytes).
// `code` holds `codeLength` bytes and is never read past them. Without a
// map the low 16 bits of a field id are the field number. 0, -2000 (output
// full, more than 180 operands), -2003 (not translatable), -2007 (a skipped
// block that is no summary), -1054 (a list field) or -1000.
int TranslateExpression(const VorloTable& table, const uint8_t* code, size_t codeLength, char* out, size_t outSize,
                        bool booleanRequired, VorloSummaryInfo* summary, VorloFieldMapFn map = nullptr,
                        void* context = nullptr);

// A condition's text literal read as a date (month, day and year; a missing
// year or month is today's, a two-digit year follows the expression
// library's window) or as a time of day (hours, minutes, seconds, rounded
// hundredths, an "am"/"pm" marker). False when it makes no date or time.
bool LiteralDate(const std::string& raw, int& year, int& month, int& day);
bool LiteralTime(const std::string& raw, int& hours, int& minutes, int& seconds);

// Removes comment statements (REM through its quoted text and the ";"
// after it) and every SELECT after the first one, in place.
void CleanSelectionFormula(char* text);

}  // namespace lqvorlo
