// Checking typed numbers against a number field's size before they are stored.
#include <cstring>

#include "slot_call.h"
#include "expr_types.h"
#include "vlmrexpr.h"
#include "platform/win_text.h"
#include "../../expr/text_compare.h"

using namespace qengine;

namespace {

constexpr int32_t kPrecisionField = -1;  // decimals word of a field with a precision
constexpr int32_t kIntegerField = -2;
constexpr uint32_t kShortIntegerLength = 15;
constexpr double kShortIntegerLimit = 32767;
constexpr int kWholeTextDecimals = 64;

struct NumberMarks {
    char decimalSeparator = '.';
    char thousandsSeparator = ',';
    const char* currency = "";
};

// The separators of the running engine, or the US defaults before XInit.
NumberMarks CurrentMarks() {
    NumberMarks marks;
    const EngineState& e = Engine();
    if (const auto* settings = static_cast<const ExpressionSettingsRecord*>(e.exprSettings)) {
        marks.decimalSeparator = settings->decimalSep;
        marks.thousandsSeparator = settings->thousandSep;
    }
    if (e.intl) marks.currency = e.intl->currencyText;
    return marks;
}


bool StartsWithNoCase(const char* text, const char* prefix, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\0' || platform::AnsiUpper(text[i]) != platform::AnsiUpper(prefix[i])) return false;
    return true;
}

// Sets a sign flag; a flag met a second time fails the scan.
bool Mark(int* flag) {
    if (*flag) return false;
    *flag = 1;
    return true;
}

// Skips the integer part's leading zeros and other non-digits, then counts its
// digits; thousands separators between digits do not end the count.
struct IntegerDigits {
    int count;
    const char* end;  // first character after the counted digits
};

IntegerDigits CountIntegerDigits(const char* text, const NumberMarks& marks) {
    const char* p = text;
    while (*p && *p != marks.decimalSeparator && (*p == '0' || !expr::IsDigit(*p))) ++p;
    int count = 0;
    for (;;) {
        if (expr::IsDigit(*p)) {
            ++count;
            ++p;
        } else if (count > 0 && marks.thousandsSeparator && *p == marks.thousandsSeparator && expr::IsDigit(p[1])) {
            ++p;
        } else {
            return {count, p};
        }
    }
}

// The number body after the prefix: digits, thousands separators and at most
// one decimal separator. Returns the first character after it.
const char* SkipBody(const char* p, const NumberMarks& marks) {
    bool point = false;
    for (;; ++p) {
        if (expr::IsDigit(*p) || (marks.thousandsSeparator && *p == marks.thousandsSeparator)) continue;
        if (*p == marks.decimalSeparator && !point) {
            point = true;
            continue;
        }
        return p;
    }
}

int ValidNumber(const FieldDescriptor* field, const char* text, double* number, int* status) {
    const NumberMarks marks = CurrentMarks();
    const int currencyLength = static_cast<int>(std::strlen(marks.currency));
    int currency = 0, percent = 0, open = 0, close = 0, minus = 0;
    const char* cursor = text;
    if (!XValidNumXtra(&cursor, &currency, &percent, &open, &close, &minus, currencyLength) || close) return 0;
    const char* body = cursor;
    cursor = SkipBody(cursor, marks);
    if (!XValidNumXtra(&cursor, &currency, &percent, &open, &close, &minus, currencyLength)) return 0;
    if ((open && !close) || *cursor != '\0') return 0;
    const bool negative = minus || (open && close);

    const auto wholeText = static_cast<int>(std::strlen(text));
    int error = 0;
    double value = 0;
    const auto decimals = field ? static_cast<int32_t>(field->decimals) : kPrecisionField;
    const auto length = field ? static_cast<int32_t>(field->declaredLength) : 0;
    if (decimals == kPrecisionField) {
        if (length != 0 && !XvalidPrec(length, body)) return 0;
        value = atodouble(text, wholeText, kWholeTextDecimals, &error);
    } else if (decimals == kIntegerField) {
        value = atodouble(text, wholeText, kWholeTextDecimals, &error);
        *number = value;
        *status = error;
        if (error == 0 && static_cast<uint32_t>(length) == kShortIntegerLength &&
            (value > kShortIntegerLimit || value < -kShortIntegerLimit))
            return 0;
        return 1;
    } else {
        if (!XvalidFixed(length, decimals, body, negative ? 1 : 0)) return 0;
        value = atodouble(text, wholeText, decimals, &error);
    }
    *number = value;
    *status = error;
    return 1;
}

}  // namespace

VLMR_EXPORT int XValidNumXtra(const char** cursor, int* currency, int* percent, int* open, int* close,
                              int* minus, int currencyLength) {
    const char* currencyText = CurrentMarks().currency;
    const char* p = *cursor;
    for (;;) {
        bool ok = true;
        switch (*p) {
            case ' ': case '\t': break;
            case '%': ok = Mark(percent); break;
            case '(': ok = Mark(open); break;
            case '-': ok = Mark(minus); break;
            case ')': ok = *open && Mark(close); break;
            default:
                if (currencyLength > 0 && StartsWithNoCase(p, currencyText, static_cast<size_t>(currencyLength))) {
                    if (!Mark(currency)) return 0;
                    p += currencyLength;
                    continue;
                }
                *cursor = p;
                return 1;
        }
        if (!ok) return 0;
        ++p;
    }
}

VLMR_EXPORT int XvalidFixed(int length, int, const char* text, int negative) {
    const int digits = CountIntegerDigits(text, CurrentMarks()).count;
    return length >= digits + (negative ? 1 : 0) ? 1 : 0;
}

VLMR_EXPORT int XvalidPrec(int precision, const char* text) {
    const NumberMarks marks = CurrentMarks();
    const IntegerDigits integer = CountIntegerDigits(text, marks);
    // A field of precision p <= 0 holds only numbers below 10 to the power p:
    // no integer digits, and at least -p zeros after the decimal separator.
    if (integer.count > (precision > 0 ? precision : 0)) return 0;
    if (precision > 0 || *integer.end != marks.decimalSeparator) return 1;
    const char* p = integer.end + 1;
    int zeros = 0;
    while (*p == '0') {
        ++zeros;
        ++p;
    }
    return (expr::IsDigit(*p) && zeros < -precision) ? 0 : 1;
}

VLMR_EXPORT int XValidNum(const FieldDescriptor* field, const char* text, double* number, int* status) {
    if (!text || !number || !status) return 0;
    return ValidNumber(field, text, number, status);
}
