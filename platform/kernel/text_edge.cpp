/*
 * Converts text between code page 1252 and UTF-8, one code point at a time. Both directions share
 * kHighControls for bytes 0x80-0x9F; the other bytes equal their code points. Going to UTF-8
 * cannot fail, because an unassigned byte becomes U+FFFD. Going back is all or nothing: one
 * malformed sequence or one character without a 1252 byte refuses the whole text.
 */
#include "platform/text_edge.h"

#include <array>

#include "utf8_codec.h"

namespace {

using platform::detail::AppendUtf8;
using platform::detail::DecodeUtf8;

// 0x80-0x9F differ from Latin-1; 0 marks the five bytes 1252 leaves unassigned.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool CodePointToAnsi(char32_t cp, char& out)
{
    // Code points U+0080-U+009F fail here and match nothing in the table either, so U+0085 is
    // refused.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        out = static_cast<char>(cp);
        return true;
    }
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == cp) {
            out = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace

namespace platform {

char32_t AnsiToCodePoint(unsigned char c)
{
    if (c < 0x80 || c >= 0xA0)
        return c;
    const char16_t mapped = kHighControls[c - 0x80];
    return mapped ? mapped : 0xFFFD;
}

std::string AnsiToUtf8(std::string_view ansi)
{
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi)
        AppendUtf8(out, AnsiToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

bool Utf8ToAnsi(std::string_view utf8, std::string& out)
{
    // Built apart from out, which keeps its old content on failure.
    std::string result;
    result.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        char ansi = 0;
        if (!DecodeUtf8(utf8, pos, cp) || !CodePointToAnsi(cp, ansi))
            return false;
        result += ansi;
    }
    out = std::move(result);
    return true;
}

}  // namespace platform
