// Field conversions of a restructure: which kind of conversion a change of
// value type takes, and the conversion of one field's stored bytes.
#pragma once

#include <cstdint>
#include <string>

#include "dbf_table.h"

namespace lqdbf {

enum ConversionKind : uint32_t {
    kConvCopy = 0,
    kConvFreeMemo = 1,
    kConvNumberText = 2,
    kConvNumberToDate = 3,
    kConvNumberToTime = 4,
    kConvTextToDate = 5,
    kConvTextToTime = 6,
    kConvTimeToNumber = 7,
    kConvDateToNumber = 8,
    kConvTimeToText = 9,
    kConvDateToText = 10,
    kConvNumberToBoolean = 11,
    kConvTextToBoolean = 12,
    kConvBooleanToNumber = 13,
    kConvBooleanToText = 14,
    kConvMemoToText = 15,
    kConvTextToMemo = 16,
    kConvNumberToMemo = 17,
    kConvDateToMemo = 18,
    kConvTimeToMemo = 19,
    kConvBooleanToMemo = 20,
    kConvMemoToNumber = 22,
    kConvMemoToDate = 25,
    kConvMemoToTime = 26,
    kConvMemoToBoolean = 32,
    kConvNone = 0xFFFF,   // the new field stays blank
};

// The longest text a conversion reads from or writes into a memo value.
inline constexpr uint32_t kConvMemoTextLimit = 255;

// The conversion from one value type to another (the same type: kConvCopy).
uint32_t ConversionKindFor(uint32_t oldType, uint32_t newType);
// Reads its input from a memo value's text.
bool ReadsMemoText(uint32_t kind);
// Writes its result as a new memo value.
bool WritesMemoText(uint32_t kind);

// Converts one value. `in` is the old field's stored bytes (`inWidth` of
// them; for kinds that read a memo value, its text). The new field's bytes
// are blank-filled and then written; a kind that makes a memo value leaves
// the field alone and puts the value's text in *memoText instead.
void ConvertField(uint32_t kind, const DbfField& from, const uint8_t* in, uint32_t inWidth, const DbfField& to,
                  uint8_t* out, std::string* memoText);

}  // namespace lqdbf
