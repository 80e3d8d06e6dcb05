// Built-in functions: numbers, texts, dates and the two format functions.
#include <algorithm>
#include <cmath>
#include <string>

#include "builtin_functions.h"
#include "platform/win_text.h"
#include "value_stack.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

constexpr double kMaxTextCount = 65534;
constexpr double kRoundBias = 0.5000000001;

std::string TextOf(const ValueCell& c) { return c.blank ? std::string() : std::string(c.value.text.text, c.value.text.length); }

int ResultText(ValueCell& c, const std::string& text) {
    return SetTextCopy(c, text.data(), static_cast<uint32_t>(text.size())) ? kExprOk : kExprBufferFull;
}

// 0: absolute value; blank gives 0.
int Abs(FunctionCall& f) {
    ValueCell& x = f.args[0];
    if (int s = ToNumberCell(x)) return s;
    SetNumber(x, x.blank ? 0 : std::fabs(x.value.number));
    return kExprOk;
}

// 9: the text forms of the nonblank arguments joined.
int Concat(FunctionCall& f) {
    std::string joined;
    for (int i = 0; i < f.count; ++i) {
        if (int s = ToTextCell(f.args[i])) return s;
        joined += TextOf(f.args[i]);
    }
    if (f.count == 0) {
        SetBlank(f.args[0], kValueText);
        return kExprOk;
    }
    return ResultText(f.args[0], joined);
}

// 17: a date in a stored date format; a format that is no text is returned.
int FormatDate(FunctionCall& f) {
    ValueCell& date = f.args[0];
    ValueCell& format = f.args[1];
    if (format.type != kValueText) {
        if (int s = ToTextCell(format)) return s;
        return ResultText(date, TextOf(format));
    }
    if (int s = ToDateCell(date)) return s;
    char out[1024];
    if (date.blank || DateFormat(TextOf(format).c_str(), date.value.word, sizeof out, out) != kExprOk) {
        SetBlank(date, kValueText);
        return kExprOk;
    }
    return ResultText(date, out);
}

// 23: a when the condition holds, else b; a text when either is a text.
int If(FunctionCall& f) {
    ValueCell& condition = f.args[0];
    ValueCell& a = f.args[1];
    ValueCell& b = f.args[2];
    const bool text = a.type == kValueText || b.type == kValueText;
    const uint32_t type = text ? kValueText : a.type;
    ToBooleanCell(condition);
    ValueCell& chosen = (!condition.blank && BooleanOf(condition) != 0) ? a : b;
    if (int s = ConvertCell(chosen, type)) return s;
    if (chosen.type == kValueText) return chosen.blank ? (SetBlank(condition, kValueText), kExprOk)
                                                       : ResultText(condition, TextOf(chosen));
    ReleaseCellText(condition);
    condition = chosen;
    chosen.textSlot = -1;  // the value moved; nothing left to release
    return kExprOk;
}

double CappedCount(const ValueCell& n) { return n.blank ? 0 : std::clamp(std::floor(n.value.number), 0.0, kMaxTextCount); }

// 25: the first n characters.
int Left(FunctionCall& f) {
    ValueCell& text = f.args[0];
    if (int s = ToTextCell(text)) return s;
    if (int s = ToNumberCell(f.args[1])) return s;
    const size_t n = static_cast<size_t>(CappedCount(f.args[1]));
    if (text.blank) return kExprOk;
    return ResultText(text, TextOf(text).substr(0, n));
}

// 26: number of characters; blank gives 0.
int Length(FunctionCall& f) {
    ValueCell& text = f.args[0];
    if (int s = ToTextCell(text)) return s;
    SetNumber(text, text.blank ? 0 : text.value.text.length);
    return kExprOk;
}

// 45: rounded to d decimals (0 to 60); further arguments are dropped.
int Round(FunctionCall& f) {
    if (f.count == 0) {
        SetBlank(f.args[0], kValueNumber);
        return kExprOk;
    }
    ValueCell& x = f.args[0];
    if (int s = ToNumberCell(x)) return s;
    double decimals = 0;
    if (f.count >= 2) {
        if (int s = ToNumberCell(f.args[1])) return s;
        decimals = f.args[1].blank ? 0 : std::clamp(std::floor(f.args[1].value.number), 0.0, 60.0);
    }
    if (x.blank) {
        SetNumber(x, 0);
        return kExprOk;
    }
    const double scale = std::pow(10.0, decimals);
    SetNumber(x, std::floor(x.value.number * scale + kRoundBias) / scale);
    return kExprOk;
}

// 58: upper case.
int Upper(FunctionCall& f) {
    ValueCell& text = f.args[0];
    if (int s = ToTextCell(text)) return s;
    if (text.blank) return kExprOk;
    std::string upper = TextOf(text);
    CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    return ResultText(text, upper);
}

// 60: year of a date; blank gives 0.
int Year(FunctionCall& f) {
    ValueCell& date = f.args[0];
    if (int s = ToDateCell(date)) return s;
    int year = 0, month = 0, day = 0;
    if (!date.blank) convDate(date.value.word, &year, &month, &day);
    SetNumber(date, year);
    return kExprOk;
}

// 84: a number in a stored number format; a format that is no text is returned.
int FormatNumber(FunctionCall& f) {
    ValueCell& number = f.args[0];
    ValueCell& format = f.args[1];
    if (format.type != kValueText) {
        if (int s = ToTextCell(format)) return s;
        return ResultText(number, TextOf(format));
    }
    if (int s = ToNumberCell(number)) return s;
    if (number.blank) {
        SetBlank(number, kValueText);
        return kExprOk;
    }
    std::string out(512, '\0');
    const int n = NumFormat(TextOf(format).c_str(), number.value.number, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return ResultText(number, out);
}

}  // namespace

const FunctionEntry kBuiltinFunctionTable[] = {
    {0, Abs},      {9, Concat}, {17, FormatDate}, {23, If},   {25, Left},
    {26, Length},  {45, Round}, {58, Upper},      {60, Year}, {84, FormatNumber},
};
const size_t kBuiltinFunctionTableSize = sizeof kBuiltinFunctionTable / sizeof kBuiltinFunctionTable[0];

}  // namespace expr
