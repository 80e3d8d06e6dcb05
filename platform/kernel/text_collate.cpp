// Comparison in the fixed 1252 order (see text_tables.cpp for the order).
#include <cstdint>

#include "platform/win_error.h"
#include "platform/win_text.h"
#include "text_tables.h"

using platform::detail::Ansi;

namespace {

constexpr DWORD kKnownFlags =
    NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT;

struct Options {
    bool ignoreCase = true;
    bool ignoreAccents = false;
    bool ignoreSymbols = false;
};

int Sign(int v) { return (v > 0) - (v < 0); }

// Weights decide first over the whole strings; only then does case (lower
// before upper) at the first place the strings differ. A string ends at its
// length or at a NUL, whichever comes first, so NUL-terminated strings are
// compared without being measured (a length of SIZE_MAX). The tables are
// fetched once per comparison; a common run of identical bytes is passed
// over at once (equal bytes have equal weights, case and skipping).
int Compare(const char* textA, size_t na, const char* textB, size_t nb, const Options& o)
{
    static const platform::detail::AnsiTables& tables = Ansi();  // built once, fetched here once
    const uint16_t* weights = o.ignoreAccents ? tables.primary.data() : tables.collation.data();
    const uint16_t* collation = tables.collation.data();
    const uint16_t* ctype = tables.ctype.data();
    const auto* pa = reinterpret_cast<const unsigned char*>(textA);
    const auto* pb = reinterpret_cast<const unsigned char*>(textB);
    const auto endA = [&](size_t k) { return k >= na || pa[k] == 0; };
    const auto endB = [&](size_t k) { return k >= nb || pb[k] == 0; };
    size_t i = 0;
    while (!endA(i) && !endB(i) && pa[i] == pb[i])
        ++i;
    size_t j = i;
    const auto skipped = [&](unsigned char c) {
        const uint16_t w = collation[c];
        return w >= platform::detail::kWeightSymbol && w < platform::detail::kWeightDigit;
    };
    int caseOrder = 0;
    for (;;) {
        if (o.ignoreSymbols) {
            while (!endA(i) && skipped(pa[i]))
                ++i;
            while (!endB(j) && skipped(pb[j]))
                ++j;
        }
        if (endA(i) || endB(j))
            break;
        const unsigned char ca = pa[i++];
        const unsigned char cb = pb[j++];
        if (ca == cb)
            continue;
        if (weights[ca] != weights[cb])
            return Sign(weights[ca] - weights[cb]);
        const bool upperA = (ctype[ca] & C1_UPPER) != 0;
        if (caseOrder == 0 && upperA != ((ctype[cb] & C1_UPPER) != 0))
            caseOrder = upperA ? 1 : -1;
    }
    if (!endA(i))
        return 1;
    if (!endB(j))
        return -1;
    return o.ignoreCase ? 0 : caseOrder;
}

int CompareNullable(LPCSTR a, LPCSTR b, const Options& o)
{
    if (a == nullptr || b == nullptr)
        return (a != nullptr) - (b != nullptr);
    return Compare(a, SIZE_MAX, b, SIZE_MAX, o);
}

}  // namespace

extern "C" {

int lstrcmpA(LPCSTR a, LPCSTR b) { return CompareNullable(a, b, Options{.ignoreCase = false}); }
int lstrcmpiA(LPCSTR a, LPCSTR b) { return CompareNullable(a, b, Options{}); }

int CompareStringA(LCID, DWORD flags, LPCSTR a, int countA, LPCSTR b, int countB)
{
    if ((flags & ~kKnownFlags) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (a == nullptr || b == nullptr || countA < -1 || countB < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Options o{.ignoreCase = (flags & NORM_IGNORECASE) != 0,
                    .ignoreAccents = (flags & NORM_IGNORENONSPACE) != 0,
                    .ignoreSymbols = (flags & NORM_IGNORESYMBOLS) != 0};
    const size_t na = countA < 0 ? SIZE_MAX : static_cast<size_t>(countA);
    const size_t nb = countB < 0 ? SIZE_MAX : static_cast<size_t>(countB);
    return Compare(a, na, b, nb, o) + CSTR_EQUAL;
}

}  // extern "C"
