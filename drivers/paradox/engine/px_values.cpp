/*
 * Converts field values to and from the bytes stored in a record. Numbers go through a key form
 * whose plain byte order matches their numeric order, which lets the tree code compare stored keys
 * directly. A field of only zero bytes is blank, so the numeric readers test for that before
 * decoding, and those returning false then leave the output untouched. Text is padded with zeros
 * and, unless the table is ANSI, converted to and from an OEM code page on the way.
 */
#include "px_values.h"

#include <cstdio>
#include <cstring>

#include "platform/win_text.h"

namespace lqpdx {

namespace {

bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Stops at the first non-digit or the end of the text, so "7" gives 7 and an empty position gives
// 0.
uint32_t TwoDigits(const std::string& text, size_t at) {
    uint32_t v = 0;
    for (size_t i = at; i < at + 2 && i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') break;
        v = v * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return v;
}

}  // namespace

void PutKeyDouble(double v, uint8_t* p) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Positive values get the top bit set and negative ones are fully inverted, so larger
    // negatives sort lower. 1.0 becomes BFF0 followed by zeros, and -1.0 becomes 400F followed by
    // ones.
    bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    bytes::PutBE64(p, bits);
}

double GetKeyDouble(const uint8_t* p) {
    uint64_t bits = bytes::GetBE64(p);
    // A set top bit marks a value stored as positive, the reverse of the sign bit in a double.
    bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void PutNumberField(double v, uint8_t* p, bool blank) {
    if (blank) {
        std::memset(p, 0, 8);
        return;
    }
    PutKeyDouble(v, p);
}

double GetNumberField(const uint8_t* p, bool* wasBlank) {
    // A stored 0.0 has its top bit set, so it is not mistaken for a blank.
    const bool blank = AllZero(p, 8);
    if (wasBlank) *wasBlank = blank;
    return blank ? 0.0 : GetKeyDouble(p);
}

bool PutShortField(int v, uint8_t* p, bool blank) {
    if (blank) {
        p[0] = p[1] = 0;
        return true;
    }
    // -32768 is refused although it fits 16 bits; the field is then left unchanged.
    if (v < -32767 || v > 32767) return false;
    PutKeyInt16(static_cast<uint32_t>(v), p);
    return true;
}

int GetShortField(const uint8_t* p, bool* wasBlank) {
    const bool blank = p[0] == 0 && p[1] == 0;
    if (wasBlank) *wasBlank = blank;
    return blank ? 0 : static_cast<int16_t>(GetKeyInt16(p));
}

void PutTextField(const std::string& text, size_t width, uint8_t* p) {
    // Longer text is cut, and text that fills the width has no closing zero, so GetTextField also
    // stops at the width.
    const size_t n = text.size() < width ? text.size() : width;
    std::memcpy(p, text.data(), n);
    std::memset(p + n, 0, width - n);
}

std::string GetTextField(const uint8_t* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

void PutAlphaValue(const std::string& text, size_t width, bool ansiTable, uint8_t* p, unsigned oemPage) {
    if (ansiTable || text.empty()) {
        PutTextField(text, width, p);
        return;
    }
    // The conversion keeps the length, so cutting to the width can follow it.
    std::string oem(text.size(), '\0');
    platform::AnsiToOemPage(text.data(), oem.data(), text.size(), oemPage);
    PutTextField(oem, width, p);
}

std::string GetAlphaValue(const uint8_t* p, size_t width, bool ansiTable, unsigned oemPage) {
    std::string text = GetTextField(p, width);
    if (!ansiTable && !text.empty()) platform::OemPageToAnsi(text.data(), text.data(), text.size(), oemPage);
    return text;
}

std::string FormatTimeText(uint32_t hundredths) {
    // Hours are capped, while the other parts wrap: 4530050 gives "12350050", that is 12:35:00 and
    // 50 hundredths.
    uint32_t hours = hundredths / 360000;
    if (hours > 23) hours = 23;
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%02u%02u", hours, hundredths / 6000 % 60, hundredths / 100 % 60,
                  hundredths % 100);
    return text;
}

uint32_t ParseTimeText(const std::string& text) {
    // Missing parts count as zero, so "1230" gives 4320000 + 180000 = 4500000. Parts are not range
    // checked.
    return TwoDigits(text, 0) * 360000 + TwoDigits(text, 2) * 6000 + TwoDigits(text, 4) * 100 + TwoDigits(text, 6);
}

bool GetLongField(const uint8_t* p, int32_t* v) {
    if (AllZero(p, 4)) return false;
    *v = GetKeyInt32(p);
    return true;
}

void PutLongField(int32_t v, uint8_t* p) { PutKeyInt32(v, p); }

bool GetAutoIncField(const uint8_t* p, int32_t* v) { return GetLongField(p, v); }

void PutAutoIncField(int32_t v, uint8_t* p, size_t width) {
    // The number takes only four bytes; the rest of a wider field must not keep old data.
    std::memset(p, 0, width);
    PutKeyInt32(v, p);
}

bool GetLogicalField(const uint8_t* p, bool* v) {
    // Zero is blank, so false needs its own byte: 0x80 reads as false and 0x81 as true.
    if (p[0] == 0) return false;
    *v = (p[0] & 0x7F) != 0;
    return true;
}

void PutLogicalField(bool v, uint8_t* p) { p[0] = v ? 0x81 : 0x80; }

bool GetTimeField(const uint8_t* p, int32_t* ms) { return GetLongField(p, ms); }
void PutTimeField(int32_t ms, uint8_t* p) { PutKeyInt32(ms, p); }

bool GetTimestampField(const uint8_t* p, double* ms) {
    if (AllZero(p, 8)) return false;
    *ms = GetKeyDouble(p);
    return true;
}

bool GetBcdField(const uint8_t* p, std::string* text) {
    constexpr size_t kWidth = 17;
    if (AllZero(p, kWidth)) return false;
    // Byte 0: sign bit (set for positive values) and the number of decimal
    // places; then 32 digit nibbles, inverted for a negative value.
    uint8_t b[kWidth];
    const bool negative = (p[0] & 0x80) == 0;
    b[0] = p[0];
    for (size_t i = 1; i < kWidth; ++i) b[i] = negative ? static_cast<uint8_t>(~p[i]) : p[i];
    const int decimals = b[0] & 0x3F;
    // More places than the 32 digits would make the substring lengths below wrap around.
    if (decimals > 32) return false;
    std::string digits;
    for (int n = 0; n < 32; ++n) {
        const int nibble = (n % 2 == 0) ? b[1 + n / 2] >> 4 : b[1 + n / 2] & 0x0F;
        // A nibble above 9 is no decimal digit, so the whole field is refused.
        if (nibble > 9) return false;
        digits.push_back(static_cast<char>('0' + nibble));
    }
    // Digits ending in 12345 with 2 places split into 123 and 45, giving "123.45". Leading zeros
    // go, but one stays when the whole part is zero; trailing decimals are kept.
    std::string whole = digits.substr(0, 32 - decimals);
    const size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    std::string out = negative ? "-" : "";
    out += whole;
    if (decimals > 0) out += "." + digits.substr(32 - decimals);
    *text = out;
    return true;
}

bool GetBytesField(const uint8_t* p, size_t width, std::string* v) {
    if (AllZero(p, width)) return false;
    // The full width is copied, zero bytes included, since binary data has no terminator.
    v->assign(reinterpret_cast<const char*>(p), width);
    return true;
}

}  // namespace lqpdx
