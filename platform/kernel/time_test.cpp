/*
 * Checks the FILETIME and SYSTEMTIME conversions, the shift to local time and the clocks.
 * Conversions are compared with known tick values and then run there and back over many centuries.
 * The tick helpers here are separate from those of the tested code, so a mistake there is not
 * repeated here. Zone tests change TZ for the whole process and put it back afterwards, while
 * clock tests allow small tolerances because each reading is taken at a slightly later moment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <cstring>
#include <optional>
#include <string>

#include "platform/win_error.h"
#include "platform/win_system.h"

namespace {

uint64_t Ticks(const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }
FILETIME FromTicks(uint64_t v) { return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)}; }

struct Known {
    uint64_t ticks;
    SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
};

// The second row is 59 days of 864,000,000,000 ticks: January's 31 and February's 28, as 1601 is
// no leap year.
const Known kKnown[] = {
    {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
    {50976000000000, {1601, 3, 4, 1, 0, 0, 0, 0}},
    {116444736000000000, {1970, 1, 4, 1, 0, 0, 0, 0}},
    {125911584000000000, {2000, 1, 6, 1, 0, 0, 0, 0}},
    {125963012967890000, {2000, 2, 2, 29, 12, 34, 56, 789}},
    {133801631999990000, {2024, 12, 2, 31, 23, 59, 59, 999}},
};

TEST(FileTimeConversion, KnownValuesBothWays)
{
    for (const Known& k : kKnown) {
        const FILETIME ft = FromTicks(k.ticks);
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << k.ticks;
        // SYSTEMTIME is eight 16-bit words without padding, so comparing raw bytes is exact.
        EXPECT_EQ(std::memcmp(&st, &k.time, sizeof st), 0)
            << k.ticks << ": " << st.wYear << "-" << st.wMonth << "-" << st.wDay << " dow " << st.wDayOfWeek << " "
            << st.wHour << ":" << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds;
        SYSTEMTIME withWrongWeekday = k.time;
        withWrongWeekday.wDayOfWeek = 6;  // ignored
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&withWrongWeekday, &back));
        EXPECT_EQ(Ticks(back), k.ticks);
    }
}

TEST(FileTimeConversion, RoundTripAcrossCenturies)
{
    // The extra 123.456789 seconds shift the time of day on each step, so hours, minutes, seconds
    // and milliseconds vary along with the date. The loop ends in the year 3884.
    const uint64_t step = 86'400ull * 10'000'000ull * 97 + 123'456'789'0ull;  // 97 days and a bit
    for (uint64_t t = 0; t < 0x0A00000000000000ull; t += step) {
        const FILETIME ft = FromTicks(t - t % 10'000);  // SYSTEMTIME keeps milliseconds
        SYSTEMTIME st{};
        FILETIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        ASSERT_EQ(Ticks(back), Ticks(ft));
    }
}

TEST(FileTimeConversion, RejectsInvalidInput)
{
    const SYSTEMTIME bad[] = {
        {1900, 2, 0, 29, 0, 0, 0, 0},  // 1900 is no leap year
        {2001, 13, 0, 1, 0, 0, 0, 0},  {2001, 4, 0, 31, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},
        {2001, 1, 0, 0, 0, 0, 0, 0},   {2001, 1, 0, 1, 24, 0, 0, 0}, {2001, 1, 0, 1, 0, 60, 0, 0},
        {2001, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SYSTEMTIME& st : bad) {
        FILETIME ft{};
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // Divisible by 400, so unlike 1900 it has a 29 February.
    const SYSTEMTIME leap{2000, 2, 0, 29, 0, 0, 0, 0};
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
    const FILETIME negative = FromTicks(0x8000000000000000ull);
    SYSTEMTIME st{};
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
}

TEST(FileTimeConversion, CompareFileTime)
{
    // The low half of b is 0 and so less than 5; only the high half makes it the later time.
    const FILETIME a = FromTicks(5), b = FromTicks(0x100000000ull), c = FromTicks(0x100000000ull);
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&b, &c), 0);
}

class FixedZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = getenv("TZ");
        // Copied before setenv, which may invalidate the pointer from getenv. The optional keeps
        // an unset TZ apart from an empty one, so that TearDown can restore either.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "EST5", 1);  // five hours west of UTC, no summer time
        // localtime_r need not read TZ again by itself, so tzset is called after each change.
        tzset();
    }
    void TearDown() override
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

TEST_F(FixedZone, LocalFileTimeShiftsByTheZoneOffset)
{
    const FILETIME utc = FromTicks(125963012967890000);
    FILETIME local{}, back{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(Ticks(utc) - Ticks(local), 5ull * 3600 * 10'000'000);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Ticks(back), Ticks(utc));

    SYSTEMTIME localNow{}, utcNow{};
    GetLocalTime(&localNow);
    GetSystemTime(&utcNow);
    FILETIME a{}, b{};
    ASSERT_TRUE(SystemTimeToFileTime(&localNow, &a));
    ASSERT_TRUE(SystemTimeToFileTime(&utcNow, &b));
    // One minute is 600,000,000 ticks. UTC is read second, so the gap may be slightly more than
    // the 300 minutes of the zone.
    const int64_t minutes = (static_cast<int64_t>(Ticks(b)) - static_cast<int64_t>(Ticks(a))) / 600'000'000;
    EXPECT_NEAR(minutes, 300, 1);
}

TEST(Clock, SystemTimeAgreesWithTheHostClock)
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const int64_t unixSeconds = static_cast<int64_t>((Ticks(now) - 116444736000000000ull) / 10'000'000);
    EXPECT_NEAR(static_cast<double>(unixSeconds), static_cast<double>(time(nullptr)), 2.0);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    FILETIME fromSystem{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &fromSystem));
    // The difference is unsigned and wraps when fromSystem is the earlier one, for instance
    // through lost sub-millisecond ticks. Adding two seconds moves the allowed range to 0 up to
    // 40,000,000: a difference of -5000 becomes 19,995,000 and passes.
    EXPECT_LT(Ticks(fromSystem) - Ticks(now) + 20'000'000ull, 40'000'000ull);  // within two seconds
}

TEST(Clock, TickCountsAreMonotonic)
{
    const ULONGLONG start64 = GetTickCount64();
    const DWORD start = GetTickCount();
    // Subtracting as DWORD stays right even if the 32-bit count wraps between the two readings.
    EXPECT_LE(static_cast<DWORD>(start - static_cast<DWORD>(start64)), 5u);  // the low 32 bits of the same clock
    LARGE_INTEGER q0{}, q1{}, frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&q0));
    ULONGLONG previous = start64;
    for (int i = 0; i < 1000; ++i) {
        const ULONGLONG t = GetTickCount64();
        ASSERT_GE(t, previous);
        previous = t;
    }
    Sleep(30);
    ASSERT_TRUE(QueryPerformanceCounter(&q1));
    EXPECT_GE(GetTickCount64() - start64, 29u);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - start), 29u);
    // Scales counts to milliseconds: 30,000,000 counts at 1,000,000,000 per second are 30. One
    // millisecond of slack is allowed.
    EXPECT_GE((q1.QuadPart - q0.QuadPart) * 1000 / frequency.QuadPart, 29);
}

}  // namespace
