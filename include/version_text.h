// Ordering of installed-version texts ("4.6", "99.1", "10"): read as numbers,
// a value below 50 counts 100 more (a two-digit year-style version is older
// than a small release number); the higher value comes first.
#pragma once

#include <cstdlib>

// Below 0 when `a` sorts before `b`, 0 when they are equal, above 0 after.
inline int CompareVersionNumbers(const char* a, const char* b) {
    auto value = [](const char* t) {
        const double v = std::atof(t ? t : "");
        return v < 50 ? v + 100 : v;
    };
    const double va = value(a), vb = value(b);
    return va > vb ? -1 : va < vb ? 1 : 0;
}
