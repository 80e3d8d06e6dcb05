#include "text_matching.h"

#include <cstring>
#include <string>

#include "platform/win_text.h"
#include "text_compare.h"

namespace {

struct Wildcards {
    char run, one;
    bool escapes;
};

bool SameCharacter(char a, char b, bool caseSensitive) {
    return caseSensitive ? a == b : platform::AnsiLower(a) == platform::AnsiLower(b);
}

bool Match(const char* text, const char* pattern, const Wildcards& w, bool caseSensitive) {
    for (; *pattern; ++pattern) {
        char c = *pattern;
        if (c == w.run) {
            while (pattern[1] == w.run) ++pattern;
            if (!pattern[1]) return true;
            for (const char* rest = text;; ++rest) {
                if (Match(rest, pattern + 1, w, caseSensitive)) return true;
                if (!*rest) return false;
            }
        }
        if (c == w.one) {
            if (!*text++) return false;
            continue;
        }
        if (w.escapes && c == '\\' && (pattern[1] == '*' || pattern[1] == '?' || pattern[1] == '\\')) c = *++pattern;
        if (!*text || !SameCharacter(*text, c, caseSensitive)) return false;
        ++text;
    }
    return *text == '\0';
}

bool StartsWithOem(const char* text, const char* prefix, size_t length) {
    std::string a(text, length), b(prefix, length);
    CharToOemBuffA(a.data(), a.data(), static_cast<DWORD>(length));
    CharToOemBuffA(b.data(), b.data(), static_cast<DWORD>(length));
    return a == b;
}

}  // namespace

VLMR_EXPORT int cmpLike(const char* text, const char* pattern, int sqlMode, int caseSensitive) {
    const Wildcards w = sqlMode ? Wildcards{'%', '_', false} : Wildcards{'*', '?', true};
    return Match(text ? text : "", pattern ? pattern : "", w, caseSensitive != 0) ? 1 : 0;
}

VLMR_EXPORT int cmpLikeJpn(const char*, const char*, int, int) { return 0; }

// The evaluator's case-sensitive text comparison is the same byte-wise OEM
// comparison, so the evaluator flag leads to the same test here.
VLMR_EXPORT int CmpPrefix(const char* prefix, int prefixBlank, const char* text, int textBlank, int caseSensitive,
                          int /*evaluatorFlag*/) {
    if (prefixBlank) return textBlank ? 1 : 0;
    if (textBlank) return 0;
    const size_t length = std::strlen(prefix);
    if (length > std::strlen(text)) return 0;
    if (!caseSensitive) return expr::StartsWithIgnoreCase(text, prefix) ? 1 : 0;
    return StartsWithOem(text, prefix, length) ? 1 : 0;
}

VLMR_EXPORT char* Proper(char* text) {
    if (!text) return text;
    CharLowerA(text);
    bool afterLetter = false;
    for (char* p = text; *p; ++p) {
        const bool letter = IsCharAlphaA(*p) || IsDBCSLeadByte(static_cast<BYTE>(*p));
        if (letter && !afterLetter) *p = platform::AnsiUpper(*p);
        afterLetter = letter;
    }
    return text;
}

VLMR_EXPORT char* Lead(char* text) {
    if (!text) return text;
    CharLowerA(text);
    for (char* p = text; *p; ++p) {
        if (IsCharAlphaA(*p)) {
            *p = platform::AnsiUpper(*p);
            break;
        }
    }
    return text;
}
