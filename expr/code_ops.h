// Operations of expression byte code and how far each one reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace expr {

// These values are the bytes found in expression code, so existing ones must keep their numbers. A
// new operation with operand bytes also needs a case in OpLength, which otherwise counts it as 1
// byte.
enum CodeOp : uint8_t {
    kOpEnd = 0,
    kOpLess = 1,
    kOpGreater = 2,
    kOpLessEqual = 3,
    kOpGreaterEqual = 4,
    kOpNot = 5,
    kOpAnd = 6,
    kOpOr = 7,
    kOpEqual = 8,
    kOpNotEqual = 9,
    kOpAdd = 10,
    kOpSubtract = 11,
    kOpMultiply = 12,
    kOpDivide = 13,
    kOpNegate = 14,
    kOpFunction = 15,
    kOpNumber = 16,
    kOpText = 17,
    kOpParentheses = 18,
    kOpNextArgument = 19,
    kOpNoArguments = 20,
    kOpField = 21,
    kOpSkip = 22,
    kOpNumberFormat = 23,
    kOpCaseSensitive = 24,
    kOpCaseInsensitive = 25,
    kOpDateFormat = 26,
    kOpDate = 27,
    kOpTime = 28,
};

inline constexpr int kFunctionDateFormat = 17;
inline constexpr int kFunctionNumberFormat = 84;
inline constexpr int kFirstSummaryFunction = 61;
inline constexpr int kLastSummaryFunction = 68;

// Operands follow a one-byte operation and are often unaligned, so they are copied instead of read
// through a cast pointer. The bytes are taken in the machine's own order.
template <typename T>
T ReadCode(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The counterpart of ReadCode; the caller makes sure that sizeof(T) bytes fit at "p".
template <typename T>
void WriteCode(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

bool IsSummaryFunction(int function);
// Bytes of the operation at `op` (op 0 counts 1).
size_t OpLength(const uint8_t* op);

}  // namespace expr
