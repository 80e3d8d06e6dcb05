// ANSI (1252) <-> OEM (437 or 850), from the published code page charts.
#include "text_oem.h"

#include <atomic>
#include <cstring>

#include "platform/text_edge.h"
#include "platform/win_error.h"
#include "platform/win_text.h"
#include "text_tables.h"

namespace platform::detail {
namespace {

// Code points of OEM bytes 0x80-0xFF; 0x00-0x7F are ASCII.
constexpr char16_t k437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char16_t k850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

struct Fit {
    char32_t from;
    char to;
};

// Nearest ASCII forms where a page lacks a character (letters are handled
// through their base letter).
constexpr Fit kNearestAscii[] = {
    {0x201A, ','}, {0x201E, '"'}, {0x02C6, '^'}, {0x2039, '<'}, {0x203A, '>'}, {0x2018, '\''}, {0x2019, '\''},
    {0x201C, '"'}, {0x201D, '"'}, {0x2013, '-'}, {0x2014, '-'}, {0x02DC, '~'}, {0x00A6, '|'}, {0x00AD, '-'},
    {0x00D7, 'x'}, {0x00B9, '1'}, {0x00B3, '3'}, {0x00B2, '2'}, {0x2502, '|'}, {0x2551, '|'}, {0x2500, '-'},
    {0x2550, '-'}, {0x2017, '_'}, {0x0131, 'i'}, {0x03B1, 'a'}, {0x0393, 'G'}, {0x03C0, 'p'}, {0x03A3, 'S'},
    {0x03C3, 's'}, {0x03C4, 't'}, {0x03A6, 'F'}, {0x0398, 'T'}, {0x03A9, 'O'}, {0x03B4, 'd'}, {0x03C6, 'f'},
    {0x03B5, 'e'}, {0x2261, '='}, {0x2265, '>'}, {0x2264, '<'}, {0x2248, '~'}, {0x207F, 'n'}};

int NearestAscii(char32_t cp)
{
    for (const Fit& f : kNearestAscii)
        if (f.from == cp)
            return static_cast<unsigned char>(f.to);
    if (cp >= 0x2500 && cp <= 0x256C)  // other box-drawing corners and joins
        return '+';
    return -1;
}

// Builds the three maps for one page from its upper half. toUnicode must be complete first, since
// both best-fit passes read it. ASCII maps to itself in each direction, and a high byte for which
// no fit is found keeps the '?' set here.
OemTables BuildOem(const char16_t (&high)[128])
{
    OemTables t{};
    for (unsigned c = 0; c < 256; ++c) {
        t.toUnicode[c] = c < 0x80 ? static_cast<char16_t>(c) : high[c - 0x80];
        t.fromAnsi[c] = c < 0x80 ? static_cast<unsigned char>(c) : '?';
        t.toAnsi[c] = c < 0x80 ? static_cast<unsigned char>(c) : '?';
    }
    for (unsigned o = 0x80; o < 256; ++o) {
        // An exact 1252 byte is preferred to a look-alike. In page 437, byte 0xE0 is U+03B1, which
        // 1252 lacks, so it becomes 'a'; byte 0x9E is U+20A7, which has neither, so it stays '?'.
        const int ansi = AnsiByteOf(t.toUnicode[o]);
        const int fit = ansi >= 0 ? ansi : NearestAscii(t.toUnicode[o]);
        if (fit >= 0)
            t.toAnsi[o] = static_cast<unsigned char>(fit);
    }
    // Tries the exact character, then the plain base letter, then the nearest ASCII form. À (0xC0)
    // is byte 0xB7 in page 850, but 437 lacks it and gets 'A'. Œ is in neither page and has no
    // base letter or ASCII form, so it ends as '?'.
    for (unsigned a = 0x80; a < 256; ++a) {
        const char32_t cp = platform::AnsiToCodePoint(static_cast<unsigned char>(a));
        int oem = -1;
        for (unsigned o = 0x80; o < 256 && oem < 0; ++o)
            if (t.toUnicode[o] == cp)
                oem = static_cast<int>(o);
        // A base of 0 means the byte has no plain letter.
        if (oem < 0 && Ansi().base[a] != 0)
            oem = Ansi().base[a];
        if (oem < 0)
            oem = NearestAscii(cp);
        if (oem >= 0)
            t.fromAnsi[a] = static_cast<unsigned char>(oem);
    }
    return t;
}

// Holds only 437 or 850, as SetOemCodePage refuses the rest. Atomic, so one thread can change the
// page while others translate.
std::atomic<UINT> g_oemCodePage{437};

}  // namespace

// Searches the upper half of 1252 through AnsiToCodePoint. U+FFFD is excluded because the
// unassigned bytes all map to it; without that test it would come back as 0x81.
int AnsiByteOf(char32_t codePoint)
{
    if (codePoint < 0x80)
        return static_cast<int>(codePoint);
    for (unsigned c = 0x80; c < 256; ++c)
        if (platform::AnsiToCodePoint(static_cast<unsigned char>(c)) == codePoint && codePoint != 0xFFFD)
            return static_cast<int>(c);
    return -1;
}

// Both pages are built once, on the first call, and live until the program ends, so callers may
// keep the reference. Changing the chosen page switches between them and rebuilds nothing.
const OemTables& OemFor(UINT codePage)
{
    static const OemTables t437 = BuildOem(k437High);
    static const OemTables t850 = BuildOem(k850High);
    if (codePage != 437 && codePage != 850)
        codePage = g_oemCodePage.load();
    return codePage == 850 ? t850 : t437;
}

const OemTables& Oem() { return OemFor(g_oemCodePage.load()); }

}  // namespace platform::detail

namespace {

// Each byte is read before its own position is written, so src and dst may be the same buffer. The
// index goes through unsigned char because a plain char from 0x80 up can be negative. Returns TRUE
// so that callers can chain it after ValidPair.
BOOL Translate(LPCSTR src, LPSTR dst, size_t length, const std::array<unsigned char, 256>& table)
{
    for (size_t i = 0; i < length; ++i)
        dst[i] = static_cast<char>(table[static_cast<unsigned char>(src[i])]);
    return TRUE;
}

// Sets the last error on a null pointer. Callers put it left of &&, so that strlen and the copy
// never see one.
bool ValidPair(LPCSTR src, LPSTR dst)
{
    if (src != nullptr && dst != nullptr)
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

}  // namespace

using platform::detail::Oem;

extern "C" {

BOOL CharToOemA(LPCSTR src, LPSTR dst)
{
    // The + 1 carries the terminating NUL across, which both tables map to itself; dst needs as
    // many bytes as src, NUL included.
    return ValidPair(src, dst) && Translate(src, dst, std::strlen(src) + 1, Oem().fromAnsi);
}

BOOL OemToCharA(LPCSTR src, LPSTR dst)
{
    return ValidPair(src, dst) && Translate(src, dst, std::strlen(src) + 1, Oem().toAnsi);
}

// Translates exactly length bytes: a NUL inside does not stop it and none is added at the end.
BOOL CharToOemBuffA(LPCSTR src, LPSTR dst, DWORD length)
{
    return ValidPair(src, dst) && Translate(src, dst, length, Oem().fromAnsi);
}

BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length)
{
    // Best fit loses information: a byte that became 'a' or '?' here does not return to its old
    // value through CharToOemBuffA.
    return ValidPair(src, dst) && Translate(src, dst, length, Oem().toAnsi);
}

}  // extern "C"

namespace platform {

// A refused page leaves the current choice in place and sets the last error.
bool SetOemCodePage(UINT codePage)
{
    if (codePage != 437 && codePage != 850) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A call already translating keeps the table it took; later calls see the new page.
    detail::g_oemCodePage.store(codePage);
    return true;
}

UINT GetOemCodePage() { return detail::g_oemCodePage.load(); }

// Any page but 437 or 850 means the chosen one. Unlike the functions above, this does not test its
// pointers, so both must be valid for length bytes.
void AnsiToOemPage(const char* src, char* dst, size_t length, UINT codePage)
{
    Translate(src, dst, length, detail::OemFor(codePage).fromAnsi);
}

void OemPageToAnsi(const char* src, char* dst, size_t length, UINT codePage)
{
    Translate(src, dst, length, detail::OemFor(codePage).toAnsi);
}

}  // namespace platform
