// Walkers over byte code that look at its field references and at the
// functions whose value does not follow from the record alone.
#include "code_ops.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

bool IsSpecialFunction(int f) {
    return f == 42 || f == 54 || (f >= kFirstSummaryFunction && f <= kLastSummaryFunction) || f == 78 || f == 85;
}

}  // namespace
}  // namespace expr

using namespace expr;

// The first match ends the walk with 1. The id sits two bytes into the op, behind the op byte and
// the type byte.
VLMR_EXPORT int exprUsesFld(const uint8_t* code, uint32_t fieldId) {
    if (!code) return 0;
    for (const uint8_t* p = code; *p != kOpEnd; p += OpLength(p))
        if (*p == kOpField && ReadCode<uint32_t>(p + 2) == fieldId) return 1;
    return 0;
}

VLMR_EXPORT int exprFindFld(uint8_t* code, ExprFieldRefFn callback, void* userData) {
    if (!code || !callback) return 0;
    for (uint8_t* p = code; *p != kOpEnd; p += OpLength(p)) {
        if (*p != kOpField) continue;
        // The callback gets a pointer into the code itself, at the type byte with the id one byte
        // further on, so it can rewrite the reference in place. A nonzero status ends the walk.
        const int status = callback(p + 1, userData);
        if (status != 0) return status;
    }
    return 0;
}

// Returns whichever comes first in code order: the number of a special function or a nonzero
// callback status. A null callback leaves just the search for functions.
VLMR_EXPORT int exprFindFldSpecial(uint8_t* code, ExprFieldRefFn callback, void* userData) {
    if (!code) return 0;
    for (uint8_t* p = code; *p != kOpEnd; p += OpLength(p)) {
        if (*p == kOpFunction) {
            const int f = ReadCode<uint16_t>(p + 1);
            if (IsSpecialFunction(f)) return f;
        } else if (*p == kOpField && callback) {
            const int status = callback(p + 1, userData);
            if (status != 0) return status;
        }
    }
    return 0;
}

VLMR_EXPORT int GetExprField(const uint8_t* code, uint32_t* fieldId) {
    if (!code) return kExprNotSupported;
    const uint8_t* p = code;
    if (*p == kOpCaseSensitive || *p == kOpCaseInsensitive) ++p;
    // A field op takes eight bytes, so p[8] is the op behind it; a field followed by anything but
    // the end is refused.
    if (p[0] != kOpField || p[8] != kOpEnd) return kExprNotSupported;
    if (fieldId) *fieldId = ReadCode<uint32_t>(p + 2);
    return kExprOk;
}
