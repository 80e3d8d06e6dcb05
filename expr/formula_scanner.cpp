/*
 * Splits formula text into tokens, one for each call of Next, which skips white space and chooses
 * a scan by the first character. The scans share pos_, the reading position, and move it past what
 * they accept. Names and literals are copied to text slots, and the token carries the slot number.
 * A run that starts like a number but does not end like one is read again as a name. The language
 * settings decide the decimal separator, the list separator and the words for the logical
 * operators.
 */
#include "formula_scanner.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "expr_state.h"
#include "text_compare.h"
#include "text_slots.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// The hundredth digit before the separator fails with kExprBufferFull.
constexpr int kMaxIntegerDigits = 99;
// Further fraction digits are read but dropped, without rounding.
constexpr int kCountedFractionDigits = 9;
// What may follow a number; anything else makes the run a name.
constexpr const char* kNumberStops = " \t\n\r/*+-=<>(),;";
// What ends a word.
constexpr const char* kWordStops = " \t\n\r/*+-=<>().,;";

bool IsStop(char c, const char* stops) { return c == '\0' || std::strchr(stops, c) != nullptr; }
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int FormulaScanner::TakeName(Token& token, const char* text, size_t length) {
    token.slot = TakeTextSlotCopy(text, length);
    return token.slot < 0 ? kExprBufferFull : kExprOk;
}

// Reads again from begin, so digits already passed become part of the name, as in "2nd".
int FormulaScanner::ScanRunAsName(Token& token, size_t begin, const char* stops) {
    size_t end = begin;
    while (!IsStop(At(end), stops)) ++end;
    pos_ = end;
    token.code = kTokName;
    return TakeName(token, text_ + begin, end - begin);
}

// Digits, then the fraction after the decimal separator (or after "." at the
// start); `begin` is where the number starts, `pos_` at its first digit or at
// the separator of a bare fraction.
int FormulaScanner::ScanNumber(Token& token, size_t begin) {
    const char decimalSep = DecimalSeparator();
    std::string digits;
    size_t i = pos_;
    while (IsDigit(At(i))) {
        if (static_cast<int>(digits.size()) == kMaxIntegerDigits) return kExprBufferFull;
        digits += At(i++);
    }
    const bool bareFraction = digits.empty();
    // After digits only the decimal separator starts a fraction; a bare fraction was already
    // checked by Next, which also lets "." open it.
    if (bareFraction || At(i) == decimalSep) {
        ++i;  // the separator
        std::string fraction;
        while (IsDigit(At(i))) {
            if (static_cast<int>(fraction.size()) < kCountedFractionDigits) fraction += At(i);
            ++i;
        }
        // The digits are joined with "." whatever the formula uses, so "1,5" with a decimal comma
        // reaches strtod as "1.5". A separator without digits behind it adds nothing.
        if (!fraction.empty()) digits += "." + fraction;
    }
    // A dot does not stop a number, so with a decimal point "1.2.3" becomes one name.
    if (!IsStop(At(i), kNumberStops)) return ScanRunAsName(token, begin, kNumberStops);
    pos_ = i;
    token.code = kTokNumber;
    token.number = std::strtod(digits.c_str(), nullptr);
    return kExprOk;
}

// A text literal ('...') or a quoted name ("..."); a doubled quote stands for
// one, in a quoted name stored as a single quote.
int FormulaScanner::ScanQuoted(Token& token, char quote) {
    const bool name = quote == '"';
    std::string value;
    // A quoted name keeps its double quotes in the stored text, which lets a later lookup tell it
    // from a plain word.
    if (name) value += '"';
    size_t i = pos_ + 1;
    for (;;) {
        if (At(i) == '\0') return name ? kMsgNameNotClosed : kMsgTextNotClosed;
        if (At(i) == quote) {
            // A single quote character closes the literal, a doubled one goes on: 'It''s' gives
            // It's.
            if (At(i + 1) != quote) break;
            value += name ? '\'' : quote;
            i += 2;
            continue;
        }
        value += At(i++);
    }
    if (name) value += '"';
    pos_ = i + 1;
    token.code = name ? kTokName : kTokText;
    return TakeName(token, value.data(), value.size());
}

int FormulaScanner::ScanWord(Token& token) {
    size_t end = pos_;
    while (!IsStop(At(end), kWordStops)) ++end;
    const std::string_view word(text_ + pos_, end - pos_);
    static constexpr int kWordTokens[3] = {kTokAnd, kTokNot, kTokOr};
    for (int w = 0; w < 3; ++w) {
        const char* op = WordOperatorTexts()[w];
        // The whole word must match, without regard to case, so "order" is not taken for "or". An
        // empty operator text is passed over.
        if (op && *op && EqualsIgnoreCase(word, op)) {
            pos_ = end;
            token.code = kWordTokens[w];
            return kExprOk;
        }
    }
    return ScanRunAsName(token, pos_, kWordStops);
}

int FormulaScanner::Next(Token& token) {
    token = Token{};
    while (IsWhiteSpace(At(pos_))) ++pos_;
    token.first = !started_;
    started_ = true;
    token.start = pos_;
    const char c = At(pos_);
    // Looks ahead only when c is not the end, so nothing behind the closing NUL is read.
    const char next = c ? At(pos_ + 1) : '\0';
    const char decimalSep = DecimalSeparator();
    const char listSep = Settings().listSep;
    int status = kExprOk;
    if (c == '\0') {
        token.code = kTokEnd;
    } else if (IsDigit(c)) {
        status = ScanNumber(token, pos_);
    } else if (c == decimalSep || (c == '.' && listSep != '.')) {
        // A digit behind the separator makes it a fraction such as .5; otherwise it is the dot
        // between a qualifier and a name.
        if (IsDigit(next)) {
            status = ScanNumber(token, pos_);
        } else {
            token.code = '.';
            ++pos_;
        }
    } else if (c == ',' || c == ';' || c == '.') {
        // The parser sees "," for every list separator. A dot comes this far only if it is the
        // list separator and not the decimal one.
        token.code = ',';
        ++pos_;
    } else if (c == '\'' || c == '"') {
        status = ScanQuoted(token, c);
    } else if (c == '<' && (next == '=' || next == '>')) {
        // The two-character operators are tested before the single ones, or "<=" would be read as
        // "<" and "=".
        token.code = next == '=' ? kTokLessEqual : kTokNotEqual;
        pos_ += 2;
    } else if (c == '>' && next == '=') {
        token.code = kTokGreaterEqual;
        pos_ += 2;
    } else if (std::strchr("()*+-/=<>", c)) {
        token.code = c;
        depth_ += c == '(' ? 1 : (c == ')' ? -1 : 0);
        ++pos_;
    } else {
        status = ScanWord(token);
    }
    token.end = pos_;
    // A failed scan may already have set a code; the end token keeps it from being used.
    if (status != kExprOk) token.code = kTokEnd;
    return status;
}

}  // namespace expr
