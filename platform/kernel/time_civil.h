// Internal: calendar arithmetic for FILETIME (100 ns ticks since 1601-01-01).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace platform::detail {

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
// Ticks from 1601-01-01 to the Unix epoch 1970-01-01.
constexpr int64_t kUnixEpochTicks = 134'774 * kTicksPerDay;

inline uint64_t TicksOf(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

inline FILETIME FileTimeOf(uint64_t ticks)
{
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Ticks for a Unix time in seconds and nanoseconds.
inline uint64_t TicksFromUnix(int64_t seconds, int64_t nanoseconds)
{
    return static_cast<uint64_t>(kUnixEpochTicks + seconds * kTicksPerSecond + nanoseconds / 100);
}

}  // namespace platform::detail
