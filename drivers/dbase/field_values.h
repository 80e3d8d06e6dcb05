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

// The character set of a table's stored text: 0 for ANSI (no conversion),
// else the OEM code page the text is converted from and to.
uint32_t TextCodePage(const DbfTable& t);

// Converts the bytes of field `f` (within an image of record length bytes).
// A nonzero `oemPage` converts text from that OEM code page.
FieldValue DbfFieldToValue(const DbfField& f, const uint8_t* fieldBytes, uint32_t oemPage);

// Room for one converted value on the way into a record buffer.
struct FieldScratch {
    double number = 0;
    uint32_t word = 0;
    int16_t boolean = 0;
    char text[256];            // filled up to its NUL before use
    std::string wide;          // text or raw bytes that do not fit `text`
};

// Converts the bytes of field `f` into `scratch` and returns a pointer to the
// value as a record buffer takes it, or null for a blank field. Same values
// as DbfFieldToValue, without a string per field.
const void* DbfFieldValuePointer(const DbfField& f, const uint8_t* fieldBytes, uint32_t oemPage, FieldScratch* scratch);

// Writes a value into the field's bytes (blank-filled first). A null value
// leaves the field blank; a nonzero `oemPage` converts text to that OEM code page.
void ValueToDbfField(const DbfField& f, const void* value, uint32_t oemPage, uint8_t* fieldBytes);

}  // namespace lqdbf
