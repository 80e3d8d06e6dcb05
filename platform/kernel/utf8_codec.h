// UTF-8 encoding and decoding shared by the kernel's text conversions.
#pragma once

#include <string>
#include <string_view>

namespace platform::detail {

// The limits follow the payload that one, two, three or four bytes can hold: 7, 11, 16 or 21 bits.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
inline void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One UTF-8 sequence at `pos`; false (pos moved past one byte) when malformed:
// truncated, overlong, a surrogate or beyond U+10FFFF.
inline bool DecodeUtf8(std::string_view s, size_t& pos, char32_t& cp)
{
    // `pos` must be below `s.size()` on entry, since the lead byte is read without a check.
    const auto lead = static_cast<unsigned char>(s[pos]);
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || pos + extra >= s.size()) {
        ++pos;
        return false;
    }
    // Drops the length marker from the lead byte: with two extra bytes the mask is 0x3F >> 2 =
    // 0x0F, four payload bits.
    cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto c = static_cast<unsigned char>(s[pos + i]);
        if ((c & 0xC0) != 0x80) {
            // Moving one byte, not the whole sequence, lets the byte that broke it start the next
            // one.
            ++pos;
            return false;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest value that needs each length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return false;
    }
    pos += extra + 1;
    return true;
}

}  // namespace platform::detail
