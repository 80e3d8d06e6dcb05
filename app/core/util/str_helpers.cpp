/*
 * Searches, splits and edits zero-ended strings in the ANSI code page, and builds the path helpers
 * on those searches. Most scans step with CharNextA, so that the second byte of a double-byte
 * character is not taken for a separator. Many functions change the caller's buffer in place or
 * return a pointer into it, so such a result lasts only as long as that buffer. Null text is
 * mostly answered with null, zero or an empty result.
 */
#include "str_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "platform/win_text.h"

namespace app {

char* StrFindChar(const char* text, int ch) {
    if (!text) return nullptr;
    // In code page 932 a second byte can equal the backslash, 0x5C, so a plain byte search could
    // stop inside a character. Unlike strchr, a search for 0 finds nothing.
    for (const char* p = text; *p; p = CharNextA(p))
        if (static_cast<unsigned char>(*p) == static_cast<unsigned char>(ch)) return const_cast<char*>(p);
    return nullptr;
}

char* StrFindLastChar(const char* text, int ch) {
    if (!text) return nullptr;
    const char* found = nullptr;
    for (const char* p = text; *p; p = CharNextA(p))
        if (static_cast<unsigned char>(*p) == static_cast<unsigned char>(ch)) found = p;
    return const_cast<char*>(found);
}

char* StrTrimBlanks(char* text) {
    if (!text) return nullptr;
    const char* start = text;
    while (*start == ' ') ++start;
    size_t n = std::strlen(start);
    while (n > 0 && start[n - 1] == ' ') --n;
    // Source and target overlap when leading blanks are dropped, which memcpy does not allow.
    std::memmove(text, start, n);
    text[n] = '\0';
    return text;
}

// Copies the piece before the separator and returns the start of the rest, or null after the last
// piece: "a;b" gives "a" and a pointer to "b". A piece too long for the buffer is cut, yet the
// returned pointer still goes past the separator.
const char* UtilSplitAtChar(const char* text, char* buffer, size_t size, int ch) {
    if (!text || !buffer || size == 0) return nullptr;
    const char* at = StrFindChar(text, ch);
    size_t n = at ? static_cast<size_t>(at - text) : std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return at ? at + 1 : nullptr;
}

const char* UtilSplitAtSemicolon(const char* text, char* buffer, size_t size) {
    return UtilSplitAtChar(text, buffer, size, ';');
}

char* UtilLastChar(const char* text) {
    if (!text || !*text) return const_cast<char*>(text);
    const char* last = text;
    for (const char* p = text; *p; p = CharNextA(p)) last = p;
    return const_cast<char*>(last);
}

char* StrReplaceChar(char* text, int oldCh, int newCh) {
    if (!text || oldCh == newCh) return text;
    // A newCh of 0 cuts the text at the first match, since CharNextA does not move past a
    // terminator.
    for (char* p = text; *p; p = CharNextA(p))
        if (static_cast<unsigned char>(*p) == static_cast<unsigned char>(oldCh)) *p = static_cast<char>(newCh);
    return text;
}

unsigned StrToUInt(const char* text) {
    unsigned v = 0;
    // Stops at the first character that is not a digit, so "12a" gives 12, and a sign or leading
    // blank gives 0. Large values wrap round as unsigned arithmetic does.
    for (const char* p = text; p && *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<unsigned>(*p - '0');
    return v;
}

unsigned long UtilStrToULong(const char* text, char** end, int base) { return std::strtoul(text, end, base); }

// Here n is the size of the target with its terminator: with n = 4, "abcdef" becomes "abc". Unlike
// strncpy it always ends the text and does not pad it.
char* StrCopyN(char* target, const char* source, size_t n) {
    if (!target || n == 0) return target;
    size_t len = source ? strnlen(source, n - 1) : 0;
    std::memcpy(target, source ? source : "", len);
    target[len] = '\0';
    return target;
}

// Measures the leading run of characters that are in the set, as strspn does, and returns it in
// bytes.
size_t StrSpanUntilSet(const char* text, const char* set) {
    if (!text || !set) return 0;
    const char* p = text;
    while (*p && std::strchr(set, *p)) p = CharNextA(p);
    return static_cast<size_t>(p - text);
}

char* StrPbrkMb(const char* text, const char* set) {
    if (!text || !set) return nullptr;
    for (const char* p = text; *p; p = CharNextA(p))
        if (std::strchr(set, *p)) return const_cast<char*>(p);
    return nullptr;
}

char* StrRPbrkMb(const char* text, const char* set) {
    if (!text || !set) return nullptr;
    const char* found = nullptr;
    for (const char* p = text; *p; p = CharNextA(p))
        if (std::strchr(set, *p)) found = p;
    return const_cast<char*>(found);
}

bool StrDoubleChar(char* text, size_t size, int ch) {
    if (!text) return false;
    const size_t len = std::strlen(text);
    size_t extra = 0;
    for (const char* p = text; *p; p = CharNextA(p))
        if (static_cast<unsigned char>(*p) == static_cast<unsigned char>(ch)) ++extra;
    // Nothing has been written yet, so a false result leaves the text as it was.
    if (len + extra + 1 > size) return false;
    // Walk from the end so every character moves once.
    char* out = text + len + extra;
    *out = '\0';
    for (size_t i = len; i-- > 0;) {
        *--out = text[i];
        if (static_cast<unsigned char>(text[i]) == static_cast<unsigned char>(ch)) *--out = text[i];
    }
    return true;
}

char* StrUndoubleChar(char* text, int ch) {
    if (!text) return text;
    const char c = static_cast<char>(ch);
    char* out = text;
    for (const char* p = text; *p;) {
        // Pairs are taken from the left, so three in a row become two. The output never overtakes
        // the input, which makes working in place possible.
        if (*p == c && p[1] == c) {
            *out++ = c;
            p += 2;
            continue;
        }
        const char* next = CharNextA(p);
        while (p < next) *out++ = *p++;
    }
    *out = '\0';
    return text;
}

// Gives 1 for a double-byte character outside the excluded ranges. For example, lead 0x83 with
// trail 0x9E passes and with 0x9F does not, provided that the system code page has 0x83 as a lead
// byte.
int StrIsNameDbcsChar(const char* text) {
    if (!text || !IsDBCSLeadByte(static_cast<BYTE>(text[0]))) return 0;
    const unsigned lead = static_cast<unsigned char>(text[0]);
    const unsigned trail = static_cast<unsigned char>(text[1]);
    if (lead == 0x81 && trail <= 0xFC) return 0;
    if (lead == 0x83 && trail >= 0x9F) return 0;
    if (lead >= 0x84 && lead <= 0x87) return 0;
    if (lead == 0xEE && trail >= 0xEF && trail <= 0xFC) return 0;
    if (lead == 0xFA && trail >= 0x40 && trail <= 0x5B) return 0;
    return 1;
}

// Replaces the path with its full form and returns its file name part. The full form can be longer
// than the input, so the buffer needs room for MAX_PATH bytes. On failure the path stays
// unchanged.
char* UtilFullPathName(char* path) {
    char full[MAX_PATH];
    char* filePart = nullptr;
    DWORD n = GetFullPathNameA(path, sizeof full, full, &filePart);
    if (n == 0 || n >= sizeof full) {
        char* slash = StrFindLastChar(path, '\\');
        return slash ? slash + 1 : path;
    }
    // filePart points into the local buffer, so only its offset is carried over. It is null when
    // the path ends in a backslash, and the result then points at the terminator.
    const ptrdiff_t offset = filePart ? filePart - full : static_cast<ptrdiff_t>(n);
    std::memcpy(path, full, n + 1);
    return path + offset;
}

char* UtilFileExtension(char* path) {
    char* name = UtilFullPathName(path);
    // The result includes the dot. For "a.b.txt" it is ".txt" with long file names and ".b.txt"
    // without; null means no dot. The path has been expanded in place by then.
    return App().longFileNames ? StrFindLastChar(name, '.') : StrFindChar(name, '.');
}

char* UtilGetModuleFolder(char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    if (n >= size) buffer[size - 1] = '\0';
    char* slash = StrFindLastChar(buffer, '\\');
    if (!slash) slash = StrFindLastChar(buffer, '/');
    // Keeps the separator, so a file name can be appended directly.
    if (slash) slash[1] = '\0';
    return buffer;
}

const char* UtilFileNamePart(const char* path) {
    if (!path) return "";
    const char* cut = StrRPbrkMb(path, "\\/:");
    return cut ? cut + 1 : path;
}

std::string UtilFileExtensionText(const char* path) {
    // Searching only the name part keeps a dot in a folder name from counting.
    const char* dot = StrFindLastChar(UtilFileNamePart(path), '.');
    return dot ? dot + 1 : "";
}

void UtilShortenPath(char* path, int maximum) {
    if (!path) return;
    char* slash = StrRPbrkMb(path, "\\:");
    const char* name = slash ? slash + 1 : path;
    const int nameLength = static_cast<int>(std::strlen(name));
    if (static_cast<int>(std::strlen(path)) <= maximum) return;
    // The 5 is the length of "\...\". For "C:\one\two\file.txt" with a maximum of 18, room is 18 -
    // 13 = 5, the head "C:\o" is cut back to "C:", and the result is "C:\...\file.txt".
    const int room = maximum - (nameLength + 5);
    char result[MAX_PATH + 8] = {};
    if (room > 0) {
        char head[MAX_PATH] = {};
        StrCopyN(head, path, static_cast<size_t>(room < MAX_PATH ? room : MAX_PATH));
        char* cut = StrRPbrkMb(head, ":\\");
        if (cut) *cut = '\0';
        else head[0] = '\0';
        std::snprintf(result, sizeof result, "%s\\...\\%s", head, name);
    } else {
        // The bare name is kept even when it is itself longer than the maximum.
        StrCopyN(result, name, sizeof result);
    }
    std::strcpy(path, result);
}

// Widens the range to the nearest bounds or line ends, then trims skipped characters. In "a, b ,c"
// with bound "," and skip " ", start and end 3 widen to 2 and 5 and trim to 3 and 4, which is "b".
// A piece of skipped characters alone gives an empty range.
std::pair<size_t, size_t> DelimitedRange(const std::string& text, size_t start, size_t end, const std::string& bounds,
                                         const std::string& skip) {
    start = std::min(start, text.size());
    end = std::clamp(end, start, text.size());
    const auto isBound = [&](char c) { return bounds.find(c) != std::string::npos || c == '\r' || c == '\n'; };
    const auto isSkipped = [&](char c) { return skip.find(c) != std::string::npos; };
    while (start > 0 && !isBound(text[start - 1])) --start;
    while (end < text.size() && !isBound(text[end])) ++end;
    while (start < end && isSkipped(text[start])) ++start;
    while (end > start && isSkipped(text[end - 1])) --end;
    return {start, end};
}

}  // namespace app
