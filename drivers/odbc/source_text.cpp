// UTF-8 <-> 1252 at the data-source edge, lossy only on the way in.
#include "source_text.h"

#include "platform/text_edge.h"

namespace lqodbc {
namespace {

// The 1252 byte of a code point, or 0 when it has none.
unsigned char AnsiByteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (unsigned b = 0x80; b < 0xA0; ++b)
        if (cp != 0xFFFD && platform::AnsiToCodePoint(static_cast<unsigned char>(b)) == cp)
            return static_cast<unsigned char>(b);
    return 0;
}

// Decodes one UTF-8 sequence at `i`; false for a malformed one (one byte is
// then consumed).
bool NextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
        ++i;
        return false;
    }
    cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    i += static_cast<size_t>(extra) + 1;
    return cp >= kLeast[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

}  // namespace

std::string SourceTextFromAnsi(std::string_view ansi, SourceEncoding encoding) {
    return encoding == SourceEncoding::kAnsi ? std::string(ansi) : platform::AnsiToUtf8(ansi);
}

std::string AnsiFromSourceText(std::string_view text, SourceEncoding encoding, int* unmapped) {
    if (encoding == SourceEncoding::kAnsi) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const bool wellFormed = NextCodePoint(text, i, cp);
        const unsigned char b = wellFormed ? AnsiByteOf(cp) : 0;
        if (wellFormed && (b != 0 || cp == 0)) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back('?');
            if (unmapped) ++*unmapped;
        }
    }
    return out;
}

}  // namespace lqodbc
