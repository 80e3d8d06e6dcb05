#include "pbx_format_decimals.h"

#include <algorithm>
#include <cstddef>

namespace pbx {

namespace {

constexpr size_t kNone = std::string::npos;
constexpr size_t kTextMax = 99;

// The section marker that ends the first section's decimals and starts the
// negative section, by pattern choice of the number kind.
char PatternMark(int pattern) {
    switch (pattern) {
    case 1: return ';';
    case 3: return '%';
    case 6: return 'e';
    default: return '\0';
    }
}

// The decimal separator of a section: its first occurrence after a "0".
size_t SeparatorIn(const std::string& text, size_t from, size_t to, char separator) {
    if (!separator) return kNone;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < text.size(); ++i)
        if (text[i] == separator && text[i - 1] == '0') return i;
    return kNone;
}

struct Section {
    size_t begin = kNone;  // kNone: the text has no such section
    size_t end = kNone;    // where the section ends (the text's length when nothing ends it)
    size_t separator = kNone;
    size_t decimalsEnd = kNone;
    size_t digitsLimit = kNone;  // without a separator: where new decimals may go up to
};

size_t FindFrom(const std::string& text, char c, size_t from) { return c ? text.find(c, from) : kNone; }

size_t FirstSectionEnd(const std::string& text, const DecimalsRule& rule) {
    if (rule.kind == kFormatKindNumber) {
        const size_t at = FindFrom(text, PatternMark(rule.pattern), 0);
        return at == kNone ? text.size() : at;
    }
    const size_t at = text.find(';');
    return at == kNone ? text.size() : at;
}

Section First(const std::string& text, const DecimalsRule& rule) {
    Section s;
    s.begin = 0;
    s.end = FirstSectionEnd(text, rule);
    s.separator = SeparatorIn(text, 0, s.end, rule.separator);
    s.digitsLimit = s.end;
    if (s.separator == kNone) return s;
    if (rule.kind == kFormatKindNumber) {
        s.decimalsEnd = s.end;
    } else {
        size_t i = s.separator + 1;
        while (i < text.size() && (text[i] == '0' || text[i] == '#')) ++i;
        s.decimalsEnd = i;
    }
    return s;
}

// Where the negative section's decimals end, by the named format's
// negative-currency code.
size_t NamedNegativeEnd(const std::string& text, size_t from, const DecimalsRule& rule) {
    const size_t currency = rule.currency.empty() ? kNone : text.find(rule.currency, from);
    switch (rule.negativeCode) {
    case 0: case 14: return text.find(')', from);
    case 3: case 6: case 11: case 13: return text.find('-', from);
    // The last decimal right before the currency text, or before the space
    // in front of it.
    case 4: case 5: case 7: return currency;
    case 8: case 10: case 15: return currency == kNone || currency < 1 ? kNone : currency - 1;
    default: return rule.negativeCode > 15 ? kNone : text.size();
    }
}

Section Negative(const std::string& text, const DecimalsRule& rule) {
    Section s;
    size_t start = kNone;
    if (rule.kind == kFormatKindNumber) start = FindFrom(text, PatternMark(rule.pattern), 0);
    else if (rule.kind == kFormatKindNamed) start = text.find(';');
    if (start == kNone) return s;
    s.begin = start + 1;
    s.end = text.size();
    s.separator = SeparatorIn(text, s.begin, s.end, rule.separator);
    if (rule.kind == kFormatKindNumber) s.decimalsEnd = rule.pattern == 1 ? text.find(')', s.begin) : kNone;
    else s.decimalsEnd = NamedNegativeEnd(text, s.begin, rule);
    s.digitsLimit = s.decimalsEnd;
    return s;
}

int Count(const Section& s) {
    if (s.separator == kNone || s.decimalsEnd == kNone || s.decimalsEnd <= s.separator) return 0;
    return static_cast<int>(s.decimalsEnd - s.separator - 1);
}

// The end of the digits of a section without a separator: past its last
// "0" or "#".
size_t DigitsEnd(const std::string& text, const Section& s) {
    size_t last = kNone;
    for (size_t i = s.begin; s.digitsLimit != kNone && i < s.digitsLimit && i < text.size(); ++i)
        if (text[i] == '0' || text[i] == '#') last = i;
    return last == kNone ? kNone : last + 1;
}

void Rewrite(std::string& text, const Section& s, int count, char separator) {
    if (s.begin == kNone) return;
    if (s.separator == kNone) {
        // Nothing to add for no decimals; else the separator and the zeros.
        const size_t at = DigitsEnd(text, s);
        if (count > 0 && at != kNone) text.insert(at, std::string(1, separator) + std::string(static_cast<size_t>(count), '0'));
        return;
    }
    if (s.decimalsEnd == kNone || s.decimalsEnd <= s.separator) return;
    size_t end = s.decimalsEnd;
    int have = static_cast<int>(end - s.separator - 1);
    while (have > count) text.erase(--end, 1), --have;
    while (have < count) text.insert(end++, 1, '0'), ++have;
}

}  // namespace

int FmtCountDecimals(const std::string& text, const DecimalsRule& rule) { return Count(First(text, rule)); }

int FmtCountNegativeDecimals(const std::string& text, const DecimalsRule& rule) {
    return Count(Negative(text, rule));
}

std::string FmtSetDecimals(const std::string& text, int count, const DecimalsRule& rule) {
    if (count < 0) count = 0;
    std::string out = text.substr(0, kTextMax);
    // The negative section first: its positions do not move the first's.
    Rewrite(out, Negative(out, rule), count, rule.separator);
    Rewrite(out, First(out, rule), count, rule.separator);
    if (out.size() > kTextMax) out.resize(kTextMax);
    return out;
}

}  // namespace pbx
