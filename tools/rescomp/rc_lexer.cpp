/*
 * Splits one source line at a time into tokens and appends them to the caller's list. LexLine
 * looks at the first character of each token and passes strings and numbers to their own readers,
 * which fill the token and return the index just past it. String text ends up in code page 1252,
 * whereas escapes add their byte values directly. A token cannot continue on the next line, so a
 * string still open at the end of the line is an error.
 */
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/text_edge.h"
#include "rc_token.h"

namespace rescomp {
namespace {

// The cast matters: the <cctype> functions are undefined for negative values, which bytes above
// 0x7F have where char is signed.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Literal UTF-8 text goes to code page 1252; a character without a 1252 form
// is an error rather than a silent substitution.
void AppendConverted(std::string& out, std::string_view utf8, SourcePos pos)
{
    if (utf8.empty()) return;
    std::string ansi;
    if (!platform::Utf8ToAnsi(utf8, ansi))
        throw CompileError(pos, "text \"" + std::string(utf8) + "\" has a character without a code page 1252 form");
    out += ansi;
}

// Decodes one escape starting after the backslash at line[i]; returns the
// index just past it.
size_t DecodeEscape(std::string_view line, size_t i, std::string& out, SourcePos pos)
{
    if (i >= line.size()) throw CompileError(pos, "unterminated string");
    const char c = line[i];
    switch (c) {
    case 'n': out += '\n'; return i + 1;
    case 't': out += '\t'; return i + 1;
    case 'r': out += '\r'; return i + 1;
    case 'a': out += '\a'; return i + 1;
    case '\\': out += '\\'; return i + 1;
    case '"': out += '"'; return i + 1;
    case '\'': out += '\''; return i + 1;
    // Takes at most two digits, so \x41B is the character 0x41 followed by a plain B.
    case 'x': case 'X': {
        int value = 0, digits = 0;
        size_t j = i + 1;
        for (; j < line.size() && digits < 2 && HexDigit(line[j]) >= 0; ++j, ++digits) value = value * 16 + HexDigit(line[j]);
        if (digits == 0) throw CompileError(pos, "\\x needs hexadecimal digits");
        out += static_cast<char>(value);
        return j;
    }
    default:
        // Takes up to three octal digits: \101 gives 65, while \400 would be 256 and is refused
        // because it does not fit in a byte.
        if (c >= '0' && c <= '7') {
            int value = 0;
            size_t j = i;
            for (int digits = 0; j < line.size() && digits < 3 && line[j] >= '0' && line[j] <= '7'; ++j, ++digits)
                value = value * 8 + (line[j] - '0');
            if (value > 0xFF) throw CompileError(pos, "octal escape out of range");
            out += static_cast<char>(value);
            return j;
        }
        throw CompileError(pos, std::string("unknown escape \\") + c);
    }
}

// Reads a string literal whose opening quote is at line[start].
size_t LexString(std::string_view line, size_t start, SourcePos pos, Token& token)
{
    token.kind = TokenKind::String;
    size_t i = start + 1;
    size_t runStart = i;
    // line[runStart..i) is literal text not yet converted. It is flushed before each quote or
    // escape, so that raw escape bytes such as \x80 never pass through the UTF-8 conversion.
    for (;;) {
        if (i >= line.size()) throw CompileError(pos, "unterminated string");
        const char c = line[i];
        // A doubled quote has to be tested before the closing one: "a""b" is a single token with
        // the text a"b.
        if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            AppendConverted(token.text, line.substr(runStart, i - runStart), pos);
            token.text += '"';
            i += 2;
            runStart = i;
        } else if (c == '"') {
            AppendConverted(token.text, line.substr(runStart, i - runStart), pos);
            return i + 1;
        } else if (c == '\\') {
            AppendConverted(token.text, line.substr(runStart, i - runStart), pos);
            i = DecodeEscape(line, i + 1, token.text, pos);
            runStart = i;
        } else {
            ++i;
        }
    }
}

// Reads an unsigned number; a minus sign is a separate token, applied by the expression parser. A
// leading zero does not select octal, so 010 is 10.
size_t LexNumber(std::string_view line, size_t i, SourcePos pos, Token& token)
{
    token.kind = TokenKind::Number;
    const size_t start = i;
    uint64_t value = 0;
    const bool hex = line[i] == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X');
    if (hex) {
        i += 2;
        if (i >= line.size() || HexDigit(line[i]) < 0) throw CompileError(pos, "bad hexadecimal number");
        for (; i < line.size() && HexDigit(line[i]) >= 0; ++i) {
            value = value * 16 + HexDigit(line[i]);
            // Checking after each digit also keeps the 64-bit accumulator from overflowing.
            // 0xFFFFFFFF is the largest value accepted.
            if (value > 0xFFFFFFFFull) throw CompileError(pos, "number does not fit in 32 bits");
        }
    } else {
        for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
            value = value * 10 + (line[i] - '0');
            if (value > 0xFFFFFFFFull) throw CompileError(pos, "number does not fit in 32 bits");
        }
    }
    // Suffix letters may come in any number and order, and U has no effect: 100UL is 100 with
    // isLong set.
    for (; i < line.size() && std::strchr("LlUu", line[i]) != nullptr; ++i)
        if (line[i] == 'L' || line[i] == 'l') token.isLong = true;
    // A letter, digit or underscore directly after the number is an error, so 12ab is not split
    // into 12 and ab.
    if (i < line.size() && IsIdentChar(line[i]))
        throw CompileError(pos, "bad number '" + std::string(line.substr(start, i + 1 - start)) + "'");
    token.value = static_cast<int64_t>(value);
    token.text = std::string(line.substr(start, i - start));
    return i;
}

constexpr std::string_view kTwoCharPuncts[] = {"&&", "||", "==", "!=", "<=", ">=", "<<", ">>"};
constexpr std::string_view kOneCharPuncts = ",|&()+-*/%~{}!<>^=";

}  // namespace

// Ignores case on the token's side only, so `keyword` must be passed in upper case. A quoted "END"
// does not match, because its kind is String.
bool IsKeyword(const Token& token, std::string_view keyword)
{
    if (token.kind != TokenKind::Ident || token.text.size() != keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(token.text[i])) != keyword[i]) return false;
    return true;
}

void LexLine(std::string_view line, SourcePos pos, std::vector<Token>& out)
{
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token token;
        token.pos = pos;
        // The string tests come before the identifier test; otherwise the L of L"text" would
        // become an identifier of its own.
        if (c == '"') {
            i = LexString(line, i, pos, token);
        } else if ((c == 'L' || c == 'l') && i + 1 < line.size() && line[i + 1] == '"') {
            i = LexString(line, i + 1, pos, token);  // wide-string prefix: same text here
        } else if (IsIdentStart(c)) {
            const size_t start = i;
            while (i < line.size() && IsIdentChar(line[i])) ++i;
            token.kind = TokenKind::Ident;
            token.text = std::string(line.substr(start, i - start));
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            i = LexNumber(line, i, pos, token);
        } else {
            token.kind = TokenKind::Punct;
            // Pairs are tried first, so << does not fall apart into two < tokens. At the last
            // character substr yields just one character and no pair matches.
            for (std::string_view two : kTwoCharPuncts)
                if (line.substr(i, 2) == two) token.text = two;
            if (token.text.empty() && kOneCharPuncts.find(c) != std::string_view::npos) token.text = std::string(1, c);
            if (token.text.empty()) throw CompileError(pos, std::string("unexpected character '") + c + "'");
            i += token.text.size();
        }
        out.push_back(std::move(token));
    }
}

}  // namespace rescomp
