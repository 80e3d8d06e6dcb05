// Compiling formula text into expression byte code. The grammar, the rule
// numbers and the code each rule writes are in formula_grammar.md.
#include <cstring>

#include "code_ops.h"
#include "display_formats.h"
#include "expr_state.h"
#include "formula_scanner.h"
#include "function_tables.h"
#include "text_compare.h"
#include "text_slots.h"
#include "vlmrexpr.h"

namespace expr {
namespace {

// Expr and Unary count against the same limit, which bounds the recursion through parentheses,
// arguments and minus signs. Level 151 fails as a syntax error.
constexpr int kMaxNesting = 150;
// The length of a literal is stored in one byte, so 255 is the largest that fits.
constexpr size_t kMaxTextLiteral = 255;

// A completed grammar symbol: where its code starts, whether it begins with
// the formula's first token, and where its text ends.
struct Symbol {
    // An offset into the code, not into the formula text; FunctionCall uses it to find where an
    // argument begins.
    uint32_t start = 0;
    bool first = false;
    size_t end = 0;
};

class FormulaParser {
public:
    FormulaParser(const char* text, uint8_t* code, size_t capacity, ExprNameResolverFn resolver,
                  bool summariesAllowed, void* user)
        : scanner_(text), code_(code), capacity_(capacity), resolver_(resolver),
          summariesAllowed_(summariesAllowed), user_(user) {}

    int Run(uint32_t* length, uint32_t* summarySize);
    uint32_t ErrorPosition() const { return errorPosition_; }

private:
    // --- tokens and errors
    bool Advance();
    bool Fail(int code) {
        // The first error stays. Callers further up may fail again while the parse unwinds, and
        // must not cover the real cause.
        if (!error_) error_ = code;
        return false;
    }
    // Sets no error code, which leaves it to Run to choose a message from the parenthesis depth.
    bool SyntaxFailure() { return false; }
    void Reduced(const Symbol& s) {
        // Only symbols that start at the formula's first token move the position, so it marks the
        // end of the leading part that was understood. For "a + b )" it goes from 1 after "a" to 5
        // after "a + b" and stays there.
        if (s.first && !error_) errorPosition_ = static_cast<uint32_t>(s.end);
    }
    bool Emit(const void* bytes, size_t n);
    bool EmitOp(uint8_t op) { return Emit(&op, 1); }

    // --- grammar
    using Level = bool (FormulaParser::*)(Symbol&);
    bool LeftAssociative(Symbol& s, Level next, uint8_t (*opFor)(int token));
    bool Expr(Symbol& s);
    bool AndExpr(Symbol& s);
    bool NotExpr(Symbol& s);
    bool Comparison(Symbol& s);
    bool Sum(Symbol& s);
    bool Product(Symbol& s);
    bool Unary(Symbol& s);
    bool Operand(Symbol& s);
    bool NameOperand(Symbol& s);
    bool FunctionCall(Symbol& s, int nameSlot);

    // --- rule actions
    bool FieldReference(const char* qualifier, const char* name);
    bool CompileFormatArgument(int function, uint32_t lastArgument, int count);
    bool SummaryCall(int function, int count, uint32_t listStart);
    int FindFunction(const char* name) const;

    FormulaScanner scanner_;
    Token look_;
    uint8_t* code_;
    size_t capacity_;
    size_t length_ = 0;
    ExprNameResolverFn resolver_;
    bool summariesAllowed_;
    void* user_;
    int error_ = 0;
    int nesting_ = 0;
    uint32_t errorPosition_ = 0;
    // Offset of the next summary state while parsing, and the total state size once parsing is
    // done.
    uint32_t summaryOffset_ = 0;
    bool summaryCompiled_ = false;
    // Collected from the fields during the parse and written to the first code byte at the end.
    bool caseSensitive_ = false;
};

// Overwrites look_, so a caller that still needs the current token copies it first. Reading ahead
// can also take a text slot and move the texts, so pointers from TextSlot must be fetched after
// the last Advance.
bool FormulaParser::Advance() {
    int status = scanner_.Next(look_);
    return status == kExprOk || Fail(status);
}

bool FormulaParser::Emit(const void* bytes, size_t n) {
    // Checked before the copy, so an op that does not fit leaves the code and length_ untouched.
    if (length_ + n > capacity_) return Fail(kExprBufferFull);
    std::memcpy(code_ + length_, bytes, n);
    length_ += n;
    return true;
}

// In these mapping functions 0 means that the token is no operator of this level, which ends the
// loop in LeftAssociative.
uint8_t OrOp(int t) { return t == kTokOr ? kOpOr : 0; }
uint8_t AndOp(int t) { return t == kTokAnd ? kOpAnd : 0; }
uint8_t ComparisonOp(int t) {
    switch (t) {
        case '<': return kOpLess;
        case '>': return kOpGreater;
        case kTokLessEqual: return kOpLessEqual;
        case kTokGreaterEqual: return kOpGreaterEqual;
        case '=': return kOpEqual;
        case kTokNotEqual: return kOpNotEqual;
        default: return 0;
    }
}
uint8_t SumOp(int t) { return t == '+' ? kOpAdd : t == '-' ? kOpSubtract : 0; }
uint8_t ProductOp(int t) { return t == '*' ? kOpMultiply : t == '/' ? kOpDivide : 0; }

// Parses one operand with the next tighter level, then repeats while an operator of this level
// follows. Each op is written behind its right operand, so "a - b - c" becomes a, b, subtract, c,
// subtract. The start of s stays that of the leftmost operand.
bool FormulaParser::LeftAssociative(Symbol& s, Level next, uint8_t (*opFor)(int)) {
    if (!(this->*next)(s)) return false;
    while (uint8_t op = opFor(look_.code)) {
        Symbol right;
        if (!Advance() || !(this->*next)(right) || !EmitOp(op)) return false;
        s.end = right.end;
        Reduced(s);
    }
    return true;
}

bool FormulaParser::Expr(Symbol& s) {
    // A failure leaves nesting_ raised, which does no harm because the whole parse ends with it.
    if (++nesting_ > kMaxNesting) return SyntaxFailure();
    bool ok = LeftAssociative(s, &FormulaParser::AndExpr, OrOp);
    --nesting_;
    return ok;
}
// From loosest to tightest the levels are or, and, not, comparison, sum, product and unary minus.
// So "not a = b" negates the comparison, and "a = b = c" compares the result of a = b with c.
bool FormulaParser::AndExpr(Symbol& s) { return LeftAssociative(s, &FormulaParser::NotExpr, AndOp); }
bool FormulaParser::Comparison(Symbol& s) { return LeftAssociative(s, &FormulaParser::Sum, ComparisonOp); }
bool FormulaParser::Sum(Symbol& s) { return LeftAssociative(s, &FormulaParser::Product, SumOp); }
bool FormulaParser::Product(Symbol& s) { return LeftAssociative(s, &FormulaParser::Unary, ProductOp); }

// Prefix operators: the operator token opens the symbol, its op follows the
// operand's code.
bool FormulaParser::NotExpr(Symbol& s) {
    if (look_.code != kTokNot) return Comparison(s);
    const Token op = look_;
    if (!Advance() || !NotExpr(s) || !EmitOp(kOpNot)) return false;
    // The operand did not begin with the formula's first token, but the operator may have; without
    // this an error position would not move past it.
    s.first = op.first;
    Reduced(s);
    return true;
}

bool FormulaParser::Unary(Symbol& s) {
    if (look_.code != '-') return Operand(s);
    // Repeated minus signs recurse here without passing through Expr, so they have to be counted
    // here.
    if (++nesting_ > kMaxNesting) return SyntaxFailure();
    const Token op = look_;
    bool ok = Advance() && Unary(s) && EmitOp(kOpNegate);
    --nesting_;
    if (!ok) return false;
    s.first = op.first;
    Reduced(s);
    return true;
}

bool FormulaParser::Operand(Symbol& s) {
    // A copy, because Advance replaces look_ before the number or the slot is used.
    const Token t = look_;
    s = Symbol{static_cast<uint32_t>(length_), t.first, t.end};
    switch (t.code) {
        case kTokNumber: {
            if (!Advance() || !EmitOp(kOpNumber) || !Emit(&t.number, sizeof t.number)) return false;
            break;
        }
        case kTokText: {
            if (!Advance()) return false;  // may move the token texts
            const char* text = TextSlot(t.slot);
            const size_t n = std::strlen(text);
            if (n > kMaxTextLiteral) return Fail(kExprSyntaxError);
            const uint8_t header[2] = {kOpText, static_cast<uint8_t>(n)};
            // The NUL is stored too but not counted in the length byte: 'abc' takes six bytes,
            // namely op, 3, the three letters and NUL.
            if (!Emit(header, 2) || !Emit(text, n + 1)) return false;
            break;
        }
        case kTokName: return NameOperand(s);
        case '(': {
            Symbol inner;
            if (!Advance() || !Expr(inner)) return false;
            if (look_.code != ')') return SyntaxFailure();
            // The end of the ")" has to be taken before Advance replaces the token.
            s.end = look_.end;
            if (!Advance() || !EmitOp(kOpParentheses)) return false;
            s.start = inner.start;
            break;
        }
        default: return SyntaxFailure();
    }
    Reduced(s);
    return true;
}

// A field (with or without qualifier) or a function call.
bool FormulaParser::NameOperand(Symbol& s) {
    const Token name = look_;
    if (!Advance()) return false;
    if (look_.code == '(') return FunctionCall(s, name.slot);
    if (look_.code == '.') {
        if (!Advance()) return false;
        if (look_.code != kTokName) return SyntaxFailure();
        const Token field = look_;
        s.end = field.end;
        // The slot numbers stay usable across Advance; the texts are looked up only after it,
        // since they may have moved.
        if (!Advance() || !FieldReference(TextSlot(name.slot), TextSlot(field.slot))) return false;
    } else if (!FieldReference(nullptr, TextSlot(name.slot))) {
        return false;
    }
    Reduced(s);
    // Catches a field behind a summary call. Fields inside the call's arguments pass, because the
    // flag is set only once the call is complete, and SummaryCall itself looks for fields in front
    // of it.
    if (summaryCompiled_) return Fail(kExprFieldOutsideSummary);
    return true;
}

bool FormulaParser::FieldReference(const char* qualifier, const char* name) {
    uint32_t id = 0, type = 0, length = 0, caseSensitive = 0;
    // A missing resolver, a nonzero resolver result and a picture field all end as an unknown
    // name.
    if (!resolver_ || resolver_(qualifier, name, &id, &type, &length, &caseSensitive, user_) != 0 ||
        type == kValuePicture)
        return Fail(kExprUnknownName);
    // One case-sensitive field makes the whole formula case-sensitive, since there is one marker
    // byte for all of it.
    if (caseSensitive) caseSensitive_ = true;
    // Eight bytes: op, type, a four-byte id and a two-byte length. GetExprField and the other
    // walkers rely on these offsets.
    uint8_t op[8] = {kOpField, static_cast<uint8_t>(type)};
    WriteCode<uint32_t>(op + 2, id);
    WriteCode<uint16_t>(op + 6, static_cast<uint16_t>(length));
    return Emit(op, sizeof op);
}

// The table index is the function number written to the code. Entries with no name are skipped,
// and if two names are equal the lower number wins.
int FormulaParser::FindFunction(const char* name) const {
    const ExpressionSettingsRecord& settings = Settings();
    for (int f = 0; f < kBuiltinFunctionCount; ++f) {
        const char* candidate = settings.functionNames[f];
        if (candidate && *candidate && EqualsIgnoreCase(name, candidate)) return f;
    }
    return -1;
}

bool FormulaParser::FunctionCall(Symbol& s, int nameSlot) {
    if (!Advance()) return false;  // the "("
    uint32_t listStart = static_cast<uint32_t>(length_), lastArgument = listStart;
    int count = 0;
    if (look_.code == ')') {
        // Stands in for the argument list, so that the function op has an operand in front of it
        // here as well.
        if (!EmitOp(kOpNoArguments)) return false;
    } else {
        Symbol argument;
        if (!Expr(argument)) return false;
        // listStart stays at the first argument while lastArgument moves on with each further one;
        // a single argument is both.
        listStart = lastArgument = argument.start;
        count = 1;
        while (look_.code == ',') {
            if (!Advance() || !Expr(argument) || !EmitOp(kOpNextArgument)) return false;
            lastArgument = argument.start;
            ++count;
        }
    }
    if (look_.code != ')') return SyntaxFailure();
    s.end = look_.end;
    if (!Advance()) return false;

    // The name is looked up only after the closing parenthesis, so an error inside the arguments
    // is reported before an unknown function.
    const int function = FindFunction(TextSlot(nameSlot));
    if (function < 0) return Fail(kExprUnknownFunction);
    const int32_t expected = kArgumentCounts[function];
    // An expected count of -1 accepts any number of arguments.
    if (expected != -1 && expected != count) return Fail(kExprWrongArgumentCount);
    s.start = listStart;
    if (IsSummaryFunction(function)) {
        if (!SummaryCall(function, count, listStart)) return false;
    } else {
        if (!CompileFormatArgument(function, lastArgument, count)) return false;
        uint8_t op[5] = {kOpFunction};
        WriteCode<uint16_t>(op + 1, static_cast<uint16_t>(function));
        WriteCode<uint16_t>(op + 3, static_cast<uint16_t>(count));
        if (!Emit(op, sizeof op)) return false;
    }
    Reduced(s);
    return true;
}

// A text literal as the last argument of the number or date format function
// is turned into the stored format in place.
bool FormulaParser::CompileFormatArgument(int function, uint32_t lastArgument, int count) {
    if (function != kFunctionNumberFormat && function != kFunctionDateFormat) return true;
    if (count == 0 || code_[lastArgument] != kOpText) return true;
    const size_t n = code_[lastArgument + 1];
    // With several arguments the last byte written is the kOpNextArgument op, which does not
    // belong to the literal.
    const size_t end = length_ - (count > 1 ? 1 : 0);
    // The argument must be the literal alone. A second argument '0.00' has n = 4 and takes 7
    // bytes, which is exactly where end lies; in 'a' + b more code follows the literal, and it
    // stays ordinary text.
    if (lastArgument + n + 3 != end) return true;
    char* text = reinterpret_cast<char*>(code_ + lastArgument + 2);
    if (function == kFunctionNumberFormat) {
        // Only the op byte and the characters change, not the length, so no code has to move.
        code_[lastArgument] = kOpNumberFormat;
        int status = CompileNumberFormat(text, n);
        return status == kExprOk || Fail(status);
    }
    code_[lastArgument] = kOpDateFormat;
    static const char kNoLetters[kFormatLetterCount] = {};
    CompileDateFormat(text, n, Callbacks() ? Callbacks()->separators : kNoLetters);
    return true;
}

bool FormulaParser::SummaryCall(int function, int count, uint32_t listStart) {
    if (!summariesAllowed_) return Fail(kExprSummaryNotAllowed);
    if (summaryCompiled_) return Fail(kExprSecondSummary);
    // Starts at 1 to pass the case marker and stops at the arguments, so it sees just the fields
    // in front of the call.
    for (size_t at = 1; at < listStart; at += OpLength(code_ + at))
        if (code_[at] == kOpField) return Fail(kExprFieldOutsideSummary);
    // Tested before the move, because shifting the arguments already writes three bytes past
    // length_.
    if (length_ + 3 > capacity_) return Fail(kExprBufferFull);
    const size_t argumentLength = length_ - listStart;
    // Source and target overlap, so memcpy would not do.
    std::memmove(code_ + listStart + 3, code_ + listStart, argumentLength);
    code_[listStart] = kOpSkip;
    // The skip op holds the byte length of the arguments behind it. With a single field as
    // argument that is 8, and the whole call takes 3 + 8 + 7 = 18 bytes.
    WriteCode<uint16_t>(code_ + listStart + 1, static_cast<uint16_t>(argumentLength));
    length_ += 3;
    // Two bytes longer than an ordinary function op; the last two hold the offset of the call's
    // state.
    uint8_t op[7] = {kOpFunction};
    WriteCode<uint16_t>(op + 1, static_cast<uint16_t>(function));
    WriteCode<uint16_t>(op + 3, static_cast<uint16_t>(count));
    WriteCode<uint16_t>(op + 5, static_cast<uint16_t>(summaryOffset_));
    if (!Emit(op, sizeof op)) return false;
    // Raised only after the op is written, because the op needs the start of its own state.
    summaryOffset_ += static_cast<uint32_t>(kSummaryStateSizes[function]);
    summaryCompiled_ = true;
    return true;
}

// Writes *length and *summarySize only on success; after an error they keep the values the caller
// put there.
int FormulaParser::Run(uint32_t* length, uint32_t* summarySize) {
    if (capacity_ == 0) return kExprBufferFull;
    // Holds the place of the case marker, which is not settled until all fields have been
    // resolved.
    code_[0] = kOpCaseInsensitive;
    length_ = 1;
    Symbol s;
    // The formula must end where the expression ends; a token left over, as in "a b", is a syntax
    // error.
    const bool parsed = Advance() && Expr(s) && (look_.code == kTokEnd || SyntaxFailure());
    if (parsed && !error_) EmitOp(kOpEnd);
    if (!parsed && !error_) {
        // The scanner counts parentheses up to the token where parsing stopped: "(a + b" leaves 1
        // and reports a missing close, "a + b)" leaves -1 and reports a missing open.
        const int depth = scanner_.ParenthesisDepth();
        error_ = depth > 0 ? kMsgMissingClose : depth < 0 ? kMsgMissingOpen : kExprSyntaxError;
    }
    // Tested again because writing the end op can run out of room even after a good parse.
    if (error_) return error_;
    if (caseSensitive_) code_[0] = kOpCaseSensitive;
    *length = static_cast<uint32_t>(length_);
    if (summarySize) *summarySize = summaryOffset_;
    return kExprOk;
}

}  // namespace
}  // namespace expr

using namespace expr;

// On entry *codeLength is the capacity of the code buffer, on success the length used. Passing
// null for summaryStateSize forbids summary functions.
VLMR_EXPORT int exprParse(const char* text, uint32_t* codeLength, uint8_t* code, ExprNameResolverFn resolver,
                          uint32_t* summaryStateSize, uint32_t* errorPosition, void* userValue) {
    if (errorPosition) *errorPosition = 0;
    // Null code is let through only with a capacity of 0, which Run refuses before it writes
    // anything.
    if (!text || !codeLength || (!code && *codeLength)) return kExprBufferFull;
    const TextSlotSnapshot slots = SnapshotTextSlots();
    FormulaParser parser(text, code, *codeLength, resolver, summaryStateSize != nullptr, userValue);
    const int status = parser.Run(codeLength, summaryStateSize);
    if (errorPosition) *errorPosition = parser.ErrorPosition();
    // Gives back the slots taken by this parse whether it worked or not; the snapshot keeps those
    // that were in use before.
    ReleaseTextSlotsSince(slots);
    return status;
}
