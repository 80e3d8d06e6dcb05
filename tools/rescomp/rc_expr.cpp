/*
 * Evaluates integer expressions straight from the token stream, without building a tree.
 * TokenCursor hands out tokens in order and stays on its End token once they run out. ExprParser
 * climbs the precedence levels recursively over that cursor, so a parse leaves it on the first
 * token that does not belong to the expression. EvalStyle splits its list at top-level '|' itself
 * and uses the parser for single terms, because a term may either set or clear bits.
 */
#include "rc_expr.h"

#include <functional>

#include "rc_constants.h"

namespace rescomp {

const Token& TokenCursor::Peek(size_t ahead) const
{
    if (index_ + ahead < tokens_.size()) return tokens_[index_ + ahead];
    return end_;
}

const Token& TokenCursor::Next()
{
    // The reference outlives the step, since it points into the token vector or at end_. At the
    // end the index stays put, so further calls return End again.
    const Token& token = Peek();
    if (index_ < tokens_.size()) ++index_;
    return token;
}

bool TokenCursor::TakePunct(std::string_view punct)
{
    if (Peek().kind != TokenKind::Punct || Peek().text != punct) return false;
    Next();
    return true;
}

bool TokenCursor::TakeKeyword(std::string_view keyword)
{
    if (!IsKeyword(Peek(), keyword)) return false;
    Next();
    return true;
}

void TokenCursor::ExpectPunct(std::string_view punct)
{
    if (!TakePunct(punct)) {
        const Token& t = Peek();
        const std::string found = t.kind == TokenKind::End ? "end of file" : "'" + t.text + "'";
        throw CompileError(t.pos, "expected '" + std::string(punct) + "' but found " + found);
    }
}

bool StartsExpr(const Token& token)
{
    if (token.kind == TokenKind::Number) return true;
    if (token.kind == TokenKind::Punct) return token.text == "(" || token.text == "-" || token.text == "~" || token.text == "!";
    return token.kind == TokenKind::Ident && !IsKeyword(token, "END") && !IsKeyword(token, "BEGIN");
}

namespace {

class ExprParser {
public:
    ExprParser(TokenCursor& cursor, UnknownSymbols unknown) : c_(cursor), unknown_(unknown) {}

    ExprValue Parse() { return Binary(0); }
    ExprValue Unary();

private:
    struct Op {
        std::string_view text;
        int level;
    };
    // A higher level binds tighter. kLevels must stay one above the highest level here, since
    // Binary switches to unary operands on reaching it.
    static constexpr Op kOps[] = {{"||", 0}, {"&&", 1}, {"|", 2}, {"^", 3}, {"&", 4}, {"==", 5}, {"!=", 5},
                                  {"<", 6},  {">", 6},  {"<=", 6}, {">=", 6}, {"<<", 7}, {">>", 7}, {"+", 8},
                                  {"-", 8},  {"*", 9},  {"/", 9},  {"%", 9}};
    static constexpr int kLevels = 10;

    const Op* PeekOp(int level) const
    {
        const Token& t = c_.Peek();
        if (t.kind != TokenKind::Punct) return nullptr;
        for (const Op& op : kOps)
            if (op.level == level && op.text == t.text) return &op;
        return nullptr;
    }

    // Parses operands one level up and folds them from the left. In 2 + 3 * 4 the loop at level 8
    // holds 2, gets 12 for 3 * 4 from level 9 and yields 14; 10 - 3 - 2 becomes 7 - 2 = 5.
    ExprValue Binary(int level)
    {
        if (level == kLevels) return Unary();
        ExprValue left = Binary(level + 1);
        while (const Op* op = PeekOp(level)) {
            const Token& at = c_.Next();
            ExprValue right = Binary(level + 1);
            left.value = Apply(op->text, left.value, right.value, at);
            left.isLong = left.isLong || right.isLong;
        }
        return left;
    }

    static int64_t Apply(std::string_view op, int64_t a, int64_t b, const Token& at)
    {
        if ((op == "/" || op == "%") && b == 0) throw CompileError(at.pos, "division by zero");
        if (op == "||") return (a || b) ? 1 : 0;
        if (op == "&&") return (a && b) ? 1 : 0;
        if (op == "|") return a | b;
        if (op == "^") return a ^ b;
        if (op == "&") return a & b;
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        // Masking keeps the count within 0 to 63, as larger shifts are undefined in C++; the
        // unsigned cast lets negative values shift left.
        if (op == "<<") return static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63));
        if (op == ">>") return a >> (b & 63);
        if (op == "+") return a + b;
        if (op == "-") return a - b;
        if (op == "*") return a * b;
        if (op == "/") return a / b;
        return a % b;
    }

    TokenCursor& c_;
    UnknownSymbols unknown_;
};

ExprValue ExprParser::Unary()
{
    const Token& t = c_.Next();
    if (t.kind == TokenKind::Number) return {t.value, t.isLong};
    if (t.kind == TokenKind::Punct && t.text == "(") {
        ExprValue inner = Parse();
        c_.ExpectPunct(")");
        return inner;
    }
    if (t.kind == TokenKind::Punct && (t.text == "-" || t.text == "~" || t.text == "!")) {
        ExprValue v = Unary();
        v.value = t.text == "-" ? -v.value : t.text == "~" ? ~v.value : !v.value;
        return v;
    }
    // NOT arrives as an identifier, so it has to be caught before the constant lookup below.
    if (IsKeyword(t, "NOT")) {
        ExprValue v = Unary();
        v.value = ~v.value;
        return v;
    }
    if (t.kind == TokenKind::Ident) {
        if (auto value = BuiltinConstant(t.text)) return {*value, false};
        if (unknown_ == UnknownSymbols::AreZero) return {0, false};
        throw CompileError(t.pos, "undefined symbol '" + t.text + "'");
    }
    const std::string found = t.kind == TokenKind::End ? "end of file" : "'" + t.text + "'";
    throw CompileError(t.pos, "expected a number but found " + found);
}

// One term of a style list: an expression without top-level '|'.
int64_t StyleTerm(TokenCursor& cursor)
{
    ExprParser parser(cursor, UnknownSymbols::Error);
    // Unary stops before a '|', which leaves the separator to EvalStyle; a group such as (1 | 2)
    // still counts as one term.
    ExprValue v = parser.Unary();
    // Allow arithmetic inside a term (rare, but legal): fold + - & with the
    // following operands.
    while (cursor.Peek().kind == TokenKind::Punct &&
           (cursor.Peek().text == "+" || cursor.Peek().text == "-" || cursor.Peek().text == "&")) {
        const std::string op = cursor.Next().text;
        const int64_t rhs = parser.Unary().value;
        v.value = op == "+" ? v.value + rhs : op == "-" ? v.value - rhs : v.value & rhs;
    }
    return v.value;
}

}  // namespace

ExprValue EvalExpr(TokenCursor& cursor, UnknownSymbols unknown) { return ExprParser(cursor, unknown).Parse(); }

// NOT is taken here, before the term is parsed, so that it clears bits; left to Unary it would
// give a complement to be ORed in. With base 0x0F, `0x30 | NOT 0x01` goes to 0x3F and then 0x3E.
// Terms apply left to right, so a later one wins for the same bit.
uint32_t EvalStyle(TokenCursor& cursor, uint32_t base)
{
    uint32_t style = base;
    do {
        if (cursor.TakeKeyword("NOT")) {
            style &= ~static_cast<uint32_t>(StyleTerm(cursor));
        } else {
            style |= static_cast<uint32_t>(StyleTerm(cursor));
        }
    } while (cursor.TakePunct("|"));
    return style;
}

}  // namespace rescomp
