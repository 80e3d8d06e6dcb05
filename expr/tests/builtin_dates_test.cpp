// Built-in functions over dates and times, called from formulas.
#include "family_support.h"
#include "platform/win_system.h"

namespace {

using familytest::Case;
using Dates = familytest::FamilyTest;

// The formula function takes month, day, year, while the C++ helper that builds the expected text
// takes year, month, day. 1900 has no 29 February because a century year is a leap year only when
// 400 divides it. Fractions are cut before use, so 1.9, 2.9, 1999.9 means 2 January 1999. A year
// that is too large is capped rather than refused: 99999 becomes 30000. One blank part makes the
// whole date blank.
TEST_F(Dates, MakingDatesAcrossMonthAndYearEnds) {
    ExpectAll({
        {"Date(2, 29, 2000)", Date(2000, 2, 29)}, {"Date(2, 29, 1900)", "blank"}, {"Date(2, 29, 1999)", "blank"},
        {"Date(12, 31, 1999) + 1", Date(2000, 1, 1)}, {"Date(3, 1, 2024) - 1", Date(2024, 2, 29)},
        {"Date(13, 1, 1999)", "blank"}, {"Date(n, 1, 1999)", "blank"}, {"Date(1, n, 1999)", "blank"},
        {"Date(1, 1, n)", "blank"}, {"Date(1, 1, 99999)", Date(30000, 1, 1)}, {"Date(1.9, 2.9, 1999.9)", Date(1999, 1, 2)},
        {"Date(12, 31, 9999)", Date(9999, 12, 31)},
    });
}

// Weekdays count from Sunday as 1. A week of the year also starts on Sunday, and 1 January is in
// week 1 whatever its weekday. 2000 began on a Saturday, so week 1 held one day and 31 December,
// day 366, falls in week 2 + 364 / 7 = 54. For the blank date d, Day gives blank but Month gives
// 0. DayName(n) names Sunday although DayName(0) is blank text, so a blank argument must stay
// distinct from zero.
TEST_F(Dates, TakingDatesApart) {
    ExpectAll({
        {"Day(Date(2, 5, 1999))", "5"},           {"Month(Date(2, 5, 1999))", "2"}, {"Month(d)", "0"},
        {"Year(Date(2, 5, 1999))", "1999"},       {"Day(d)", "blank"},
        {"Weekday(Date(2, 5, 1999))", "6"},       {"Weekday(Date(1, 2, 2000))", "1"},  // Friday, Sunday
        {"DayOfYear(Date(12, 31, 2000))", "366"}, {"DayOfYear(Date(12, 31, 1999))", "365"},
        {"DayOfYear(Date(1, 1, 1999))", "1"},
        {"WeekOfYear(Date(1, 1, 2000))", "1"},    {"WeekOfYear(Date(1, 2, 2000))", "2"},  // Saturday, Sunday
        {"WeekOfYear(Date(12, 31, 2000))", "54"}, {"WeekOfYear(Date(1, 7, 2006))", "1"},
        {"DayName(Date(2, 5, 1999))", "'Friday'"}, {"DayName(1)", "'Sunday'"}, {"DayName(7)", "'Saturday'"},
        {"DayName(8)", "blank text"},             {"DayName(0)", "blank text"}, {"DayName(n)", "'Sunday'"},
        {"DayName(99)", "blank text"},            {"DayName('2')", "'Monday'"}, {"DayName('2/5/1999')", "'Friday'"},
        {"MonthName(Date(2, 5, 1999))", "'February'"}, {"MonthName(12)", "'December'"},
        {"MonthName(13)", "blank text"},          {"MonthName(n)", "'January'"}, {"MonthName('12/25/2001')", "'December'"},
    });
}

// Times are hundredths of a second since midnight: 13 * 360000 + 45 * 6000 + 30 * 100 + 50 =
// 4953050. Parts that are too large are capped one by one, the minutes at 60: 23 * 360000 + 60 *
// 6000 + 59 * 100 + 99 = 8645999. A negative hour counts as 0, but a blank part makes the time
// blank.
TEST_F(Dates, TimesAndTheirParts) {
    ExpectAll({
        {"Time(13, 45, 30, 50)", "time 4953050"}, {"Time(99, 99, 99, 999)", "time 8645999"},
        {"Time(-1, 0, 0, 0)", "time 0"},          {"Time(1, n, 0, 0)", "blank"},
        {"Hour(Time(13, 45, 30, 50))", "13"},     {"Minute(Time(13, 45, 30, 50))", "45"},
        {"Second(Time(13, 45, 30, 50))", "30"},   {"Hundredths(Time(13, 45, 30, 50))", "50"},
        {"Hour(t)", "0"}, {"Minute(t)", "0"}, {"Second(t)", "0"}, {"Hundredths(t)", "0"},
        {"ToTime('10:30')", "time 3780000"},      {"ToDate(730000)", "date 730000"},
        {"ToDate('2/5/1999')", Date(1999, 2, 5)}, {"ToBoolean(2)", "bool 1"}, {"ToBoolean(n)", "blank bool"},
    });
}

TEST_F(Dates, DateTextStyles) {
    // This string is spliced into the formulas as a date expression; the d inside the last formula
    // is the record's blank date field instead.
    const std::string d = "Date(2, 5, 1999)";
    // Only the first character of the separator counts ('.x' acts as '.'), and a blank one becomes
    // '/'. Short years are the year modulo 100 without padding, so 2005 ends in 5. Quarters follow
    // (month - 1) / 3 + 1 in whole numbers: November gives 10 / 3 + 1 = 4. Styles outside 1 to 17
    // give blank text.
    ExpectAll({
        {"DateText(" + d + ", '-', 1)", "'2-5-99'"}, {"DateText(" + d + ", s, 2)", "'5/2/99'"},
        {"DateText(" + d + ", '.x', 3)", "'99.2.5'"}, {"DateText(" + d + ", '/', 4)", "'2/99'"},
        {"DateText(" + d + ", '/', 5)", "'5 Feb, 99'"}, {"DateText(" + d + ", '/', 6)", "'February 1999'"},
        {"DateText(" + d + ", '/', 7)", "'5 February, 1999'"}, {"DateText(" + d + ", '/', 8)", "'Feb 5, 1999'"},
        {"DateText(" + d + ", '/', 9)", "'February 5, 1999'"}, {"DateText(" + d + ", '/', 10)", "'Fri, Feb 5, 1999'"},
        {"DateText(" + d + ", '/', 11)", "'Fri, 5 Feb, 1999'"},
        {"DateText(" + d + ", '/', 12)", "'Friday, February 5, 1999'"},
        {"DateText(" + d + ", '/', 13)", "'Friday, 5 February, 1999'"}, {"DateText(" + d + ", '/', 14)", "'Q1 1999'"},
        {"DateText(" + d + ", '/', 15)", "'1st Quarter, 1999'"}, {"DateText(Date(11, 1, 2000), '/', 15)", "'4th Quarter, 2000'"},
        {"DateText(" + d + ", '/', 16)", "'5 February 1999'"},
        {"DateText(" + d + ", '/', 17)", "'Friday, 5 February 1999'"},
        {"DateText(Date(1, 1, 2005), '/', 1)", "'1/1/5'"},
        {"DateText(" + d + ", '/', 0)", "blank text"}, {"DateText(" + d + ", '/', 18)", "blank text"},
        {"DateText(d, '/', 1)", "blank text"},
    });
}

TEST_F(Dates, TimeTextStylesAndClocks) {
    const std::string t = "Time(13, 5, 9, 7)";
    // After the time come the style, the 24-hour switch, both suffixes and the separators. A
    // negative style pads the hour to two digits, and the suffix is still added on the 24-hour
    // clock. A blank separator becomes '/', while the optional seventh argument separates the
    // hundredths, '.' by default. Five or eight arguments give blank text.
    ExpectAll({
        {"TimeText(" + t + ", 1, 0, 'am', 'pm', ':')", "'1:05:09.07pm'"},
        {"TimeText(" + t + ", 2, 0, 'am', 'pm', ':')", "'1:05:09pm'"},
        {"TimeText(" + t + ", 3, 1, 'am', 'pm', ':')", "'13:05pm'"},
        {"TimeText(" + t + ", 4, 1, 'am', s, ':')", "'13'"},
        {"TimeText(" + t + ", -3, 0, 'am', 'pm', ':')", "'01:05pm'"},
        {"TimeText(" + t + ", 1, 1, s, s, s, ',')", "'13/05/09,07'"},
        {"TimeText(Time(0, 1, 0, 0), 3, 0, ' AM', ' PM', ':')", "'12:01 AM'"},
        {"TimeText(Time(12, 0, 0, 0), 3, 0, ' AM', ' PM', ':')", "'12:00 PM'"},
        {"TimeText(Time(11, 59, 0, 0), 3, 0, ' AM', ' PM', ':')", "'11:59 AM'"},
        {"TimeText(" + t + ", 5, 0, 'am', 'pm', ':')", "blank text"},
        {"TimeText(" + t + ", 1, 0, 'am', 'pm')", "blank text"},
        {"TimeText(" + t + ", 1, 0, 'am', 'pm', ':', '.', 'x')", "blank text"},
    });
}

TEST_F(Dates, TodayNowAndMonthTests) {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    const int y = local.wYear, m = local.wMonth, day = local.wDay;
    const std::string today = Date(y, m, day);
    EXPECT_EQ(Eval("Today()"), today);
    const std::string now = Eval("Now()");
    ASSERT_EQ(now.rfind("time ", 0), 0u) << now;
    // A day has 24 * 360000 = 8640000 hundredths, so a time of day must stay below that.
    EXPECT_LT(std::stoul(now.substr(5)), 8640000u);
    const std::string thisMonth = "Date(" + std::to_string(m) + ", 1, " + std::to_string(y) + ")";
    const std::string lastMonth = "(" + thisMonth + " - 1)";
    // Adding 31 days to the first of a month always lands early in the next one; taking off its
    // day number and adding 1 goes back to the first. From 1 February 2023 this gives 4 March,
    // then 4 + 1 - 4 = 1 March.
    const std::string nextMonth = "(" + thisMonth + " + 31 + 1 - Day(" + thisMonth + " + 31))";
    // The date 365 days before last month's end shows that LastMonth checks the year too. InMonth
    // takes 1 for the current month and 2 for the next one.
    ExpectAll({
        {"LastMonth(" + lastMonth + ")", "bool 1"}, {"LastMonth(" + thisMonth + ")", "bool 0"},
        {"LastMonth(" + lastMonth + " - 365)", "bool 0"}, {"LastMonth(d)", "blank bool"},
        {"InMonth(1, Today())", "bool 1"}, {"InMonth(2, Today())", "bool 0"},
        {"InMonth(2, " + nextMonth + ")", "bool 1"}, {"InMonth(3, Today())", "bool 0"},
        {"InMonth(1, d)", "blank bool"},
        {"InMonth(1, Today()) and 1 = 1", "bool 1"}, {"InMonth(2, Today()) or InMonth(1, Today())", "bool 1"},
    });
}

}  // namespace
