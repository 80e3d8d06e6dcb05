/*
 * Supplies the small parsing steps that statement parsers share: opening and closing a body,
 * reading text and range-checked numbers, passing over words whose values are dropped, and loading
 * a file named in the source. They take tokens from the cursor in order. Bad input goes through
 * Fail, which throws CompileError at a token's position, so a caller gets either a usable result
 * or an exception.
 */
#include <fstream>
#include <iterator>

#include "rc_parse.h"

namespace rescomp {

void Fail(const Token& at, const std::string& message) { throw CompileError(at.pos, message); }

std::string Describe(const Token& token)
{
    switch (token.kind) {
    case TokenKind::End: return "end of file";
    case TokenKind::String: return "a string";
    default: return "'" + token.text + "'";
    }
}

void ExpectBegin(TokenCursor& c)
{
    if (c.TakeKeyword("BEGIN") || c.TakePunct("{")) return;
    Fail(c.Peek(), "expected BEGIN but found " + Describe(c.Peek()));
}

bool TakeEnd(TokenCursor& c)
{
    // Tested first so that a body cut short is reported as a missing END, not as an unexpected
    // statement in the caller's loop.
    if (c.Peek().kind == TokenKind::End) Fail(c.Peek(), "missing END");
    return c.TakeKeyword("END") || c.TakePunct("}");
}

std::string ParseText(TokenCursor& c, const char* what)
{
    if (c.Peek().kind != TokenKind::String) Fail(c.Peek(), std::string("expected ") + what + " but found " + Describe(c.Peek()));
    std::string text;
    while (c.Peek().kind == TokenKind::String) text += c.Next().text;
    return text;
}

int64_t ParseInt(TokenCursor& c, int64_t min, int64_t max, const char* what)
{
    // Taken before evaluation, so that a range error points at the start of the expression and not
    // past it.
    const Token& at = c.Peek();
    if (!StartsExpr(at)) Fail(at, std::string("expected ") + what + " but found " + Describe(at));
    const int64_t value = EvalExpr(c).value;
    if (value < min || value > max)
        Fail(at, std::string(what) + " " + std::to_string(value) + " is out of range " + std::to_string(min) +
                     ".." + std::to_string(max));
    return value;
}

uint16_t ResourceNumber(const Token& at, int64_t value, const char* what)
{
    if (value < 1 || value > 0xFFFF) Fail(at, std::string(what) + " " + std::to_string(value) + " is out of range 1..65535");
    return static_cast<uint16_t>(value);
}

void SkipLoadOptions(TokenCursor& c)
{
    static constexpr std::string_view kOptions[] = {"PRELOAD", "LOADONCALL", "FIXED",  "MOVEABLE", "DISCARDABLE",
                                                    "PURE",    "IMPURE",     "SHARED", "NONSHARED"};
    // Repeats until a whole pass takes nothing, which allows any order: for FIXED PRELOAD the
    // first pass takes FIXED, the second PRELOAD, and the third ends the loop.
    for (bool again = true; again;) {
        again = false;
        for (std::string_view option : kOptions)
            if (c.TakeKeyword(option)) again = true;
    }
}

bool SkipInfoStatement(TokenCursor& c)
{
    if (c.TakeKeyword("LANGUAGE")) {
        // One bundle holds one language; LANG_ and SUBLANG_ names need no values.
        EvalExpr(c, UnknownSymbols::AreZero);
        c.ExpectPunct(",");
        EvalExpr(c, UnknownSymbols::AreZero);
        return true;
    }
    if (c.TakeKeyword("CHARACTERISTICS") || c.TakeKeyword("VERSION")) {
        EvalExpr(c);
        return true;
    }
    return false;
}

std::vector<uint8_t> ReadEmbeddedFile(ParseContext& ctx, const Token& nameToken)
{
    std::string name = nameToken.text;
    for (char& ch : name)
        if (ch == '\\') ch = '/';
    std::filesystem::path path(name);
    if (path.is_relative()) path = ctx.rcDir / path;
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(nameToken, "cannot open '" + path.string() + "'");
    // Recorded in absolute, normalized form, so that two spellings of one path make one
    // dependency.
    ctx.filesRead.insert(std::filesystem::absolute(path).lexically_normal().string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace rescomp
