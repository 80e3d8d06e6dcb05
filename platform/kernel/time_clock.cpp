// Clocks: tick counts, performance counter, the current date and time.
#include <ctime>
#include <thread>

#include "platform/win_error.h"
#include "platform/win_system.h"
#include "time_civil.h"

namespace {

using namespace platform::detail;

timespec Now(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts;
}

// Current offset of local time from UTC in seconds (east positive).
int64_t LocalOffsetSeconds()
{
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

void Fill(LPSYSTEMTIME out, const tm& t, long nanoseconds)
{
    out->wYear = static_cast<WORD>(t.tm_year + 1900);
    out->wMonth = static_cast<WORD>(t.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
    out->wDay = static_cast<WORD>(t.tm_mday);
    out->wHour = static_cast<WORD>(t.tm_hour);
    out->wMinute = static_cast<WORD>(t.tm_min);
    out->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);  // no leap seconds
    out->wMilliseconds = static_cast<WORD>(nanoseconds / 1'000'000);
}

BOOL Shift(const FILETIME* in, LPFILETIME out, int64_t seconds)
{
    if (in == nullptr || out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *out = FileTimeOf(TicksOf(*in) + static_cast<uint64_t>(seconds * kTicksPerSecond));
    return TRUE;
}

}  // namespace

extern "C" {

// Counts from boot including suspended time, like the desktop's tick count.
ULONGLONG GetTickCount64(void)
{
    const timespec ts = Now(CLOCK_BOOTTIME);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec) / 1'000'000;
}

DWORD GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Nanoseconds of the monotonic clock.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (count == nullptr)
        return FALSE;
    const timespec ts = Now(CLOCK_MONOTONIC);
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (frequency == nullptr)
        return FALSE;
    frequency->QuadPart = 1'000'000'000;
    return TRUE;
}

void GetSystemTime(LPSYSTEMTIME time)
{
    const timespec ts = Now(CLOCK_REALTIME);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    Fill(time, t, ts.tv_nsec);
}

void GetLocalTime(LPSYSTEMTIME time)
{
    const timespec ts = Now(CLOCK_REALTIME);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    Fill(time, t, ts.tv_nsec);
}

void GetSystemTimeAsFileTime(LPFILETIME time)
{
    const timespec ts = Now(CLOCK_REALTIME);
    *time = FileTimeOf(TicksFromUnix(ts.tv_sec, ts.tv_nsec));
}

// The current offset applies whatever date the time holds, so the two
// functions are exact inverses, as on the desktop.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime)
{
    return Shift(fileTime, localFileTime, LocalOffsetSeconds());
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime)
{
    return Shift(localFileTime, fileTime, -LocalOffsetSeconds());
}

}  // extern "C"
