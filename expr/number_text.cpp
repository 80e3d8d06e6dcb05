// Numbers as text: reading typed amounts (signs, parentheses, percent,
// currency symbol, digit grouping) and writing doubles into a fixed width.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "expr_state.h"
#include "text_compare.h"
#include "vlmrexpr.h"

namespace expr {
namespace {


// Marks that may stand before or after the digits of a number.
struct NumberMarks {
    // Leading and trailing marks share one instance of this struct, so a sign or percent before
    // the digits and the same one after them count as a repeat.
    bool percent = false, open = false, close = false, minus = false, currency = false;
};

enum class MarkResult { kNone, kTaken, kError };

// Reads one mark at `text[i]`, advancing `i`; a mark met a second time is an error.
MarkResult ReadMark(std::string_view text, size_t& i, NumberMarks& marks, bool digitSeen) {
    const char c = text[i];
    const auto once = [&](bool& flag) {
        if (flag) return MarkResult::kError;
        flag = true;
        ++i;
        return MarkResult::kTaken;
    };
    if (c == ' ' || c == '\t') {
        ++i;
        return MarkResult::kTaken;
    }
    if (c == '%') return once(marks.percent);
    if (c == '(') return once(marks.open);
    if (c == '-') return once(marks.minus);
    // A closing parenthesis is accepted only after a digit, so the pass over the leading marks
    // refuses a text such as ")5".
    if (c == ')') return digitSeen ? once(marks.close) : MarkResult::kError;
    // The currency symbol may be several characters long, so it is compared as a whole and `i`
    // moves by its full size. It comes last, after the single-character marks have had their turn.
    std::string_view symbol = FieldText(Settings().currencySymbol);
    if (!symbol.empty() && StartsWithIgnoreCase(text.substr(i), symbol)) {
        if (marks.currency) return MarkResult::kError;
        marks.currency = true;
        i += symbol.size();
        return MarkResult::kTaken;
    }
    return MarkResult::kNone;
}

// Accumulates digits nine at a time, the way a long run stays exact longest.
struct DigitAccumulator {
    double value = 0;
    uint32_t group = 0;
    int groupDigits = 0;
    int digits = 0;
    void Add(char c) {
        // Nine digits reach at most 999999999, which fits 32 bits; ten would not.
        group = group * 10 + static_cast<uint32_t>(c - '0');
        ++digits;
        if (++groupDigits == 9) Flush();
    }
    // Shifts the value by as many places as the group holds. For "123456789012" the first flush
    // gives 123456789, and the second multiplies by 1000 and adds 12. With an empty group it
    // multiplies by 1 and adds 0, so an extra call does no harm.
    void Flush() {
        value = value * std::pow(10.0, groupDigits) + group;
        group = 0;
        groupDigits = 0;
    }
};

struct Limits {
    size_t characters;
    int decimals;
};

// Turns the caller's two numbers into how many characters are read and how many decimals are kept.
// The extra 1 is for the decimal separator: a length of 8 with 2 decimals reads up to 11
// characters, marks and grouping included.
Limits LimitsFor(int lengthLimit, int decimals) {
    if (decimals < 0) return {80, 15};
    if (decimals == 0) return {static_cast<size_t>(lengthLimit > 0 ? lengthLimit : 0), 0};
    return {static_cast<size_t>(lengthLimit > 0 ? lengthLimit : 0) + decimals + 1, decimals};
}

// Rounds to `decimals` places unless that is 64 or negative. 12.5 percent with 2 decimals becomes
// floor(12.5 * 1 + 0.5) / 100 = 0.13, and with 3 decimals 0.125. The value must not be negative
// yet, so that halves round away from zero on both sides.
double ApplyPercent(double value, int decimals) {
    if (decimals == 64 || decimals < 0) return value / 100;
    return std::floor(value * std::pow(10.0, decimals - 2) + 0.5000000001) / std::pow(10.0, decimals);
}

}  // namespace
}  // namespace expr

using namespace expr;

// Works in four passes over one index: leading marks, integer digits, fraction digits, trailing
// marks. The sign is applied at the very end. A failure returns 0 with the error set to 1, so only
// the error tells it from a typed zero.
VLMR_EXPORT double atodouble(const char* text, int lengthLimit, int decimals, int* error) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    const auto fail = [&] {
        *error = 1;
        return 0.0;
    };
    if (!text) return fail();
    const Limits limits = LimitsFor(lengthLimit, decimals);
    // A text beyond the limit is cut, not refused: "12345" with a length of 3 and no decimals
    // reads as 123.
    const std::string_view s(text, strnlen(text, limits.characters));
    const char decimalSep = DecimalSeparator();
    const char thousandSep = Settings().thousandSep;

    NumberMarks marks;
    size_t i = 0;
    while (i < s.size()) {
        MarkResult r = ReadMark(s, i, marks, false);
        if (r == MarkResult::kError) return fail();
        if (r == MarkResult::kNone) break;
    }
    bool negative = marks.minus;
    if (!marks.minus) {
        // An opening parenthesis needs a closing one further on. Without parentheses a minus
        // anywhere later makes the number negative, as in "5-".
        if (marks.open) {
            if (s.find(')', i) == std::string_view::npos) return fail();
        } else if (s.find('-', i) != std::string_view::npos) {
            negative = true;
        }
    }

    const size_t point = s.find(decimalSep, i);
    const size_t integerEnd = point == std::string_view::npos ? s.size() : point;
    bool digitSeen = false;
    while (i < integerEnd && !(s[i] >= '1' && s[i] <= '9')) {
        // Leading zeros add nothing to the value but must be remembered, or "0" would fail as a
        // text without digits.
        if (s[i] == '0') digitSeen = true;
        ++i;
    }
    DigitAccumulator integer;
    while (i < integerEnd) {
        if (IsDigit(s[i])) {
            // A thousands separator is passed over only when a digit follows it inside the integer
            // part. The size of the groups is not checked, so "1,23" reads as 123 where the
            // separator is a comma.
            integer.Add(s[i++]);
        } else if (thousandSep != '\0' && s[i] == thousandSep && i + 1 < integerEnd && IsDigit(s[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    // Brings in the last group, which usually holds fewer than nine digits.
    integer.Flush();
    digitSeen = digitSeen || integer.digits > 0;

    double fraction = 0;
    if (point != std::string_view::npos) {
        i = point + 1;
        int allowed = limits.decimals;
        double scale = 1;
        // Zeros right after the separator go into `scale` and use up allowed decimals. With 4
        // decimals "0.0025" leaves a scale of 0.01 and the digits 25, which gives 25 * 0.01 / 100
        // = 0.0025.
        while (i < s.size() && s[i] == '0' && allowed > 0) {
            scale *= 0.1;
            --allowed;
            ++i;
            digitSeen = true;
        }
        DigitAccumulator digits;
        // Digits past the allowed decimals are dropped without rounding, so 1.239 with 2 decimals
        // gives 1.23. They still have to be stepped over, or the trailing marks behind them would
        // not be reached.
        while (i < s.size() && (IsDigit(s[i]) || s[i] == '-')) {
            if (s[i] == '-') {
                negative = true;
            } else if (digits.digits < allowed) {
                digits.Add(s[i]);
            }
            ++i;
        }
        digits.Flush();
        digitSeen = digitSeen || digits.digits > 0;
        fraction = digits.value * scale / std::pow(10.0, digits.digits);
    }
    if (!digitSeen) return fail();

    while (i < s.size()) {
        MarkResult r = ReadMark(s, i, marks, true);
        if (r == MarkResult::kError) return fail();
        if (r == MarkResult::kNone) break;
    }
    double value = integer.value + fraction;
    if (marks.percent) value = ApplyPercent(value, decimals);
    // The sources of a negative sign are joined by "or", so "(-5)" is negated once and gives -5.
    if (negative || marks.minus || (marks.open && marks.close)) value = -value;
    return value;
}

namespace expr {
namespace {

// A value as significant digits and the place of the decimal point relative
// to the first of them (3 for 123.45 with digits "12345"; -2 for 0.00123).
struct DecimalDigits {
    std::string digits;  // no leading or trailing zeros; empty for zero
    int point = 0;
};

// Prints with about 15 significant digits and strips the zeros at both ends. 0.00123 prints as
// 0.001230000000000; its first nonzero digit has index 3 and there is one whole digit, so the
// point is 1 - 3 = -2. Values below 1 skip the logarithm, which has no finite result for 0.
DecimalDigits ToDecimalDigits(double magnitude) {
    int integerDigits = magnitude < 1 ? 0 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    int decimals = 15 - integerDigits;
    decimals = decimals < 0 ? 0 : (decimals > 15 ? 15 : decimals);
    std::string fixed(400, '\0');
    int n = std::snprintf(fixed.data(), fixed.size(), "%.*f", decimals, magnitude);
    fixed.resize(n > 0 ? static_cast<size_t>(n) : 0);
    size_t dot = fixed.find('.');
    std::string whole = fixed.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : fixed.substr(dot + 1);
    DecimalDigits d;
    std::string all = whole + frac;
    size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) return d;
    d.point = static_cast<int>(whole.size()) - static_cast<int>(first);
    d.digits = all.substr(first);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    return d;
}

void WriteText(const std::string& text, char* buffer) {
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
}

}  // namespace
}  // namespace expr

// `width` counts the terminating null, so at most width - 1 characters are written. A number whose
// integer part does not fit becomes asterisks, while decimals that do not fit are cut without
// rounding.
VLMR_EXPORT char* doubletoa(double value, int width, char* buffer) {
    if (!buffer || width <= 0) return buffer;
    const bool finite = std::isfinite(value);
    const bool negative = value < 0;
    // Infinities and NaN get a point of 400, which sends them down the overflow branch.
    DecimalDigits d = finite ? ToDecimalDigits(std::fabs(value)) : DecimalDigits{"1", 400};
    const int sign = negative ? 1 : 0;
    // A point below -10 means a magnitude under 1e-11, which is written as plain 0.
    const bool zero = d.digits.empty() || d.point < -10;
    const bool overflow = !zero && d.point > 128;
    const bool pureFraction = !zero && d.point <= 0;
    int needed = zero ? 2 : overflow ? 11 : pureFraction ? sign + 2 : sign + d.point + 1;
    if (width < needed) {
        WriteText(std::string(width - 1, '*'), buffer);
        return buffer;
    }
    if (zero) {
        WriteText("0", buffer);
        return buffer;
    }
    if (overflow) {
        WriteText("[OVERFLOW]", buffer);
        return buffer;
    }
    std::string out = negative ? "-" : "";
    const char decimalSep = DecimalSeparator();
    if (pureFraction) {
        // The room left after the null, the sign, the 0 and the separator. For -0.25 in a width of
        // 6 that is 2 digits, which just fits "-0.25".
        int room = width - 1 - sign - 2;
        if (room < 1) {
            WriteText("0", buffer);
            return buffer;
        }
        std::string fraction = std::string(-d.point, '0') + d.digits;
        out += '0';
        out += decimalSep;
        out += fraction.substr(0, room);
    } else if (static_cast<int>(d.digits.size()) <= d.point) {
        // Restores the trailing zeros that were stripped: digits "12" with a point of 4 give 1200.
        out += d.digits + std::string(d.point - d.digits.size(), '0');
    } else {
        out += d.digits.substr(0, d.point);
        int left = width - 1 - static_cast<int>(out.size());
        // The separator is written only if a digit fits behind it: 123.45 gives "123.4" in a width
        // of 6 and "123" in a width of 5.
        if (left >= 2) {
            out += decimalSep;
            out += d.digits.substr(d.point, left - 1);
        }
    }
    WriteText(out, buffer);
    return buffer;
}
