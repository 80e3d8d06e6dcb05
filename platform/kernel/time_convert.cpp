// FILETIME <-> SYSTEMTIME on the proleptic Gregorian calendar, no zone change.
#include "platform/win_error.h"
#include "platform/win_system.h"
#include "time_civil.h"

namespace {

using namespace platform::detail;

// Days since 1601-01-01 for a Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which makes a leap day the last day of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // For m > 2 the -3 wraps as unsigned, but the sum comes out right. The division gives the days
    // before the month: 2000-02-29 has month index 11, so 337 + 28 = 365.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    constexpr int64_t kUnixDaysOf1601 = -134'774;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 - kUnixDaysOf1601;
}

// The inverse of DaysFromCivil, working back through 400-year eras of 146097 days.
void CivilFromDays(int64_t days1601, int64_t& y, unsigned& m, unsigned& d)
{
    const int64_t z = days1601 - 134'774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, this
    // is 145999 / 365 = 399; without the last term it would be 400, one year too many.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table.
unsigned DaysInMonth(unsigned y, unsigned m)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool Valid(const SYSTEMTIME& t)
{
    // The month is checked before DaysInMonth uses it. 30827 is the last year that fits whole in
    // 63 bits of ticks, so the multiplication in SystemTimeToFileTime cannot overflow.
    return t.wYear >= 1601 && t.wYear <= 30827 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
           t.wMilliseconds < 1000;
}

BOOL FailInvalidTime()
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

}  // namespace

extern "C" {

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (fileTime == nullptr || systemTime == nullptr)
        return FailInvalidTime();
    const uint64_t ticks = TicksOf(*fileTime);
    // A set top bit would be a negative time in signed arithmetic, so it is refused.
    if (ticks > 0x7FFFFFFFFFFFFFFFull)
        return FailInvalidTime();
    const auto days = static_cast<int64_t>(ticks / kTicksPerDay);
    const uint64_t inDay = ticks % kTicksPerDay;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    systemTime->wYear = static_cast<WORD>(y);
    systemTime->wMonth = static_cast<WORD>(m);
    systemTime->wDay = static_cast<WORD>(d);
    systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    systemTime->wHour = static_cast<WORD>(inDay / (3600 * kTicksPerSecond));
    systemTime->wMinute = static_cast<WORD>(inDay / (60 * kTicksPerSecond) % 60);
    systemTime->wSecond = static_cast<WORD>(inDay / kTicksPerSecond % 60);
    // A millisecond is 10,000 ticks; the remainder is dropped.
    systemTime->wMilliseconds = static_cast<WORD>(inDay / 10'000 % 1000);
    return TRUE;
}

// wDayOfWeek is ignored, as on the desktop.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime)
{
    if (systemTime == nullptr || fileTime == nullptr || !Valid(*systemTime))
        return FailInvalidTime();
    const SYSTEMTIME& t = *systemTime;
    const int64_t seconds = DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86'400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    *fileTime = FileTimeOf(static_cast<uint64_t>(seconds * kTicksPerSecond + t.wMilliseconds * 10'000));
    return TRUE;
}

// Compares all 64 bits as unsigned and yields -1, 0 or 1; both pointers must be valid.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    const uint64_t ta = TicksOf(*a);
    const uint64_t tb = TicksOf(*b);
    return (ta > tb) - (ta < tb);
}

}  // extern "C"
