// Case mapping and character classes of code page 1252.
#include <string>

#include "platform/win_error.h"
#include "platform/win_text.h"
#include "text_tables.h"

using platform::detail::Ansi;

namespace {

// Plain char may be signed: E9 would then index a table at -23 instead of 233.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

bool IsSingleCharacter(LPCSTR p) { return IS_INTRESOURCE(p); }

// Takes either a string, mapped in place, or a single character passed in the pointer's value. The
// second form must be recognised before any access, as it is not an address.
LPSTR MapString(LPSTR text, const std::array<unsigned char, 256>& table)
{
    if (text == nullptr)
        return nullptr;
    if (IsSingleCharacter(text)) {
        // The result travels the same way: 'a' passed as 0x61 to CharUpperA comes back as 0x41.
        const auto c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(text) & 0xFF);
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(table[c]));
    }
    for (char* p = text; *p != '\0'; ++p)
        *p = static_cast<char>(table[Byte(*p)]);
    return text;
}

// The length alone sets the end, so a NUL inside the buffer does not stop the mapping.
DWORD MapBuffer(LPSTR text, DWORD length, const std::array<unsigned char, 256>& table)
{
    if (text == nullptr)
        return 0;
    for (DWORD i = 0; i < length; ++i)
        text[i] = static_cast<char>(table[Byte(text[i])]);
    return length;
}

// One matching bit is enough, so C1_ALPHA | C1_DIGIT accepts a letter or a digit.
bool HasClass(CHAR c, uint16_t classes) { return (Ansi().ctype[Byte(c)] & classes) != 0; }

}  // namespace

extern "C" {

LPSTR CharUpperA(LPSTR text) { return MapString(text, Ansi().upper); }
LPSTR CharLowerA(LPSTR text) { return MapString(text, Ansi().lower); }
DWORD CharUpperBuffA(LPSTR text, DWORD length) { return MapBuffer(text, length, Ansi().upper); }
DWORD CharLowerBuffA(LPSTR text, DWORD length) { return MapBuffer(text, length, Ansi().lower); }

BOOL IsCharAlphaA(CHAR c) { return HasClass(c, C1_ALPHA); }
BOOL IsCharAlphaNumericA(CHAR c) { return HasClass(c, C1_ALPHA | C1_DIGIT); }
BOOL IsCharUpperA(CHAR c) { return HasClass(c, C1_UPPER); }
BOOL IsCharLowerA(CHAR c) { return HasClass(c, C1_LOWER); }

BOOL GetStringTypeExA(LCID, DWORD infoType, LPCSTR text, int count, LPWORD types)
{
    if (infoType != CT_CTYPE1) {
        SetLastError(ERROR_INVALID_FLAGS);
        return FALSE;
    }
    // The one negative count accepted is -1, and an empty range is an error.
    if (text == nullptr || types == nullptr || count < -1 || count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // -1: the text and its NUL
    const size_t n = count == -1 ? std::char_traits<char>::length(text) + 1 : static_cast<size_t>(count);
    // Writes one entry per byte, so the caller's array needs room for the NUL when the count is
    // -1: "ab" fills three entries.
    for (size_t i = 0; i < n; ++i)
        types[i] = Ansi().ctype[Byte(text[i])];
    return TRUE;
}

BOOL GetStringTypeA(LCID locale, DWORD infoType, LPCSTR text, int count, LPWORD types)
{
    return GetStringTypeExA(locale, infoType, text, count, types);
}

}  // extern "C"

namespace platform {
char AnsiUpper(char c) { return static_cast<char>(Ansi().upper[Byte(c)]); }
char AnsiLower(char c) { return static_cast<char>(Ansi().lower[Byte(c)]); }
uint16_t AnsiCollationKey(unsigned char c) { return Ansi().collation[c]; }
}  // namespace platform
