// The minutes of document information and the weekday of a day serial.
#include <gtest/gtest.h>

#include "doc_minutes.h"

namespace {

TEST(DocMinutes, RoundTripDropsSeconds) {
    // 12:34:56.78 on day 739000.
    const int32_t time = ((12 * 60 + 34) * 60 + 56) * 100 + 78;
    const uint32_t minutes = files::DateTimeToMinutes(739000, time);
    EXPECT_EQ(minutes, 739000u * 1440 + 12 * 60 + 34);
    EXPECT_EQ(files::MinutesToDay(minutes), 739000);
    EXPECT_EQ(files::MinutesToTime(minutes), (12 * 60 + 34) * 6000);
}

TEST(DocMinutes, Weekdays) {
    struct Case {
        int32_t serial;
        int32_t weekday;
    };
    // 726943 (1991-04-21) is a Sunday; 1 (1 January of year 1) a Monday.
    const Case cases[] = {{726943, 1}, {726944, 2}, {726949, 7}, {726950, 1}, {726942, 7},
                          {726936, 1}, {726937, 2}, {1, 2},      {7, 1}};
    for (const Case& c : cases) EXPECT_EQ(files::DayOfWeekFromSerial(c.serial), c.weekday) << c.serial;
}

TEST(DocMinutes, TimeParts) {
    // 1 January of year 1 is serial 1.
    const files::TimeParts first = files::MinutesToTimeParts(files::DateTimeToMinutes(1, 0));
    EXPECT_EQ(first.day, 1);
    EXPECT_EQ(first.month, 1);
    EXPECT_EQ(first.yearSince1900, 1 - 1900);
    // The expression library's day 719163 is 1970-01-01 (a Thursday); its
    // serial here is the same count.
    const files::TimeParts epoch = files::MinutesToTimeParts(files::DateTimeToMinutes(719163, (7 * 60 + 5) * 6000));
    EXPECT_EQ(epoch.day, 1);
    EXPECT_EQ(epoch.month, 1);
    EXPECT_EQ(epoch.yearSince1900, 70);
    EXPECT_EQ(epoch.hour, 7);
    EXPECT_EQ(epoch.minute, 5);
    EXPECT_EQ(epoch.second, 0);
    EXPECT_EQ(epoch.weekday, 5);
    // 2000-02-29, a Tuesday.
    const files::TimeParts leap = files::MinutesToTimeParts(files::DateTimeToMinutes(730179, 0));
    EXPECT_EQ(leap.day, 29);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.yearSince1900, 100);
    EXPECT_EQ(leap.weekday, 3);
}

}  // namespace
