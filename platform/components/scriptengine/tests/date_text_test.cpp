// Date text in the user's patterns: writing dates and reading the forms
// people type, for US, day-first and year-first settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "date_text.h"
#include "script_lang.h"

namespace {

using namespace scriptlang;

// Built without arguments, so the US rows below also pin down the defaults of DateConventions.
const DateConventions kUs;
const DateConventions kGerman{"dd.MM.yyyy", "dddd, d. MMMM yyyy", "HH:mm:ss", "", ""};
const DateConventions kYearFirst{"yyyy/MM/dd", "yyyy'年'M'月'd'日'", "H:mm:ss", "AM", "PM"};

// 16 December 2026, 14:05:09 (day numbers from Python's datetime).
constexpr double kDec16 = 46372;
// The sum is whole seconds, 50709, and the .0 makes the division floating point, giving about
// 0.5869; dividing by a plain 86400 would give 0.
constexpr double kAfternoon = (14 * 3600 + 5 * 60 + 9) / 86400.0;

// Without a pattern the value decides which parts are written: a whole day number gives the date
// alone, 0.5 the time alone, and a value with both parts gives both. Below zero the fraction still
// counts forward from midnight, so -1.25 is day -1, 29 December 1899, at 6 in the morning. In a
// pattern, quoted text is copied, a doubled quote inside it stands for one quote, and a single t
// writes just the first letter of the marker.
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
        // A null pattern selects the function that picks the parts itself; both take the
        // conventions as an argument, so these rows do not depend on the process-wide setting.
        const std::string text = c.pattern ? FormatDatePattern(c.serial, c.pattern, *c.conventions)
                                           : FormatDateValue(c.serial, *c.conventions);
        EXPECT_EQ(text, c.text) << c.serial << " " << (c.pattern ? c.pattern : "value");
    }
}

// Numeric dates follow the order of the conventions and are not swapped to make them fit:
// 16/12/2026 is refused for US and 12/16/2026 for day-first. A leading four-digit year is read
// under either. Two-digit years split between 29 and 30, so 1/1/29 is 2029 (47119) and 1/1/30 is
// 1930 (10959).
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
        // No row expects -99, so a parser that reports success without storing a value fails the
        // comparison below.
        double serial = -99;
        const bool read = ParseDateText(c.text, *c.conventions, &serial);
        // NAN is unequal even to itself, so the expected refusal has to be tested with isnan and
        // not with ==.
        EXPECT_EQ(read, !std::isnan(c.serial)) << '"' << c.text << '"';
        if (read && !std::isnan(c.serial)) {
            // The tolerance of 1e-9 day is under a tenth of a millisecond, while one second is
            // about 1.2e-5 day, so a result one second off still fails.
            EXPECT_NEAR(serial, c.serial, 1e-9) << '"' << c.text << '"';
        }
    }
}

// Python's datetime as the peer: 600 dates from year 100 to 9999 with times
// of day, written by its strftime and counted from 30 December 1899 by it.
// Each must read back to Python's day number, and our long date must be
// Python's text.
TEST(DateText, AgreesWithPythonsCalendar) {
    // The script must not contain a single quote, because the shell command wraps it in single
    // quotes. The fixed seed makes the same dates come up on each run of a given Python, and the
    // year is padded by hand because strftime does not pad %Y to four digits on all platforms.
    const char* script =
        "import datetime, random\n"
        "r = random.Random(122)\n"
        "first = datetime.datetime(100, 1, 1)\n"
        "span = int((datetime.datetime(9999, 12, 31, 23, 59, 59) - first).total_seconds())\n"
        "for i in range(600):\n"
        "    d = first + datetime.timedelta(seconds=r.randrange(0, span))\n"
        "    days = (d.date() - datetime.date(1899, 12, 30)).days\n"
        "    seconds = d.hour * 3600 + d.minute * 60 + d.second\n"
        "    year = \"%04d\" % d.year\n"
        "    print(days, seconds, d.strftime(\"%m/%d/\") + year + d.strftime(\" %H:%M:%S\"),\n"
        "          d.strftime(\"%A, %B %d, \") + year, sep=\"|\")\n";
    // A missing interpreter does not make popen fail, since the shell itself starts; it shows up
    // as a nonzero status from pclose.
    FILE* pipe = popen(("/usr/bin/python3 -c '" + std::string(script) + "' 2>/dev/null").c_str(), "r");
    if (!pipe) GTEST_SKIP() << "no python3";
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // The call to pclose comes first in the condition, so the pipe is closed whichever way the
    // test goes on.
    if (pclose(pipe) != 0 || output.empty()) GTEST_SKIP() << "python3 did not run";
    std::istringstream lines(output);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string days, seconds, typed, longDate;
        std::getline(fields, days, '|');
        std::getline(fields, seconds, '|');
        std::getline(fields, typed, '|');
        std::getline(fields, longDate, '|');
        const double whole = std::stod(days), fraction = std::stod(seconds) / 86400;
        // The time moves away from zero on negative days: day -1 at 6:00 is -1.25, where adding
        // would give -0.75.
        const double wanted = whole < 0 ? whole - fraction : whole + fraction;
        double serial = 0;
        ASSERT_TRUE(ParseDateText(typed, kUs, &serial)) << typed;
        EXPECT_NEAR(serial, wanted, 1e-9) << typed;
        // Formats Python's value and not the one just parsed, so a reading error cannot hide a
        // writing error.
        EXPECT_EQ(FormatDatePattern(wanted, "dddd, MMMM dd, yyyy", kUs), longDate) << typed;
        ++checked;
    }
    // Catches a script that ended early yet returned success, which the loop alone would accept.
    EXPECT_EQ(checked, 600);
}

// What a script writes and reads follows the conventions set for the process.
TEST(DateText, ScriptsFollowTheConventionsSet) {
    SetDateConventions(kGerman);
    EXPECT_EQ(ToText(Value::Date(kDec16 + kAfternoon)), "16.12.2026 14:05:09");
    // The setting is shared by the whole process, so the defaults go back for the tests that
    // follow. The check above is an EXPECT, which lets this line run even when it fails.
    SetDateConventions(DateConventions{});
    EXPECT_EQ(ToText(Value::Date(kDec16 + kAfternoon)), "12/16/2026 2:05:09 PM");
}

}  // namespace
