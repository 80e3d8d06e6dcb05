// Integer expressions of resource sources: ids, coordinates, styles, data
// items and #if conditions.
#pragma once

#include <cstdint>
#include <vector>

#include "rc_token.h"

namespace rescomp {

// Reads tokens in order; past the end it returns an End token at the last
// position, so parsers report "unexpected end of file" with a line number.
class TokenCursor {
public:
    explicit TokenCursor(const std::vector<Token>& tokens) : tokens_(tokens)
    {
        if (!tokens.empty()) end_.pos = tokens.back().pos;
    }

    const Token& Peek(size_t ahead = 0) const;
    const Token& Next();
    bool AtEnd() const { return index_ >= tokens_.size(); }
    bool TakePunct(std::string_view punct);
    bool TakeKeyword(std::string_view keyword);
    void ExpectPunct(std::string_view punct);

private:
    const std::vector<Token>& tokens_;
    size_t index_ = 0;
    Token end_;
};

struct ExprValue {
    int64_t value = 0;
    bool isLong = false;  // some number in it had an L suffix
};

enum class UnknownSymbols { Error, AreZero };

// C precedence: || && | ^ & == != < > <= >= << >> + - * / % and unary - ~ ! NOT.
// Identifiers are the built-in constants (styles, virtual keys, IDOK ...).
ExprValue EvalExpr(TokenCursor& cursor, UnknownSymbols unknown = UnknownSymbols::Error);

// A style: `base`, then each `| term` ORs bits in and each `NOT term` clears
// them, as style lists are read in resource sources.
uint32_t EvalStyle(TokenCursor& cursor, uint32_t base);

// True when the next tokens start an expression (not a string or keyword END).
bool StartsExpr(const Token& token);

}  // namespace rescomp
