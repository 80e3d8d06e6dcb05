/*
 * Converts the stored bytes of a dBASE field into those of a field of another value type.
 * ConversionKindFor picks a kind of conversion from the old and the new type, and ConvertField
 * carries it out for one value at a time. Results go either into the new field's bytes or, for a
 * memo, into a separate string; ReadsMemoText and WritesMemoText tell which kinds take or give
 * memo text. The new field is filled with spaces first, and the helpers rely on that: what they do
 * not write stays blank. No state is kept between calls.
 */
#include "alter_convert.h"

#include <algorithm>
#include <cstring>

#include "field_values.h"
#include "vlmrexpr.h"
#include "../../expr/text_compare.h"

namespace lqdbf {
namespace {

// The highest day number taken from a number field, itself included.
constexpr uint32_t kLastDayNumber = 2700000;
// 24 * 60 * 60 * 100; the first value that is too large, so 8639999 is the last one taken.
constexpr uint32_t kTimeLimit = 8640000;   // hundredths of a second in a day

// Value-type columns and rows of the conversion table: number, text, date,
// time, memo, boolean, picture.
constexpr uint32_t kN = kConvNone;
// The row is the old type and the column the new one: row 2, column 0 is date to number. Number to
// text and text to number share one kind, and ConvertField tells them apart by the target's type.
constexpr uint32_t kTable[7][7] = {
    {kConvNumberText, kConvNumberText, kConvNumberToDate, kConvNumberToTime, kConvNumberToMemo, kConvNumberToBoolean, kN},
    {kConvNumberText, kConvCopy, kConvTextToDate, kConvTextToTime, kConvTextToMemo, kConvTextToBoolean, kN},
    {kConvDateToNumber, kConvDateToText, kConvCopy, kN, kConvDateToMemo, kN, kN},
    {kConvTimeToNumber, kConvTimeToText, kN, kConvCopy, kConvTimeToMemo, kN, kN},
    {kConvMemoToNumber, kConvMemoToText, kConvMemoToDate, kConvMemoToTime, kConvCopy, kConvMemoToBoolean, kConvFreeMemo},
    {kConvBooleanToNumber, kConvBooleanToText, kN, kN, kConvBooleanToMemo, kConvCopy, kN},
    {kConvFreeMemo, kConvFreeMemo, kConvFreeMemo, kConvFreeMemo, kConvFreeMemo, kConvFreeMemo, kConvCopy},
};

bool IsNumberChar(uint8_t c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// The run of number characters after the leading characters that are not.
std::string NumberRun(const uint8_t* in, uint32_t width) {
    // Signs and points are taken anywhere in the run: "No 12-3 x" gives "12-3", of which
    // NumberTextIntoNumber then uses the 12.
    uint32_t i = 0;
    while (i < width && !IsNumberChar(in[i])) ++i;
    std::string run;
    while (i < width && IsNumberChar(in[i])) run += static_cast<char>(in[i++]);
    return run;
}

// Adds one to the last digit of a digit string; true when it carried out of the first.
bool AddOne(std::string* digits) {
    // Works from the right while there are nines: "199" becomes "200" and returns false, "99"
    // becomes "00" and returns true, and the caller puts the 1 in front.
    for (size_t i = digits->size(); i-- > 0;) {
        if ((*digits)[i] != '9') {
            ++(*digits)[i];
            return false;
        }
        (*digits)[i] = '0';
    }
    // An empty string ends here too, which makes ".7" rounded to no decimals come out as "1".
    return true;
}

// The number text right-aligned at the field's integer width with its
// decimals rounded half up on the digits; '*' fill when the integer part
// does not fit; blank without digits.
void NumberTextIntoNumber(const std::string& run, const DbfField& to, uint8_t* out) {
    size_t i = 0;
    const bool negative = !run.empty() && run[0] == '-';
    if (!run.empty() && (run[0] == '-' || run[0] == '+')) ++i;
    std::string whole, fraction;
    while (i < run.size() && expr::IsDigit(run[i])) whole += run[i++];
    if (i < run.size() && run[i] == '.') {
        ++i;
        while (i < run.size() && expr::IsDigit(run[i])) fraction += run[i++];
    }
    // A lone sign or point has no digits; the field keeps its spaces.
    if (whole.empty() && fraction.empty()) return;
    const uint32_t decimals = to.decimals;
    if (fraction.size() > decimals) {
        // The first dropped digit decides, apart from the sign, so -2.345 becomes -2.35 at two
        // decimals. Working on digits avoids the error of a binary fraction.
        const bool roundUp = fraction[decimals] >= '5';
        fraction.resize(decimals);
        if (roundUp) {
            // Whole part and decimals are joined so a carry can cross the point. 9.996 at two
            // decimals: "999" turns to "000" with a carry, then "1000", split into "10" and "00".
            std::string digits = whole + fraction;
            if (AddOne(&digits)) digits.insert(digits.begin(), '1');
            whole = digits.substr(0, digits.size() - decimals);
            fraction = digits.substr(digits.size() - decimals);
        }
    }
    fraction.resize(decimals, '0');
    // Drops leading zeros, which would take up width, but keeps one digit: "007" becomes "7" and
    // ".5" becomes "0.5".
    const size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
    // Keeps the minus off a value that rounds to zero: -0.004 at two decimals is written 0.00.
    const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    const std::string integer = (negative && !zero ? "-" : "") + whole;
    const uint32_t width = to.storedWidth;
    // Width 10 with 2 decimals leaves 7 places before the point. The min keeps the unsigned
    // subtraction from wrapping in a field too narrow for its decimals; the result 0 then leads to
    // the asterisks below, before anything is written past the field.
    const uint32_t integerWidth = decimals > 0 ? width - std::min(width, decimals + 1) : width;
    // The minus sign counts as one of the places.
    if (integer.size() > integerWidth) {
        std::memset(out, '*', width);
        return;
    }
    std::memcpy(out + integerWidth - integer.size(), integer.data(), integer.size());
    if (decimals > 0) {
        out[integerWidth] = '.';
        std::memcpy(out + integerWidth + 1, fraction.data(), decimals);
    }
}

void TextInto(const std::string& text, const DbfField& to, uint8_t* out) {
    // Longer text is cut at the field's width; after shorter text the spaces remain.
    std::memcpy(out, text.data(), std::min<size_t>(text.size(), to.storedWidth));
}

std::string Trimmed(const uint8_t* in, uint32_t width) {
    std::string s(reinterpret_cast<const char*>(in), width);
    const size_t end = s.find_last_not_of(' ');
    s.resize(end == std::string::npos ? 0 : end + 1);
    const size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : s.substr(start);
}

// The value is passed by address, so its C type matters: a 32-bit word here for dates and times, a
// double in NumberInto.
void WordInto(uint32_t word, const DbfField& to, uint8_t* out) { ValueToDbfField(to, &word, false, out); }

void NumberInto(double number, const DbfField& to, uint8_t* out) { ValueToDbfField(to, &number, false, out); }

// 'T', 'F' or 0 (blank) for a number's stored text, scanned from its end.
char NumberTruth(const uint8_t* in, uint32_t width) {
    // Any digit from 1 to 9 makes it true, so 10 and 0.50 are 'T' and 0.00 is 'F'. The scan stops
    // at the spaces before a right-aligned number, and a field of spaces gives 'F'.
    for (uint32_t i = width; i-- > 0;) {
        if (in[i] >= '1' && in[i] <= '9') return 'T';
        if (in[i] == ' ') return 'F';
    }
    return 'F';
}

char TextTruth(const uint8_t* in, uint32_t width) {
    if (width == 0) return 0;
    // Just the first character counts: "No" is false, "Yes" is true, "Maybe" gives 0. The test of
    // in[0] is needed because strchr also finds the closing zero of its string, so a zero byte
    // would match.
    if (std::strchr("0FNfn", in[0]) && in[0]) return 'F';
    if (std::strchr("123456789TYty", in[0]) && in[0]) return 'T';
    return 0;
}

std::string BooleanText(uint8_t stored) {
    if (stored != 'T' && stored != 'F') return "";
    char text[32] = {};
    booltoa(stored == 'T', text, sizeof text);
    return text;
}

// An empty string when datetoa reports an error. The length passed on is capped below the size of
// the local buffer.
std::string DateText(uint32_t day, uint32_t bufferLength) {
    char text[kConvMemoTextLimit + 2] = {};
    int error = 0;
    datetoa(day, static_cast<int>(std::min(bufferLength, kConvMemoTextLimit + 1)), text, &error, 1);
    return error ? std::string() : std::string(text);
}

std::string TimeText(uint32_t time, uint32_t bufferLength) {
    char text[kConvMemoTextLimit + 2] = {};
    int error = 0;
    timetoa(time, static_cast<int>(std::min(bufferLength, kConvMemoTextLimit + 1)), 3, text, &error);
    return error ? std::string() : std::string(text);
}

// Text parsed as a date or time value: true when readable.
bool ParseDayOrTime(const std::string& text, bool date, uint32_t* value) {
    int error = 0;
    *value = date ? atodate(text.c_str(), &error) : atotime(text.c_str(), &error);
    // Empty text counts as unreadable whatever the parser reports, so a blank text field becomes a
    // blank date or time.
    return error == 0 && !text.empty();
}

}  // namespace

uint32_t ConversionKindFor(uint32_t oldType, uint32_t newType) {
    // Gives -1 for a type beyond the table, so that it is never used as an index.
    auto column = [](uint32_t type) { return type <= kValPicture ? static_cast<int>(type == kValNumber ? 0 : type) : -1; };
    // Table order: number, text, date, time, memo, boolean, picture = value types 0..6.
    const int row = column(oldType), col = column(newType);
    // Comes before the range check, so a type outside the table can still be copied to itself.
    if (oldType == newType) return kConvCopy;
    if ((oldType == kValMemo || oldType == kValPicture) && newType == kValX) return kConvFreeMemo;
    if (row < 0 || col < 0) return kConvNone;
    return kTable[row][col];
}

bool ReadsMemoText(uint32_t kind) {
    return kind == kConvMemoToText || kind == kConvMemoToNumber || kind == kConvMemoToDate ||
           kind == kConvMemoToTime || kind == kConvMemoToBoolean;
}

// A range test: the kinds that make a memo must stay next to each other in the enum, between these
// two.
bool WritesMemoText(uint32_t kind) { return kind >= kConvTextToMemo && kind <= kConvBooleanToMemo; }

// out must have room for to.storedWidth bytes and must not overlap in, because it is blanked
// before in is read. memoText has to point to a string for the kinds that write a memo.
void ConvertField(uint32_t kind, const DbfField& from, const uint8_t* in, uint32_t inWidth, const DbfField& to,
                  uint8_t* out, std::string* memoText) {
    std::memset(out, ' ', to.storedWidth);
    // A memo's text stands for a 255-character text field.
    std::string padded;
    if (ReadsMemoText(kind)) {
        padded.assign(reinterpret_cast<const char*>(in), std::min(inWidth, kConvMemoTextLimit));
        // padded is declared outside this block because in points into it for the rest of the
        // function.
        padded.resize(kConvMemoTextLimit, ' ');
        in = reinterpret_cast<const uint8_t*>(padded.data());
        inWidth = kConvMemoTextLimit;
    }
    bool blank = false;
    switch (kind) {
        case kConvNumberText: case kConvMemoToNumber:
            if (to.valueType == kValNumber) NumberTextIntoNumber(NumberRun(in, inWidth), to, out);
            else TextInto(NumberRun(in, inWidth), to, out);
            break;
        case kConvNumberToMemo: *memoText = NumberRun(in, inWidth); break;
        case kConvNumberToDate: case kConvNumberToTime: {
            const double number = ParseDbfNumber(in, inWidth, from.decimals, &blank);
            const double limit = kind == kConvNumberToDate ? kLastDayNumber + 1.0 : kTimeLimit;
            // The range is checked before the cast, as a negative or too large double has no
            // defined uint32_t value. Fractions are cut off: day 2700000.9 is still taken as
            // 2700000, while time 8640000 is refused.
            if (!blank && number >= 0 && number < limit) WordInto(static_cast<uint32_t>(number), to, out);
            break;
        }
        case kConvTextToDate: case kConvTextToTime: case kConvMemoToDate: case kConvMemoToTime: {
            uint32_t value = 0;
            const bool date = kind == kConvTextToDate || kind == kConvMemoToDate;
            if (ParseDayOrTime(Trimmed(in, inWidth), date, &value)) WordInto(value, to, out);
            break;
        }
        case kConvTimeToNumber: case kConvDateToNumber: {
            const FieldValue v = DbfFieldToValue(from, in, false);
            if (!v.blank) NumberInto(static_cast<double>(v.word), to, out);
            break;
        }
        case kConvTimeToText: case kConvDateToText: case kConvTimeToMemo: case kConvDateToMemo: {
            const FieldValue v = DbfFieldToValue(from, in, false);
            // A blank date or time also leaves *memoText as the caller passed it.
            if (v.blank) break;
            const bool date = kind == kConvDateToText || kind == kConvDateToMemo;
            const bool memo = kind == kConvTimeToMemo || kind == kConvDateToMemo;
            const uint32_t length = memo ? kConvMemoTextLimit : to.storedWidth;
            const std::string text = date ? DateText(v.word, length) : TimeText(v.word, length + 1);
            if (memo) *memoText = text;
            else TextInto(text, to, out);
            break;
        }
        case kConvNumberToBoolean: out[0] = static_cast<uint8_t>(NumberTruth(in, inWidth)); break;
        case kConvTextToBoolean: case kConvMemoToBoolean:
            // Text that is neither true nor false leaves the field blank.
            if (const char c = TextTruth(in, inWidth)) out[0] = static_cast<uint8_t>(c);
            break;
        case kConvBooleanToNumber:
            // A blank stays blank; any other byte than 'T' becomes 0.
            if (inWidth > 0 && in[0] != ' ') NumberInto(in[0] == 'T' ? 1.0 : 0.0, to, out);
            break;
        case kConvBooleanToText: {
            const std::string text = inWidth > 0 ? BooleanText(in[0]) : std::string();
            // A word too long for the field is replaced by its first letter, not cut in the
            // middle.
            TextInto(text.size() > to.storedWidth ? text.substr(0, 1) : text, to, out);
            break;
        }
        case kConvBooleanToMemo: *memoText = inWidth > 0 ? BooleanText(in[0]) : std::string(); break;
        case kConvMemoToText: TextInto(std::string(reinterpret_cast<const char*>(in), inWidth), to, out); break;
        case kConvTextToMemo: {
            std::string text(reinterpret_cast<const char*>(in), inWidth);
            // Drops the spaces that fill up the field but keeps leading ones; a field of spaces
            // gives an empty memo text.
            text.resize(text.find_last_not_of(' ') == std::string::npos ? 0 : text.find_last_not_of(' ') + 1);
            *memoText = text;
            break;
        }
        case kConvCopy:
            // The smaller width keeps the copy inside both buffers; a wider new field ends in
            // spaces.
            std::memcpy(out, in, std::min(inWidth, to.storedWidth));
            break;
        default: break;   // no conversion: the field stays blank
    }
}

}  // namespace lqdbf
