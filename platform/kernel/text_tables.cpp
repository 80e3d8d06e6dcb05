#include "text_tables.h"

#include <string_view>

#include "platform/win_text.h"

// The case-insensitive order of code page 1252 (lstrcmpiA, CompareStringA).
// It goes into index files, so it is fixed here and never taken from the
// host locale. Each byte gets one weight; comparing two strings compares the
// weights byte by byte, and a string that ends first sorts first.
//   1. NUL.
//   2. Control characters and the five unassigned bytes, in byte order.
//   3. Space, no-break space, then the other punctuation and symbols: the
//      ASCII ones in byte order, then those of 0x80-0xBF in byte order.
//   4. Digits 0-9; a superscript digit follows its digit.
//   5. Letters A-Z. Upper and lower case weigh the same; the accented forms
//      of a letter follow it in the order listed in kLetterGroups (so
//      "e" < "é" < "f"). Ligatures follow their first letter (Æ after A, Œ
//      after O, ß after S).
//   6. Þ and µ, after Z.
// Nothing is ignored: hyphens and apostrophes weigh like other symbols, so
// two different keys never compare equal unless they differ only in case.

namespace platform::detail {
namespace {

// Upper-case (or caseless) members of each letter's group, plain letter first.
constexpr std::string_view kLetterGroups[] = {
    "A\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xAA", "B", "C\xC7", "D\xD0", "E\xC8\xC9\xCA\xCB", "F\x83", "G", "H",
    "I\xCC\xCD\xCE\xCF", "J", "K", "L", "M", "N\xD1", "O\xD2\xD3\xD4\xD5\xD6\xD8\x8C\xBA", "P", "Q", "R",
    "S\x8A\xDF", "T", "U\xD9\xDA\xDB\xDC", "V", "W", "X", "Y\xDD\x9F", "Z\x8E", "\xDE", "\xB5"};

constexpr std::string_view kDigitGroups[] = {"0", "1\xB9", "2\xB2", "3\xB3", "4", "5", "6", "7", "8", "9"};

constexpr bool IsUnassigned(unsigned c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

void FillCase(AnsiTables& t)
{
    for (unsigned c = 0; c < 256; ++c) {
        t.upper[c] = static_cast<unsigned char>(c);
        t.lower[c] = static_cast<unsigned char>(c);
    }
    auto pair = [&t](unsigned up, unsigned low) {
        t.upper[low] = static_cast<unsigned char>(up);
        t.lower[up] = static_cast<unsigned char>(low);
    };
    for (unsigned c = 'A'; c <= 'Z'; ++c)
        pair(c, c + 0x20);
    for (unsigned c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            pair(c, c + 0x20);
    pair(0x8A, 0x9A);  // Š š
    pair(0x8C, 0x9C);  // Œ œ
    pair(0x8E, 0x9E);  // Ž ž
    pair(0x9F, 0xFF);  // Ÿ ÿ
}

void FillClasses(AnsiTables& t)
{
    for (unsigned c = 0; c < 256; ++c) {
        uint16_t k = C1_DEFINED;
        if (c < 0x20 || c == 0x7F)
            k |= C1_CNTRL;
        else if (IsUnassigned(c))
            k = C1_CNTRL;
        else if (c == ' ' || c == 0xA0)
            k |= C1_SPACE | C1_BLANK;
        else if (c >= '0' && c <= '9')
            k |= C1_DIGIT | C1_XDIGIT;
        else
            k |= C1_PUNCT;  // letters are corrected below
        if (c >= 0x09 && c <= 0x0D)
            k |= C1_SPACE;
        if (c == 0x09)
            k |= C1_BLANK;
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
            k |= C1_XDIGIT;
        t.ctype[c] = k;
    }
    for (std::string_view group : kLetterGroups) {
        for (char ch : group) {
            const auto up = static_cast<unsigned char>(ch);
            const unsigned char low = t.lower[up];
            if (low != up) {
                t.ctype[up] = static_cast<uint16_t>((t.ctype[up] & C1_XDIGIT) | C1_DEFINED | C1_ALPHA | C1_UPPER);
                t.ctype[low] = static_cast<uint16_t>((t.ctype[low] & C1_XDIGIT) | C1_DEFINED | C1_ALPHA | C1_LOWER);
            } else {
                t.ctype[up] = C1_DEFINED | C1_ALPHA | C1_LOWER;  // ª º ß ƒ µ have no capital in 1252
            }
        }
    }
}

void SetWeight(AnsiTables& t, unsigned char c, uint16_t weight, uint16_t primary)
{
    t.collation[c] = weight;
    t.primary[c] = primary;
    t.collation[t.lower[c]] = weight;
    t.primary[t.lower[c]] = primary;
}

void FillCollation(AnsiTables& t)
{
    for (unsigned c = 0; c < 256; ++c) {
        uint16_t w = 0;
        if (c == 0)
            w = 0;
        else if (c < 0x20 || c == 0x7F || IsUnassigned(c))
            w = kWeightControl + c;
        else if (c == 0xA0)
            w = kWeightSymbol + 2 * 0x20 + 1;  // right after space
        else if (c < 0x80)
            w = kWeightSymbol + 2 * c;
        else
            w = kWeightSymbol + 0x100 + c;
        t.collation[c] = w;
        t.primary[c] = w;
    }
    for (size_t d = 0; d < std::size(kDigitGroups); ++d)
        for (size_t v = 0; v < kDigitGroups[d].size(); ++v)
            SetWeight(t, static_cast<unsigned char>(kDigitGroups[d][v]), static_cast<uint16_t>(kWeightDigit + d * 16 + v),
                      static_cast<uint16_t>(kWeightDigit + d * 16));
    for (size_t g = 0; g < std::size(kLetterGroups); ++g)
        for (size_t v = 0; v < kLetterGroups[g].size(); ++v)
            SetWeight(t, static_cast<unsigned char>(kLetterGroups[g][v]), static_cast<uint16_t>(kWeightLetter + g * 32 + v),
                      static_cast<uint16_t>(kWeightLetter + g * 32));
}

// The plain ASCII letter an accented letter is written as where a code page
// lacks it; ligatures and letters without a plain form have none.
void FillBase(AnsiTables& t)
{
    t.base.fill(0);
    for (size_t g = 0; g < 26; ++g) {
        const auto plain = static_cast<unsigned char>(kLetterGroups[g][0]);
        for (char ch : kLetterGroups[g].substr(1)) {
            const auto up = static_cast<unsigned char>(ch);
            if (up == 0xC6 || up == 0x8C || up == 0xDF)  // Æ Œ ß
                continue;
            const bool caseless = t.lower[up] == up;
            t.base[up] = caseless ? t.lower[plain] : plain;
            if (!caseless)
                t.base[t.lower[up]] = t.lower[plain];
        }
    }
}

AnsiTables Build()
{
    AnsiTables t{};
    FillCase(t);
    FillClasses(t);
    FillCollation(t);
    FillBase(t);
    return t;
}

}  // namespace

const AnsiTables& Ansi()
{
    static const AnsiTables tables = Build();
    return tables;
}

}  // namespace platform::detail
