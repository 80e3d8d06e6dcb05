/*
 * Matches a text against a small pattern language and, separately, reduces a text to a sound code.
 * TextMatches cuts the pattern at "|" and then at "&" and hands each piece to Term, which strips
 * leading "!" marks before Sequence walks text and pattern together by recursion. ElementLength
 * and CharFits tell Sequence how long the next element is and whether a character fits it. No
 * state is kept between calls.
 */
#include "formula_text_match.h"

#include <cctype>
#include <vector>

namespace vorlo {
namespace {

// Splits at each unescaped `separator` outside braces.
std::vector<std::string_view> SplitPattern(std::string_view p, char separator) {
    // The parts are views into the pattern and live only as long as its characters. Even an empty
    // pattern gives one part, and "a|" gives "a" and an empty part.
    std::vector<std::string_view> parts;
    size_t start = 0;
    bool inSet = false;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\') {
            ++i;
        } else if (inSet) {
            inSet = p[i] != '}';
        } else if (p[i] == '{') {
            inSet = true;
        } else if (p[i] == separator) {
            parts.push_back(p.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(p.substr(start));
    return parts;
}

// The length of the element at `at` ("?", "*", "{...}", "\x" or one
// character); 0 when the pattern ends there or a set is not closed.
size_t ElementLength(std::string_view p, size_t at) {
    if (at >= p.size()) return 0;
    // A lone "\" at the end counts as one character, which CharFits takes as itself.
    if (p[at] == '\\') return at + 1 < p.size() ? 2 : 1;
    if (p[at] != '{') return 1;
    for (size_t i = at + 1; i < p.size(); ++i) {
        if (p[i] == '\\') ++i;
        else if (p[i] == '}') return i - at + 1;
    }
    return 0;
}

// Whether one character fits a one-character element (not "*").
bool CharFits(std::string_view element, char c) {
    if (element[0] == '?') return true;
    if (element[0] == '\\') return element.size() == 1 ? c == '\\' : c == element[1];
    if (element[0] != '{') return c == element[0];
    std::string_view set = element.substr(1, element.size() - 2);
    const bool negated = !set.empty() && set[0] == '!';
    if (negated) set.remove_prefix(1);
    bool in = false;
    for (size_t i = 0; i < set.size(); ++i) {
        char low = set[i];
        if (low == '\\' && i + 1 < set.size()) low = set[++i];
        // A "-" makes a range only between two characters; in "{a-}" it stands for itself.
        if (i + 2 < set.size() && set[i + 1] == '-') {
            char high = set[i + 2];
            // In "a-\z" the extra step of i reaches the "z" at index 3, and i += 2 then ends on
            // it.
            if (high == '\\' && i + 3 < set.size()) high = set[++i + 2];
            in = in || (c >= low && c <= high);
            i += 2;
        } else {
            in = in || c == low;
        }
    }
    return in != negated;
}

bool Sequence(std::string_view t, std::string_view p) {
    if (p.empty()) return t.empty();
    if (p[0] == '*') {
        // Tries every cut including the text's end, so "*" can also stand for nothing.
        for (size_t skip = 0; skip <= t.size(); ++skip)
            if (Sequence(t.substr(skip), p.substr(1))) return true;
        return false;
    }
    // A "+" that ends the pattern falls through and is matched as a plain character.
    if (p[0] == '+' && p.size() > 1) {
        const size_t n = ElementLength(p, 1);
        if (n == 0) return false;
        const std::string_view element = p.substr(1, n), rest = p.substr(1 + n);
        // Zero or more of the element, then the rest.
        for (size_t k = 0;; ++k) {
            // With "+ab" on "aab" the rest "b" fails at k = 0 and k = 1 and fits at k = 2.
            if (Sequence(t.substr(k), rest)) return true;
            if (k >= t.size() || !CharFits(element, t[k])) return false;
        }
    }
    const size_t n = ElementLength(p, 0);
    // A set that is not closed has length 0 and so fits no character.
    if (n == 0 || t.empty() || !CharFits(p.substr(0, n), t[0])) return false;
    return Sequence(t.substr(1), p.substr(n));
}

bool Term(std::string_view t, std::string_view p) {
    // Two marks cancel out, and "!" alone fits any text but the empty one.
    if (!p.empty() && p[0] == '!') return !Term(t, p.substr(1));
    return Sequence(t, p);
}

char SoundDigit(char c) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'b': case 'f': case 'p': case 'v': return '1';
    case 'c': case 'g': case 'j': case 'k': case 'q': case 's': case 'x': case 'z': return '2';
    case 'd': case 't': return '3';
    case 'l': return '4';
    case 'm': case 'n': return '5';
    case 'r': return '6';
    // This is the null character, not '0', so it tests as false in SoundexOf.
    default: return 0;
    }
}

}  // namespace

bool TextMatches(std::string_view text, std::string_view pattern) {
    // Cutting at "|" first makes "a|b&c" mean "a", or both "b" and "c".
    for (std::string_view either : SplitPattern(pattern, '|')) {
        bool all = true;
        for (std::string_view both : SplitPattern(either, '&')) all = all && Term(text, both);
        if (all) return true;
    }
    return false;
}

std::string SoundexOf(std::string_view text) {
    std::string code;
    char last = 0;
    for (char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c))) continue;
        const char digit = SoundDigit(c);
        if (code.empty()) {
            // Only the letter is written, but its digit still goes into last, so the "f" of
            // "Pfister" adds nothing.
            code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        } else if (digit && digit != last) {
            code.push_back(digit);
            if (code.size() == 4) break;
        }
        // "h" and "w" keep the code before them; a vowel ends a run.
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower != 'h' && lower != 'w') last = digit;
    }
    // Pads short codes: "Lee" becomes "L000".
    if (!code.empty()) code.resize(4, '0');
    return code;
}

}  // namespace vorlo
