// Ordering of two values of one type, as finds, sorts and indexes need it:
// blanks first, numbers with a small tolerance, text by the locale or, when
// case matters, byte by byte in the OEM code page.
#include <cstring>
#include <new>
#include <string>

#include "platform/win_text.h"
#include "vlmrexpr.h"

namespace {

int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

template <typename T>
T Read(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int CompareOemBytes(const char* a, const char* b) {
    try {
        std::string oemA(a), oemB(b);
        CharToOemBuffA(oemA.data(), oemA.data(), static_cast<DWORD>(oemA.size()));
        CharToOemBuffA(oemB.data(), oemB.data(), static_cast<DWORD>(oemB.size()));
        return SignOf(std::strcmp(oemA.c_str(), oemB.c_str()));  // strcmp compares as unsigned char
    } catch (const std::bad_alloc&) {
        return 0;  // no memory for the copies: the texts count as equal
    }
}

int CompareValueBytes(const void* a, const void* b, uint32_t type, bool caseSensitive) {
    switch (type) {
        case kValueNumber: {
            double d = Read<double>(a) - Read<double>(b);
            return d < -1e-10 ? -1 : (d > 1e-10 ? 1 : 0);
        }
        case kValueText: {
            const char* ta = static_cast<const char*>(a);
            const char* tb = static_cast<const char*>(b);
            return caseSensitive ? CompareOemBytes(ta, tb) : SignOf(lstrcmpiA(ta, tb));
        }
        case kValueDate:
        case kValueTime: {
            uint32_t ua = Read<uint32_t>(a), ub = Read<uint32_t>(b);
            return ua < ub ? -1 : (ua > ub ? 1 : 0);
        }
        case kValueBoolean: {
            bool ba = Read<int16_t>(a) != 0, bb = Read<int16_t>(b) != 0;
            return ba == bb ? 0 : (ba ? 1 : -1);
        }
        default:
            return 0;  // memo, picture and unknown types compare equal
    }
}

}  // namespace

VLMR_EXPORT int CmpValues2(const void* a, int blankA, const void* b, int blankB, uint32_t type, int caseSensitive) {
    if (blankA || blankB) return (blankA && blankB) ? 0 : (blankA ? -1 : 1);
    return CompareValueBytes(a, b, type, caseSensitive != 0);
}

VLMR_EXPORT int CmpValues(const void* a, const void* b, uint32_t type, int caseSensitive) {
    const auto* fa = static_cast<const uint8_t*>(a);
    const auto* fb = static_cast<const uint8_t*>(b);
    return CmpValues2(fa + 1, fa[0] & kValueBlankFlag, fb + 1, fb[0] & kValueBlankFlag, type, caseSensitive);
}
