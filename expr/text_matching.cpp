#include "text_matching.h"

#include <array>

#include "platform/win_text.h"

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

// Each byte's class in the collation's case-insensitive order: two bytes
// are the same character there exactly when their classes are equal (the
// order compares texts of one length place by place). Taken once from the
// collation itself, so the two cannot drift apart.
const std::array<unsigned char, 256>& CaseClasses() {
    static const std::array<unsigned char, 256> classes = [] {
        std::array<unsigned char, 256> c{};
        for (int i = 1; i < 256; ++i) {
            c[i] = static_cast<unsigned char>(i);
            const char ci = static_cast<char>(i);
            for (int j = 1; j < i; ++j) {
                const char cj = static_cast<char>(j);
                if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &ci, 1, &cj, 1) == CSTR_EQUAL) {
                    c[i] = c[j];
                    break;
                }
            }
        }
        return c;
    }();
    return classes;
}

// Two bytes at one place of a prefix and a text: the same OEM byte. The OEM
// page can change, so the translation is asked (only for bytes that differ).
bool SameOem(unsigned char a, unsigned char b) {
    if (a == b) return true;
    char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
    CharToOemBuffA(pair, pair, 2);
    return pair[0] == pair[1];
}

// The prefix's characters, one by one, against the text's first ones: the
// texts are neither measured nor copied, and a test that fails mostly does
// so at its first character.
bool HasPrefix(const char* text, const char* prefix, bool caseSensitive) {
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const auto* p = reinterpret_cast<const unsigned char*>(prefix);
    if (caseSensitive) {
        for (; *p; ++p, ++t)
            if (!*t || !SameOem(*p, *t)) return false;
        return true;
    }
    const std::array<unsigned char, 256>& classes = CaseClasses();
    for (; *p; ++p, ++t)
        if (!*t || classes[*p] != classes[*t]) return false;
    return true;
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
    return HasPrefix(text, prefix, caseSensitive != 0) ? 1 : 0;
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
