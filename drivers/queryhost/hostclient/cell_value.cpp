/*
 * Turns the text of a host result column into a typed cell, and checks or builds the host's time
 * stamps. Both cell constructors run Define first, because the type and length it stores steer
 * what follows. One then leaves the cell null or fills in a default; the other passes its text to
 * SetText, which cuts, pads or checks it and hands decimals to SetDecimal. Unacceptable input is
 * reported by throwing AKccException.
 */
#include "cell_value.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kcc_errors.h"

namespace lqkld {
namespace {

// The cast keeps isdigit defined for bytes above 0x7F, which are negative where char is signed.
// Empty text gives false, so a bare sign fails once SetText has stripped it.
bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Digits, or digits mixed with at least one of the allowed marks.
bool NumericText(const std::string& s, const char* marks) {
    if (s.empty()) return false;
    bool digit = false;
    for (char c : s) {
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (!std::strchr(marks, c)) return false;
    }
    return digit;
}

// Gives -1 when the length must come from the definition. 0 is a real answer for types 15 to 17,
// which is why Define tests for >= 0.
int FixedLength(uint32_t type) {
    switch (type) {
    case 2: return 10;
    case 4: return 8;
    case 6: return 4;
    case 9: return 4;
    case 10: return 2;
    case 11: return 8;
    case 12: return 26;
    case 15: case 16: case 17: return 0;
    case 19: case 20: return 1;
    default: return -1;
    }
}

}  // namespace

void LqkldCellValue::Define(const LqkldCellDefinition& d) {
    if (d.type == 0 || d.type == 18 || d.type > 21) throw AKccException("Invalid cell type");
    type_ = d.type;
    if (d.type == 3) {
        // Precision 9 and scale 2 give 0x0209; each is masked to one byte so that neither spills
        // into the other.
        length_ = static_cast<uint16_t>((d.length & 0xFF) | ((d.scale & 0xFF) << 8));
    } else if (FixedLength(d.type) >= 0) {
        length_ = static_cast<uint16_t>(FixedLength(d.type));
    } else {
        if (d.length == 0) throw AKccException("Column length is zero");
        length_ = d.length;
    }
}

LqkldCellValue::LqkldCellValue(const LqkldCellDefinition& d) {
    if (d.nullIndicator > 2) throw AKccException("The column value cannot be null");
    Define(d);
    // Indicator 0 keeps null_ at its initial true, so the text stays empty and Number() gives 0.
    if (d.nullIndicator == 0) return;
    if (type_ > 14) throw AKccException("Invalid cell type");
    const LqkldTimeStamp now = LqkldTimeStamp::Now();
    switch (type_) {
    case 2: text_ = now.DateText(); break;
    case 3: text_ = "0."; break;
    case 4: case 9: text_ = "+0.00000000000000E+000"; break;
    case 6: case 10: text_ = "0"; break;
    case 11: text_ = now.TimeText(); break;
    // The first 19 characters run to the seconds, and the seven added ones make up the 26 of a
    // full stamp.
    case 12: text_ = now.FullText().substr(0, 19) + ".000000"; break;
    default: break;
    }
    null_ = false;
}

LqkldCellValue::LqkldCellValue(const LqkldCellDefinition& d, const std::string& text) {
    Define(d);
    SetText(text);
}

void LqkldCellValue::SetText(const std::string& text) {
    switch (type_) {
    // Shorter text is filled with blanks: length 5 turns "AB" into "AB" and three blanks.
    case 1: text_ = text.substr(0, length_); text_.resize(length_, ' '); break;
    case 7: case 13: case 2: case 11: case 12: text_ = text.substr(0, length_); break;
    // The length of these types counts units of two bytes, so a length of 10 keeps up to 20 bytes.
    case 5: case 8: case 14: text_ = text.substr(0, 2u * length_); break;
    case 3:
        if (!NumericText(text, "+-,."))
            throw AKccException("Non-numeric string input value is invalid for decimal type");
        SetDecimal(text);
        break;
    case 4: case 9:
        if (!NumericText(text, "+-,.eE"))
            throw AKccException("Non-numeric string input value is invalid for numeric type");
        real_ = std::strtod(text.c_str(), nullptr);
        text_ = text;
        break;
    case 6: case 10: {
        const std::string digits = (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
        if (text.empty() || !AllDigits(digits))
            throw AKccException("Non-numeric string input value is invalid for numeric type");
        integer_ = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
        text_ = text;
        break;
    }
    case 19: case 20: case 21: text_ = text; break;
    default: throw AKccException("Invalid cell type");
    }
    null_ = false;
}

// Checks the digits against the cell and pads the fraction to its full scale. With precision 5 and
// scale 2, three places are left before the mark: "-12.5" has one digit after its mark and becomes
// "-12.50", while "1234" is refused. SetText has already ruled out empty text and stray
// characters.
void LqkldCellValue::SetDecimal(const std::string& text) {
    const size_t p = Precision(), s = Scale();
    const std::string work = (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
    size_t mark = work.find('.');
    if (mark == std::string::npos) mark = work.find(',');
    std::string out = text;
    if (mark == std::string::npos) {
        if (work.size() > p - s) throw AKccException("Precision of input value exceeds precision of cell");
        if (s != 0) out += "." + std::string(s, '0');
    } else {
        if (mark > p - s) throw AKccException("Precision of input value exceeds precision of cell");
        const size_t after = work.size() - mark - 1;
        if (after > s) throw AKccException("Scale of input value exceeds scale of cell");
        out += std::string(s - after, '0');
    }
    text_ = out;
}

double LqkldCellValue::Number() const {
    if (null_) return 0;
    switch (type_) {
    case 3: {
        std::string t = text_;
        // SetDecimal keeps a comma as given, but strtod in the C locale stops at one, so "1,5" has
        // to become "1.5".
        std::replace(t.begin(), t.end(), ',', '.');
        return std::strtod(t.c_str(), nullptr);
    }
    case 4: case 9: return real_;
    case 6: case 10: return integer_;
    default: return 0;
    }
}

// Takes an empty stamp, a date, or a date with time laid out as YYYY-MM-DD-hh.mm.ss.uuuuuu. Each
// flag is set only after its part has passed the checks.
LqkldTimeStamp::LqkldTimeStamp(const std::string& text) {
    if (text.size() != 0 && text.size() != 10 && text.size() != 26)
        throw AKccException("TimeStamp is not a valid length of 0, 10, or 26.");
    text_ = text;
    if (text.empty()) return;
    const auto part = [&](size_t at, size_t n, const char* message) {
        const std::string digits = text.substr(at, n);
        if (!AllDigits(digits)) throw AKccException(message);
        return std::atoi(digits.c_str());
    };
    const int year = part(0, 4, "Invalid Year in time stamp.");
    const int month = part(5, 2, "Invalid Month in time stamp.");
    const int day = part(8, 2, "Invalid Day of Month in time stamp.");
    if (month < 1 || month > 12) throw AKccException("Month is not 1-12.");
    if (day < 1 || day > 31) throw AKccException("Day of Month is not 1-31");
    // std::tm counts years from 1900 and months from 0: 2024-03-15 gives 124, 2 and 15.
    calendar_.tm_year = year - 1900;
    calendar_.tm_mon = month - 1;
    calendar_.tm_mday = day;
    hasDate_ = true;
    if (text.size() != 26) return;
    const int hours = part(11, 2, "Invalid hours in time stamp.");
    const int minutes = part(14, 2, "Invalid minutes in time stamp.");
    const int seconds = part(17, 2, "Invalid seconds in time stamp.");
    // The microseconds are only checked, since std::tm has no field for them; they survive in
    // text_.
    part(20, 6, "Invalid microseconds in time stamp.");
    if (hours > 23) throw AKccException("Hour is not 0-23.");
    if (minutes > 59) throw AKccException("Minutes are not 0-59.");
    if (seconds > 59) throw AKccException("Seconds are not 0-59.");
    calendar_.tm_hour = hours;
    calendar_.tm_min = minutes;
    calendar_.tm_sec = seconds;
    hasTime_ = true;
}

LqkldTimeStamp LqkldTimeStamp::Now() {
    // localtime_r is not required to read the time zone setting itself, so tzset comes first.
    tzset();
    const std::time_t now = std::time(nullptr);
    LqkldTimeStamp stamp;
    localtime_r(&now, &stamp.calendar_);
    // Cleared to match a stamp parsed from text, which leaves these three at zero.
    stamp.calendar_.tm_wday = stamp.calendar_.tm_yday = stamp.calendar_.tm_isdst = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d.%02d.%02d.000000", stamp.calendar_.tm_year + 1900,
                  stamp.calendar_.tm_mon + 1, stamp.calendar_.tm_mday, stamp.calendar_.tm_hour, stamp.calendar_.tm_min,
                  stamp.calendar_.tm_sec);
    stamp.text_ = text;
    stamp.hasDate_ = stamp.hasTime_ = true;
    return stamp;
}

}  // namespace lqkld
