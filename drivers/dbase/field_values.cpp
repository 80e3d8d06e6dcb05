/*
 * Converts between the fixed-width bytes of a table field and engine values, choosing the
 * conversion by the field's value type. Reading goes through DbfFieldToValue, or through
 * DbfFieldValuePointer, which handles short text and decimal numbers itself and passes the rest on
 * to it. Both report bytes that hold no usable value as blank instead of as an error. Writing goes
 * through ValueToDbfField, which fills the field with its blank pattern first, so a value that
 * can't be written leaves a blank field. No state is kept between calls.
 */
#include "field_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/win_text.h"
#include "vlmrexpr.h"
#include "../../expr/text_compare.h"

namespace lqdbf {
namespace {

// Callers must keep the index within 0 to 18: digit groups stop at nine, and ScaleDown splits
// larger counts.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};


// Reads up to `limit` digits from text[*i] on, in groups of nine.
double ReadDigits(const uint8_t* text, uint32_t width, uint32_t* i, uint32_t limit, uint32_t* count) {
    // Nine digits fit a uint32_t, so each group is gathered in integers and joined in floating
    // point. "12345678901" gives 123456789, then "01" with k = 2: 123456789 * 100 + 1. On return
    // *i stands at the first character not taken.
    double value = 0;
    *count = 0;
    while (*count < limit && *i < width && expr::IsDigit(text[*i])) {
        uint32_t group = 0, k = 0;
        while (k < 9 && *count < limit && *i < width && expr::IsDigit(text[*i])) {
            group = group * 10 + (text[*i] - '0');
            ++k;
            ++*count;
            ++*i;
        }
        value = value * kPowersOfTen[k] + group;
    }
    return value;
}

// Divides by 10 to the power of digits, in steps the table can serve: 20 digits divide by 1e18,
// then by 1e2.
double ScaleDown(double value, uint32_t digits) {
    while (digits > 18) {
        value /= 1e18;
        digits -= 18;
    }
    return value / kPowersOfTen[digits];
}

// Every byte must be a digit, so one blank makes the whole part fail. The callers pass widths of 2
// and 4, which can't overflow.
bool ParseUnsigned(const uint8_t* bytes, uint32_t width, uint32_t* out) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        if (!expr::IsDigit(bytes[i])) return false;
        v = v * 10 + (bytes[i] - '0');
    }
    *out = v;
    return true;
}

// Length of a text field's value: up to a NUL, without trailing blanks.
uint32_t TextLength(const uint8_t* bytes, uint32_t width) {
    // Leading blanks belong to the value; only those before the NUL or the field's end are
    // dropped.
    uint32_t n = 0;
    while (n < width && bytes[n] != 0) ++n;
    while (n > 0 && bytes[n - 1] == ' ') --n;
    return n;
}

// OEM text to ANSI in place; plain ASCII is the same in both.
void OemToAnsi(char* text, uint32_t n, uint32_t oemPage) {
    // Conversion starts at the first byte from 0x80 up, so pure ASCII text never reaches the
    // platform call.
    for (uint32_t i = 0; i < n; ++i) {
        if (static_cast<uint8_t>(text[i]) >= 0x80) {
            platform::OemPageToAnsi(text + i, text + i, n - i, oemPage);
            return;
        }
    }
}

void ReadTextValue(const uint8_t* bytes, uint32_t width, uint32_t oemPage, FieldValue* v) {
    const uint32_t n = TextLength(bytes, width);
    // An empty field returns with v untouched, and a fresh FieldValue is blank.
    if (n == 0) return;
    v->text.assign(reinterpret_cast<const char*>(bytes), n);
    if (oemPage) OemToAnsi(v->text.data(), n, oemPage);
    v->blank = false;
}

// The usual form of a number field, "  -123.45" (blanks, a sign, up to nine
// digits, a point and up to nine decimals within the field's decimals, then
// blanks), with the same arithmetic as the general parse below. False for
// any other form, which the general parse then reads.
bool ParsePlainNumber(const uint8_t* text, uint32_t width, uint32_t decimals, double* out) {
    uint32_t i = 0;
    while (i < width && text[i] == ' ') ++i;
    // Only a minus is accepted here; a leading "+" makes this parse fail and goes on to the
    // general one.
    const bool negative = i < width && text[i] == '-';
    if (negative) ++i;
    uint32_t whole = 0, wholeDigits = 0;
    for (; i < width && expr::IsDigit(text[i]); ++i, ++wholeDigits) whole = whole * 10 + (text[i] - '0');
    // A longer run of digits may have wrapped whole, but it is rejected here before whole is used.
    if (wholeDigits == 0 || wholeDigits > 9) return false;
    uint32_t fraction = 0, fractionDigits = 0;
    if (i < width && text[i] == '.') {
        ++i;
        for (; i < width && expr::IsDigit(text[i]); ++i, ++fractionDigits) fraction = fraction * 10 + (text[i] - '0');
        // More digits than the field's decimals are left to the general parse, which cuts them
        // off: "1.239" with two decimals becomes 1.23.
        if (fractionDigits == 0 || fractionDigits > 9 || fractionDigits > decimals) return false;
    }
    for (; i < width; ++i)
        if (text[i] != ' ') return false;
    double value = static_cast<double>(whole);
    // For "-123.45" this is 123 + 45 / 100, and the sign is applied afterwards.
    if (fractionDigits > 0) value += static_cast<double>(fraction) / kPowersOfTen[fractionDigits];
    // An all-zero field reads as zero, never as minus zero.
    *out = negative && value != 0 ? -value : value;
    return true;
}

void ReadDate(const uint8_t* bytes, uint32_t width, FieldValue* v) {
    uint32_t y, m, d;
    // "20240131" splits into 2024, 1 and 31. A wrong width or any non-digit, as in an all-blank
    // date, leaves the value blank.
    if (width != 8 || !ParseUnsigned(bytes, 4, &y) || !ParseUnsigned(bytes + 4, 2, &m) ||
        !ParseUnsigned(bytes + 6, 2, &d))
        return;
    const uint32_t day = toDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    if (day == kInvalidDate) return;
    v->word = day;
    v->blank = false;
}

void ReadTime(const uint8_t* bytes, uint32_t width, FieldValue* v) {
    uint32_t parts[4];
    if (width != 8) return;
    // Four pairs of digits: hours, minutes, seconds and hundredths, so "14305500" is 14:30:55.00.
    for (int i = 0; i < 4; ++i)
        if (!ParseUnsigned(bytes + 2 * i, 2, &parts[i])) return;
    const uint32_t t = toTime(static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(parts[2]),
                              static_cast<int>(parts[3]));
    if (t == kInvalidTime) return;
    v->word = t;
    v->blank = false;
}

// "?", a blank and NUL are the unknown value other programs write.
void ReadBoolean(const uint8_t* bytes, uint32_t width, FieldValue* v) {
    if (width == 0 || bytes[0] == ' ' || bytes[0] == '?' || bytes[0] == 0) return;
    // Any byte not in this list reads as true. strchr would also match a NUL, but that has already
    // returned as blank.
    v->boolean = std::strchr("0FNfn", bytes[0]) ? 0 : 1;
    v->blank = false;
}

void ReadMemoBlock(const uint8_t* bytes, uint32_t width, FieldValue* v) {
    // Block 0 stands for no memo, as do blanks. Reading stops at the first character after the
    // digits.
    uint32_t i = 0, block = 0;
    while (i < width && bytes[i] == ' ') ++i;
    while (i < width && expr::IsDigit(bytes[i])) block = block * 10 + (bytes[i++] - '0');
    if (block == 0) return;
    v->word = block;
    v->blank = false;
}

void ReadX(const uint8_t* bytes, FieldValue* v) {
    // Eight 0xFF bytes mark a blank, the same pattern ValueToDbfField writes. Any other content is
    // copied unchanged as a double, and eight bytes are read whatever the field's width.
    static const uint8_t kBlank[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (std::memcmp(bytes, kBlank, 8) == 0) return;
    std::memcpy(&v->number, bytes, 8);
    v->blank = false;
}

void Fill(uint8_t* out, uint32_t width, char c) { std::memset(out, c, width); }

void WriteDigitsRight(uint8_t* out, uint32_t width, uint32_t number) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%u", number);
    if (static_cast<uint32_t>(n) > width) {
        std::memcpy(out, digits, width);  // only the first width digits fit
        return;
    }
    // The bytes to the left keep what the caller filled in: 123 in a width of 10 goes to offsets 7
    // to 9, after seven blanks.
    std::memcpy(out + width - n, digits, n);
}

// A number in exponent form ("  1.500E+03"), as floating fields may hold
// it: the whole text with its exponent, or false when the field has none.
bool ParseExponentForm(const uint8_t* text, uint32_t width, double* out) {
    uint32_t end = 0;
    while (end < width && text[end] != 0) ++end;
    const auto* first = reinterpret_cast<const char*>(text);
    const char* mark = nullptr;
    for (uint32_t i = 0; i < end; ++i)
        if (first[i] == 'E' || first[i] == 'e') mark = first + i;
    if (!mark) return false;
    const char* begin = first;
    const char* last = first + end;
    while (begin < mark && *begin == ' ') ++begin;
    while (last > mark && last[-1] == ' ') --last;
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first.
    if (begin < mark && *begin == '+') ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, last, value);
    // The number must reach the end of the trimmed text: in "12E" parsing stops before the "E", so
    // the form is refused.
    if (error != std::errc() || stop != last) return false;
    *out = value;
    return true;
}

}  // namespace

uint32_t TextCodePage(const DbfTable& t) {
    if (t.ansiText) return 0;
    // A table without a code page of its own falls back to the system's OEM page.
    return t.oemCodePage ? t.oemCodePage : platform::GetOemCodePage();
}

uint32_t NumberEngineLength(uint32_t width, uint32_t decimals) {
    if (decimals == 0) return width;
    // One place goes to the point: width 8 with 2 decimals leaves 5. The test keeps the unsigned
    // subtraction from wrapping when nothing is left.
    return width > decimals + 1 ? width - decimals - 1 : 0;
}

double ParseDbfNumber(const uint8_t* text, uint32_t width, uint32_t decimals, bool* blank) {
    double plain = 0;
    // The strict forms are tried first. What follows accepts nearly anything, and would read
    // "1.5E+03" as 1.5 by stopping at the "E".
    if (ParsePlainNumber(text, width, decimals, &plain)) {
        *blank = false;
        return plain;
    }
    double scientific = 0;
    if (ParseExponentForm(text, width, &scientific)) {
        *blank = false;
        return scientific;
    }
    bool negative = false, inFraction = false, sawZero = false;
    uint32_t decimalsLeft = decimals, leadingFractionZeros = 0, i = 0;
    // Runs to the first digit from 1 to 9, noting sign, point and zeros and ignoring other
    // characters. For "+0.05" with two decimals it stops at "5" with one leading fraction zero and
    // one decimal left; the digit 5 is then scaled by 1 + 1 places to 0.05.
    for (; i < width && text[i] != 0 && !(text[i] >= '1' && text[i] <= '9'); ++i) {
        const uint8_t c = text[i];
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            inFraction = true;
        } else if (c == '0') {
            sawZero = true;
            if (inFraction && decimalsLeft > 0) {
                ++leadingFractionZeros;
                --decimalsLeft;
            }
        }
    }
    *blank = false;
    // No digit above zero was found. A "0" makes the value zero; without one the field is blank,
    // which is also how a field filled with "*" reads.
    if (i >= width || text[i] == 0) {
        *blank = !sawZero;
        return 0;
    }
    double value = 0;
    uint32_t count = 0;
    if (inFraction) {
        const double digits = ReadDigits(text, width, &i, decimalsLeft, &count);
        value = ScaleDown(digits, count + leadingFractionZeros);
    } else {
        value = ReadDigits(text, width, &i, width, &count);
        // The point counts only with a digit after it, so "5." reads as 5.
        if (i + 1 < width && text[i] == '.' && expr::IsDigit(text[i + 1])) {
            ++i;
            const double digits = ReadDigits(text, width, &i, decimals, &count);
            value += ScaleDown(digits, count);
        }
    }
    return negative ? -value : value;
}

void FormatDbfNumber(double value, uint32_t L, uint32_t d, char* out) {
    const uint32_t width = d > 0 ? L + d + 1 : L;
    // The zeros supply the "0" before the point for values below one. Exactly width bytes are
    // written, with no NUL after them.
    std::memset(out, '0', width);
    if (d > 0) out[L] = '.';
    if (!std::isfinite(value)) {
        std::memset(out, '*', width);
        return;
    }
    // Digits of the value rounded to d decimals; "ddd.fff" or "ddd".
    char digits[400];
    // Rounding comes before the fit is judged: 999.996 with two decimals becomes "1000.00", which
    // needs four integer places and turns to "*" when L is 3. The sign is left out here and placed
    // by hand below.
    std::snprintf(digits, sizeof digits, "%.*f", static_cast<int>(d), std::fabs(value));
    const char* point = std::strchr(digits, '.');
    const size_t intDigits = point ? static_cast<size_t>(point - digits) : std::strlen(digits);
    const bool negative = value < 0;
    const bool belowOne = intDigits == 1 && digits[0] == '0';
    if (belowOne) {
        // The minus is shown only if a digit other than zero survives rounding, so -0.001 with two
        // decimals is written as 0.00.
        bool nonzero = false;
        for (const char* p = point ? point + 1 : digits + 1; *p; ++p) nonzero |= *p != '0';
        const bool showMinus = negative && nonzero;
        // With no integer places there is room for ".50" but not for a minus, so a negative value
        // becomes "*".
        if (L == 0) {
            if (showMinus) std::memset(out, '*', width);
            else if (d > 0) std::memcpy(out + 1, point + 1, d);
            return;
        }
        if (L >= 2) std::memset(out, ' ', L - 1);
        // With L = 3 and d = 2, -0.5 gives " -0.50". With L = 1 the minus replaces the zero:
        // "-.50".
        if (showMinus) out[L >= 2 ? L - 2 : 0] = '-';
    } else {
        // The minus takes an integer place too: -12 fits L = 3, while -123 needs four and is
        // filled with "*".
        if (intDigits + (negative ? 1 : 0) > L) {
            std::memset(out, '*', width);
            return;
        }
        std::memset(out, ' ', L);
        std::memcpy(out + L - intDigits, digits, intDigits);
        if (negative) out[L - intDigits - 1] = '-';
    }
    if (d > 0 && point) std::memcpy(out + L + 1, point + 1, std::min<size_t>(d, std::strlen(point + 1)));
}

FieldValue DbfFieldToValue(const DbfField& f, const uint8_t* bytes, uint32_t oemPage) {
    // v starts out blank, and the readers clear that only on success, so malformed content comes
    // back as blank.
    FieldValue v;
    const uint32_t width = f.storedWidth;
    switch (f.valueType) {
        case kValText: ReadTextValue(bytes, width, oemPage, &v); break;
        case kValTime: ReadTime(bytes, width, &v); break;
        case kValDate: ReadDate(bytes, width, &v); break;
        case kValBoolean: ReadBoolean(bytes, width, &v); break;
        case kValMemo: case kValPicture: ReadMemoBlock(bytes, width, &v); break;
        // Raw bytes are taken whole, embedded NULs included, and are never blank.
        case kValRaw:
            v.text.assign(reinterpret_cast<const char*>(bytes), width);
            v.blank = false;
            break;
        case kValNumber:
            if (f.typeChar == 'X') ReadX(bytes, &v);
            else v.number = ParseDbfNumber(bytes, width, f.decimals, &v.blank);
            break;
        default: break;
    }
    return v;
}

const void* DbfFieldValuePointer(const DbfField& f, const uint8_t* bytes, uint32_t oemPage, FieldScratch* s) {
    const uint32_t width = f.storedWidth;
    // The strict comparison leaves room for the NUL: up to 255 bytes fit text, and wider fields
    // take the path through wide.
    if (f.valueType == kValText && width < sizeof s->text) {
        // One pass: copy up to a NUL, note the end of the last non-blank
        // and whether any byte is outside ASCII.
        uint32_t n = 0;
        uint8_t high = 0;
        for (uint32_t i = 0; i < width && bytes[i] != 0; ++i) {
            s->text[i] = static_cast<char>(bytes[i]);
            high |= bytes[i];
            if (bytes[i] != ' ') n = i + 1;
        }
        if (n == 0) return nullptr;
        s->text[n] = 0;
        // ORing the bytes together shows with one test whether any was above 0x7F; plain ASCII
        // skips the conversion.
        if (oemPage && (high & 0x80)) platform::OemPageToAnsi(s->text, s->text, n, oemPage);
        return s->text;
    }
    if (f.valueType == kValNumber && f.typeChar != 'X') {
        bool blank = true;
        s->number = ParseDbfNumber(bytes, width, f.decimals, &blank);
        return blank ? nullptr : &s->number;
    }
    // What remains is text too wide for the scratch array, X fields and the other types. The
    // results go into the scratch, so the returned pointer is good only until the scratch is used
    // again or destroyed.
    FieldValue v = DbfFieldToValue(f, bytes, oemPage);
    if (v.blank) return nullptr;
    switch (f.valueType) {
        case kValNumber: s->number = v.number; return &s->number;
        case kValText: case kValRaw: s->wide = std::move(v.text); return s->wide.c_str();
        case kValBoolean: s->boolean = v.boolean; return &s->boolean;
        default: s->word = v.word; return &s->word;
    }
}

void ValueToDbfField(const DbfField& f, const void* value, uint32_t oemPage, uint8_t* out) {
    const uint32_t width = f.storedWidth;
    // Tested before the value type, because an X field holds eight binary bytes and would
    // otherwise be formatted as decimal text. Its blank is 0xFF and that of raw fields is 0; all
    // others use spaces.
    if (f.typeChar == 'X') {
        if (value) std::memcpy(out, value, 8);
        else Fill(out, 8, static_cast<char>(0xFF));
        return;
    }
    if (f.valueType == kValRaw) {
        if (value) std::memcpy(out, value, width);
        else Fill(out, width, 0);
        return;
    }
    Fill(out, width, ' ');
    if (!value) return;
    char text[32];
    switch (f.valueType) {
        case kValText: {
            const char* s = static_cast<const char*>(value);
            // Longer text is cut at the field width; shorter text keeps the blanks behind it, and
            // no NUL is stored.
            const size_t n = std::min<size_t>(std::strlen(s), width);
            std::memcpy(out, s, n);
            if (oemPage) platform::AnsiToOemPage(reinterpret_cast<char*>(out), reinterpret_cast<char*>(out), n, oemPage);
            break;
        }
        case kValNumber: {
            double number;   // record buffer values need not be aligned
            std::memcpy(&number, value, sizeof number);
            FormatDbfNumber(number, NumberEngineLength(width, f.decimals), f.decimals, reinterpret_cast<char*>(out));
            break;
        }
        case kValDate: {
            uint32_t day;
            std::memcpy(&day, value, 4);
            int y, m, d;
            // These limits keep the text to exactly eight digits. A day that fails them leaves the
            // field blank.
            if (width == 8 && convDate(day, &y, &m, &d) == 0 && y <= 9999 && m <= 12 && d <= 31) {
                std::snprintf(text, sizeof text, "%04u%02u%02u", y, m, d);
                std::memcpy(out, text, 8);
            }
            break;
        }
        case kValTime: {
            uint32_t t;
            std::memcpy(&t, value, 4);
            int h, m, s, c;
            if (width == 8 && convTime(t, &h, &m, &s, &c) == 0) {
                // The remainders hold each part to two digits, so eight characters are copied.
                std::snprintf(text, sizeof text, "%02u%02u%02u%02u", h % 100, m % 100, s % 100, c % 100);
                std::memcpy(out, text, 8);
            }
            break;
        }
        case kValBoolean:
            if (width > 0) {
                int16_t flag;
                std::memcpy(&flag, value, sizeof flag);
                out[0] = flag ? 'T' : 'F';
            }
            break;
        case kValMemo: case kValPicture: {
            uint32_t block;
            std::memcpy(&block, value, 4);
            // Block 0 stays blank, which ReadMemoBlock reads back as no memo.
            if (block != 0) WriteDigitsRight(out, width, block);
            break;
        }
        default: break;
    }
}

}  // namespace lqdbf
