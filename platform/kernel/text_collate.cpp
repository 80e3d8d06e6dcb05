// Comparison in the fixed 1252 order (see text_tables.cpp for the order).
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
    std::string_view text(s, count < 0 ? std::char_traits<char>::length(s) : static_cast<size_t>(count));
    return text.substr(0, text.find('\0'));
}

bool Skipped(unsigned char c, const Options& o)
{
    const uint16_t w = Ansi().collation[c];
    return o.ignoreSymbols && w >= platform::detail::kWeightSymbol && w < platform::detail::kWeightDigit;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Weights decide first over the whole strings; only then does case (lower
// before upper) at the first place the strings differ.
int Compare(std::string_view a, std::string_view b, const Options& o)
{
    const auto& weights = o.ignoreAccents ? Ansi().primary : Ansi().collation;
    int caseOrder = 0;
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && Skipped(static_cast<unsigned char>(a[i]), o))
            ++i;
        while (j < b.size() && Skipped(static_cast<unsigned char>(b[j]), o))
            ++j;
        if (i == a.size() || j == b.size())
            break;
        const auto ca = static_cast<unsigned char>(a[i++]);
        const auto cb = static_cast<unsigned char>(b[j++]);
        if (weights[ca] != weights[cb])
            return Sign(weights[ca] - weights[cb]);
        const bool upperA = (Ansi().ctype[ca] & C1_UPPER) != 0;
        if (caseOrder == 0 && upperA != ((Ansi().ctype[cb] & C1_UPPER) != 0))
            caseOrder = upperA ? 1 : -1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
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
