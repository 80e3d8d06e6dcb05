// MulDiv: a * b / c through a 64-bit product, rounded half away from zero.
#include <cstdint>
#include <limits>

#include "platform/win_system.h"

extern "C" PLATFORM_API int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    int64_t divisor = denominator;
    bool negative = (product < 0) != (divisor < 0);
    uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : static_cast<uint64_t>(product);
    uint64_t by = divisor < 0 ? 0 - static_cast<uint64_t>(divisor) : static_cast<uint64_t>(divisor);
    uint64_t quotient = (magnitude + by / 2) / by;
    // -1 also reports overflow, as callers of the Win32 function expect.
    if (quotient > static_cast<uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1u : 0u)) return -1;
    return negative ? static_cast<int>(-static_cast<int64_t>(quotient)) : static_cast<int>(quotient);
}
