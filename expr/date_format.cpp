// Date display formats: compiling the language's format letters into
// positions, formatting day numbers with them, and the shown form.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "display_formats.h"
#include "expr_state.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Returns the 1-based position of the first matching letter, ignoring case, or 0 for none. If the
// second letter is D, both "d" and "D" give 2, the value of kDfDay. Empty positions are skipped so
// that they match nothing.
int LetterPosition(char c, const char* letters) {
    const int upper = std::toupper(static_cast<unsigned char>(c));
    for (int p = 0; p < kFormatLetterCount; ++p) {
        if (letters[p] != '\0' && std::toupper(static_cast<unsigned char>(letters[p])) == upper) return p + 1;
    }
    return 0;
}

bool IsQuoteCode(unsigned char b) { return b == kDfQuote || b == kDfOtherQuote; }

// Weekday 0 = Sunday; day 1 (1 January of year 1) was a Monday.
int DayOfWeekIndex(uint32_t day) { return static_cast<int>(day % 7); }

// The run length chooses the form: for the year 2024 a run of 1 gives "2024", 2 gives "24" and 3
// or more gives "2024" padded to four digits. Months and days go from plain to two-digit number,
// then short name, then full name.
std::string FormatRun(unsigned char code, int run, int year, int month, int day, uint32_t dayNumber) {
    const ExpressionSettingsRecord& s = Settings();
    // A name missing from the settings becomes an empty text, as a std::string must not be built
    // from a null pointer.
    const auto name = [](const char* text) { return std::string(text ? text : ""); };
    char digits[16];
    switch (code) {
        case kDfMonth:
            if (run >= 4) return name(s.monthNames[month - 1]);
            if (run == 3) return name(s.shortMonthNames[month - 1]);
            std::snprintf(digits, sizeof digits, run == 2 ? "%02d" : "%d", month);
            return digits;
        case kDfDay:
            if (run >= 4) return name(s.dayNames[DayOfWeekIndex(dayNumber)]);
            if (run == 3) return name(s.shortDayNames[DayOfWeekIndex(dayNumber)]);
            std::snprintf(digits, sizeof digits, run == 2 ? "%02d" : "%d", day);
            return digits;
        case kDfYear:
            if (run == 1) std::snprintf(digits, sizeof digits, "%d", year);
            else if (run == 2) std::snprintf(digits, sizeof digits, "%02d", year % 100);
            else std::snprintf(digits, sizeof digits, "%04d", year);
            return digits;
        default: {
            // Zero-based part of the year. November is month 11, so the quarter is 10 / 3 = 3, the
            // third 10 / 4 = 2 and the half 10 / 6 = 1; a run of 1 then shows 4, 3 or 2.
            const int part = code == kDfQuarter ? (month - 1) / 3 : code == kDfThird ? (month - 1) / 4 : (month - 1) / 6;
            if (run == 1) return std::string(1, static_cast<char>('1' + part));
            // Thirds and halves take their names from the quarter tables too, using the first
            // three or two entries.
            return name(run == 2 ? s.quarterNames[part] : s.longQuarterNames[part]);
        }
    }
}

}  // namespace

// Replaces each format letter by its position, one byte for one byte, so the length stays the
// same. Characters that are no format letter remain as literals.
void CompileDateFormat(char* text, size_t length, const char* letters) {
    char quote = '\0';  // the open literal's quote character
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (quote) {
            if (c != quote) continue;
            if (i + 1 < length && text[i + 1] == quote) {
                // Of a doubled quote the first character stays as the literal quote and the second
                // becomes a marker. DateFormat drops the marker, so one quote is printed.
                text[++i] = static_cast<char>(kDfDoubledQuote);
                continue;
            }
            text[i] = static_cast<char>(LetterPosition(c, letters));
            quote = '\0';
            continue;
        }
        const int position = LetterPosition(c, letters);
        if (position == 0) continue;
        text[i] = static_cast<char>(position);
        // Remembers the character itself, so only the same one closes the literal; the other kind
        // of quote stays plain text inside it.
        if (IsQuoteCode(static_cast<unsigned char>(position))) quote = c;
    }
}

}  // namespace expr

using namespace expr;

// Expects the compiled form from CompileDateFormat. A null format gives the same status as a day
// number that is no date.
VLMR_EXPORT int DateFormat(const char* format, uint32_t dayNumber, int bufferSize, char* buffer) {
    int year = 0, month = 0, day = 0;
    if (!format || convDate(dayNumber, &year, &month, &day) != 0 || month < 1 || month > 12) return kExprInvalidDate;
    std::string out;
    const auto* f = reinterpret_cast<const unsigned char*>(format);
    for (size_t i = 0; f[i];) {
        const unsigned char b = f[i];
        if (b >= kDfMonth && b <= kDfHalf) {
            int run = 0;
            while (f[i] == b) ++run, ++i;
            out += FormatRun(b, run, year, month, day, dayNumber);
        } else if (IsQuoteCode(b)) {
            // Any quote code ends the literal, because quotes of the other kind inside it were
            // never compiled into codes. An unclosed literal runs to the end, and the test after
            // the loop keeps i from stepping past the NUL.
            for (++i; f[i] && !IsQuoteCode(f[i]); ++i)
                if (f[i] != kDfDoubledQuote) out += static_cast<char>(f[i]);
            if (f[i]) ++i;
        } else {
            out += static_cast<char>(b);
            ++i;
        }
    }
    // The closing NUL needs room as well: "2024" takes 5 bytes. On failure the buffer is left
    // untouched.
    if (!buffer || bufferSize <= 0 || out.size() + 1 > static_cast<size_t>(bufferSize)) return kExprBufferFull;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return kExprOk;
}

// Turns a compiled format back into letters in place and returns how many bytes it became shorter.
// Writing never overtakes reading, since each byte yields at most one.
VLMR_EXPORT int ConvDateFmtFrm(char* format) {
    if (!format) return 0;
    const char* letters = Callbacks() ? Callbacks()->separators : nullptr;
    const auto letterOf = [letters](unsigned char position) -> char {
        if (!letters) return '\0';
        // Without a letter for the second quote code, the first quote letter stands in, so the
        // literal keeps its delimiters.
        if (position == kDfOtherQuote && letters[kDfOtherQuote - 1] == '\0') return letters[kDfQuote - 1];
        return letters[position - 1];
    };
    const size_t length = std::strlen(format);
    size_t write = 0;
    char quote = '\0';
    for (size_t read = 0; read < length; ++read) {
        const auto b = static_cast<unsigned char>(format[read]);
        char shown = format[read];
        // Has to come before the range test, which would take the marker for letter position 9.
        // Showing it as the open quote restores the doubled pair.
        if (quote && b == kDfDoubledQuote) {
            shown = quote;
        } else if (b >= 1 && b <= kFormatLetterCount) {
            shown = letterOf(b);
            if (IsQuoteCode(b)) quote = quote ? '\0' : shown;
        }
        if (shown != '\0') format[write++] = shown;
    }
    format[write] = '\0';
    return static_cast<int>(length - write);
}
