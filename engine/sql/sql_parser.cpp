/*
 * Turns statement text into postfix formula code by recursive descent with one token of lookahead.
 * Statement drives the grammar, and the rules below it append an operator's code after that of its
 * operands. Column operands are 1-based numbers into columns_, whose nodes refer to tables_ by
 * index or by a special value; both lists shrink only when Restore cuts back a trial. A rule
 * returns false when the text does not fit the grammar, while Fail notes an error code and lets
 * the parse run on, so callers look at both.
 */
#include "sql_parser.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "sql_escapes.h"
#include "vlmrexpr.h"

namespace qengine::sql {
namespace {

enum : uint16_t { kFunctionIsBlank = 24, kFunctionInList = 106, kFunctionBetween = 107, kFunctionLike = 108 };

// The largest length EmitText can store, since it writes the length into one byte.
constexpr size_t kMaxTextLiteral = 255;
// Levels of parentheses and signs that may be open at once; the 151st is refused.
constexpr int kMaxNesting = 150;

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& code) { out.insert(out.end(), code.begin(), code.end()); }

template <typename T>
void EmitValue(std::vector<uint8_t>& code, T value) {
    uint8_t bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    code.insert(code.end(), bytes, bytes + sizeof value);
}

void EmitNumber(std::vector<uint8_t>& code, double value) {
    code.push_back(kOpNumber);
    EmitValue(code, value);
}

// Writes the op, a length byte, the characters and a closing zero: 'ab' takes 5 bytes, the length
// + 3 that LiteralHint checks. Callers cut the text to 255 characters first.
void EmitText(std::vector<uint8_t>& code, const std::string& text) {
    code.push_back(kOpText);
    code.push_back(static_cast<uint8_t>(text.size()));
    code.insert(code.end(), text.begin(), text.end());
    code.push_back(0);
}

int ComparisonOp(int token) {
    switch (token) {
        case '=': return kOpEqual;
        case kTokNotEqual: return kOpNotEqual;
        case '<': return kOpLess;
        case '>': return kOpGreater;
        case kTokLessEqual: return kOpLessEqual;
        case kTokGreaterEqual: return kOpGreaterEqual;
        default: return -1;
    }
}

// Whether a token after a parenthesised condition shows that it was an expression.
bool ContinuesExpression(int token) {
    return ComparisonOp(token) >= 0 || token == '+' || token == '-' || token == '*' || token == '/' ||
           token == kKwBetween || token == kKwNot || token == kKwIn || token == kKwLike || token == kKwIs;
}

// --- not-blank tests a comparison makes needless ---------------------------------

bool IsColumnCode(const uint8_t* code, size_t size) { return size == kFieldOpSize && code[0] == kOpField; }

// A lone literal that is never blank: a number (negated or not) or a text
// with a character other than a space (a text of spaces is blank).
GuardHint LiteralHint(const uint8_t* code, size_t size) {
    constexpr size_t kNumberSize = 9;
    if (size == 0) return kGuardNeeded;
    // The op and an 8-byte double make 9 bytes; -5 is the number 5 followed by a negate op, which
    // makes 10.
    if (code[0] == kOpNumber && (size == kNumberSize || (size == kNumberSize + 1 && code[kNumberSize] == kOpNegate)))
        return kGuardImpliedForNumber;
    // The size must match exactly, so that a text followed by further operations is not taken for
    // a lone literal.
    if (size < 3 || code[0] != kOpText || size != code[1] + 3u) return kGuardNeeded;
    const std::string_view text(reinterpret_cast<const char*>(code + 2), code[1]);
    return text.find_first_not_of(' ') == std::string_view::npos ? kGuardNeeded : kGuardImpliedForText;
}

// A comparison of a column with a literal that no blank column meets: a
// blank value is unequal to every other one and orders below all of them.
// Text ranges keep their test: a text of spaces is blank, but orders by its
// characters.
GuardHint ComparisonHint(int op, const std::vector<uint8_t>& code, size_t left, size_t right) {
    const uint8_t* c = code.data();
    const size_t end = code.size();
    const bool columnFirst = IsColumnCode(c + left, right - left);
    GuardHint hint = kGuardNeeded;
    if (columnFirst) hint = LiteralHint(c + right, end - right);
    else if (IsColumnCode(c + right, end - right)) hint = LiteralHint(c + left, right - left);
    if (op == kOpEqual) return hint;
    if (hint != kGuardImpliedForNumber) return kGuardNeeded;
    // x > 5 and 5 < x both need x above the number, which a blank never is. x < 5 and x <> 5 would
    // accept a blank, so their test stays.
    const bool upward = columnFirst ? (op == kOpGreater || op == kOpGreaterEqual) : (op == kOpLess || op == kOpLessEqual);
    return upward ? hint : kGuardNeeded;
}

// A LIKE pattern that needs a character other than a space matches no
// blank text.
GuardHint PatternHint(const std::string& pattern) {
    // '%_' can match spaces alone, so it keeps the test; 'A%' needs an A and can do without it.
    return pattern.find_first_not_of("%_ ") == std::string::npos ? kGuardNeeded : kGuardImpliedForText;
}

// Standalone code: the case operation, the code, the end operation.
std::vector<uint8_t> Standalone(const std::vector<uint8_t>& code) {
    std::vector<uint8_t> out;
    out.reserve(code.size() + 2);
    out.push_back(kOpCaseInsensitive);
    Append(out, code);
    out.push_back(kOpEnd);
    return out;
}

}  // namespace

void EmitOp(std::vector<uint8_t>& code, uint8_t op) { code.push_back(op); }

// Takes five bytes: the op, then function number and argument count as 16-bit words. The code of
// the arguments must already stand before it.
void EmitFunction(std::vector<uint8_t>& code, uint16_t function, uint16_t arguments) {
    code.push_back(15);
    EmitValue(code, function);
    EmitValue(code, arguments);
}

// What a trial parse must put back. The lists are kept as lengths, which is enough because the
// rules tried under a mark only append to them. The predicate's column list is left out because
// Predicate clears it on entry.
struct SqlParse::Mark {
    size_t position;
    Token token;
    int error;
    size_t tables;
    size_t columns;
};

// scanner_ is built from text_, so text_ has to be declared ahead of it in the class, and token
// offsets index text_.
SqlParse::SqlParse(std::string_view text, int mode) : text_(text), mode_(mode), scanner_(text_) {}

SqlParse::~SqlParse() {
    if (select_) exprDelS(select_);
    if (order_) exprDelS(order_);
}

// The caller owns the list from here on; the cleared pointer keeps the destructor from freeing it.
ExpressionList* SqlParse::TakeSelectList() {
    ExpressionList* l = select_;
    select_ = nullptr;
    return l;
}

ExpressionList* SqlParse::TakeOrderList() {
    ExpressionList* l = order_;
    order_ = nullptr;
    return l;
}

// Operands count from 1, so 0 and numbers past the end give null; with two columns, operand 2 is
// columns_[1].
const ColumnNode* SqlParse::ColumnOf(uint32_t operand) const {
    return operand >= 1 && operand <= columns_.size() ? &columns_[operand - 1] : nullptr;
}

// Has to run before Parse: in kModeFind, EnterTable matches the FROM entries against the tables
// entered here.
void SqlParse::AddKnownTable(const std::string& name, const std::string& alias) {
    SqlTable t;
    t.name = name;
    t.alias = alias;
    t.kind = kTableNamed;
    tables_.push_back(std::move(t));
}

// token_ is one ahead of what the rules have consumed. A scanner error becomes the parse's error,
// but the rules go on with the token delivered.
void SqlParse::Advance() {
    token_ = scanner_.Next();
    if (scanner_.error()) Fail(scanner_.error());
}

bool SqlParse::Accept(int kind) {
    if (token_.kind != kind) return false;
    Advance();
    return true;
}

// Notes no error code of its own: a missing token only makes the rule return false, which Parse
// reports as 1.
bool SqlParse::Expect(int kind) { return Accept(kind); }

SqlParse::Mark SqlParse::Save() const { return Mark{scanner_.position(), token_, error_, tables_.size(), columns_.size()}; }

// Goes back to the marked token and also drops an error noted during the trial, along with the
// tables and columns it added, whose numbers are then handed out again.
void SqlParse::Restore(const Mark& m) {
    scanner_.Rewind(m.position);
    token_ = m.token;
    error_ = m.error;
    tables_.resize(m.tables);
    columns_.resize(m.columns);
}

// Returns 0 when the whole text fits the grammar and 1 when not. A statement can fit and still
// carry an error code, so error() has to be asked too.
int SqlParse::Parse() {
    Advance();
    return Statement() ? 0 : 1;
}

bool SqlParse::Statement() {
    if (!Expect(kKwSelect) || !SelectList() || !Expect(kKwFrom) || !TableList()) return false;
    if (Accept(kKwWhere)) {
        Code condition;
        if (!Condition(condition)) return false;
        where_ = Standalone(condition);
    }
    if (Accept(kKwOrder)) {
        if (!Expect(kKwBy) || !OrderList()) return false;
        // ORDER BY is read through to its end in this mode too, but leaves the parse with an error
        // code.
        if (mode_ == kModeFind) Fail(kSyntaxError);
    }
    return Peek().kind == kTokEnd;
}

// --- select list and FROM ------------------------------------------------

void SqlParse::AddSelectPart(const Code& code, size_t start, size_t end, uint32_t ascending, ExpressionList** list) {
    // The list is created with its first part, so it stays null without one; TakeOrderList
    // returning null therefore means that no ORDER BY was read.
    if (!*list && exprCreateS(list) != 0) {
        Fail(-1000);
        return;
    }
    const Code part = Standalone(code);
    if (exprAddS(part.data(), static_cast<uint32_t>(part.size()), 0, 0, ascending, list) != 0) Fail(-1000);
    // Only select items keep their range in the source text. Entry n belongs to part n of select_,
    // so the two have to grow together.
    if (list == &select_) selectTexts_.push_back(ItemText{start, end});
}

bool SqlParse::SelectList() {
    if (Peek().kind == '*') {
        const size_t start = Peek().start, end = Peek().end;
        Advance();
        Code code;
        EmitOp(code, kOpField);
        code.push_back(0);
        // A single part stands for the columns of all tables: its node has no name, only the kind
        // and kEveryTable.
        EmitValue(code, NewColumn(ColumnNode{"", 0, kColumnAll, kEveryTable}));
        EmitValue(code, uint16_t{0});
        AddSelectPart(code, start, end, 1, &select_);
        return true;
    }
    if (!SelectItem()) return false;
    while (Accept(','))
        if (!SelectItem()) return false;
    return true;
}

bool SqlParse::SelectItem() {
    const size_t start = Peek().start;
    if (Peek().kind == kTokName) {
        // A table's name followed by ".*" stands for all its columns.
        const Mark m = Save();
        std::vector<std::string> parts{Peek().text};
        Advance();
        while (Peek().kind == '.') {
            Advance();
            if (Peek().kind == '*') {
                const size_t end = Peek().end;
                Advance();
                if (parts.size() > 2) Fail(kSyntaxError);
                // For a.b.* the parts are a and b: a is the qualifier and b the table. For b.*
                // alone there is no qualifier.
                const std::string* qualifier = parts.size() == 2 ? &parts[0] : nullptr;
                ColumnNode node{"", 0, kColumnAll, LookUpTable(qualifier, parts.back())};
                Code code;
                EmitOp(code, kOpField);
                code.push_back(0);
                EmitValue(code, NewColumn(std::move(node)));
                EmitValue(code, uint16_t{0});
                AddSelectPart(code, start, end, 1, &select_);
                return true;
            }
            if (Peek().kind != kTokName) break;
            parts.push_back(Peek().text);
            Advance();
        }
        // No star followed, so the names are read again as an expression: a.b + 1 starts over at
        // a.
        Restore(m);
    }
    Code code;
    if (!Expression(code)) return false;
    // The item ends where the last token read ends: the token in hand is the next one.
    size_t end = Peek().start;
    // In "SELECT a + 1 , b" the first item starts at 7 and the comma at 13; stepping back over the
    // blank gives the range 7 to 12, end excluded.
    while (end > start && (text_[end - 1] == ' ' || text_[end - 1] == '\t' || text_[end - 1] == '\r' ||
                           text_[end - 1] == '\n'))
        --end;
    AddSelectPart(code, start, end, 1, &select_);
    return true;
}

bool SqlParse::TableList() {
    if (!TableRef()) return false;
    while (Accept(','))
        if (!TableRef()) return false;
    return true;
}

bool SqlParse::TableRef() {
    std::vector<std::string> parts;
    if (!NamePath(parts)) return false;
    std::string alias;
    if (Peek().kind == kTokName) {
        alias = Peek().text;
        Advance();
    }
    if (parts.size() > 2) Fail(kSyntaxError);
    // FROM db.emp e gives qualifier db, name emp and alias e. With three parts the error is noted
    // and the last two are used.
    const std::string* qualifier = parts.size() >= 2 ? &parts[parts.size() - 2] : nullptr;
    EnterTable(qualifier, parts.back(), alias);
    return true;
}

bool SqlParse::NamePath(std::vector<std::string>& parts) {
    if (Peek().kind != kTokName) return false;
    parts.push_back(Peek().text);
    Advance();
    while (Peek().kind == '.') {
        Advance();
        if (Peek().kind != kTokName) return false;
        parts.push_back(Peek().text);
        Advance();
    }
    return true;
}

// --- tables and columns -----------------------------------------------------

uint16_t SqlParse::LookUpTable(const std::string* qualifier, const std::string& name) {
    int found = -1, matches = 0;
    for (size_t i = 0; i < tables_.size(); ++i) {
        const SqlTable& t = tables_[i];
        bool match;
        if (!t.alias.empty()) {
            match = !qualifier && SameText(name, t.alias);
        } else {
            match = SameText(name, t.name) && (qualifier != nullptr) == t.hasQualifier &&
                    (!qualifier || SameText(*qualifier, t.qualifier));
        }
        if (match && matches++ == 0) found = static_cast<int>(i);
    }
    // After FROM a, a the column a.x in WHERE has two matches and is an error; the first index is
    // still returned so that the parse can go on.
    if (matches > 1) Fail(kSyntaxError);
    if (found >= 0) return static_cast<uint16_t>(found);
    SqlTable t;
    t.hasQualifier = qualifier != nullptr;
    if (qualifier) t.qualifier = *qualifier;
    t.name = name;
    t.kind = kTableQualifierOnly;
    tables_.push_back(std::move(t));
    return static_cast<uint16_t>(tables_.size() - 1);
}

void SqlParse::EnterTable(const std::string* qualifier, const std::string& name, const std::string& alias) {
    SqlTable entry;
    entry.hasQualifier = qualifier != nullptr;
    if (qualifier) entry.qualifier = *qualifier;
    entry.name = name;
    entry.alias = alias;
    entry.kind = kTableNamed;
    // Converting for a document, a FROM entry naming one of its tables is that table.
    if (mode_ == kModeFind && !qualifier)
        for (const SqlTable& t : tables_)
            if (t.kind == kTableNamed && !t.hasQualifier && (SameText(t.name, name) || (!t.alias.empty() && SameText(t.alias, name))) &&
                (alias.empty() || SameText(alias, name)))
                return;
    // A table met earlier only as a column qualifier keeps its index, so
    // that the columns that named it still do.
    for (SqlTable& t : tables_) {
        if (t.kind != kTableQualifierOnly) continue;
        const bool named = !alias.empty()
                               ? !t.hasQualifier && SameText(t.name, alias)
                               : SameText(t.name, name) && t.hasQualifier == entry.hasQualifier &&
                                     (!qualifier || SameText(t.qualifier, *qualifier));
        if (named) {
            // In SELECT e.x FROM emp e the column made entry 0 for e, which now becomes emp with
            // the alias e; the column's table index 0 needs no change.
            t = std::move(entry);
            return;
        }
    }
    tables_.push_back(std::move(entry));
}

// Returns the new length, which is the 1-based number ColumnOf takes.
uint32_t SqlParse::NewColumn(ColumnNode node) {
    columns_.push_back(std::move(node));
    return static_cast<uint32_t>(columns_.size());
}

// The parts are read from the right as column, table and qualifier, so db.emp.id looks up emp
// within db. A name without a table leaves the node's table at its default. Too many parts note an
// error, but a whole operand is still emitted for the operators that follow.
void SqlParse::ColumnReference(const std::vector<std::string>& parts, Code& out) {
    ColumnNode node;
    node.name = parts.back();
    if (parts.size() > 3) {
        Fail(kSyntaxError);
    } else if (parts.size() >= 2) {
        const std::string* qualifier = parts.size() == 3 ? &parts[0] : nullptr;
        node.table = LookUpTable(qualifier, parts[parts.size() - 2]);
    }
    const uint32_t column = NewColumn(std::move(node));
    predicateColumns_.push_back(column);
    // A field operand is the op, a hint byte, the 32-bit column number and a 16-bit zero, 8 bytes
    // together. IsColumnCode knows a lone column by its size and op.
    EmitOp(out, kOpField);
    out.push_back(0);
    EmitValue(out, column);
    EmitValue(out, uint16_t{0});
}

// --- conditions ---------------------------------------------------------------

bool SqlParse::Condition(Code& out) {
    if (!AndCondition(out)) return false;
    while (Accept(kKwOr)) {
        if (!AndCondition(out)) return false;
        EmitOp(out, kOpOr);
    }
    return true;
}

bool SqlParse::AndCondition(Code& out) {
    if (!PrimaryCondition(out)) return false;
    while (Accept(kKwAnd)) {
        if (!PrimaryCondition(out)) return false;
        EmitOp(out, kOpAnd);
    }
    return true;
}

bool SqlParse::PrimaryCondition(Code& out) {
    if (Peek().kind == '(') {
        if (++depth_ > kMaxNesting) return false;
        // A parenthesis opens a condition unless what follows its close
        // makes the whole an expression.
        const Mark m = Save();
        // The trial writes to a buffer of its own, so a failed one leaves out untouched.
        Code trial;
        Advance();
        const bool condition = Condition(trial) && Accept(')') && !ContinuesExpression(Peek().kind);
        --depth_;
        if (condition) {
            Append(out, trial);
            return true;
        }
        // In (a + b) * 2 > c the trial fails at the ')', where a predicate needs an operator; the
        // text is then read again from the '(' as a predicate.
        Restore(m);
    }
    return Predicate(out);
}

// A predicate that reads a blank column does not hold, whatever its
// operator (as a comparison with an unknown value in SQL): every column it
// reads is tested after it. Conditions have no NOT of their own, so a
// predicate that is false instead of unknown leaves every WHERE as in SQL.
bool SqlParse::Predicate(Code& out) {
    // ColumnReference adds to this list wherever a column is read, in the select list too, so
    // leftovers have to go first.
    predicateColumns_.clear();
    predicateHint_ = kGuardNeeded;
    Code body;
    if (!PredicateBody(body)) return false;
    Append(out, body);
    std::vector<uint32_t> columns = predicateColumns_;
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // Each reference gets a column number of its own, so a size of 1 means a single reference. A
    // hint found for one column says nothing about a second.
    const GuardHint hint = mode_ == kModeFind && columns.size() == 1 ? predicateHint_ : kGuardNeeded;
    for (uint32_t column : columns) {
        // a = b becomes a b =, then a, kFunctionIsBlank, NOT, AND, then the same four for b. The
        // hint travels in the byte that ColumnReference leaves 0.
        EmitOp(out, kOpField);
        out.push_back(hint);
        EmitValue(out, column);
        EmitValue(out, uint16_t{0});
        EmitFunction(out, kFunctionIsBlank, 1);
        EmitOp(out, kOpNot);
        EmitOp(out, kOpAnd);
    }
    return true;
}

bool SqlParse::PredicateBody(Code& out) {
    if (Peek().kind == kTokName) {
        const Mark m = Save();
        std::vector<std::string> parts;
        if (NamePath(parts) && Accept(kKwIs)) {
            const bool negated = Accept(kKwNot);
            if (!Expect(kKwNull)) return false;
            ColumnReference(parts, out);
            predicateColumns_.clear();  // the null test is the one that reads blanks
            EmitFunction(out, kFunctionIsBlank, 1);
            if (negated) EmitOp(out, kOpNot);
            return true;
        }
        // The name is not the subject of IS, so everything from it on is read again as an
        // expression. No column was entered yet, as NamePath only collects names.
        Restore(m);
    }
    // The operands are marked by offsets, not pointers, since out may reallocate while code is
    // appended.
    const size_t left = out.size();
    if (!Expression(out)) return false;
    const size_t right = out.size();
    const bool column = IsColumnCode(out.data() + left, right - left);
    if (const int op = ComparisonOp(Peek().kind); op >= 0) {
        Advance();
        if (!Expression(out)) return false;
        // Asked before the operator is appended, so that the right operand ends exactly at the end
        // of out.
        predicateHint_ = ComparisonHint(op, out, left, right);
        EmitOp(out, static_cast<uint8_t>(op));
        return true;
    }
    const bool negated = Accept(kKwNot);
    GuardHint hint = kGuardNeeded;
    if (Accept(kKwBetween)) {
        // A blank column is below the low bound.
        if (!Expression(out)) return false;
        // The low bound alone decides: a blank x already fails x BETWEEN 5 AND 9 at the 5,
        // whatever the high bound is.
        hint = LiteralHint(out.data() + right, out.size() - right) == kGuardImpliedForNumber ? kGuardImpliedForNumber
                                                                                              : kGuardNeeded;
        // This AND belongs to BETWEEN and is consumed here, before AndCondition looks for its own.
        if (!Expect(kKwAnd) || !Expression(out)) return false;
        EmitFunction(out, kFunctionBetween, 3);
    } else if (Accept(kKwIn)) {
        if (!Expect('(')) return false;
        uint16_t count = 0;
        do {
            const size_t start = out.size();
            if (!Literal(out)) return false;
            const GuardHint one = LiteralHint(out.data() + start, out.size() - start);
            // Once two kinds mix, the hint stays at kGuardNeeded: 1, 'a', 2 gives number, needed,
            // needed.
            hint = count == 0 || one == hint ? one : kGuardNeeded;
            ++count;
        } while (Accept(','));
        if (!Expect(')')) return false;
        // The tested operand counts as an argument too: x IN (1, 2) passes 3.
        EmitFunction(out, kFunctionInList, static_cast<uint16_t>(count + 1));
    } else if (Peek().kind == kKwLike) {
        Advance();
        if (Peek().kind != kTokText) return false;
        if (Peek().text.size() > kMaxTextLiteral) Fail(kSyntaxError);
        // Cut even after the error is noted, because the length byte in EmitText cannot hold more
        // than 255.
        const std::string pattern = Peek().text.substr(0, kMaxTextLiteral);
        EmitText(out, pattern);
        hint = PatternHint(pattern);
        Advance();
        EmitFunction(out, kFunctionLike, 2);
    } else {
        return false;
    }
    if (negated) EmitOp(out, kOpNot);
    // x NOT LIKE 'A%' would hold for a blank x, so a negated predicate needs the blank test. The
    // hint also needs a bare column on the left, since that is what the literal was weighed
    // against.
    predicateHint_ = column && !negated ? hint : kGuardNeeded;
    return true;
}

// --- expressions ----------------------------------------------------------------

bool SqlParse::Expression(Code& out) {
    if (!Term(out)) return false;
    while (Peek().kind == '+' || (Peek().kind == '-' && !EscapeOpenAhead())) {
        const uint8_t op = Peek().kind == '+' ? kOpAdd : kOpSubtract;
        Advance();
        if (!Term(out)) return false;
        EmitOp(out, op);
    }
    return true;
}

bool SqlParse::Term(Code& out) {
    if (!Unary(out)) return false;
    while (Peek().kind == '*' || Peek().kind == '/') {
        const uint8_t op = Peek().kind == '*' ? kOpMultiply : kOpDivide;
        Advance();
        if (!Unary(out)) return false;
        EmitOp(out, op);
    }
    return true;
}

// In 5 --3 the second '-' arrives here as a sign: 3 and a negate op are emitted, then Expression
// subtracts, giving 8.
bool SqlParse::Unary(Code& out) {
    if (Peek().kind == '+' || (Peek().kind == '-' && !EscapeOpenAhead())) {
        const bool negate = Peek().kind == '-';
        if (++depth_ > kMaxNesting) return false;
        Advance();
        const bool ok = Unary(out);
        --depth_;
        if (!ok) return false;
        if (negate) EmitOp(out, kOpNegate);
        return true;
    }
    return Primary(out);
}

bool SqlParse::Primary(Code& out) {
    switch (Peek().kind) {
        case '(': {
            if (++depth_ > kMaxNesting) return false;
            Advance();
            const bool ok = Expression(out) && Expect(')');
            --depth_;
            return ok;
        }
        case kTokName: {
            std::vector<std::string> parts;
            if (!NamePath(parts)) return false;
            ColumnReference(parts, out);
            return true;
        }
        case '{':
        // Unary has already taken a '-' that is a sign, so one seen here opens an escape.
        case '-': return Escape(out, false);
        default: return Literal(out);
    }
}

bool SqlParse::Literal(Code& out) {
    switch (Peek().kind) {
        case kTokInteger:
        case kTokDecimal: EmitNumber(out, Peek().number); break;
        case kKwConst: EmitText(out, ""); break;  // "const" stands for a blank value
        case kTokText:
            if (Peek().text.size() > kMaxTextLiteral) Fail(kSyntaxError);
            EmitText(out, Peek().text.substr(0, kMaxTextLiteral));
            break;
        case '{':
        // Escape consumes its own tokens, so it returns without the Advance that the one-token
        // literals share.
        case '-': return Escape(out, true);
        default: return false;
    }
    Advance();
    return true;
}

// --- escapes --------------------------------------------------------------------

bool SqlParse::EscapeOpenAhead() {
    if (Peek().kind != '-') return false;
    const Mark m = Save();
    Advance();
    bool open = Accept('-') && Accept('(') && Peek().kind == '*';
    Restore(m);
    return open;
}

// Form 1 is the { } spelling and form 2 the --(* *)-- one; EscapeClose uses it to see that both
// ends agree.
bool SqlParse::EscapeOpen(int* form) {
    if (Accept('{')) {
        *form = 1;
        return true;
    }
    *form = 2;
    return Accept('-') && Accept('-') && Accept('(') && Accept('*');
}

// A close of the other form notes an error but is still consumed, so that the parse can go on
// behind it.
bool SqlParse::EscapeClose(int form) {
    if (Peek().kind == '}') {
        if (form != 1) Fail(kSyntaxError);
        Advance();
        return true;
    }
    if (form != 2) Fail(kSyntaxError);
    return Accept('*') && Accept(')') && Accept('-') && Accept('-');
}

// A keyword and a text, as in {t '10:30:00'}, make a date or time literal. The keyword fn, a name
// and arguments in parentheses make a function call, which literalOnly refuses, so an IN list
// takes constants only.
bool SqlParse::Escape(Code& out, bool literalOnly) {
    int form = 0;
    if (!EscapeOpen(&form)) return false;
    if (Peek().kind != kTokName) return false;
    const std::string keyword = Peek().text;
    Advance();
    if (Peek().kind == kTokText) {
        const std::string text = Peek().text;
        Advance();
        if (!EscapeClose(form)) return false;
        return DateTimeEscape(keyword, text, out);
    }
    if (literalOnly || Peek().kind != kTokName) return false;
    const std::string name = Peek().text;
    Advance();
    if (!SameText(keyword, "fn")) Fail(kSyntaxError);
    // Each argument is compiled into a buffer of its own, so that their order can still change
    // before they are appended.
    std::vector<Code> arguments;
    uint16_t count = 0;
    // Marks where this call's columns begin, so that IFNULL drops only its own: a + {fn IFNULL(b,
    // 0)} > 1 keeps the blank test for a and has none for b.
    const size_t columnsBefore = predicateColumns_.size();
    if (!Expect('(')) return false;
    if (Peek().kind != ')') {
        do {
            arguments.emplace_back();
            if (!Expression(arguments.back())) return false;
            ++count;
        } while (Accept(','));
    }
    if (!Expect(')') || !EscapeClose(form)) return false;
    const EscapeFunction* f = FindEscapeFunction(name);
    // IFNULL gives a value for a blank column: its columns do not make the predicate unknown.
    if (f && SameText(name, "IFNULL")) predicateColumns_.resize(std::min(predicateColumns_.size(), columnsBefore));
    if (!f) {
        Fail(-2008);
    } else if (f->arguments != count) {
        Fail(-2001);
    } else {
        // LOCATE names the text searched for first, the formula function
        // the text searched in.
        if (SameText(name, "LOCATE")) std::swap(arguments[0], arguments[1]);
        for (const Code& a : arguments) Append(out, a);
        EmitFunction(out, f->function, count);
        return true;
    }
    // Keep the code's shape for the parse's remaining actions.
    EmitNumber(out, 0);
    return true;
}

// A malformed text or an unknown kind notes an error, yet an op and a value are still emitted so
// that the operand is complete.
bool SqlParse::DateTimeEscape(const std::string& kind, const std::string& text, Code& out) {
    uint32_t value = 0;
    if (SameText(kind, "d")) {
        if (!ParseEscapeDate(text, &value)) Fail(kSyntaxError);
        out.push_back(kOpDate);
    } else if (SameText(kind, "t")) {
        if (!ParseEscapeTime(text, &value)) Fail(kSyntaxError);
        out.push_back(kOpTime);
    } else {
        Fail(kSyntaxError);
        out.push_back(kOpDate);
    }
    // Four bytes after the op, for a day number as for a time: '01:00:00' is stored as 360,000
    // hundredths of a second.
    EmitValue(out, value);
    return true;
}

// --- ORDER BY ----------------------------------------------------------------------

bool SqlParse::OrderList() {
    if (!OrderItem()) return false;
    while (Accept(','))
        if (!OrderItem()) return false;
    return true;
}

bool SqlParse::OrderItem() {
    Code code;
    if (Peek().kind == kTokInteger) {
        const double n = Peek().number;
        Advance();
        // A number above the 32-bit range becomes 0, because converting it to int32_t would be
        // undefined. The node carries the number in place of a name.
        ColumnNode node{"", n > 2147483647.0 ? 0 : static_cast<int32_t>(n), kColumnNumber, kColumnNumberTable};
        EmitOp(code, kOpField);
        code.push_back(0);
        EmitValue(code, NewColumn(std::move(node)));
        EmitValue(code, uint16_t{0});
    } else {
        std::vector<std::string> parts;
        if (!NamePath(parts)) return false;
        ColumnReference(parts, code);
    }
    uint32_t ascending = 1;
    // ASC may be left out and changes nothing: ascending stays 1 unless DESC is read.
    if (Accept(kKwDesc)) ascending = 0;
    else Accept(kKwAsc);
    // Order parts have no text range; AddSelectPart uses the two zeros for no list but select_.
    AddSelectPart(code, 0, 0, ascending, &order_);
    return true;
}

}  // namespace qengine::sql
