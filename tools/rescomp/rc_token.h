// Tokens of a preprocessed resource source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rc_error.h"

namespace rescomp {

enum class TokenKind { Ident, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;    // identifier or punctuator; for strings the 1252 bytes
    int64_t value = 0;   // numbers
    bool isLong = false; // number written with an L suffix
    SourcePos pos;
};

// Lexes one line of source text (comments already removed) into `out`.
// Strings are decoded: escapes resolved and UTF-8 turned into code page 1252.
void LexLine(std::string_view line, SourcePos pos, std::vector<Token>& out);

// Case-insensitive keyword test for identifiers.
bool IsKeyword(const Token& token, std::string_view keyword);

}  // namespace rescomp
