// The SQL dialect's parser: one SELECT statement compiled, as it is read,
// into expression byte code (the WHERE condition), expression lists (the
// select and ORDER BY lists) and the list of tables it names. Field
// references stay unresolved: their operand names a column node of the parse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expr_types.h"
#include "sql_scanner.h"

namespace qengine::sql {

// A statement that does not parse, or names what it cannot have.
inline constexpr int kSyntaxError = -2002;

// Operations of expression byte code.
enum : uint8_t {
    kOpEnd = 0, kOpLess = 1, kOpGreater = 2, kOpLessEqual = 3, kOpGreaterEqual = 4, kOpNot = 5, kOpAnd = 6,
    kOpOr = 7, kOpEqual = 8, kOpNotEqual = 9, kOpAdd = 10, kOpSubtract = 11, kOpMultiply = 12, kOpDivide = 13,
    kOpNegate = 14, kOpNumber = 16, kOpText = 17, kOpField = 21, kOpCaseInsensitive = 25, kOpDate = 27, kOpTime = 28,
};

// Table index of a column node that is not a table of the list.
inline constexpr uint16_t kColumnNumberTable = 32769;
inline constexpr uint16_t kNoQualifierTable = 32770;
inline constexpr uint16_t kEveryTable = 32771;

enum ColumnKind : uint16_t { kColumnNumber = 0, kColumnSingle = 1, kColumnAll = 2 };

struct ColumnNode {
    std::string name;
    int32_t number = 0;  // ORDER BY position
    uint16_t kind = kColumnSingle;
    uint16_t table = kNoQualifierTable;
};

enum TableKind : uint16_t { kTableQualifierOnly = 1, kTableNamed = 2 };

struct SqlTable {
    bool hasQualifier = false;
    std::string qualifier;
    std::string name;
    std::string alias;
    uint16_t kind = kTableNamed;
};

// Where a select item's text lies in the statement.
struct ItemText {
    size_t start = 0;
    size_t end = 0;
};

enum ParseMode : int { kModeOpen = 0, kModeFind = 1 };

// Set in find mode on the field operation (its type byte) of a predicate's
// not-blank test: the value type of a column whose blank value the
// predicate's own comparison already rejects, so that the test may go.
enum GuardHint : uint8_t { kGuardNeeded = 0, kGuardImpliedForText = 1, kGuardImpliedForNumber = 2 };

// A predicate's not-blank test of one column: the field operation, the
// is-blank function, not, and.
inline constexpr size_t kFieldOpSize = 8;
inline constexpr size_t kNotBlankTestSize = kFieldOpSize + 5 + 1 + 1;

// One parse. The column node of an unresolved field reference is the
// reference's u32 operand minus 1.
class SqlParse {
public:
    SqlParse(std::string_view text, int mode);
    ~SqlParse();
    SqlParse(const SqlParse&) = delete;
    SqlParse& operator=(const SqlParse&) = delete;

    // Tables the caller already knows, before Parse (kind 2).
    void AddKnownTable(const std::string& name, const std::string& alias);
    // 0 accepted, 1 not (a syntax error); error() holds the first error set.
    int Parse();
    int error() const { return error_; }

    std::string_view text() const { return text_; }
    std::vector<SqlTable>& tables() { return tables_; }
    const std::vector<ColumnNode>& columns() const { return columns_; }
    const ColumnNode* ColumnOf(uint32_t operand) const;
    // Results; the lists stay the parse's unless taken.
    ExpressionList* selectList() const { return select_; }
    ExpressionList* TakeSelectList();
    const std::vector<ItemText>& selectTexts() const { return selectTexts_; }
    bool hasWhere() const { return !where_.empty(); }
    // The WHERE code: a case operation, the condition, the end operation.
    std::vector<uint8_t>& whereCode() { return where_; }
    ExpressionList* orderList() const { return order_; }
    ExpressionList* TakeOrderList();

private:
    struct Mark;
    using Code = std::vector<uint8_t>;

    void Fail(int code) {
        if (!error_) error_ = code;
    }
    const Token& Peek() const { return token_; }
    void Advance();
    bool Accept(int kind);
    bool Expect(int kind);
    Mark Save() const;
    void Restore(const Mark& m);

    bool Statement();
    bool SelectList();
    bool SelectItem();
    bool TableList();
    bool TableRef();
    bool NamePath(std::vector<std::string>& parts);
    bool Condition(Code& out);
    bool AndCondition(Code& out);
    bool PrimaryCondition(Code& out);
    bool Predicate(Code& out);
    bool PredicateBody(Code& out);
    bool Expression(Code& out);
    bool Term(Code& out);
    bool Unary(Code& out);
    bool Primary(Code& out);
    bool Literal(Code& out);
    bool EscapeOpenAhead();
    bool EscapeOpen(int* form);
    bool EscapeClose(int form);
    bool Escape(Code& out, bool literalOnly);
    bool DateTimeEscape(const std::string& kind, const std::string& text, Code& out);
    bool FunctionEscape(const std::string& name, Code& out);
    bool OrderList();
    bool OrderItem();

    void ColumnReference(const std::vector<std::string>& parts, Code& out);
    uint16_t LookUpTable(const std::string* qualifier, const std::string& name);
    void EnterTable(const std::string* qualifier, const std::string& name, const std::string& alias);
    uint32_t NewColumn(ColumnNode node);
    void AddSelectPart(const Code& code, size_t start, size_t end, uint32_t ascending, ExpressionList** list);

    std::string text_;
    int mode_;
    Scanner scanner_;
    Token token_;
    int error_ = 0;
    int depth_ = 0;
    std::vector<uint32_t> predicateColumns_;  // column nodes a predicate reads
    GuardHint predicateHint_ = kGuardNeeded;  // of the predicate being read
    std::vector<SqlTable> tables_;
    std::vector<ColumnNode> columns_;
    ExpressionList* select_ = nullptr;
    std::vector<ItemText> selectTexts_;
    ExpressionList* order_ = nullptr;
    Code where_;
};

// Compiled-code helpers shared with the translation.
void EmitOp(std::vector<uint8_t>& code, uint8_t op);
void EmitFunction(std::vector<uint8_t>& code, uint16_t function, uint16_t arguments);

}  // namespace qengine::sql
