/*
 * Turns statement text into tokens by looking at the character under at_ and the one after it,
 * then passing quoted text and numbers to helpers that move at_ forward. Words found in the
 * keyword table take its token, and other words become names. An unclosed quote does not stop the
 * scan: it records an error and still yields a token, so a caller has to check error() besides
 * reading tokens. Each call resumes where the last one left at_.
 */
#include "sql_scanner.h"

#include <cctype>
#include <cmath>

#include "../../expr/text_compare.h"

namespace qengine::sql {
namespace {

struct Keyword {
    const char* word;
    int token;
};

// The words must be lower case, because SameWord folds only the scanned word.
constexpr Keyword kKeywords[] = {
    {"and", kKwAnd},     {"asc", kKwAsc},     {"between", kKwBetween}, {"by", kKwBy},
    {"const", kKwConst}, {"desc", kKwDesc},   {"from", kKwFrom},       {"in", kKwIn},
    {"is", kKwIs},       {"like", kKwLike},   {"not", kKwNot},         {"null", kKwNull},
    {"or", kKwOr},       {"order", kKwOrder}, {"select", kKwSelect},   {"where", kKwWhere},
};

bool SameWord(std::string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    // Both strings must end together: "or" against "order" stops at i = 2 with 'd' left over, so
    // it does not match.
    return i == a.size() && b[i] == '\0';
}

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || expr::IsDigit(c); }

}  // namespace

int KeywordToken(std::string_view word) {
    for (const Keyword& k : kKeywords)
        if (SameWord(word, k.word)) return k.token;
    return 0;
}

void Scanner::Quoted(char quote, Token& t) {
    ++at_;
    for (;;) {
        if (at_ >= text_.size()) {
            if (!error_) error_ = quote == '"' ? kSqlNameNotClosed : kSqlTextNotClosed;
            return;
        }
        const char c = text_[at_++];
        if (c != quote) {
            t.text.push_back(c);
        } else if (at_ < text_.size() && text_[at_] == quote) {
            // A doubled quote stands for one quote character, so 'it''s' gives it's, while ''
            // closes at once and gives empty text.
            t.text.push_back(quote);
            ++at_;
        } else {
            return;
        }
    }
}

// Builds the value digit by digit: 2.50e-1 becomes 2, then 2.5, then 0.25 with kind kTokExponent.
// A sign in front of the number is not taken here; Next returns it as its own token.
void Scanner::Number(Token& t) {
    double value = 0;
    while (at_ < text_.size() && expr::IsDigit(text_[at_])) value = value * 10 + (text_[at_++] - '0');
    t.kind = kTokInteger;
    if (at_ < text_.size() && text_[at_] == '.') {
        ++at_;
        t.kind = kTokDecimal;
        double place = 10;
        while (at_ < text_.size() && expr::IsDigit(text_[at_])) {
            value += (text_[at_++] - '0') / place;
            place *= 10;
        }
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        ++at_;
        bool negative = false;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) negative = text_[at_++] == '-';
        // Capping at 9999 after each digit keeps a long exponent from overflowing int.
        int exponent = 0;
        while (at_ < text_.size() && expr::IsDigit(text_[at_])) exponent = std::min(exponent * 10 + (text_[at_++] - '0'), 9999);
        value *= std::pow(10.0, negative ? -exponent : exponent);
        t.kind = kTokExponent;
    }
    t.number = value;
}

Token Scanner::Next() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
        ++at_;
    Token t;
    t.start = at_;
    if (at_ >= text_.size()) {
        t.end = at_;
        return t;
    }
    const char c = text_[at_];
    const char next = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
    if (c == '"') {
        t.kind = kTokName;
        Quoted('"', t);
    } else if (c == '\'') {
        t.kind = kTokText;
        Quoted('\'', t);
    } else if (expr::IsDigit(c) || (c == '.' && expr::IsDigit(next))) {
        Number(t);
    } else if (c == '<' && (next == '=' || next == '>')) {
        t.kind = next == '=' ? kTokLessEqual : kTokNotEqual;
        at_ += 2;
    } else if (c == '>' && next == '=') {
        t.kind = kTokGreaterEqual;
        at_ += 2;
    } else if (IsWordStart(c)) {
        const size_t begin = at_;
        while (at_ < text_.size() && IsWordChar(text_[at_])) ++at_;
        const std::string_view word = text_.substr(begin, at_ - begin);
        t.kind = KeywordToken(word);
        if (!t.kind) {
            t.kind = kTokName;
            for (char w : word) t.text.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(w))));
        }
    } else {
        // Going through unsigned char keeps the kind within 0 to 255, below the named tokens that
        // start at 257.
        t.kind = static_cast<unsigned char>(c);
        ++at_;
    }
    t.end = at_;
    return t;
}

}  // namespace qengine::sql
