// Comparison in the fixed 1252 order (see text_tables.cpp for the order).
#include <cstring>
#include <string_view>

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

std::string_view Counted(LPCSTR s, int count)
{
    if (s == nullptr)
        return {};
    if (count < 0)
        return std::string_view(s);
    const auto* end = static_cast<const char*>(std::memchr(s, '\0', static_cast<size_t>(count)));
    return std::string_view(s, end ? static_cast<size_t>(end - s) : static_cast<size_t>(count));
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Weights decide first over the whole strings; only then does case (lower
// before upper) at the first place the strings differ. The tables are fetched
// once per comparison; a common run of identical bytes is passed over at once
// (equal bytes have equal weights, case and skipping).
int Compare(std::string_view a, std::string_view b, const Options& o)
{
    const platform::detail::AnsiTables& tables = Ansi();
    const uint16_t* weights = o.ignoreAccents ? tables.primary.data() : tables.collation.data();
    const uint16_t* collation = tables.collation.data();
    const uint16_t* ctype = tables.ctype.data();
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const size_t na = a.size(), nb = b.size();
    size_t i = 0;
    const size_t common = na < nb ? na : nb;
    while (i < common && pa[i] == pb[i])
        ++i;
    size_t j = i;
    const auto skipped = [&](unsigned char c) {
        const uint16_t w = collation[c];
        return w >= platform::detail::kWeightSymbol && w < platform::detail::kWeightDigit;
    };
    int caseOrder = 0;
    for (;;) {
        if (o.ignoreSymbols) {
            while (i < na && skipped(pa[i]))
                ++i;
            while (j < nb && skipped(pb[j]))
                ++j;
        }
        if (i == na || j == nb)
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
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return o.ignoreCase ? 0 : caseOrder;
}

int CompareNullable(LPCSTR a, LPCSTR b, const Options& o)
{
    if (a == nullptr || b == nullptr)
        return (a != nullptr) - (b != nullptr);
    return Compare(Counted(a, -1), Counted(b, -1), o);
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
    return Compare(Counted(a, countA), Counted(b, countB), o) + CSTR_EQUAL;
}

}  // extern "C"
