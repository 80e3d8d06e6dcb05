// Field values of Paradox records: the two byte orders, the stored form of
// every field type, blanks and the time text of time columns kept in alpha
// fields. Header words and block links are little-endian (bytes::Get16 and
// friends); values inside records and index entries are in key order
// (big-endian with the sign bit inverted) so that stored keys compare as
// unsigned bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_order.h"

namespace lqpdx {

// Key-order integers: big-endian with the most significant bit inverted.
inline uint16_t GetKeyInt16(const uint8_t* p) { return static_cast<uint16_t>(bytes::GetBE16(p) ^ 0x8000u); }
inline int32_t GetKeyInt32(const uint8_t* p) { return static_cast<int32_t>(bytes::GetBE32(p) ^ 0x80000000u); }
inline void PutKeyInt16(uint32_t v, uint8_t* p) { bytes::PutBE16(p, (v ^ 0x8000u) & 0xFFFFu); }
inline void PutKeyInt32(int32_t v, uint8_t* p) { bytes::PutBE32(p, static_cast<uint32_t>(v) ^ 0x80000000u); }

// Key-order number: big-endian IEEE double, sign bit set for positive values,
// all bits inverted for negative ones.
void PutKeyDouble(double v, uint8_t* p);
double GetKeyDouble(const uint8_t* p);

// Number and money fields (8 bytes). With `blank` the field becomes eight zero
// bytes; a zero written as a value is 80 00 ... 00. Reading eight zero bytes
// gives 0 and sets *wasBlank.
void PutNumberField(double v, uint8_t* p, bool blank = false);
double GetNumberField(const uint8_t* p, bool* wasBlank = nullptr);

// Short fields (2 bytes). -32768 has the blank form 00 00 and cannot be
// stored: PutShortField refuses it (false) and leaves the field untouched.
bool PutShortField(int v, uint8_t* p, bool blank = false);
int GetShortField(const uint8_t* p, bool* wasBlank = nullptr);

// Alpha fields: at most `width` bytes, the rest of the field zero; reading
// gives at most `width` bytes, stopping at the first zero byte.
void PutTextField(const std::string& text, size_t width, uint8_t* p);
std::string GetTextField(const uint8_t* p, size_t width);

// Alpha values between the engine's ANSI text and the table's code page:
// the OEM page `oemPage` (437 or 850; 0 or another: the chosen OEM page)
// unless the table marks its text as ANSI. Characters without an OEM
// equivalent do not survive the round trip.
void PutAlphaValue(const std::string& text, size_t width, bool ansiTable, uint8_t* p, unsigned oemPage = 0);
std::string GetAlphaValue(const uint8_t* p, size_t width, bool ansiTable, unsigned oemPage = 0);

// Time columns kept in alpha fields of width 8: "HHMMSSCC" from hundredths of
// a second (hours above 23 written as 23) and back.
std::string FormatTimeText(uint32_t hundredths);
uint32_t ParseTimeText(const std::string& text);

// The types the record conversions do not map to engine values, decoded at
// their own stored widths. Each returns false for a blank (all-zero) field.
bool GetLongField(const uint8_t* p, int32_t* v);           // I, 4 bytes key order
void PutLongField(int32_t v, uint8_t* p);
bool GetAutoIncField(const uint8_t* p, int32_t* v);        // +, counter in the first 4 bytes
void PutAutoIncField(int32_t v, uint8_t* p, size_t width);
bool GetLogicalField(const uint8_t* p, bool* v);           // L, 0x80 false, 0x81 true
void PutLogicalField(bool v, uint8_t* p);
bool GetTimeField(const uint8_t* p, int32_t* ms);          // T, milliseconds since midnight
void PutTimeField(int32_t ms, uint8_t* p);
bool GetTimestampField(const uint8_t* p, double* ms);      // @, key-order double of milliseconds
// #: 17 bytes; the decimal text with `decimals` places ("-12.50"), or false
// for a blank field or nibbles that are not digits.
bool GetBcdField(const uint8_t* p, std::string* text);
// Y: raw bytes; false when every byte is zero.
bool GetBytesField(const uint8_t* p, size_t width, std::string* v);

}  // namespace lqpdx
