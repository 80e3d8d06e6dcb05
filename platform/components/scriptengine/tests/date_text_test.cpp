// Date text in the user's patterns: writing dates and reading the forms
// people type, for US, day-first and year-first settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "date_text.h"
#include "script_lang.h"

namespace {

using namespace scriptlang;

const DateConventions kUs;
const DateConventions kGerman{"dd.MM.yyyy", "dddd, d. MMMM yyyy", "HH:mm:ss", "", ""};
const DateConventions kYearFirst{"yyyy/MM/dd", "yyyy'年'M'月'd'日'", "H:mm:ss", "AM", "PM"};

// 16 December 2026, 14:05:09 (day numbers from Python's datetime).
constexpr double kDec16 = 46372;
constexpr double kAfternoon = (14 * 3600 + 5 * 60 + 9) / 86400.0;

TEST(DateText, WrittenInTheUsersPatterns) {
    const struct {
        const DateConventions* conventions;
        double serial;
        const char* pattern;  // null: as CStr writes the value
        const char* text;
    } cases[] = {
        {&kUs, kDec16 + kAfternoon, nullptr, "12/16/2026 2:05:09 PM"},
        {&kUs, kDec16, nullptr, "12/16/2026"},
        {&kUs, 0.5, nullptr, "12:00:00 PM"},
        {&kUs, -1.25, nullptr, "12/29/1899 6:00:00 AM"},
        {&kGerman, kDec16 + kAfternoon, nullptr, "16.12.2026 14:05:09"},
        {&kGerman, 46054, nullptr, "01.02.2026"},
        {&kYearFirst, 46054 + 0.25, nullptr, "2026/02/01 6:00:00"},
        {&kUs, kDec16, "dddd, MMMM dd, yyyy", "Wednesday, December 16, 2026"},
        {&kUs, 46054, "ddd d MMM yy", "Sun 1 Feb 26"},
        {&kGerman, kDec16, "dddd, d. MMMM yyyy", "Wednesday, 16. December 2026"},
        {&kYearFirst, kDec16, "yyyy'年'M'月'd'日'", "2026年12月16日"},
        {&kUs, kDec16 + kAfternoon, "'at' h 'o''clock' t", "at 2 o'clock P"},
        {&kUs, kDec16 + kAfternoon, "hh:mm tt|HH", "02:05 PM|14"},
    };
    for (const auto& c : cases) {
        const std::string text = c.pattern ? FormatDatePattern(c.serial, c.pattern, *c.conventions)
                                           : FormatDateValue(c.serial, *c.conventions);
        EXPECT_EQ(text, c.text) << c.serial << " " << (c.pattern ? c.pattern : "value");
    }
}

TEST(DateText, ReadsTheFormsPeopleType) {
    const double kNoDate = NAN;
    const struct {
        const DateConventions* conventions;
        const char* text;
        double serial;  // NAN: not a date
    } cases[] = {
        {&kUs, "12/16/2026", kDec16},
        {&kUs, " 12-16-26 ", kDec16},
        {&kUs, "12/16/2026 2:05:09 PM", kDec16 + kAfternoon},
        {&kUs, "12/16/2026 14:05:09", kDec16 + kAfternoon},
        {&kUs, "2026-12-16", kDec16},
        {&kUs, "2026-12-16T14:05:09", kDec16 + kAfternoon},
        {&kUs, "December 16, 2026", kDec16},
        {&kUs, "Wednesday, December 16, 2026", kDec16},
        {&kUs, "16 Dec 2026", kDec16},
        {&kUs, "Dec. 16 2026 2:05:09 p.m.", kDec16 + kAfternoon},
        {&kUs, "2026 December 16", kDec16},
        {&kUs, "2:30 PM", 14.5 / 24},
        {&kUs, "12:00 am", 0},
        {&kUs, "12/29/1899 6:00", -1.25},
        {&kUs, "1/1/30", 10959},
        {&kUs, "1/1/29", 47119},
        {&kUs, "2/29/2024", 45351},
        {&kGerman, "16.12.2026", kDec16},
        {&kGerman, "1.2.2026", 46054},
        {&kGerman, "16.12.2026 14:05:09", kDec16 + kAfternoon},
        {&kGerman, "2026-12-16", kDec16},
        {&kYearFirst, "26/12/16", kDec16},
        {&kYearFirst, "2026/2/1", 46054},
        // Not dates: out of range, incomplete, words, two times.
        {&kUs, "2/30/2026", kNoDate},
        {&kUs, "2/29/2025", kNoDate},
        {&kUs, "16/12/2026", kNoDate},
        {&kGerman, "12/16/2026", kNoDate},
        {&kUs, "12/16", kNoDate},
        {&kUs, "1/2/3/4", kNoDate},
        {&kUs, "2026", kNoDate},
        {&kUs, "25:00", kNoDate},
        {&kUs, "12:60", kNoDate},
        {&kUs, "13:00 PM", kNoDate},
        {&kUs, "1:00 2:00", kNoDate},
        {&kUs, "12/16/2026 tomorrow", kNoDate},
        {&kUs, "Wednesday", kNoDate},
        {&kUs, "1/1/10000", kNoDate},
        {&kUs, "", kNoDate},
        {&kUs, "12/16/999999999999", kNoDate},
    };
    for (const auto& c : cases) {
        double serial = -99;
        const bool read = ParseDateText(c.text, *c.conventions, &serial);
        EXPECT_EQ(read, !std::isnan(c.serial)) << '"' << c.text << '"';
        if (read && !std::isnan(c.serial)) EXPECT_NEAR(serial, c.serial, 1e-9) << '"' << c.text << '"';
    }
}

// What a script writes and reads follows the conventions set for the process.
TEST(DateText, ScriptsFollowTheConventionsSet) {
    SetDateConventions(kGerman);
    EXPECT_EQ(ToText(Value::Date(kDec16 + kAfternoon)), "16.12.2026 14:05:09");
    SetDateConventions(DateConventions{});
    EXPECT_EQ(ToText(Value::Date(kDec16 + kAfternoon)), "12/16/2026 2:05:09 PM");
}

}  // namespace
