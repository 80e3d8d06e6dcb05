// Conversion of one value into the type, length and decimals of a target
// field: the one place where every pair of value types is decided.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "vlmrexpr.h"

namespace {

template <typename T>
T ReadRaw(const void* p) {
    // Copying the bytes puts no alignment demand on the source address.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Write(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

bool IsTextLike(uint32_t type) { return type == kValueText || type == kValueMemo; }

// Numbers into u32 day numbers and times: capped, negatives as 0, truncated.
uint32_t ClampedWord(double v, double cap) {
    // Written as a negated test so that NaN also ends up as 0 and never reaches the cast to an
    // unsigned integer, which has no defined result for it.
    if (!(v > 0)) return 0;
    return static_cast<uint32_t>(std::min(v, cap));
}

// For texts, the target's length and decimals steer the parsing. The destination is written only
// once the value is known to be good.
bool ToNumber(uint32_t type, const void* src, const ConversionTarget& t, void* dst) {
    double v;
    int error = 0;
    switch (type) {
        case kValueNumber: v = ReadRaw<double>(src); break;
        case kValueText:
        case kValueMemo:
            v = atodouble(static_cast<const char*>(src), static_cast<int>(t.length), static_cast<int>(t.decimals), &error);
            break;
        case kValueDate:
        case kValueTime: v = ReadRaw<uint32_t>(src); break;
        case kValueBoolean: v = ReadRaw<int16_t>(src) != 0 ? 1 : 0; break;
        default: return false;
    }
    if (error) return false;
    Write(dst, v);
    return true;
}

// The target length counts characters without the closing NUL, so a text destination needs length
// + 1 bytes.
bool ToText(uint32_t type, const void* src, const ConversionTarget& t, void* dst) {
    char* out = static_cast<char*>(dst);
    // The cap keeps the sum within int: a length of 0xFFFFFFFF gives a size of 0x7FFFFFFF instead
    // of overflowing.
    const int size = static_cast<int>(std::min<uint32_t>(t.length, 0x7FFFFFFE)) + 1;
    int error = 0;
    switch (type) {
        case kValueNumber: doubletoa(ReadRaw<double>(src), size, out); break;
        case kValueText:
        case kValueMemo: {
            const char* text = static_cast<const char*>(src);
            // Text targets cut the source: "ABCDEF" with length 4 becomes "ABCD". Memo targets
            // ignore the length, so their destination must have room for the whole source and its
            // NUL.
            size_t n = t.type == kValueMemo ? std::strlen(text) : strnlen(text, t.length);
            std::memcpy(out, text, n);
            out[n] = '\0';
            break;
        }
        // The last argument forces a four-digit year whatever the settings say. A date such as
        // 12/31/2024 takes 10 characters, and with a shorter target length the conversion fails.
        case kValueDate: datetoa(ReadRaw<uint32_t>(src), size, out, &error, 1); break;
        case kValueTime: timetoa(ReadRaw<uint32_t>(src), size, 3, out, &error); break;
        case kValueBoolean:
            if (t.length == 0) return false;
            booltoa(ReadRaw<int16_t>(src), out, size);
            break;
        default: return false;
    }
    return error == 0;
}

// Accepts numbers, texts and the target's own type. Dates and times do not convert into each
// other, and booleans are refused.
bool ToDateOrTime(uint32_t type, const void* src, uint32_t targetType, void* dst) {
    const bool date = targetType == kValueDate;
    uint32_t v;
    int error = 0;
    if (type == kValueNumber) {
        // A number of 5000000.7 becomes 3000000 as a date, and 12.9 becomes 12.
        v = ClampedWord(ReadRaw<double>(src), date ? 3000000.0 : 8639999.0);
    } else if (IsTextLike(type)) {
        v = date ? atodate(static_cast<const char*>(src), &error) : atotime(static_cast<const char*>(src), &error);
    } else if (type == targetType) {
        v = ReadRaw<uint32_t>(src);
    } else {
        return false;
    }
    if (error) return false;
    Write(dst, v);
    return true;
}

bool ToBooleanRaw(uint32_t type, const void* src, void* dst) {
    int16_t v;
    switch (type) {
        // Uses the same 1e-10 limit as the number comparisons, so a number that compares equal to
        // 0 is false.
        case kValueNumber: v = std::fabs(ReadRaw<double>(src)) > 1e-10 ? 1 : 0; break;
        case kValueText:
        case kValueMemo: v = atobool(static_cast<const char*>(src)) ? 1 : 0; break;
        case kValueDate:
        case kValueTime: v = ReadRaw<uint32_t>(src) != 0 ? 1 : 0; break;
        // A boolean keeps its stored word; it is not reduced to 1 as the other sources are.
        case kValueBoolean: v = ReadRaw<int16_t>(src); break;
        default: return false;
    }
    Write(dst, v);
    return true;
}

bool ConvertRaw(uint32_t type, const void* src, const ConversionTarget& t, void* dst) {
    if (type == kValuePicture) return false;
    switch (t.type) {
        case kValueNumber: return ToNumber(type, src, t, dst);
        case kValueText:
        case kValueMemo: return ToText(type, src, t, dst);
        case kValueDate:
        case kValueTime: return ToDateOrTime(type, src, t.type, dst);
        case kValueBoolean: return ToBooleanRaw(type, src, dst);
        default: return false;
    }
}

}  // namespace

// The return value is 0 in all cases; only *error tells whether the conversion worked. A blank
// source counts as an error, so callers handle blanks themselves. The pointer tests come before
// ConvertRaw, which dereferences them. After an error a text destination may already have been
// written to.
VLMR_EXPORT int ConvertVal(uint32_t sourceType, int sourceBlank, const void* source, const ConversionTarget* target,
                           int* error, void* destination) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = (sourceBlank || !source || !target || !destination || !ConvertRaw(sourceType, source, *target, destination))
                 ? 1
                 : 0;
    return 0;
}
