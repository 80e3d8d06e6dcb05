// Bringing the format texts inside byte code of older documents into the
// stored form: number formats written with "." and "," and date formats
// written with the default letter set.
#include <cstring>

#include "code_ops.h"
#include "display_formats.h"
#include "expr_state.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// The letter text "MDY432" with a double quote and the language's second
// quote character.
void DefaultLetters(char (&letters)[kFormatLetterCount]) {
    std::memset(letters, 0, sizeof letters);
    std::memcpy(letters, "MDY432\"", 7);
    letters[7] = Callbacks() ? Callbacks()->separators[7] : '\0';
}

int CalledFunction(const uint8_t* next) {
    if (next[0] != kOpNextArgument || next[1] != kOpFunction) return -1;
    return ReadCode<uint16_t>(next + 2);
}

void ConvertNumberFormat(uint8_t* op) {
    char* text = reinterpret_cast<char*>(op + 2);
    const size_t n = op[1];
    const char decimalSep = DecimalSeparator(), thousandSep = Settings().thousandSep;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '.') text[i] = decimalSep;
        else if (text[i] == ',') text[i] = thousandSep;
    }
    op[0] = kOpNumberFormat;
    if (CompileNumberFormat(text, n) != kExprOk) std::memset(text, ' ', n);
}

}  // namespace
}  // namespace expr

using namespace expr;

VLMR_EXPORT int exprFmtCvt(uint8_t* code, int convertNumberFormats) {
    if (!code) return 0;
    for (uint8_t* p = code + 1; *p != kOpEnd; p += OpLength(p)) {
        const int function = (*p == kOpText || *p == kOpNumberFormat) ? CalledFunction(p + OpLength(p)) : -1;
        if (*p == kOpText && function == kFunctionNumberFormat) {
            ConvertNumberFormat(p);
        } else if (*p == kOpText && function == kFunctionDateFormat) {
            char letters[kFormatLetterCount];
            DefaultLetters(letters);
            p[0] = kOpDateFormat;
            CompileDateFormat(reinterpret_cast<char*>(p + 2), p[1], letters);
        } else if (*p == kOpNumberFormat && convertNumberFormats) {
            ConvertNumberFormat(p);
        }
    }
    return 0;
}
