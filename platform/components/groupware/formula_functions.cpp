/*
 * Runs the date, time, number and text @-functions of formulas, and the + and - of time stamps. A
 * name goes first through TimeOrNumberFunction, which yields the table's spelling and the argument
 * bounds; CallTimeOrNumberFunction then runs it and relies on both. A stamp travels as one 64-bit
 * number, the day in the high half and hundredths of a second since midnight in the low half, and
 * either half may be kNoPart. Arguments are converted by NumberOf, TextOf and StampsOf, so a value
 * of the wrong kind turns into zero, an empty text or an empty list instead of an error.
 */
#include "formula_functions.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "byte_order.h"
#include "client_entries.h"

namespace vorlo {
namespace {

// 24 * 60 * 60 seconds, times 100.
constexpr int64_t kHundredthsPerDay = 8640000;

// Both bounds are inclusive. The function bodies index their arguments without checking, so a
// minimum set too low here lets them read past the vector.
struct Arity {
    const char* name;
    int minArgs;
    int maxArgs;
};

// Being in this table also routes a name to TimeFunction. Date and Time take one argument (a value
// to cut down) or three (the parts); the range lets two through, which TimeFunction answers with
// an empty text.
constexpr Arity kTimeFunctions[] = {
    {"Date", 1, 3},   {"Time", 1, 3},    {"Today", 0, 0},  {"Now", 0, 0},         {"Year", 1, 1},
    {"Month", 1, 1},  {"Day", 1, 1},     {"Weekday", 1, 1}, {"Hour", 1, 1},       {"Minute", 1, 1},
    {"Second", 1, 1}, {"TextToTime", 1, 1},
};
constexpr Arity kNumberFunctions[] = {
    {"Abs", 1, 1},   {"Sign", 1, 1},   {"Sqrt", 1, 1},   {"Exp", 1, 1},    {"Ln", 1, 1},     {"Log", 1, 1},
    {"Sin", 1, 1},   {"Cos", 1, 1},    {"Tan", 1, 1},    {"ASin", 1, 1},   {"ACos", 1, 1},   {"ATan", 1, 1},
    {"ATan2", 2, 2}, {"Power", 2, 2},  {"Modulo", 2, 2}, {"Round", 1, 2},  {"Integer", 1, 1}, {"Random", 0, 0},
    {"Char", 1, 1},  {"Repeat", 2, 2}, {"Middle", 3, 3},
};

// The cast must come before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Stamp(uint32_t date, uint32_t time) { return static_cast<uint64_t>(date) << 32 | time; }
uint32_t DatePart(uint64_t stamp) { return static_cast<uint32_t>(stamp >> 32); }
uint32_t TimePart(uint64_t stamp) { return static_cast<uint32_t>(stamp); }

FormulaValue Stamps(std::vector<uint64_t> stamps) {
    FormulaValue v;
    v.kind = FormulaValue::kTime;
    v.times = std::move(stamps);
    return v;
}

// Only the first entry counts. A text gives its leading number, so "12abc" is 12 and "abc" is 0; a
// time gives 0.
double NumberOf(const FormulaValue& v) {
    if (v.kind == FormulaValue::kNumber) return v.numbers.empty() ? 0 : v.numbers[0];
    if (v.kind == FormulaValue::kText && !v.texts.empty()) return std::strtod(v.texts[0].c_str(), nullptr);
    return 0;
}
std::string TextOf(const FormulaValue& v) {
    if (v.kind == FormulaValue::kText) return v.texts.empty() ? "" : v.texts[0];
    if (v.kind == FormulaValue::kTime) return v.times.empty() ? "" : StampText(v.times[0]);
    char buffer[64];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buffer, sizeof buffer, "%.15g", NumberOf(v));
    return buffer;
}

// The stamps of a value: times as they are, texts as the client reads them.
std::vector<uint64_t> StampsOf(const FormulaValue& v) {
    if (v.kind == FormulaValue::kTime) return v.times;
    std::vector<uint64_t> out;
    if (v.kind == FormulaValue::kText)
        for (const std::string& t : v.texts) {
            uint8_t stamp[8];
            // The length is capped because the parameter has 16 bits: 65536 would wrap to 0. A
            // text that does not convert is dropped, so the result can be shorter than the list.
            // The time half is in the first four bytes, the date half in the last four.
            if (ClientTextToTime(t.c_str(), static_cast<uint16_t>(std::min<size_t>(t.size(), 0xFFFF)), stamp) == 0)
                out.push_back(static_cast<uint64_t>(bytes::Get32(stamp + 4)) << 32 | bytes::Get32(stamp));
        }
    return out;
}

// A number list is mapped entry by entry, and an empty one stays empty. Other kinds shrink to one
// number through NumberOf.
FormulaValue Numbers(const FormulaValue& v, double (*fn)(double)) {
    FormulaValue out = FormulaValue::Number(0);
    out.numbers.clear();
    if (v.kind == FormulaValue::kNumber)
        for (double d : v.numbers) out.numbers.push_back(fn(d));
    else
        out.numbers.push_back(fn(NumberOf(v)));
    return out;
}

// One part of each stamp as a number; a stamp without that half gives nothing.
FormulaValue PartOf(const FormulaValue& v, const std::string& f) {
    FormulaValue out = FormulaValue::Number(0);
    out.numbers.clear();
    for (uint64_t s : StampsOf(v)) {
        const uint32_t date = DatePart(s), time = TimePart(s);
        const bool datePart = f == "Year" || f == "Month" || f == "Day" || f == "Weekday";
        // kNoPart is a marker, not a day or a time, so it must not reach the calculations below.
        if ((datePart && date == kNoPart) || (!datePart && time == kNoPart)) continue;
        if (datePart) {
            const std::chrono::year_month_day d = DateOf(date);
            if (f == "Year") out.numbers.push_back(static_cast<int>(d.year()));
            if (f == "Month") out.numbers.push_back(static_cast<unsigned>(d.month()));
            if (f == "Day") out.numbers.push_back(static_cast<unsigned>(d.day()));
            // c_encoding counts from Sunday as 0, so the result runs from 1 for Sunday to 7 for
            // Saturday.
            if (f == "Weekday") out.numbers.push_back(std::chrono::weekday(std::chrono::sys_days(d)).c_encoding() + 1);
        } else {
            // For 13:45:30 the time is 4953000: / 360000 gives 13, / 6000 gives 825 and % 60
            // leaves 45, / 100 gives 49530 and % 60 leaves 30.
            if (f == "Hour") out.numbers.push_back(time / 360000);
            if (f == "Minute") out.numbers.push_back(time / 6000 % 60);
            if (f == "Second") out.numbers.push_back(time / 100 % 60);
        }
    }
    // Callers get at least one number, 0 when no stamp had the wanted half.
    if (out.numbers.empty()) out.numbers.push_back(0);
    return out;
}

FormulaValue TimeFunction(const std::string& f, const std::vector<FormulaValue>& a) {
    if (f == "Today" || f == "Now") {
        uint8_t now[8];
        ClientCurrentTime(now);
        const uint64_t s = static_cast<uint64_t>(bytes::Get32(now + 4)) << 32 | bytes::Get32(now);
        return Stamps({f == "Today" ? Stamp(DatePart(s), kNoPart) : s});
    }
    if (f == "Date" && a.size() == 3) {
        const uint32_t day = DayNumber(static_cast<int>(NumberOf(a[0])), static_cast<unsigned>(NumberOf(a[1])),
                                       static_cast<unsigned>(NumberOf(a[2])));
        // DayNumber answers kNoPart for a date it cannot number; that becomes an empty text, not a
        // stamp with both halves missing.
        return day == kNoPart ? FormulaValue::Text("") : Stamps({Stamp(day, kNoPart)});
    }
    if (f == "Time" && a.size() == 3) {
        const double h = NumberOf(a[0]), m = NumberOf(a[1]), s = NumberOf(a[2]);
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return FormulaValue::Text("");
        // 1:02:03 gives 360000 + 12000 + 300 = 372300, with no date half.
        return Stamps({Stamp(kNoPart, static_cast<uint32_t>(h * 360000 + m * 6000 + s * 100))});
    }
    if (f == "Date" || f == "Time" || f == "TextToTime") {
        if (a.size() != 1) return FormulaValue::Text("");
        std::vector<uint64_t> out;
        for (uint64_t s : StampsOf(a[0]))
            out.push_back(f == "Date" ? Stamp(DatePart(s), kNoPart) : f == "Time" ? Stamp(kNoPart, TimePart(s)) : s);
        // The list may be empty, when none of the texts read as a time.
        return Stamps(out);
    }
    // The names left, Year to Second, take exactly one argument by the table.
    return PartOf(a[0], f);
}

double Sign(double d) { return d > 0 ? 1 : d < 0 ? -1 : 0; }
// Cuts toward zero, so -2.7 gives -2, not -3.
double Integer(double d) { return std::trunc(d); }

FormulaValue NumberFunction(const std::string& f, const std::vector<FormulaValue>& a) {
    static const struct {
        const char* name;
        double (*fn)(double);
    } kOne[] = {{"Abs", [](double d) { return std::fabs(d); }}, {"Sign", Sign},
                {"Sqrt", [](double d) { return std::sqrt(d); }}, {"Exp", [](double d) { return std::exp(d); }},
                {"Ln", [](double d) { return std::log(d); }},    {"Log", [](double d) { return std::log10(d); }},
                {"Sin", [](double d) { return std::sin(d); }},   {"Cos", [](double d) { return std::cos(d); }},
                {"Tan", [](double d) { return std::tan(d); }},   {"ASin", [](double d) { return std::asin(d); }},
                {"ACos", [](double d) { return std::acos(d); }}, {"ATan", [](double d) { return std::atan(d); }},
                {"Integer", Integer}};
    for (const auto& one : kOne)
        if (f == one.name) return Numbers(a[0], one.fn);
    // The formula passes x first and y second, while std::atan2 wants y first, hence the swap.
    if (f == "ATan2") return FormulaValue::Number(std::atan2(NumberOf(a[1]), NumberOf(a[0])));
    if (f == "Power") return FormulaValue::Number(std::pow(NumberOf(a[0]), NumberOf(a[1])));
    if (f == "Modulo") {
        const double y = NumberOf(a[1]);
        // The result takes the sign of the dividend: -7 and 3 give -1. A zero divisor gives 0,
        // where fmod would give NaN.
        return FormulaValue::Number(y == 0 ? 0 : std::fmod(NumberOf(a[0]), y));
    }
    if (f == "Round") {
        const double step = a.size() == 2 ? NumberOf(a[1]) : 1;
        const double x = NumberOf(a[0]);
        // Rounds to the nearest multiple of step, halves away from zero: 8 with step 5 is
        // round(1.6) * 5 = 10. A zero step returns x as it is, avoiding the division.
        return FormulaValue::Number(step == 0 ? x : std::round(x / step) * step);
    }
    // The + 1 keeps the result below 1, and is done in double because RAND_MAX may be the largest
    // int.
    if (f == "Random") return FormulaValue::Number(static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1));
    if (f == "Char") {
        const double c = NumberOf(a[0]);
        return FormulaValue::Text(c >= 1 && c <= 255 ? std::string(1, static_cast<char>(c)) : std::string());
    }
    if (f == "Repeat") {
        const double n = NumberOf(a[1]);
        std::string out;
        // The cap of 1024 copies bounds the work and memory a formula can ask for through the
        // count.
        for (int k = 0; k < n && k < 1024; ++k) out += TextOf(a[0]);
        return FormulaValue::Text(out);
    }
    // Middle: `count` characters from `offset` (from 0), a negative count
    // ending at the offset.
    const std::string t = TextOf(a[0]);
    const double at = NumberOf(a[1]), n = NumberOf(a[2]);
    // An offset at or past the end must stop here, as substr throws when the start lies beyond the
    // size.
    if (at < 0 || at >= static_cast<double>(t.size())) return FormulaValue::Text("");
    size_t from = static_cast<size_t>(at), count = static_cast<size_t>(std::fabs(n));
    if (n < 0) {
        // From "abcdef", offset 4 and count -2 give from = 2 and count = 2, so "cd". With offset 1
        // and count -3 the start stops at 0 and the count shrinks to 1, so "a".
        from = count > from ? 0 : from - count;
        count = static_cast<size_t>(at) - from;
    }
    return FormulaValue::Text(t.substr(from, count));
}

}  // namespace

// Matches in any letter case and hands back the table's own spelling in `known`, a literal that
// stays valid for the whole run. The outputs are left untouched when the name is not found.
bool TimeOrNumberFunction(const std::string& name, const char*& known, int& minArgs, int& maxArgs) {
    auto find = [&](const auto& table) {
        for (const Arity& k : table)
            if (strcasecmp(k.name, name.c_str()) == 0) {
                known = k.name;
                minArgs = k.minArgs;
                maxArgs = k.maxArgs;
                return true;
            }
        return false;
    };
    return find(kTimeFunctions) || find(kNumberFunctions);
}

// `name` must be the spelling given by TimeOrNumberFunction, since comparisons from here on are
// case-sensitive, and the argument count must lie within its bounds. A name matching nothing would
// run the Middle code.
FormulaValue CallTimeOrNumberFunction(const std::string& name, const std::vector<FormulaValue>& args) {
    for (const Arity& t : kTimeFunctions)
        if (name == t.name) return TimeFunction(name, args);
    return NumberFunction(name, args);
}

// False means the operands or operator are not handled here, and `out` is then unchanged. Only the
// first entry of each list takes part.
bool StampArithmetic(const FormulaValue& a, const FormulaValue& b, const std::string& op, FormulaValue& out) {
    if (op != "+" && op != "-") return false;
    const bool stampA = a.kind == FormulaValue::kTime && !a.times.empty();
    const bool stampB = b.kind == FormulaValue::kTime && !b.times.empty();
    if (!stampA && !stampB) return false;
    auto hundredths = [](uint64_t s) {
        const uint32_t date = DatePart(s), time = TimePart(s);
        // A missing half counts as zero. The product needs 64 bits, as a day number times 8640000
        // soon exceeds 32.
        return (date == kNoPart ? 0 : static_cast<int64_t>(date) * kHundredthsPerDay) + (time == kNoPart ? 0 : time);
    };
    if (stampA && stampB) {
        if (op != "-") return false;
        // The difference is in seconds: two date-only stamps a day apart give 86400.
        out = FormulaValue::Number(static_cast<double>(hundredths(a.times[0]) - hundredths(b.times[0])) / 100);
        return true;
    }
    // A stamp and seconds: the halves the stamp has move together.
    const uint64_t s = stampA ? a.times[0] : b.times[0];
    const double seconds = NumberOf(stampA ? b : a) * (op == "-" ? -1 : 1);
    // Addition works in either order, but a number minus a stamp has no meaning.
    if (op == "-" && !stampA) return false;
    // 23:59:30 plus 60 seconds is 8637000 + 6000 = 8643000 hundredths, which carries into the next
    // day at 00:00:30.
    const int64_t moved = hundredths(s) + std::llround(seconds * 100);
    // A negative total would wrap in the unsigned halves below.
    if (moved < 0) return false;
    uint32_t date = static_cast<uint32_t>(moved / kHundredthsPerDay), time = static_cast<uint32_t>(moved % kHundredthsPerDay);
    // A half the stamp lacked stays missing: a date plus 3600 seconds is the same date, and a lone
    // time running past midnight starts again from 0.
    if (DatePart(s) == kNoPart) date = kNoPart;
    if (TimePart(s) == kNoPart) time = kNoPart;
    out = Stamps({Stamp(date, time)});
    return true;
}

// Gives an empty text when the conversion reports 0xFFFF.
std::string StampText(uint64_t stamp) {
    uint8_t image[8];
    bytes::Put64(image, stamp);
    char text[64] = {};
    return ClientTimeToText(image, text, sizeof text) == 0xFFFF ? std::string() : std::string(text);
}

}  // namespace vorlo
