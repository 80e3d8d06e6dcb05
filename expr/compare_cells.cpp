// Comparing two stack cells: the operand types decide which side is
// converted, then numbers, unsigned words, texts or booleans are compared.
#include <algorithm>
#include <cstring>
#include <string>

#include "operators.h"
#include "platform/win_text.h"
#include "value_stack.h"

namespace expr {
namespace {

// Mode shared by every text comparison: exprEval clears it at the start, the case-sensitive op
// sets it, and FetchField puts it back after a field callback, since a nested evaluation would
// change it.
bool g_caseSensitive = false;

enum class Kind { kNumbers, kUnsigned, kTexts, kBooleans };
// kLeftTo and kRightTo convert one side into the type of the other, which is how a text meets a
// date or a time.
enum class Convert { kNone, kLeftToNumber, kBothToNumber, kLeftToText, kRightToText, kLeftTo, kRightTo };

struct Rule {
    Convert convert;
    Kind kind;
};

// rule[right type][left type] over number, text, date, time, boolean.
constexpr Rule kRules[5][5] = {
    // right number
    {{Convert::kNone, Kind::kNumbers}, {Convert::kRightToText, Kind::kTexts},
     {Convert::kLeftToNumber, Kind::kNumbers}, {Convert::kLeftToNumber, Kind::kNumbers},
     {Convert::kLeftToNumber, Kind::kNumbers}},
    // right text
    {{Convert::kLeftToText, Kind::kTexts}, {Convert::kNone, Kind::kTexts}, {Convert::kRightTo, Kind::kUnsigned},
     {Convert::kRightTo, Kind::kUnsigned}, {Convert::kLeftToText, Kind::kTexts}},
    // right date
    {{Convert::kBothToNumber, Kind::kNumbers}, {Convert::kLeftTo, Kind::kUnsigned}, {Convert::kNone, Kind::kUnsigned},
     {Convert::kBothToNumber, Kind::kNumbers}, {Convert::kBothToNumber, Kind::kNumbers}},
    // right time
    {{Convert::kBothToNumber, Kind::kNumbers}, {Convert::kLeftTo, Kind::kUnsigned},
     {Convert::kBothToNumber, Kind::kNumbers}, {Convert::kNone, Kind::kUnsigned},
     {Convert::kBothToNumber, Kind::kNumbers}},
    // right boolean
    {{Convert::kBothToNumber, Kind::kNumbers}, {Convert::kRightToText, Kind::kTexts},
     {Convert::kBothToNumber, Kind::kNumbers}, {Convert::kBothToNumber, Kind::kNumbers},
     {Convert::kNone, Kind::kBooleans}},
};

// Gives the index used for both dimensions of kRules, so the numbering must follow the table's
// order. Memos share the text entries. Callers have to reject -1 before indexing.
int TypeIndex(uint32_t type) {
    switch (type) {
        case kValueNumber: return 0;
        case kValueText:
        case kValueMemo: return 1;
        case kValueDate: return 2;
        case kValueTime: return 3;
        case kValueBoolean: return 4;
        default: return -1;
    }
}

// Meant for pairs with at least one blank; two filled cells would give 1. A blank sorts before any
// filled value.
int BlankOrder(const ValueCell& l, const ValueCell& r) { return l.blank && r.blank ? 0 : (l.blank ? -1 : 1); }

int CompareNumbers(const ValueCell& l, const ValueCell& r) {
    if (l.blank || r.blank) return BlankOrder(l, r);
    const double d = l.value.number - r.value.number;
    return d < -1e-10 ? -1 : (d > 1e-10 ? 1 : 0);
}

int CompareUnsigned(const ValueCell& l, const ValueCell& r) {
    if (l.blank || r.blank) return BlankOrder(l, r);
    // Compared directly because an unsigned difference wraps: 1 - 2 would come out as a huge
    // positive number.
    return l.value.word < r.value.word ? -1 : (l.value.word > r.value.word ? 1 : 0);
}

int CompareOem(const ValueCell& l, const ValueCell& r) {
    // The conversion below works in place, so it runs on copies and leaves the operands' text as
    // it was.
    std::string a(l.value.text.text, l.value.text.length), b(r.value.text.text, r.value.text.length);
    CharToOemBuffA(a.data(), a.data(), static_cast<DWORD>(a.size()));
    CharToOemBuffA(b.data(), b.data(), static_cast<DWORD>(b.size()));
    const size_t n = std::min(a.size(), b.size());
    const int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c < 0 ? -1 : 1;
    // With an equal common prefix the shorter text comes first, so "AB" sorts before "ABC".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int CompareTexts(const ValueCell& l, const ValueCell& r) {
    if (l.blank || r.blank) return BlankOrder(l, r);
    if (g_caseSensitive) return CompareOem(l, r);
    const int c = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, l.value.text.text,
                                 static_cast<int>(l.value.text.length), r.value.text.text,
                                 static_cast<int>(r.value.text.length));
    // CompareStringA answers 1, 2 or 3 for less, equal or greater; taking off CSTR_EQUAL, which is
    // 2, turns that into -1, 0 or 1.
    return c - CSTR_EQUAL;
}

// Unlike the other comparisons, a blank counts as false here, so a blank and a false cell are
// equal and both sort before true.
int CompareBooleans(const ValueCell& l, const ValueCell& r) {
    const bool a = !l.blank && BooleanOf(l) != 0, b = !r.blank && BooleanOf(r) != 0;
    return a == b ? 0 : (a ? 1 : -1);
}

}  // namespace

bool CaseSensitiveTexts() { return g_caseSensitive; }
void SetCaseSensitiveTexts(bool on) { g_caseSensitive = on; }

// Tells from the types alone whether CompareCells will rewrite its left operand. A number against
// a text gives true (left to text); a text against a number gives false, since the right side is
// converted.
bool CompareConvertsLeft(uint32_t leftType, uint32_t rightType) {
    const int li = TypeIndex(leftType), ri = TypeIndex(rightType);
    if (li < 0 || ri < 0) return false;
    const Convert c = kRules[ri][li].convert;
    return c == Convert::kLeftToNumber || c == Convert::kBothToNumber || c == Convert::kLeftToText ||
           c == Convert::kLeftTo;
}

// Conversions happen in the cells themselves, so either operand may have a new type and value
// afterwards. A result of 0 means equality only when *status is kExprOk.
int CompareCells(ValueCell& left, ValueCell& right, int* status) {
    *status = kExprOk;
    const int li = TypeIndex(left.type), ri = TypeIndex(right.type);
    if (li < 0 || ri < 0) return 0;  // pictures compare equal to everything
    // The right type picks the row. A text on the left of a date finds kLeftTo with kUnsigned: the
    // text becomes a date, then the two day numbers are compared.
    const Rule rule = kRules[ri][li];
    int s = kExprOk;
    switch (rule.convert) {
        case Convert::kNone: break;
        case Convert::kLeftToNumber: s = ToNumberCell(left); break;
        case Convert::kBothToNumber:
            s = ToNumberCell(left);
            // The right cell stays unconverted when the left one fails, and the left one's error
            // is kept.
            if (s == kExprOk) s = ToNumberCell(right);
            break;
        case Convert::kLeftToText: s = ToTextCell(left); break;
        case Convert::kRightToText: s = ToTextCell(right); break;
        case Convert::kLeftTo: s = ConvertCell(left, right.type); break;
        case Convert::kRightTo: s = ConvertCell(right, left.type); break;
    }
    if (s != kExprOk) {
        *status = s;
        return 0;
    }
    switch (rule.kind) {
        case Kind::kNumbers: return CompareNumbers(left, right);
        case Kind::kUnsigned: return CompareUnsigned(left, right);
        case Kind::kTexts: return CompareTexts(left, right);
        case Kind::kBooleans: return CompareBooleans(left, right);
    }
    return 0;
}

}  // namespace expr
