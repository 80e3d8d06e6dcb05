// Writing and reading date text by the user's patterns.
#include "date_text.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "script_lang.h"

namespace scriptlang {

namespace {

// Guards the one shared set of conventions. TheDateConventions does not lock by itself, so its
// callers hold this lock while they use the reference.
std::mutex dateConventionsLock;
DateConventions& TheDateConventions() {
    static DateConventions conventions;
    return conventions;
}

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// Bytes from 0x80 up count as letters, so words with non-ASCII characters stay in one piece. The
// cast is needed because isalpha is undefined for negative char values.
bool IsDateLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80; }

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// 1 to 12 for a month's name or its first three letters, else 0.
int MonthNamed(std::string_view word) {
    // Only the full name or exactly three letters match, in any case: "Sep" and "september" give
    // 9, "Sept" gives 0.
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (SameWord(word, kMonths[i]) || SameWord(word, std::string_view(kMonths[i], 3))) return static_cast<int>(i) + 1;
    return 0;
}

bool IsWeekday(std::string_view word) {
    for (const char* day : kWeekdays)
        if (SameWord(word, day) || SameWord(word, std::string_view(day, 3))) return true;
    return false;
}

// 0 for none, 1 morning, 2 afternoon.
int HalfOfDay(std::string_view word, const DateConventions& c) {
    // The user's own texts are tried beside the English ones; an empty one is skipped, so it
    // cannot match anything.
    if ((!c.am.empty() && SameWord(word, c.am)) || SameWord(word, "AM") || SameWord(word, "A")) return 1;
    if ((!c.pm.empty() && SameWord(word, c.pm)) || SameWord(word, "PM") || SameWord(word, "P")) return 2;
    return 0;
}

int64_t WholeDays(const DateParts& p) { return static_cast<int64_t>(DateSerial(p.year, p.month, p.day)); }

// The width is a minimum filled with zeros, not a limit: 7 at width 2 gives "07", 2024 at width 2
// stays "2024".
std::string Digits(int64_t value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    return buffer;
}

// The time separator of a time pattern: the first character after its hours.
char TimeSeparator(const DateConventions& c) {
    // In "HH.mm" the first H is followed by a letter and passed over; the second is followed by
    // the full stop, which is the result.
    for (size_t i = 0; i + 1 < c.time.size(); ++i)
        if ((c.time[i] == 'h' || c.time[i] == 'H') && !IsDateLetter(c.time[i + 1])) return c.time[i + 1];
    return ':';
}

// The order of day, month and year in the short date pattern: "MDY", "DMY"
// or "YMD" (and so on), from each letter's first use outside quotes.
std::string DateOrder(const DateConventions& c) {
    std::string order;
    char quote = 0;
    for (char ch : c.shortDate) {
        if (quote) {
            if (ch == quote) quote = 0;
            continue;
        }
        if (ch == '\'' || ch == '"') { quote = ch; continue; }
        // A lower-case m means minutes and is ignored. "dd/MM/yyyy" gives "DMY".
        const char part = ch == 'd' || ch == 'D' ? 'D' : ch == 'M' ? 'M' : ch == 'y' || ch == 'Y' ? 'Y' : 0;
        if (part && order.find(part) == std::string::npos) order += part;
    }
    // A pattern that lacks one of the three parts, such as "yyyy-MM", falls back to "MDY".
    return order.size() == 3 ? order : "MDY";
}

// Numbers keep their text beside the value because the count of digits matters later: it tells
// years from days and checks minutes and seconds.
struct DateToken {
    enum Kind { Number, Word, Separator, Colon } kind;
    std::string text;
    int64_t value = 0;
};

bool TokenizeDate(std::string_view text, const DateConventions& c, std::vector<DateToken>* out) {
    const char timeSep = TimeSeparator(c);
    for (size_t i = 0; i < text.size();) {
        const char ch = text[i];
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            DateToken t{DateToken::Number, {}, 0};
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                // Six digits are accepted and a seventh refuses the whole text, which also keeps
                // stoll within range.
                if (t.text.size() > 5) return false;
                t.text += text[i++];
            }
            t.value = std::stoll(t.text);
            out->push_back(t);
        } else if (IsDateLetter(ch)) {
            DateToken t{DateToken::Word, {}, 0};
            // "Dec." and "a.m." read as "Dec" and "am".
            for (; i < text.size() && (IsDateLetter(text[i]) || text[i] == '.'); ++i)
                if (text[i] != '.') t.text += text[i];
            out->push_back(t);
        } else if (ch == ':' || ch == timeSep) {
            out->push_back({DateToken::Colon, {}, 0});
            ++i;
        } else if (ch == '/' || ch == '-' || ch == '.' || ch == ',' || std::isspace(static_cast<unsigned char>(ch))) {
            out->push_back({DateToken::Separator, std::string(1, ch), 0});
            ++i;
        } else {
            // One character of no known kind makes the whole text unreadable as a date.
            return false;
        }
    }
    return true;
}

// What the tokens say before the numbers get their meaning. Which number is day, month or year is
// left to DateOfReading, since that depends on how many there are and on the user's pattern.
struct DateReading {
    std::vector<DateToken> numbers;  // the date's numbers in their order
    int month = 0;               // from a month's name
    bool hasTime = false;
    int64_t hour = 0, minute = 0, second = 0;
    int half = 0;                // morning or afternoon text
};

// Looks ahead without consuming: a number starts a time when a colon or a morning or afternoon
// word follows, spaces between them allowed. "5 PM" is a time, the 5 in "5 March" is not.
bool IsTimeAt(const std::vector<DateToken>& tokens, size_t i, const DateConventions& c) {
    if (i >= tokens.size() || tokens[i].kind != DateToken::Number) return false;
    size_t next = i + 1;
    while (next < tokens.size() && tokens[next].kind == DateToken::Separator && tokens[next].text == " ") ++next;
    if (next >= tokens.size()) return false;
    return tokens[next].kind == DateToken::Colon || (tokens[next].kind == DateToken::Word && HalfOfDay(tokens[next].text, c));
}

// h[:mm[:ss]] [am|pm] from tokens[i]; i moves past it.
bool ReadTime(const std::vector<DateToken>& tokens, size_t& i, const DateConventions& c, DateReading* r) {
    // A text may hold one time; a second one makes it unreadable.
    if (r->hasTime) return false;
    r->hasTime = true;
    int64_t* parts[3] = {&r->hour, &r->minute, &r->second};
    int count = 0;
    while (count < 3 && i < tokens.size() && tokens[i].kind == DateToken::Number) {
        // Minutes and seconds need two digits, so "9:05" is read and "9:5" is refused.
        if (count > 0 && tokens[i].text.size() != 2) return false;
        *parts[count++] = tokens[i++].value;
        if (i < tokens.size() && tokens[i].kind == DateToken::Colon && count < 3) ++i;
        else break;
    }
    size_t next = i;
    while (next < tokens.size() && tokens[next].kind == DateToken::Separator && tokens[next].text == " ") ++next;
    if (next < tokens.size() && tokens[next].kind == DateToken::Word && HalfOfDay(tokens[next].text, c)) {
        r->half = HalfOfDay(tokens[next].text, c);
        // The index passes the spaces only when a morning or afternoon word follows them;
        // otherwise they are left to ReadDateTokens.
        i = next + 1;
    }
    return count > 0;
}

// Sorts the tokens into the reading. The time test stands before the plain number test, because an
// hour is a number too and would otherwise be stored as part of the date. A colon that belongs to
// no time fails.
bool ReadDateTokens(const std::vector<DateToken>& tokens, const DateConventions& c, DateReading* r) {
    for (size_t i = 0; i < tokens.size();) {
        const DateToken& t = tokens[i];
        if (t.kind == DateToken::Separator) {
            ++i;
        } else if (t.kind == DateToken::Colon) {
            return false;
        } else if (IsTimeAt(tokens, i, c)) {
            if (!ReadTime(tokens, i, c, r)) return false;
        } else if (t.kind == DateToken::Number) {
            r->numbers.push_back(t);
            ++i;
        } else if (int month = MonthNamed(t.text)) {
            if (r->month) return false;
            r->month = month;
            ++i;
        } else if ((IsWeekday(t.text) && r->numbers.empty() && !r->month) ||
                   (SameWord(t.text, "T") && !r->numbers.empty() && IsTimeAt(tokens, i + 1, c))) {
            // A weekday is skipped unchecked, and only ahead of the date. A "T" is skipped between
            // date and time, as in "2024-03-05T10:30".
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

int64_t FullYear(const DateToken& year) {
    // A year written with three or more digits is taken as it stands. Shorter ones are split at
    // 30: "29" gives 2029 and "30" gives 1930.
    if (year.text.size() > 2) return year.value;
    return year.value < 30 ? 2000 + year.value : 1900 + year.value;
}

// With a month's name two numbers are needed, day and year; without one, three. The outputs may be
// partly set when it returns false, so they count only on success.
bool DateOfReading(const DateReading& r, const DateConventions& c, int64_t* year, int64_t* month, int64_t* day) {
    const auto& n = r.numbers;
    auto looksLikeYear = [](const DateToken& t) { return t.text.size() > 2 || t.value > 31; };
    if (r.month) {
        if (n.size() != 2) return false;
        // "2024 March 5" has the year first; in "March 5, 24" neither rule for a year fits the 5,
        // so it is the day and 24 becomes 2024.
        const bool yearFirst = looksLikeYear(n[0]);
        *month = r.month;
        *day = n[yearFirst ? 1 : 0].value;
        *year = FullYear(n[yearFirst ? 0 : 1]);
    } else {
        if (n.size() != 3) return false;
        // A first number that can only be a year overrides the user's order, so "2024-03-05" reads
        // as 5 March under any pattern.
        const std::string order = looksLikeYear(n[0]) ? "YMD" : DateOrder(c);
        for (size_t k = 0; k < 3; ++k) {
            if (order[k] == 'Y') *year = FullYear(n[k]);
            else if (order[k] == 'M') *month = n[k].value;
            else *day = n[k].value;
        }
    }
    if (*year < 100 || *year > 9999 || *month < 1 || *month > 12 || *day < 1) return false;
    // The month's length is the distance between the first days of two months, 29 for February
    // 2024. For December this asks DateSerial for month 13, which it has to carry into the next
    // year.
    return *day <= static_cast<int64_t>(DateSerial(*year, *month + 1, 1) - DateSerial(*year, *month, 1));
}

bool TimeOfReading(const DateReading& r, double* fraction) {
    int64_t hour = r.hour;
    if (r.half) {
        if (hour < 1 || hour > 12) return false;
        // The remainder turns 12 into 0 before the afternoon's 12 hours are added: 12 am is 0, 12
        // pm is 12 and 1 pm is 13.
        hour = hour % 12 + (r.half == 2 ? 12 : 0);
    }
    // Tested before the fraction is formed, which therefore stays below 1: 1:30 pm is 48600
    // seconds, or 0.5625.
    if (hour > 23 || r.minute > 59 || r.second > 59) return false;
    *fraction = static_cast<double>(hour * 3600 + r.minute * 60 + r.second) / 86400.0;
    return true;
}

}  // namespace

void SetDateConventions(const DateConventions& conventions) {
    std::lock_guard guard(dateConventionsLock);
    TheDateConventions() = conventions;
}

DateConventions CurrentDateConventions() {
    // The conventions are returned as a copy, so a caller formats or parses with a stable set and
    // without holding the lock.
    std::lock_guard guard(dateConventionsLock);
    return TheDateConventions();
}

// Walks the pattern in runs of one repeated character, and the length of a run picks the form: for
// 5 March "d" gives "5", "dd" gives "05", and three or more letters a name. The serial should be
// finite; FormatDateValue checks that before it calls.
std::string FormatDatePattern(double serial, std::string_view pattern, const DateConventions& c) {
    const DateParts p = SplitDate(serial);
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        const char ch = pattern[i];
        // Quoted text as it is; a doubled quote stands for the quote itself.
        if (ch == '\'' || ch == '"') {
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == ch) {
                out += ch;
                i = j + 1;
                continue;
            }
            for (; j < pattern.size(); ++j) {
                if (pattern[j] != ch) {
                    out += pattern[j];
                } else if (j + 1 < pattern.size() && pattern[j + 1] == ch) {
                    out += ch;
                    ++j;
                } else {
                    break;
                }
            }
            // Steps past the closing quote. Without one, the quoted text runs to the end of the
            // pattern and the outer loop stops.
            i = j + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == ch) ++run;
        const int width = run >= 2 ? 2 : 1;
        switch (ch) {
        case 'd':
            // Day 0, 30 December 1899, was a Saturday, so 0 + 6 gives index 6. The second
            // remainder keeps the index from 0 to 6 for days before that: -7 gives -1, then 6.
            if (run >= 4) out += kWeekdays[static_cast<size_t>(((WholeDays(p) + 6) % 7 + 7) % 7)];
            else if (run == 3) out += std::string(kWeekdays[static_cast<size_t>(((WholeDays(p) + 6) % 7 + 7) % 7)], 3);
            else out += Digits(p.day, width);
            break;
        case 'M':
            if (run >= 4) out += kMonths[static_cast<size_t>(p.month - 1)];
            else if (run == 3) out += std::string(kMonths[static_cast<size_t>(p.month - 1)], 3);
            else out += Digits(p.month, width);
            break;
        case 'y':
            out += run >= 3 ? Digits(p.year, 4) : Digits(p.year % 100, width);
            break;
        // On the 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
        case 'h': out += Digits(p.hour % 12 ? p.hour % 12 : 12, width); break;
        case 'H': out += Digits(p.hour, width); break;
        case 'm': out += Digits(p.minute, width); break;
        case 's': out += Digits(p.second, width); break;
        case 't': {
            const std::string& half = p.hour < 12 ? c.am : c.pm;
            out += run >= 2 ? half : half.substr(0, 1);
            break;
        }
        case 'g': break;  // no eras
        // Any other character is copied as often as it occurs, separators and unknown letters
        // alike.
        default: out.append(run, ch); break;
        }
        i += run;
    }
    return out;
}

std::string FormatDateValue(double serial, const DateConventions& c) {
    if (!std::isfinite(serial)) return "";
    const DateParts p = SplitDate(serial);
    const bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
    // Day 0 stands for a time without a date, so 0.75 shows as 18:00 in the time pattern and 0 as
    // midnight. On other days the time is left out when it is midnight.
    const bool showTime = dayZero || p.hour || p.minute || p.second;
    std::string text = dayZero ? std::string() : FormatDatePattern(serial, c.shortDate, c);
    if (showTime) text += (dayZero ? "" : " ") + FormatDatePattern(serial, c.time, c);
    return text;
}

bool ParseDateText(std::string_view text, const DateConventions& c, double* serial) {
    std::vector<DateToken> tokens;
    DateReading r;
    // The length is tested first, so an overlong text is never split into tokens.
    if (text.size() > 200 || !TokenizeDate(text, c, &tokens) || !ReadDateTokens(tokens, c, &r)) return false;
    double fraction = 0;
    if (r.hasTime && !TimeOfReading(r, &fraction)) return false;
    // Without any date part the text has to hold a time, and the serial is the fraction alone. An
    // empty text or a lone weekday fails here.
    if (r.numbers.empty() && !r.month) {
        if (!r.hasTime) return false;
        *serial = fraction;
        return true;
    }
    int64_t year = 0, month = 0, day = 0;
    if (!DateOfReading(r, c, &year, &month, &day)) return false;
    const double days = DateSerial(year, month, day);
    // Before day 0 the time counts back from the day's start as well.
    *serial = days < 0 ? days - fraction : days + fraction;
    return true;
}

}  // namespace scriptlang
