// The two-digit-year window: value "Range" of Software\Quarn\Y2K under the
// current user, read once for the life of the process.
#include <ctime>

#include "day_numbers.h"
#include "vlmrexpr.h"
#include "platform/win_registry.h"

namespace expr {
namespace {

// Expands a two-digit year to the one matching year in a 100-year span that starts a set number of
// years before the current one, taking that number from the registry and the current year from the
// local clock.
constexpr int kDefaultRange = 80;

int ReadRange() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quarn\\Y2K", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return kDefaultRange;
    }
    DWORD type = 0, value = 0, size = sizeof(value);
    LONG status = RegQueryValueExA(key, "Range", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // A missing, non-DWORD or over-100 value gives the default; 0 is accepted and starts the span
    // at the current year.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value) || value > 100) return kDefaultRange;
    return static_cast<int>(value);
}

}  // namespace

int YearWindowRange() {
    static const int range = ReadRange();
    return range;
}

// The result lies from c - range to c - range + 99: with c 2024 and range 80, 43 gives 2043 but 44
// gives 1944.
int WindowedYear(int y, int c, int range) {
    int e = c % 100;
    if (e - range < 0) return y < e - range + 100 ? y + c - e : y + c - e - 100;
    return y < e - range ? y + c - e + 100 : y + c - e;
}

void Today(int* year, int* month, int* day) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    *year = local.tm_year + 1900;
    *month = local.tm_mon + 1;
    *day = local.tm_mday;
}

}  // namespace expr

VLMR_EXPORT int exprWindowYear(int year) {
    if (year < 0 || year >= 100) return year;
    int currentYear = 0, month = 0, day = 0;
    expr::Today(&currentYear, &month, &day);
    return expr::WindowedYear(year, currentYear, expr::YearWindowRange());
}
