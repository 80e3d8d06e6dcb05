// Key buffers of an expression list: evaluating a record into the shared key
// work buffer, comparing, converting between lists, the all-blank test.
#include <algorithm>
#include <cstring>
#include <string>

#include "code_ops.h"
#include "expr_state.h"
#include "expression_list.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Both limits must be passed before the buffer shrinks: one of 5000 bytes is cut for a 300-byte
// key but kept for a 4000-byte one, because 4000 is not below 5000 - 1024.
constexpr size_t kShrinkAbove = 2048;
constexpr size_t kShrinkSlack = 1024;

// Characters a text slot of `length` bytes holds besides its NUL.
uint32_t TextRoom(uint32_t length) { return length > 0 ? length - 1 : 0; }

// The room given for text leaves out the NUL, so a text part with a valueLength of 11 offers 10
// characters.
ConversionTarget TargetOf(const ListPart& part) {
    return {part.type, part.type == kValueText ? TextRoom(part.valueLength) : part.valueLength, 255};
}

// Makes the key work buffer hold at least `needed` bytes, growing it to at
// least `preferred`; new bytes are zeroed.
bool EnsureKeyRoom(size_t needed, size_t preferred) {
    // Growing can move the block, so an address taken from keyWork before this call must not be
    // used after it.
    WorkingAreas& areas = Areas();
    if (areas.keyWork && areas.keyWorkSize >= needed) return true;
    const size_t size = std::max(needed, preferred);
    void* block = areas.keyWork;
    if (dreallocGFixed(&block, static_cast<uint32_t>(size)) != kExprOk) return false;
    areas.keyWork = static_cast<uint8_t*>(block);
    areas.keyWorkSize = size;
    return true;
}

void ShrinkKeyWork(size_t used) {
    WorkingAreas& areas = Areas();
    // The first test also keeps the unsigned subtraction in the second from wrapping around.
    if (areas.keyWorkSize <= kShrinkAbove || used >= areas.keyWorkSize - kShrinkSlack) return;
    const size_t size = std::max(used, kKeyWorkInitialSize);
    void* block = areas.keyWork;
    if (dreallocGFixed(&block, static_cast<uint32_t>(size)) != kExprOk) return;
    areas.keyWork = static_cast<uint8_t*>(block);
    areas.keyWorkSize = size;
}

// Writes the value of one evaluated fixed-slot part after its flag byte; a
// value of another type than the part's is converted, failing which it is blank.
void StoreValue(const ListPart& part, const ExprResult& r, uint8_t* slot) {
    uint8_t* value = slot + 1;
    // Equal types other than text are copied raw. A value shorter than the slot leaves the rest at
    // zero, which is how exprEvalS prepared it.
    if (r.type == part.type && r.type != kValueText) {
        std::memcpy(value, r.value, std::min(part.valueLength, r.length));
        return;
    }
    // A text part of length 0 would otherwise get its NUL written over the flag byte of the next
    // part.
    if (part.valueLength == 0) return;
    if (r.type == kValueText && part.type == kValueText) {
        // Longer text is cut: 15 characters for a valueLength of 11 keep the first 10, and the NUL
        // takes the last byte.
        const uint32_t n = std::min(r.length, TextRoom(part.valueLength));
        std::memcpy(value, r.value, n);
        value[n] = '\0';
        return;
    }
    std::string text;
    const void* source = r.value;
    if (r.type == kValueText) {  // ConvertVal reads texts up to their NUL
        text.assign(static_cast<const char*>(r.value), r.length);
        source = text.c_str();
    }
    const ConversionTarget target = TargetOf(part);
    int error = 0;
    ConvertVal(r.type, 0, source, &target, &error, value);
    if (error) {
        // A failed conversion ends up like any other blank fixed slot, with the flag set and zero
        // bytes behind it.
        std::memset(value, 0, part.valueLength);
        slot[0] = kValueBlankFlag;
    }
}

// Evaluates one part at `position` of the key work buffer; the bytes it took
// come back in `used`.
int EvaluatePart(const ExpressionList* list, uint32_t i, size_t position, size_t keySize, ExprFieldFn callback,
                 void* user, size_t* used) {
    const ListPart part = PartAt(list, i);
    if (!EnsureKeyRoom(position + 1 + part.valueLength, keySize)) return kExprOutOfMemory;
    ExprResult r{};
    const int status = exprEval(PartCode(list, i), &r, callback, nullptr, user);
    if (status != kExprOk) return status;
    // A picture has no form in a key and counts as blank, and so does an empty text.
    const bool blank = r.blank || r.type == kValuePicture || (r.type == kValueText && r.length == 0);
    // Memo parts have no fixed size: a blank one takes 1 byte, "abc" takes 5 (flag, three
    // characters, NUL), and the next part starts right behind.
    if (part.type == kValueMemo) {
        if (blank) {
            Areas().keyWork[position] = kValueBlankFlag;
            *used = 1;
            return kExprOk;
        }
        // A non-blank value that is not text is not converted here; it becomes an empty memo.
        const uint32_t length = r.type == kValueText ? r.length : 0;
        if (!EnsureKeyRoom(position + length + 2, keySize)) return kExprOutOfMemory;
        uint8_t* slot = Areas().keyWork + position;
        slot[0] = 0;
        if (length) std::memcpy(slot + 1, r.value, length);
        slot[1 + length] = '\0';
        *used = length + 2;
        return kExprOk;
    }
    uint8_t* slot = Areas().keyWork + position;
    slot[0] = blank ? kValueBlankFlag : 0;
    if (!blank) StoreValue(part, r, slot);
    *used = part.valueLength + 1;
    return kExprOk;
}

}  // namespace
}  // namespace expr

using namespace expr;

// Lays the parts out one after another in the shared buffer and returns its address, so a key
// lasts only until the buffer is filled or resized again. If a part fails, its status is returned
// and `key` is not set. A null list gives an empty key.
VLMR_EXPORT int exprEvalS(const ExpressionList* list, ExprFieldFn fieldCallback, void* userData, uint8_t** key) {
    const size_t keySize = list ? exprSizeS(list) : 0;
    if (!EnsureKeyRoom(1, kKeyWorkInitialSize)) return kExprOutOfMemory;
    // The whole buffer is cleared because short values do not fill their slots, and bytes of an
    // earlier key would remain in them.
    std::memset(Areas().keyWork, 0, Areas().keyWorkSize);
    size_t position = 0;
    for (uint32_t i = 0; list && i < PartCount(list); ++i) {
        size_t used = 0;
        const int status = EvaluatePart(list, i, position, keySize, fieldCallback, userData, &used);
        if (status != kExprOk) return status;
        position += used;
    }
    // Shrinking can move the buffer, so it has to come before the address is handed out.
    ShrinkKeyWork(position);
    if (key) *key = Areas().keyWork;
    return kExprOk;
}

// The first part that differs decides, with the sign turned for a descending part. Without a list
// the keys count as equal.
VLMR_EXPORT int exprCmpValS(const void* keyA, const void* keyB, const ExpressionList* list) {
    if (!list) return 0;
    const auto* a = static_cast<const uint8_t*>(keyA);
    const auto* b = static_cast<const uint8_t*>(keyB);
    for (uint32_t i = 0; i < PartCount(list); ++i) {
        const ListPart part = PartAt(list, i);
        const int caseSensitive = PartCode(list, i)[0] == kOpCaseSensitive ? 1 : 0;
        const int order = CmpValues(a, b, part.type, caseSensitive);
        if (order != 0) return part.ascending ? order : -order;
        // Each key advances by its own part size, because memos in the two keys can differ in
        // length.
        a += PartKeyBytes(part, a);
        b += PartKeyBytes(part, b);
    }
    return 0;
}

// Parts are paired by position. A target part without a source part stays blank, and so does one
// whose conversion fails; the return value reports neither. The caller supplies a target large
// enough for all parts.
VLMR_EXPORT int exprConvertValS(const void* sourceKey, void* targetKey, const ExpressionList* sourceList,
                                const ExpressionList* targetList) {
    if (!targetList) return kExprOk;
    const auto* source = static_cast<const uint8_t*>(sourceKey);
    auto* target = static_cast<uint8_t*>(targetKey);
    const uint32_t shared = sourceList ? std::min(PartCount(sourceList), PartCount(targetList)) : 0;
    for (uint32_t i = 0; i < PartCount(targetList); ++i) {
        const ListPart to = PartAt(targetList, i);
        // A memo has no fixed slot to clear, so only its flag is set beforehand.
        if (to.type != kValueMemo) std::memset(target, 0, to.valueLength + 1);
        target[0] = kValueBlankFlag;
        if (i < shared) {
            const ListPart from = PartAt(sourceList, i);
            if (!(source[0] & kValueBlankFlag)) {
                const ConversionTarget conversion = TargetOf(to);
                int error = 0;
                ConvertVal(from.type, 0, source + 1, &conversion, &error, target + 1);
                target[0] = error ? kValueBlankFlag : 0;
            }
            source += PartKeyBytes(from, source);
        }
        // The step is measured on the part just written, since a memo's size depends on its
        // content.
        target += PartKeyBytes(to, target);
    }
    return kExprOk;
}

VLMR_EXPORT int exprIsBlankS(const ExpressionList* list, const void* key) {
    if (!list) return 1;
    const auto* k = static_cast<const uint8_t*>(key);
    for (uint32_t i = 0; i < PartCount(list); ++i) {
        const ListPart part = PartAt(list, i);
        // One part without the flag settles the answer; a list without parts counts as blank.
        if (!(k[0] & kValueBlankFlag)) return 0;
        k += PartKeyBytes(part, k);
    }
    return 1;
}
