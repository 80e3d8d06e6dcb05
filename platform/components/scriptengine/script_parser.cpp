// Lexer and parser of module text. Errors carry the line they were found on;
// nesting is bounded so that hostile text ends in an error, not a crash.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <new>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script_ast.h"
#include "script_lang.h"

namespace scriptlang {
namespace {

// Parser::Depth counts nested parser calls against this limit, and ParsePostfix uses the same
// number for the dots of one member chain. A level of source can cost more than one unit: a
// parenthesis costs two, for ParseExpr and ParseBinary. In a procedure body, x = ((1)) reaches
// depth 8: block, statement, then three pairs of expression calls.
constexpr int kMaxNesting = 200;
// Bounds a different growth from kMaxNesting. A long flat sum such as 1+1+1 is built in a loop, so
// the parser barely recurses, yet the tree gains a level with each operator.
constexpr int kMaxExpressionHeight = 400;
constexpr size_t kMaxStringLiteral = 1u << 20;

// Folds names for comparison, since keywords and identifiers are matched without regard to case.
// The cast to unsigned char is needed because tolower is undefined for negative char values other
// than EOF.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Which fields carry data depends on kind: number for Number, text and key for Ident and Dollar,
// text alone for String and Op. Eol and Colon both end a statement but stay separate kinds,
// because a colon also marks a label and decides how a single-line If continues.
struct Token {
    enum Kind { Ident, Number, String, Op, Eol, Colon, Dollar, End } kind = End;
    std::string text;  // identifier (escapes removed), operator, string contents
    std::string key;   // lower-case identifier
    Value number;
    int line = 1;
};

// The one exception type the lexer and parser throw for bad source. Compile catches it and copies
// its fields into a CompileError, so it does not reach the caller of Compile.
struct SyntaxError {
    int line;
    int number;
    std::string message;
};

// Marked noreturn so that functions with a result, such as ParseOperand, can end a branch with
// Fail and need no return after it. The number defaults to the syntax error; the limits pass an
// out-of-stack or out-of-memory number instead.
[[noreturn]] void Fail(int line, std::string message, int number = kErrSyntax) {
    throw SyntaxError{line, number, std::move(message)};
}

// Bytes with the high bit set count as letters, so a multi-byte UTF-8 name passes through byte by
// byte. An underscore may continue a name but not start one, which leaves a leading underscore
// free to mean line continuation in Lex.
bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '~' || (c & 0x80); }
bool IdentPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '~' || (c & 0x80); }

// Picks the narrowest tag that holds the literal: 32767 becomes Integer, 32768 Long and 3000000000
// Double. Text with a fraction or exponent is Double whatever its size, so 1.0 is not an Integer.
// The minus sign is a separate token, so -32768 arrives here as 32768 and is typed Long before it
// is negated.
Value NumberValue(double v, bool integral) {
    if (integral && v >= -32768 && v <= 32767) return Value::Integer(static_cast<int16_t>(v));
    if (integral && v >= -2147483648.0 && v <= 2147483647.0) return Value::Long(static_cast<int32_t>(v));
    return Value::Double(v);
}

// Turns the whole text into tokens before parsing starts. The tests run in order and the first
// match wins, so the order matters: hexadecimal and dollar names must be tried before the
// single-character operators, or the & of &H10 would become a concatenation. The tokens own copies
// of their text, so src is needed only during the call.
std::vector<Token> Lex(std::string_view src) {
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    auto push = [&](Token::Kind k, std::string text) {
        Token t;
        t.kind = k;
        t.line = line;
        t.text = std::move(text);
        out.push_back(std::move(t));
    };
    // Reads from p onward and leaves p after the name. A tilde takes the next character literally,
    // whatever it is, so my~ name yields the single name "my name". An escape needs a character on
    // the same line; without that check the read would run past the line or the text.
    auto readIdent = [&](size_t& p) {
        std::string name;
        while (p < src.size() && IdentPart(src[p])) {
            if (src[p] == '~') {
                if (p + 1 >= src.size() || src[p + 1] == '\n' || src[p + 1] == '\r') Fail(line, "Escape at end of line");
                name += src[p + 1];
                p += 2;
            } else {
                name += src[p++];
            }
        }
        return name;
    };
    while (i < src.size()) {
        char c = src[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\0') { ++i; continue; }
        // The token is pushed before line goes up, so an Eol carries the number of the line it
        // ends, and errors about an early line end point there.
        if (c == '\n') { push(Token::Eol, ""); ++line; ++i; continue; }
        // Stops in front of the newline rather than after it, so the Eol that ends the statement
        // is still produced.
        if (c == '\'') { while (i < src.size() && src[i] != '\n') ++i; continue; }
        if (c == '_' && (i + 1 >= src.size() || std::isspace(static_cast<unsigned char>(src[i + 1])))) {
            // A line continuation: blanks then the end of the line.
            size_t p = i + 1;
            while (p < src.size() && (src[p] == ' ' || src[p] == '\t' || src[p] == '\r')) ++p;
            // Swallows the newline without pushing an Eol, which is what joins the two lines for
            // the parser. The line count still goes up, so later tokens report their true line.
            if (p < src.size() && src[p] == '\n') { ++line; i = p + 1; continue; }
            Fail(line, "Invalid character '_'");
        }
        if (c == ':') { push(Token::Colon, ":"); ++i; continue; }
        if (c == '"') {
            std::string s;
            ++i;
            for (;;) {
                // A string must close on the line it opened; an underscore inside it does not
                // continue it.
                if (i >= src.size() || src[i] == '\n') Fail(line, "Unterminated string");
                if (src[i] == '"') {
                    // A doubled quote stands for one quote character, so "a""b" holds a"b. Looking
                    // one character ahead is what tells it from the closing quote.
                    if (i + 1 < src.size() && src[i + 1] == '"') { s += '"'; i += 2; continue; }
                    ++i;
                    break;
                }
                s += src[i++];
                if (s.size() > kMaxStringLiteral) Fail(line, "String too long", kErrOutOfMemory);
            }
            push(Token::String, std::move(s));
            continue;
        }
        // A dot starts a number only when a digit follows, so .5 is a literal while a dot before a
        // name stays the member operator.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < src.size() && std::isdigit(static_cast<unsigned char>(src[i + 1])))) {
            size_t p = i;
            bool integral = true;
            while (p < src.size() && std::isdigit(static_cast<unsigned char>(src[p]))) ++p;
            if (p < src.size() && src[p] == '.') { integral = false; ++p; while (p < src.size() && std::isdigit(static_cast<unsigned char>(src[p]))) ++p; }
            // The exponent is taken only if a digit follows the e and its optional sign. Otherwise
            // p stays before the e, which is then read as the start of a name. With 2e5, q lands
            // on the 5, p moves past it and the literal is the Double 200000.
            if (p < src.size() && (src[p] == 'e' || src[p] == 'E')) {
                size_t q = p + 1;
                if (q < src.size() && (src[q] == '+' || src[q] == '-')) ++q;
                if (q < src.size() && std::isdigit(static_cast<unsigned char>(src[q]))) {
                    integral = false;
                    p = q;
                    while (p < src.size() && std::isdigit(static_cast<unsigned char>(src[p]))) ++p;
                }
            }
            std::string text(src.substr(i, p - i));
            Token t;
            t.kind = Token::Number;
            t.line = line;
            t.number = NumberValue(std::strtod(text.c_str(), nullptr), integral);
            out.push_back(std::move(t));
            i = p;
            continue;
        }
        // Needs an h and a hexadecimal digit after the ampersand; otherwise the & falls through to
        // the operator list as concatenation.
        if (c == '&' && i + 2 < src.size() && (src[i + 1] == 'h' || src[i + 1] == 'H') && std::isxdigit(static_cast<unsigned char>(src[i + 2]))) {
            size_t p = i + 2;
            uint64_t v = 0;
            while (p < src.size() && std::isxdigit(static_cast<unsigned char>(src[p]))) {
                v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(src[p])) ? src[p] - '0' : (std::tolower(static_cast<unsigned char>(src[p])) - 'a' + 10));
                // Checked after each digit, so v stays within 32 bits before the next
                // multiplication and cannot wrap. The test is on the value, not on the digit
                // count, so leading zeros do no harm. &HFFFFFFFF still passes and becomes the Long
                // -1.
                if (v > 0xFFFFFFFFull) Fail(line, "Overflow", kErrOverflow);
                ++p;
            }
            if (p < src.size() && src[p] == '&') ++p;  // long suffix
            Token t;
            t.kind = Token::Number;
            t.line = line;
            // Hexadecimal literals are bit patterns: &HFFFF is -1 as Integer.
            t.number = v <= 0xFFFF ? Value::Integer(static_cast<int16_t>(static_cast<uint16_t>(v)))
                                   : Value::Long(static_cast<int32_t>(static_cast<uint32_t>(v)));
            out.push_back(std::move(t));
            i = p;
            continue;
        }
        // The dollar sign is left out of text and key here; the parser puts it back when it builds
        // the Name node.
        if (c == '$' && i + 1 < src.size() && IdentStart(src[i + 1])) {
            size_t p = i + 1;
            std::string name = readIdent(p);
            Token t;
            t.kind = Token::Dollar;
            t.line = line;
            t.text = name;
            t.key = Lower(name);
            out.push_back(std::move(t));
            i = p;
            continue;
        }
        if (IdentStart(c)) {
            size_t p = i;
            std::string name = readIdent(p);
            // A type suffix on a name is accepted and ignored.
            if (p < src.size() && (src[p] == '%' || src[p] == '!' || src[p] == '#' || (src[p] == '$' && !(p + 1 < src.size() && IdentStart(src[p + 1]))))) ++p;
            std::string key = Lower(name);
            // Rem can be recognised only once the whole name has been read, or a name such as
            // remark would start a comment. As with the apostrophe, the newline is left for the
            // Eol.
            if (key == "rem") { while (p < src.size() && src[p] != '\n') ++p; i = p; continue; }
            Token t;
            t.kind = Token::Ident;
            t.line = line;
            t.text = std::move(name);
            t.key = std::move(key);
            out.push_back(std::move(t));
            i = p;
            continue;
        }
        // Two-character operators are tried before single ones, or <= would split into < and =.
        // The spellings =< and => are folded into <= and >=, so the parser has one form of each to
        // handle.
        static const char* const kTwo[] = {"<>", "<=", ">=", "=<", "=>"};
        bool two = false;
        for (const char* op : kTwo) {
            if (i + 1 < src.size() && src[i] == op[0] && src[i + 1] == op[1]) {
                std::string norm = op;
                if (norm == "=<") norm = "<=";
                if (norm == "=>") norm = ">=";
                push(Token::Op, norm);
                i += 2;
                two = true;
                break;
            }
        }
        if (two) continue;
        if (std::string_view("+-*/\\^&()=<>,.;").find(c) != std::string_view::npos) { push(Token::Op, std::string(1, c)); ++i; continue; }
        Fail(line, std::string("Invalid character"));
    }
    // The parser relies on both tokens. The extra Eol ends a last line that has no newline, and
    // End as the last element lets Peek and Next stop there instead of running off the vector.
    // Empty source therefore still gives two tokens.
    push(Token::Eol, "");
    push(Token::End, "");
    return out;
}

// Recursive-descent parser over the finished token list, moving pos_ forward with little
// lookahead. ParseModule takes procedures and module-level declarations; ParseBlock and
// ParseStatement call each other for nested blocks, and statements call ParseExpr. Any error
// leaves through Fail, which abandons the whole parse, so no method tries to recover. A parser
// serves one module, since its position, depth and collected labels are member state.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    std::shared_ptr<Module> ParseModule() {
        auto m = std::make_shared<Module>();
        for (;;) {
            SkipEols();
            if (Peek().kind == Token::End) break;
            // The modifiers are skipped to see whether a procedure follows. If none does, the
            // position goes back so that Private or Public can itself be read as a declaration
            // word.
            size_t save = pos_;
            while (IsWord("private") || IsWord("public") || IsWord("static")) Next();
            if (IsWord("sub") || IsWord("function")) {
                auto p = ParseProcedure();
                if (m->byName.count(p->key)) Fail(p->line, "Ambiguous name detected: " + p->name);
                // The raw pointer is taken before the move. The unique_ptr hands over ownership
                // without relocating the Procedure, so the pointer in byName stays good as long as
                // procedures owns it. Keys are lower case, so Foo and FOO clash.
                m->byName[p->key] = p.get();
                m->procedures.push_back(std::move(p));
                continue;
            }
            if (IsWord("option")) { SkipToEol(); continue; }
            pos_ = save;
            if (IsWord("private") || IsWord("public") || IsWord("global")) {
                // Rewrites the token in place, so that for Private a, b ParseStatement chooses
                // ParseDim, which then skips this one word as if it were Dim.
                t_[pos_].key = "dim";
            }
            if (IsWord("dim") || IsWord("const")) {
                m->moduleLevel.push_back(ParseStatement());
                EndStatement();
                continue;
            }
            Fail(Peek().line, "Statement outside a procedure");
        }
        return m;
    }

private:
    // Clamps to the last token, which is End, so looking ahead near the end of the text stays in
    // bounds.
    const Token& Peek(size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
    // Answers the token just consumed and does not move past End. The reference stays valid
    // afterwards because the token vector does not change size while parsing; many callers hold
    // such references across further calls.
    const Token& Next() { const Token& t = Peek(); if (pos_ < t_.size() - 1) ++pos_; return t; }
    bool IsWord(const char* w, size_t ahead = 0) const { return Peek(ahead).kind == Token::Ident && Peek(ahead).key == w; }
    bool IsOp(const char* op) const { return Peek().kind == Token::Op && Peek().text == op; }
    // A colon ends a statement as much as a newline does. Callers for whom the difference matters,
    // such as ParseIf, test for Colon themselves.
    bool AtEol() const { auto k = Peek().kind; return k == Token::Eol || k == Token::Colon || k == Token::End; }
    void SkipEols() { while (Peek().kind == Token::Eol || Peek().kind == Token::Colon) Next(); }
    void SkipToEol() { while (!AtEol()) Next(); }
    void Expect(const char* op) { if (!IsOp(op)) Fail(Peek().line, std::string("Expected '") + op + "'"); Next(); }
    void ExpectWord(const char* w) { if (!IsWord(w)) Fail(Peek().line, std::string("Expected '") + w + "'"); Next(); }
    const Token& ExpectIdent() { if (Peek().kind != Token::Ident) Fail(Peek().line, "Expected identifier"); return Next(); }
    void EndStatement() { if (!AtEol()) Fail(Peek().line, "Expected end of statement"); }

    // Scope guard: placed at the top of a recursive method, it counts the call and uncounts it on
    // return. If the constructor throws, the destructor does not run and the count stays raised,
    // but that error ends the parse anyway.
    struct Depth {
        explicit Depth(Parser& p) : p_(p) { if (++p_.depth_ > kMaxNesting) Fail(p_.Peek().line, "Nesting too deep", kErrOutOfStack); }
        ~Depth() { --p_.depth_; }
        Parser& p_;
    };

    // Reads the header, body and End line, starting at the Sub or Function word. Type names after
    // As are required to be identifiers and then dropped, so they have no effect on the parsed
    // procedure.
    std::unique_ptr<Procedure> ParseProcedure() {
        auto p = std::make_unique<Procedure>();
        p->isFunction = IsWord("function");
        p->line = Next().line;
        const Token& name = ExpectIdent();
        p->name = name.text;
        p->key = name.key;
        if (IsOp("(")) {
            Next();
            while (!IsOp(")")) {
                Param prm;
                for (;;) {
                    if (IsWord("byval")) { prm.byVal = true; Next(); }
                    else if (IsWord("byref")) { prm.byVal = false; Next(); }
                    else if (IsWord("optional")) { prm.optional = true; Next(); }
                    else break;
                }
                const Token& pn = ExpectIdent();
                prm.name = pn.text;
                prm.key = pn.key;
                if (IsOp("(")) { Next(); Expect(")"); prm.isArray = true; }
                if (IsWord("as")) { Next(); ExpectIdent(); }
                if (IsOp("=")) { Next(); prm.defaultValue = ParseExpr(); }
                // Compares lower-case keys against the parameters already stored, which is why it
                // runs before this one is added.
                for (const auto& q : p->params) if (q.key == prm.key) Fail(pn.line, "Duplicate parameter " + prm.name);
                p->params.push_back(std::move(prm));
                if (!IsOp(",")) break;
                Next();
            }
            Expect(")");
        }
        if (IsWord("as")) { Next(); ExpectIdent(); }
        EndStatement();
        const char* end = p->isFunction ? "function" : "sub";
        // The procedure's own body is the one block given a label map, so labels exist at its top
        // level and not inside loops or branches. The block stops at End plus any word; the check
        // that it is the right word comes after, so End If here ends in "Expected 'sub'" or
        // "Expected 'function'".
        ParseBlock(p->body, {"end"}, &p->labels);
        CheckGotos(*p);
        Next();  // End
        ExpectWord(end);
        EndStatement();
        return p;
    }

    // Parses statements up to a line starting with one of the words; answers
    // the word found (left unread). "end" matches "End X" only for block ends.
    std::string ParseBlock(Block& block, std::set<std::string> stops, std::map<std::string, size_t>* labels = nullptr) {
        Depth depth(*this);
        for (;;) {
            SkipEols();
            const Token& t = Peek();
            if (t.kind == Token::End) Fail(t.line, "Block not ended");
            if (t.kind == Token::Ident && stops.count(t.key)) {
                if (t.key != "end" || Peek(1).kind == Token::Ident) return t.key;
            }
            // A reserved word before a colon is not a label, so Else: keeps its meaning. The
            // stored value is the index the Label statement is about to take in the block, so it
            // must be read before the push.
            if (t.kind == Token::Ident && Peek(1).kind == Token::Colon && !IsReserved(t.key)) {
                if (!labels) Fail(t.line, "Label inside a block");
                if (labels->count(t.key)) Fail(t.line, "Duplicate label " + t.text);
                (*labels)[t.key] = block.size();
                auto s = std::make_unique<Stmt>();
                s->kind = Stmt::Label;
                s->line = t.line;
                s->var = t.key;
                Next();
                Next();
                block.push_back(std::move(s));
                continue;
            }
            block.push_back(ParseStatement());
            EndStatement();
        }
    }

    // Guards the places where a keyword would otherwise pass as a name: labels, the start of a
    // statement and operands. ExpectIdent does not consult it, so a keyword may still be a member
    // name after a dot, as in doc.Select.
    static bool IsReserved(const std::string& k) {
        static const std::set<std::string> words = {"if", "else", "elseif", "end", "for", "next", "do", "loop", "while", "wend",
            "select", "case", "dim", "redim", "set", "call", "exit", "on", "resume", "const", "sub", "function", "and", "or",
            "not", "xor", "mod", "to", "step", "then", "each", "in", "new", "nothing", "empty", "true", "false", "is", "me"};
        return words.count(k) != 0;
    }

    // Takes its line from the current token, so most callers create the statement before consuming
    // its keyword.
    std::unique_ptr<Stmt> NewStmt(Stmt::Kind k) {
        auto s = std::make_unique<Stmt>();
        s->kind = k;
        s->line = Peek().line;
        return s;
    }

    // Chooses by the first word and leaves the end of the statement unread; the caller checks it.
    // That split lets the same method serve block lines and single-line If parts, where an Else
    // may follow instead of a line end.
    std::unique_ptr<Stmt> ParseStatement() {
        Depth depth(*this);
        const Token& t = Peek();
        if (t.kind != Token::Ident) {
            Fail(t.line, "Expected statement");
        }
        const std::string& k = t.key;
        if (k == "dim" || k == "redim") return ParseDim();
        if (k == "const") return ParseConst();
        if (k == "if") return ParseIf();
        if (k == "for") return ParseFor();
        if (k == "do") return ParseDo();
        if (k == "while") {
            auto s = NewStmt(Stmt::While);
            Next();
            s->cond = ParseExpr();
            EndStatement();
            ParseBlock(s->body, {"wend"});
            Next();
            return s;
        }
        if (k == "select") return ParseSelect();
        if (k == "exit") {
            auto s = NewStmt(Stmt::Exit);
            Next();
            const Token& w = ExpectIdent();
            if (w.key != "sub" && w.key != "function" && w.key != "for" && w.key != "do") Fail(w.line, "Expected Sub, Function, For or Do");
            s->var = w.key;
            return s;
        }
        if (k == "on") {
            Next();
            ExpectWord("error");
            if (IsWord("resume")) { Next(); ExpectWord("next"); return NewStmt(Stmt::OnErrorResumeNext); }
            ExpectWord("goto");
            if (Peek().kind == Token::Number && Peek().number.integer() == 0) { Next(); return NewStmt(Stmt::OnErrorGoTo0); }
            auto s = NewStmt(Stmt::OnErrorGoTo);
            s->var = ExpectIdent().key;
            // The label may come later in the procedure, so the name and line are kept and checked
            // by CheckGotos once the body is complete.
            gotos_.push_back({s->var, s->line});
            return s;
        }
        if (k == "resume") {
            auto s = NewStmt(Stmt::ResumeNext);
            Next();
            ExpectWord("next");
            return s;
        }
        if (k == "set") {
            auto s = NewStmt(Stmt::SetAssign);
            Next();
            s->target = ParsePostfix();
            Expect("=");
            s->value = ParseExpr();
            return s;
        }
        if (k == "call") {
            auto s = NewStmt(Stmt::CallStmt);
            Next();
            s->target = ParsePostfix();
            return s;
        }
        if (k == "let") Next();
        if (IsReserved(Peek().key) && Peek().key != "me") Fail(t.line, "Unexpected '" + t.text + "'");
        // Assignments and calls start alike, so the target is parsed first under the call kind. An
        // = after it turns the statement into an assignment; this is also why the first = in a = b
        // = c assigns and the second compares.
        auto s = NewStmt(Stmt::CallStmt);
        s->target = ParsePostfix();
        if (IsOp("=")) {
            s->kind = Stmt::Assign;
            Next();
            s->value = ParseExpr();
            return s;
        }
        // The test for Else matters in a single-line If: in If x Then Foo Else Bar, Foo must not
        // take Else as its first argument.
        if (!AtEol() && !IsWord("else")) {
            // Arguments without parentheses: Name a, b.
            Expr* call = s->target.get();
            // A target whose last part already has parenthesised arguments cannot take a second
            // list.
            if (call->hasArgs) Fail(Peek().line, "Expected end of statement");
            call->hasArgs = true;
            for (;;) {
                call->args.push_back(ParseArgument());
                if (!IsOp(",")) break;
                Next();
            }
        }
        return s;
    }

    std::unique_ptr<Stmt> ParseDim() {
        bool re = IsWord("redim");
        auto s = NewStmt(re ? Stmt::ReDim : Stmt::Dim);
        Next();
        if (re && IsWord("preserve")) { s->preserve = true; Next(); }
        for (;;) {
            DimItem d;
            const Token& n = ExpectIdent();
            d.name = n.text;
            d.key = n.key;
            if (IsOp("(")) {
                Next();
                d.isArray = true;
                // Bounds go into one flat list and isRange holds one flag per dimension, which
                // tells a reader how many bounds to take. Dim a(5, 1 To 3) gives bounds 5, 1, 3
                // and isRange false, true. Empty parentheses leave both lists empty, which Dim
                // accepts and ReDim does not.
                while (!IsOp(")")) {
                    ExprPtr a = ParseExpr();
                    if (IsWord("to")) {
                        Next();
                        d.bounds.push_back(std::move(a));
                        d.bounds.push_back(ParseExpr());
                        d.isRange.push_back(true);
                    } else {
                        d.bounds.push_back(std::move(a));
                        d.isRange.push_back(false);
                    }
                    if (!IsOp(",")) break;
                    Next();
                }
                Expect(")");
                if (d.isRange.size() > 2) Fail(n.line, "Arrays have one or two dimensions");
                if (re && d.isRange.empty()) Fail(n.line, "ReDim needs bounds");
            } else if (re) {
                Fail(n.line, "Expected '('");
            }
            if (IsWord("as")) {
                Next();
                if (IsWord("new")) {
                    Next();
                    d.newClass = ExpectIdent().text;
                    if (IsOp("(")) {
                        Next();
                        while (!IsOp(")")) {
                            d.newArgs.push_back(ParseExpr());
                            if (!IsOp(",")) break;
                            Next();
                        }
                        Expect(")");
                    }
                } else {
                    ExpectIdent();
                }
            }
            s->dims.push_back(std::move(d));
            if (!IsOp(",")) break;
            Next();
        }
        return s;
    }

    std::unique_ptr<Stmt> ParseConst() {
        auto s = NewStmt(Stmt::Const);
        Next();
        const Token& n = ExpectIdent();
        s->var = n.key;
        if (IsWord("as")) { Next(); ExpectIdent(); }
        Expect("=");
        s->value = ParseExpr();
        return s;
    }

    // Keeps conditions and blocks in step: block n belongs to condition n, and an Else adds one
    // last block without a condition. If, ElseIf and Else together give two conditions and three
    // blocks, with hasElse set. The single-line form fills the same fields.
    std::unique_ptr<Stmt> ParseIf() {
        auto s = NewStmt(Stmt::If);
        Next();
        s->conditions.push_back(ParseExpr());
        ExpectWord("then");
        // What follows Then decides the form. Comments are gone by now, so Then with a trailing
        // comment still opens a block. AtEol is also true for a colon, hence the second test,
        // which brings that case here to be refused.
        if (!AtEol() || Peek().kind == Token::Colon) {
            // Single-line If: statements up to the end of the line, Else part;
            // the Then part may be empty when an Else follows.
            if (Peek().kind == Token::Colon) Fail(Peek().line, "Expected statement");
            s->blocks.emplace_back();
            if (!IsWord("else")) ParseLineStatements(s->blocks.back());
            if (IsWord("else")) {
                Next();
                s->hasElse = true;
                s->blocks.emplace_back();
                ParseLineStatements(s->blocks.back());
            }
            if (IsWord("end") && IsWord("if", 1)) { Next(); Next(); }
            return s;
        }
        s->blocks.emplace_back();
        std::string w = ParseBlock(s->blocks.back(), {"elseif", "else", "end"});
        for (;;) {
            if (w == "elseif") {
                Next();
                s->conditions.push_back(ParseExpr());
                ExpectWord("then");
                EndStatement();
                s->blocks.emplace_back();
                w = ParseBlock(s->blocks.back(), {"elseif", "else", "end"});
            } else if (w == "else") {
                Next();
                if (s->hasElse) Fail(Peek().line, "Second Else");
                s->hasElse = true;
                s->blocks.emplace_back();
                w = ParseBlock(s->blocks.back(), {"elseif", "else", "end"});
                // Passing the ElseIf and Else words as stops, then refusing them, gives a clear
                // message for a branch placed after Else.
                if (w != "end") Fail(Peek().line, "Else must come last");
            } else {
                Next();
                ExpectWord("if");
                return s;
            }
        }
    }

    // Reads statements joined by colons until the line ends or Else appears. Else is left unread,
    // so in a nested If the innermost one still open takes it. A colon right before the line end
    // is allowed.
    void ParseLineStatements(Block& block) {
        for (;;) {
            block.push_back(ParseStatement());
            if (Peek().kind == Token::Colon) { Next(); if (AtEol()) break; continue; }
            break;
        }
        if (!AtEol() && !IsWord("else")) Fail(Peek().line, "Expected end of statement");
    }

    std::unique_ptr<Stmt> ParseFor() {
        Next();
        if (IsWord("each")) {
            auto s = NewStmt(Stmt::ForEach);
            Next();
            const Token& v = ExpectIdent();
            s->var = v.text;
            s->varKey = v.key;
            ExpectWord("in");
            s->value = ParseExpr();
            EndStatement();
            ParseBlock(s->body, {"next"});
            Next();
            if (Peek().kind == Token::Ident) Next();
            return s;
        }
        auto s = NewStmt(Stmt::For);
        const Token& v = ExpectIdent();
        s->var = v.text;
        s->varKey = v.key;
        Expect("=");
        s->value = ParseExpr();
        ExpectWord("to");
        s->to = ParseExpr();
        if (IsWord("step")) { Next(); s->step = ParseExpr(); }
        EndStatement();
        ParseBlock(s->body, {"next"});
        Next();
        if (Peek().kind == Token::Ident) {
            // Naming the variable after Next is optional; if it is given, it must match by
            // lower-case key, which catches crossed loops.
            if (Peek().key != s->varKey) Fail(Peek().line, "Next names another variable");
            Next();
        }
        return s;
    }

    // A condition may stand after Do or after Loop but not both. One after Loop clears testFirst,
    // so the body comes before the test. With neither, cond stays null and the loop has no
    // condition of its own.
    std::unique_ptr<Stmt> ParseDo() {
        auto s = NewStmt(Stmt::Do);
        Next();
        if (IsWord("while") || IsWord("until")) {
            s->isUntil = IsWord("until");
            Next();
            s->cond = ParseExpr();
        }
        EndStatement();
        ParseBlock(s->body, {"loop"});
        Next();
        if (IsWord("while") || IsWord("until")) {
            if (s->cond) Fail(Peek().line, "Condition on both Do and Loop");
            s->testFirst = false;
            s->isUntil = IsWord("until");
            Next();
            s->cond = ParseExpr();
        }
        return s;
    }

    std::unique_ptr<Stmt> ParseSelect() {
        auto s = NewStmt(Stmt::Select);
        Next();
        ExpectWord("case");
        s->value = ParseExpr();
        EndStatement();
        SkipEols();
        // Looks at two tokens, so that End If or End Sub does not close the Select. Such a line
        // fails the Case test just below, as does the end of the text, so the loop cannot spin.
        while (!(IsWord("end") && IsWord("select", 1))) {
            if (!IsWord("case")) Fail(Peek().line, "Expected Case");
            Next();
            CaseClause c;
            if (IsWord("else")) {
                Next();
                c.isElse = true;
            } else {
                for (;;) {
                    CaseClause::Test test;
                    if (IsWord("is")) {
                        Next();
                        // A substring search stands in for a list of operators. Lex yields single
                        // characters or <>, <= and >=, and the comparison operators among them all
                        // occur in this string, while + or & do not.
                        if (Peek().kind != Token::Op || std::string("=<><=>=").find(Peek().text) == std::string::npos) Fail(Peek().line, "Expected comparison");
                        // Kind 2 is a comparison with op and a, and kind 1 a range from a to b. A
                        // plain value leaves kind at its default and fills only a.
                        test.kind = 2;
                        test.op = Next().text;
                        test.a = ParseExpr();
                    } else {
                        test.a = ParseExpr();
                        if (IsWord("to")) { Next(); test.kind = 1; test.b = ParseExpr(); }
                    }
                    c.tests.push_back(std::move(test));
                    if (!IsOp(",")) break;
                    Next();
                }
            }
            if (Peek().kind == Token::Colon) Next();
            bool wasElse = c.isElse;
            // A nested Select is consumed whole by ParseStatement, so its Case lines do not stop
            // this clause.
            ParseBlock(c.body, {"case", "end"});
            s->cases.push_back(std::move(c));
            if (wasElse && !(IsWord("end") && IsWord("select", 1))) Fail(Peek().line, "Case Else must come last");
        }
        Next();
        Next();
        return s;
    }

    // Expressions, loosest binding first.
    ExprPtr ParseExpr() {
        Depth depth(*this);
        return ParseBinary(0);
    }

    // Binding strength of a binary operator, higher binding tighter, or -1 for a token that is not
    // one and so ends the expression. Level 11 is left free for unary minus, between * at 10 and ^
    // at 12.
    static int Level(const Token& t) {
        if (t.kind == Token::Op) {
            const std::string& o = t.text;
            if (o == "=" || o == "<>" || o == "<" || o == ">" || o == "<=" || o == ">=") return 5;
            if (o == "&") return 6;
            if (o == "+" || o == "-") return 7;
            if (o == "\\") return 9;
            if (o == "*" || o == "/") return 10;
            if (o == "^") return 12;
            return -1;
        }
        if (t.kind == Token::Ident) {
            if (t.key == "imp") return 0;
            if (t.key == "eqv") return 1;
            if (t.key == "xor") return 2;
            if (t.key == "or") return 3;
            if (t.key == "and") return 4;
            if (t.key == "is") return 5;
            if (t.key == "mod") return 8;
        }
        return -1;
    }

    // Precedence climbing: reads an operand, then takes operators of at least minLevel. Parsing
    // the right side at lv + 1 makes equal operators group to the left. In 8 - 3 - 2 the right
    // side of the first minus is read at level 8, stops at the second minus (7), and the loop
    // builds (8 - 3) - 2. The same holds for ^, so 2 ^ 3 ^ 2 groups as (2 ^ 3) ^ 2.
    ExprPtr ParseBinary(int minLevel) {
        Depth depth(*this);
        ExprPtr left;
        if (IsWord("not")) {
            // Not binds tighter than And but looser than comparison.
            Next();
            // Taking the larger level keeps the operand inside the expression around it. Not a = b
            // And c reads a = b at level 5 and leaves And outside. In a = Not b = c the right side
            // is already at level 6, so Not covers just b.
            left = MakeUnary("not", ParseBinary(std::max(minLevel, 5)));
        } else if (IsOp("-")) {
            // Unary minus binds looser than ^: -2 ^ 2 is -4.
            Next();
            left = MakeUnary("-", ParseBinary(std::max(minLevel, 11)));
        } else if (IsOp("+")) {
            Next();
            // Unary plus leaves no node behind; its operand is returned as it is.
            left = ParseBinary(std::max(minLevel, 11));
        } else {
            left = ParseOperand();
        }
        for (;;) {
            int lv = Level(Peek());
            if (lv < 0 || lv < minLevel) return left;
            auto e = std::make_unique<Expr>();
            e->kind = Expr::Binary;
            e->line = Peek().line;
            // Word operators are stored by their lower-case key, so Mod and MOD give the same node
            // name.
            e->name = Peek().kind == Token::Op ? Peek().text : Peek().key;
            Next();
            e->object = std::move(left);
            e->right = ParseBinary(lv + 1);
            // Evaluating and freeing a tree recurse along its height.
            e->height = std::max(e->object->height, e->right->height) + 1;
            if (e->height > kMaxExpressionHeight) Fail(e->line, "Expression too complex", kErrOutOfStack);
            left = std::move(e);
        }
    }

    // Line and height are read before the operand is moved into the node; after the move the
    // pointer is null.
    ExprPtr MakeUnary(const char* op, ExprPtr operand) {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Unary;
        e->line = operand->line;
        e->name = op;
        e->height = operand->height + 1;
        e->object = std::move(operand);
        return e;
    }

    ExprPtr ParseOperand() {
        const Token& t = Peek();
        auto e = std::make_unique<Expr>();
        e->line = t.line;
        switch (t.kind) {
        case Token::Number:
            e->literal = t.number;
            Next();
            return e;
        case Token::String:
            e->literal = Value::String(t.text);
            Next();
            return e;
        case Token::Dollar:
            e->kind = Expr::Name;
            e->name = "$" + t.text;
            e->key = "$" + t.key;
            Next();
            return e;
        case Token::Op:
            if (t.text == "(") {
                Next();
                ExprPtr inner = ParseExpr();
                Expect(")");
                // Parentheses get no node of their own, so this flag is the one trace of them. It
                // keeps (x) distinguishable from x as an argument, a difference that ArgumentForms
                // depends on.
                inner->parenthesized = true;
                return inner;
            }
            if (t.text == ".") Fail(t.line, "Member without an object");
            Fail(t.line, "Expected expression");
        case Token::Ident:
            if (t.key == "true" || t.key == "false") { e->literal = Value::Boolean(t.key == "true"); Next(); return e; }
            if (t.key == "nothing") { e->literal = Value::Nothing(); Next(); return e; }
            // Nothing is assigned because a default Value already carries the Empty tag.
            if (t.key == "empty") { Next(); return e; }
            if (t.key == "null") { e->literal = Value::Null(); Next(); return e; }
            if (t.key == "new") {
                Next();
                e->kind = Expr::New;
                const Token& c = ExpectIdent();
                e->name = c.text;
                e->key = c.key;
                if (IsOp("(")) ParseArgs(*e);
                return e;
            }
            if (IsReserved(t.key) && t.key != "me") Fail(t.line, "Unexpected '" + t.text + "'");
            return ParsePostfix();
        default:
            Fail(t.line, "Expected expression");
        }
    }

    // An argument, or none where a comma or the closing parenthesis follows.
    ExprPtr ParseArgument() {
        if (!IsOp(",") && !IsOp(")")) return ParseExpr();
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Missing;
        e->line = Peek().line;
        return e;
    }

    // hasArgs is set even for empty parentheses, which keeps f() distinct from f. The list f() has
    // no arguments, while f(,) has two, both Missing: one before the comma and one from the check
    // after it.
    void ParseArgs(Expr& e) {
        Expect("(");
        e.hasArgs = true;
        while (!IsOp(")")) {
            e.args.push_back(ParseArgument());
            if (!IsOp(",")) break;
            Next();
            if (IsOp(")")) e.args.push_back(ParseArgument());  // f(a, ): the last one left out
        }
        Expect(")");
    }

    // Name, calls and member chains: a.b(1).c
    ExprPtr ParsePostfix() {
        Depth depth(*this);
        const Token& t = Peek();
        auto e = std::make_unique<Expr>();
        e->line = t.line;
        if (t.kind == Token::Dollar) {
            e->kind = Expr::Name;
            e->name = "$" + t.text;
            e->key = "$" + t.key;
            Next();
        } else {
            const Token& n = ExpectIdent();
            if (n.key == "me") {
                e->kind = Expr::Me;
            } else {
                e->kind = Expr::Name;
                e->name = n.text;
                e->key = n.key;
            }
        }
        if (IsOp("(")) ParseArgs(*e);
        int chain = 0;
        while (IsOp(".")) {
            // The chain is built in a loop, so Depth does not see it grow. The separate count
            // bounds how deeply the object links nest; the 201st dot fails.
            if (++chain > kMaxNesting) Fail(Peek().line, "Nesting too deep", kErrOutOfStack);
            Next();
            const Token& m = ExpectIdent();
            auto mem = std::make_unique<Expr>();
            mem->kind = Expr::Member;
            mem->line = m.line;
            mem->name = m.text;
            mem->key = m.key;
            // The chain so far becomes the object of the new node, so the last member ends up
            // outermost. For a.b(1).c the result is c, whose object is b with its argument 1,
            // whose object is a. Arguments attach to the node just made, which is why they are
            // read after the wrap.
            mem->object = std::move(e);
            e = std::move(mem);
            if (IsOp("(")) ParseArgs(*e);
        }
        return e;
    }

public:
    // Every On Error GoTo names a label of its procedure.
    void CheckGotos(const Procedure& p) {
        for (const auto& [label, line] : gotos_) {
            if (!p.labels.count(label)) Fail(line, "Label not defined: " + label);
        }
        gotos_.clear();
    }

    std::shared_ptr<Module> Parse() {
        auto m = ParseModule();
        return m;
    }

private:
    std::vector<Token> t_;
    size_t pos_ = 0;
    int depth_ = 0;
    std::vector<std::pair<std::string, int>> gotos_;
    friend struct Depth;
};

}  // namespace

std::shared_ptr<Module> Compile(std::string_view source, CompileError* error) {
    try {
        Parser parser(Lex(source));
        return parser.Parse();
    } catch (const SyntaxError& e) {
        if (error) *error = CompileError{e.line, e.number, e.message};
        return nullptr;
    } catch (const std::bad_alloc&) {
        if (error) *error = CompileError{0, kErrOutOfMemory, "Out of memory"};
        return nullptr;
    }
}

// Gives the names as the source spells them, not the lower-case keys used for lookup.
std::vector<std::string> ProcedureNames(const Module& module) {
    std::vector<std::string> names;
    for (const auto& p : module.procedures) names.push_back(p->name);
    return names;
}

}  // namespace scriptlang
