// Field text of a record image to engine values and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbf_table.h"

namespace lqdbf {

// The value of one field as the engine stores it in a record buffer.
struct FieldValue {
    bool blank = true;
    double number = 0;
    uint32_t word = 0;         // date, time, memo block
    int16_t boolean = 0;
    std::string text;          // text (ANSI after conversion) or raw bytes
};

// Reads a decimal number of a field of width `width`; *blank tells a field
// without digits (a lone "0" is a value).
double ParseDbfNumber(const uint8_t* text, uint32_t width, uint32_t decimals, bool* blank);

// Writes `value` right-aligned into `width` bytes for engine length L and d
// decimals (width = L + d + 1 with decimals, else L); "*" fill when it does not fit.
void FormatDbfNumber(double value, uint32_t engineLength, uint32_t decimals, char* out);

// Engine length of a number field stored with this width and decimals.
uint32_t NumberEngineLength(uint32_t width, uint32_t decimals);

// Converts the bytes of field `f` (within an image of record length bytes).
// `oemText` converts text from the OEM character set.
FieldValue DbfFieldToValue(const DbfField& f, const uint8_t* fieldBytes, bool oemText);

// Writes a value into the field's bytes (blank-filled first). A null value
// leaves the field blank.
void ValueToDbfField(const DbfField& f, const void* value, bool oemText, uint8_t* fieldBytes);

}  // namespace lqdbf
