// The SQL dialect's scanner: one token per call over a statement's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qengine::sql {

enum SqlToken : int {
    kTokEnd = 0,
    kTokName = 257,
    kTokDecimal = 258,
    kTokInteger = 259,
    kTokExponent = 260,
    kTokText = 261,
    kKwAnd = 262,
    kKwAsc = 263,
    kKwBetween = 264,
    kKwBy = 265,
    kKwConst = 266,
    kKwDesc = 267,
    kKwFrom = 268,
    kKwIn = 269,
    kKwIs = 270,
    kKwLike = 271,
    kKwNot = 272,
    kKwNull = 273,
    kKwOr = 274,
    kKwOrder = 275,
    kKwSelect = 276,
    kKwWhere = 277,
    kTokNotEqual = 278,
    kTokGreaterEqual = 279,
    kTokLessEqual = 280,
};

// Errors the scanner sets for text that runs out before its closing quote.
inline constexpr int kSqlTextNotClosed = 33010;
inline constexpr int kSqlNameNotClosed = 33011;

struct Token {
    int kind = kTokEnd;
    size_t start = 0;  // character offsets in the statement
    size_t end = 0;
    std::string text;  // names (unquoted ones upper-cased) and text literals
    double number = 0;
};

// The keyword token of a word (any case), or 0.
int KeywordToken(std::string_view word);

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}
    Token Next();
    size_t position() const { return at_; }
    void Rewind(size_t position) { at_ = position; }
    // The first error met (0 when none); later errors do not replace it.
    int error() const { return error_; }
    void set_error(int error) { error_ = error; }

private:
    void Quoted(char quote, Token& t);
    void Number(Token& t);

    std::string_view text_;
    size_t at_ = 0;
    int error_ = 0;
};

}  // namespace qengine::sql
