// Built-in functions over texts: codes and characters, cutting, searching,
// replacing, trimming, case, patterns and prefixes.
#include <algorithm>
#include <string>

#include "builtin_support.h"
#include "builtin_tables.h"
#include "operators.h"
#include "platform/win_text.h"
#include "text_matching.h"
#include "value_stack.h"

namespace expr {
namespace {

// The limit applies to the joined text, not to the number of repeats.
constexpr size_t kRepeatLengthCap = 65535;

// The count argument of the cutting functions: capped, blank as 0.
int CountArg(ValueCell& c, size_t* count) {
    double v = 0;
    int status = kExprOk;
    *count = NumberArg(c, &v, &status) ? static_cast<size_t>(CappedInteger(v, 0, kTextCountCap)) : 0;
    // A blank count also returns kExprOk, so callers cannot tell it from a 0.
    return status;
}

// For functions whose empty result must be a blank text, not a text of length 0.
int TextResultOrBlank(ValueCell& cell, const std::string& text) {
    return text.empty() ? BlankResult(cell, kValueText) : SetResultText(cell, text);
}

int Ascii(FunctionCall& f) {
    std::string text;
    int status = kExprOk;
    // A blank or empty text gives 0, while a failed conversion returns its status and writes no
    // result.
    if (!TextArg(f.args[0], &text, &status) || text.empty()) return status ? status : NumberResult(f.args[0], 0);
    // Without the unsigned cast, characters above 127 would come out negative: 0xE9 gives 233, not
    // -23.
    return NumberResult(f.args[0], static_cast<unsigned char>(text[0]));
}

// A code of 0 would make a text that ends at once: it gives a blank text.
int Char(FunctionCall& f) {
    double code = 0;
    int status = kExprOk;
    if (!NumberArg(f.args[0], &code, &status)) return status ? status : BlankResult(f.args[0], kValueText);
    // Codes outside the range are capped, not wrapped: 300 gives character 255, and -5 gives 0 and
    // so a blank.
    const char c = static_cast<char>(CappedInteger(code, 0, 255));
    return c ? SetResultText(f.args[0], std::string(1, c)) : BlankResult(f.args[0], kValueText);
}

int Repeat(FunctionCall& f) {
    std::string text, joined;
    size_t n = 0;
    int status = kExprOk;
    const bool present = TextArg(f.args[0], &text, &status);
    // The first failing argument ends the function; the assignment inside the condition keeps its
    // status for the return.
    if (status || (status = CountArg(f.args[1], &n))) return status;
    if (!present) return BlankResult(f.args[0], kValueText);
    // The length is tested before each append, so the text can run past the cap by less than one
    // copy. With 40000 characters and 3 repeats it stops at 80000 and is then cut to 65535.
    for (size_t i = 0; i < n && joined.size() < kRepeatLengthCap; ++i) joined += text;
    if (joined.size() > kRepeatLengthCap) joined.resize(kRepeatLengthCap);
    return TextResultOrBlank(f.args[0], joined);
}

int ChangeCase(FunctionCall& f, DWORD (*change)(LPSTR, DWORD)) {
    std::string text;
    int status = kExprOk;
    // For a blank the status is kExprOk, and the converted cell, still blank, is itself the
    // result.
    if (!TextArg(f.args[0], &text, &status)) return status;
    // Works in place on a counted buffer, so the length of the text stays the same.
    change(text.data(), static_cast<DWORD>(text.size()));
    return SetResultText(f.args[0], text);
}
int Lower(FunctionCall& f) { return ChangeCase(f, CharLowerBuffA); }

int Middle(FunctionCall& f) {
    std::string text;
    size_t start = 0, count = 0;
    int status = kExprOk;
    const bool present = TextArg(f.args[0], &text, &status);
    if (status || (status = CountArg(f.args[1], &start)) || (status = CountArg(f.args[2], &count))) return status;
    // Positions count from 1, so 0 gives a blank. A start past the end must be caught here,
    // because substr would throw.
    if (!present || start == 0 || start > text.size()) return BlankResult(f.args[0], kValueText);
    // A start of 3 and a count of 2 in "ABCDE" gives substr(2, 2), "CD"; a count reaching past the
    // end is cut by substr.
    return TextResultOrBlank(f.args[0], text.substr(start - 1, count));
}

int Right(FunctionCall& f) {
    std::string text;
    size_t n = 0;
    int status = kExprOk;
    const bool present = TextArg(f.args[0], &text, &status);
    if (status || (status = CountArg(f.args[1], &n))) return status;
    if (!present) return BlankResult(f.args[0], kValueText);
    // The min keeps the subtraction from going below 0: 10 characters from the right of "ABC"
    // gives the whole text.
    return TextResultOrBlank(f.args[0], text.substr(text.size() - std::min(n, text.size())));
}

int Position(FunctionCall& f) {
    std::string text, search;
    double start = 0;
    int status = kExprOk;
    const bool present = TextArg(f.args[0], &text, &status);
    if (status) return status;
    const bool searched = TextArg(f.args[1], &search, &status);
    if (status) return status;
    const bool started = NumberArg(f.args[2], &start, &status);
    if (status) return status;
    // A single blank argument makes the result blank; 0 is kept for a search that found nothing.
    if (!present || !searched || !started) return BlankResult(f.args[0], kValueNumber);
    // A start below 1 searches from the first character; the subtraction turns the position into
    // an index.
    const size_t from = static_cast<size_t>(CappedInteger(start, 1, kTextCountCap)) - 1;
    const size_t at = from > text.size() ? std::string::npos : text.find(search, from);
    // Back to positions from 1, counted from the start of the text and not of the search: "C" in
    // "ABCABC" from 4 is found at index 5 and gives 6.
    return NumberResult(f.args[0], at == std::string::npos ? 0.0 : static_cast<double>(at + 1));
}

// Blank arguments have defaults here and do not make the result blank: text and replacement count
// as empty, the start as 1 and the count as 0. With "ABCDE", 2, 3 and "X" the result is "AXE".
int Replace(FunctionCall& f) {
    std::string text, replacement;
    double start = 1;
    size_t count = 0;
    int status = kExprOk;
    TextArg(f.args[0], &text, &status);
    if (status) return status;
    if (!NumberArg(f.args[1], &start, &status)) start = 1;
    if (status || (status = CountArg(f.args[2], &count))) return status;
    TextArg(f.args[3], &replacement, &status);
    if (status) return status;
    size_t from = static_cast<size_t>(CappedInteger(start, 1, kTextCountCap)) - 1;
    // A start past the end falls back to the last character: "ABC" with start 10, count 1 and "X"
    // gives "ABX".
    if (!text.empty() && from >= text.size()) from = text.size() - 1;
    // Matters for an empty text, where the index must be 0; replace would throw on a larger one.
    from = std::min(from, text.size());
    text.replace(from, std::min(count, text.size() - from), replacement);
    return TextResultOrBlank(f.args[0], text);
}

// 49 and 50: length of the leading run made of (or free of) the characters.
int SpanOf(FunctionCall& f, bool inSet) {
    std::string text, set;
    int status = kExprOk;
    TextArg(f.args[0], &text, &status);
    if (status) return status;
    TextArg(f.args[1], &set, &status);
    if (status) return status;
    // No character found means that the run covers the whole text. For "AAB1" and the set "AB",
    // Span gives 3. An empty set gives 0 for Span and the full length for SpanNot.
    const size_t run = inSet ? text.find_first_not_of(set) : text.find_first_of(set);
    return NumberResult(f.args[0], static_cast<double>(run == std::string::npos ? text.size() : run));
}
int Span(FunctionCall& f) { return SpanOf(f, true); }
int SpanNot(FunctionCall& f) { return SpanOf(f, false); }

int Translate(FunctionCall& f) {
    std::string text, from, to;
    int status = kExprOk;
    const bool present = TextArg(f.args[0], &text, &status);
    if (status) return status;
    TextArg(f.args[1], &from, &status);
    if (status) return status;
    TextArg(f.args[2], &to, &status);
    if (status) return status;
    if (!present) return BlankResult(f.args[0], kValueText);
    // Without a character to look for, the text is returned as it is; this also guards from[0]
    // below.
    if (from.empty()) return SetResultText(f.args[0], text);
    // Only the first character of each argument counts. An empty or blank replacement deletes:
    // "A-B-C" with "-" becomes "ABC".
    if (to.empty()) std::erase(text, from[0]);
    else std::replace(text.begin(), text.end(), from[0], to[0]);
    return TextResultOrBlank(f.args[0], text);
}

int Trim(FunctionCall& f) {
    std::string text;
    int status = kExprOk;
    if (!TextArg(f.args[0], &text, &status)) return status;
    const size_t first = text.find_first_not_of(' ');
    // A text of spaces only ends here, so the search from the right below always finds a
    // character.
    if (first == std::string::npos) return BlankResult(f.args[0], kValueText);
    // For "  AB " the first is 2 and the last 3, so the length is 3 - 2 + 1 = 2. Tabs and other
    // white space stay.
    return SetResultText(f.args[0], text.substr(first, text.find_last_not_of(' ') - first + 1));
}

int Exact(FunctionCall& f) {
    std::string a, b;
    int status = kExprOk;
    const bool hasA = TextArg(f.args[0], &a, &status);
    if (status) return status;
    const bool hasB = TextArg(f.args[1], &b, &status);
    if (status) return status;
    // Two blanks are equal, but a blank and an empty text are not. The bytes are compared as they
    // are, whatever CaseSensitiveTexts says.
    return BooleanResult(f.args[0], hasA == hasB && a == b);
}

int LikeOf(FunctionCall& f, int sqlMode) {
    std::string text, pattern;
    int status = kExprOk;
    TextArg(f.args[0], &text, &status);
    if (status) return status;
    TextArg(f.args[1], &pattern, &status);
    if (status) return status;
    // Blanks are matched as empty texts. The matcher gets zero-ended strings, so a zero character
    // inside an argument ends it early.
    return BooleanResult(f.args[0], cmpLike(text.c_str(), pattern.c_str(), sqlMode, 0) != 0);
}
int Like(FunctionCall& f) { return LikeOf(f, 0); }
int SqlLike(FunctionCall& f) { return LikeOf(f, 1); }

int StartsWith(FunctionCall& f) {
    std::string prefix, text;
    int status = kExprOk;
    const bool hasPrefix = TextArg(f.args[0], &prefix, &status);
    if (status) return status;
    const bool hasText = TextArg(f.args[1], &text, &status);
    if (status) return status;
    // The prefix is the first argument and the text the second. Blanks are passed on as flags, so
    // CmpPrefix can tell them from empty texts.
    const int match = CmpPrefix(prefix.c_str(), !hasPrefix, text.c_str(), !hasText, CaseSensitiveTexts() ? 1 : 0, 1);
    return BooleanResult(f.args[0], match != 0);
}

// The change function gets a zero-ended buffer and must work within it: the string keeps its old
// length, so a longer or shorter result would not be picked up.
int Capitalise(FunctionCall& f, char* (*change)(char*)) {
    std::string text;
    int status = kExprOk;
    if (!TextArg(f.args[0], &text, &status)) return status;
    change(text.data());
    return SetResultText(f.args[0], text);
}
int ProperText(FunctionCall& f) { return Capitalise(f, Proper); }
int LeadText(FunctionCall& f) { return Capitalise(f, Lead); }

}  // namespace

// The lookup compares numbers one by one, so the entries may stand in any order, but a number used
// twice would hide its later entry.
const FunctionEntry kTextFunctionEntries[] = {
    {2, Ascii},     {8, Char},      {20, Repeat},   {27, Like},       {30, Lower},    {31, Middle},
    {37, Position}, {39, StartsWith}, {40, ProperText}, {43, Replace}, {44, Right},    {49, Span},
    {50, SpanNot},  {55, Translate}, {56, Trim},    {69, Exact},      {108, SqlLike}, {110, LeadText},
};
const size_t kTextFunctionEntryCount = sizeof kTextFunctionEntries / sizeof kTextFunctionEntries[0];

}  // namespace expr
