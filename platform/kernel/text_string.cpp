// NUL-terminated string helpers. A null pointer is tolerated where the
// desktop's versions tolerate it, instead of crashing the caller.
#include <cstring>

#include "platform/win_text.h"

extern "C" {

int lstrlenA(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

LPSTR lstrcpyA(LPSTR dst, LPCSTR src)
{
    if (dst == nullptr || src == nullptr)
        return nullptr;
    std::memmove(dst, src, std::strlen(src) + 1);
    return dst;
}

// Copies at most maxLength - 1 characters and always ends with a NUL.
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int maxLength)
{
    if (dst == nullptr || src == nullptr)
        return nullptr;
    if (maxLength <= 0)
        return dst;
    const size_t n = strnlen(src, static_cast<size_t>(maxLength - 1));
    std::memmove(dst, src, n);
    dst[n] = '\0';
    return dst;
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src)
{
    if (dst == nullptr || src == nullptr)
        return nullptr;
    std::memmove(dst + std::strlen(dst), src, std::strlen(src) + 1);
    return dst;
}

LPSTR CharNextA(LPCSTR current)
{
    if (current == nullptr)
        return nullptr;
    return const_cast<LPSTR>(*current == '\0' ? current : current + 1);
}

LPSTR CharPrevA(LPCSTR start, LPCSTR current)
{
    if (start == nullptr || current == nullptr)
        return const_cast<LPSTR>(current);
    return const_cast<LPSTR>(current > start ? current - 1 : start);
}

// Code page 1252 is single-byte.
BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

}  // extern "C"
