// Byte code turned back into formula text, and into a tree that keeps the
// logical structure (comparisons, and, or) for condition editors.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "code_ops.h"
#include "expr_state.h"
#include "vlmrexpr.h"

// A node owns both subtrees and its text, so deleting the root frees the whole tree. The text must
// come from new[], as CopyText allocates it.
ExpressionTree::~ExpressionTree() {
    delete left;
    delete right;
    delete[] text;
}

namespace expr {
namespace {

// Limit on pieces waiting on the stack at one time, not on the number of ops in a formula.
constexpr size_t kMaxPieces = 40;
constexpr uint32_t kTreeNameBuffer = 200;
constexpr int kNumberWidth = 40;

const char* OperatorText(uint8_t op) {
    switch (op) {
        case kOpLess: return " < ";
        case kOpGreater: return " > ";
        case kOpLessEqual: return " <= ";
        case kOpGreaterEqual: return " >= ";
        case kOpEqual: return " = ";
        case kOpNotEqual: return " <> ";
        case kOpAdd: return " + ";
        case kOpSubtract: return " - ";
        case kOpMultiply: return " * ";
        // BinaryText takes out "and" and "or" before it calls this, which leaves division for the
        // default.
        default: return " / ";
    }
}

uint32_t TreeKind(uint8_t op) {
    switch (op) {
        case kOpOr: return kTreeOr;
        case kOpAnd: return kTreeAnd;
        case kOpEqual: return kTreeEqual;
        case kOpNotEqual: return kTreeNotEqual;
        case kOpGreater: return kTreeGreater;
        case kOpGreaterEqual: return kTreeGreaterEqual;
        case kOpLess: return kTreeLess;
        case kOpLessEqual: return kTreeLessEqual;
        // Arithmetic operators end here; kTreeText tells Binary to join the operands as text
        // instead of making a node.
        default: return kTreeText;
    }
}

// " and ", " not ", " or " from the language's word operators.
std::string WordOperator(int index, const char* fallback) {
    const char* word = Settings().wordOperators[index];
    // The fallback already has its blanks. Both results need one blank at each end, because Binary
    // cuts off the first and last character for the node text.
    if (!word || !*word) return fallback;
    return std::string(" ") + word + " ";
}

std::string BinaryText(uint8_t op) {
    if (op == kOpAnd) return WordOperator(0, " and ");
    if (op == kOpOr) return WordOperator(2, " or ");
    return OperatorText(op);
}

// Doubles each single quote inside the text, so O'Neil becomes 'O''Neil', the form the scanner
// reads back as one literal.
std::string Quoted(const char* text, size_t length) {
    std::string s = "'";
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\'') s += '\'';
        s += text[i];
    }
    return s + "'";
}

// Works on a copy, because the format conversions write into the text they are given and the byte
// code must stay as it is.
std::string LiteralText(const uint8_t* p) {
    std::string text(reinterpret_cast<const char*>(p + 2), p[1]);
    if (p[0] == kOpNumberFormat) ConvNumFmtFrm(text.data());
    if (p[0] == kOpDateFormat) {
        ConvDateFmtFrm(text.data());
        // The converted date format can be shorter than the stored one, so the string is cut at
        // its first NUL.
        text.resize(std::char_traits<char>::length(text.c_str()));
    }
    return Quoted(text.data(), text.size());
}

std::string WordLiteralText(const uint8_t* p) {
    // Starts out empty, so a conversion that writes nothing shows as two quotes with nothing
    // between them.
    char buffer[64] = "";
    int error = 0;
    if (p[0] == kOpDate) datetoa(ReadCode<uint32_t>(p + 1), sizeof buffer, buffer, &error, 1);
    else timetoa(ReadCode<uint32_t>(p + 1), sizeof buffer, 3, buffer, &error);
    return Quoted(buffer, std::char_traits<char>::length(buffer));
}

char ListSeparator() { return Settings().listSep ? Settings().listSep : ','; }

char* CopyText(const std::string& s) {
    char* text = new char[s.size() + 1];
    s.copy(text, s.size());
    text[s.size()] = '\0';
    return text;
}

// The whole of a tree as formula text.
std::string Flatten(const ExpressionTree& node) {
    // Inner nodes need no null checks: Binary gives each of them a text and two children.
    if (node.kind == kTreeText) return node.text ? node.text : "";
    return Flatten(*node.left) + " " + node.text + " " + Flatten(*node.right);
}

// One pending piece: text, or (building a tree) an operator node.
struct Entry {
    std::string text;
    std::unique_ptr<ExpressionTree> node;
    bool parenthesized = false;  // the user's parentheses around a node

    std::string AsText() const {
        if (!node) return text;
        return parenthesized ? "(" + Flatten(*node) + ")" : Flatten(*node);
    }
    // Hands over the node, or wraps plain text in a new leaf. The entry has no node afterwards, so
    // take it once.
    std::unique_ptr<ExpressionTree> TakeNode() {
        if (node) return std::move(node);
        auto leaf = std::make_unique<ExpressionTree>();
        leaf->text = CopyText(text);
        return leaf;
    }
};

class FormulaRenderer {
public:
    // nameRoom: the buffer the name callback gets; pieceLimit: no piece of
    // text may reach this length.
    FormulaRenderer(ExprFieldNameFn names, void* user, bool tree, uint32_t nameRoom, size_t pieceLimit)
        : names_(names), user_(user), tree_(tree), nameRoom_(nameRoom), pieceLimit_(pieceLimit) {}

    // Operands push a piece and operators replace their operands by the result. For the code a, b,
    // c, multiply, add the stack goes from three pieces to "b * c" and then to "a + b * c".
    // Well-formed code leaves exactly one piece; none or several give kExprInvalidDate, which
    // stands for malformed code throughout this class.
    int Run(const uint8_t* code) {
        for (const uint8_t* p = code; *p != kOpEnd; p += OpLength(p)) {
            const int status = Step(p);
            if (status != kExprOk) return status;
        }
        return entries_.size() == 1 ? kExprOk : kExprInvalidDate;
    }
    // Call it only after Run has returned kExprOk, since back() on an empty stack is undefined.
    Entry& Result() { return entries_.back(); }

private:
    int Push(std::string text) {
        // A piece as long as the limit is refused too, which keeps a byte for the closing NUL:
        // with a limit of 10 the longest piece has 9 characters.
        if (entries_.size() >= kMaxPieces || text.size() >= pieceLimit_) return kExprBufferFull;
        entries_.push_back(Entry{std::move(text), nullptr, false});
        return kExprOk;
    }
    // Does not test for an empty stack; each caller checks the number of entries first.
    Entry Pop() {
        Entry e = std::move(entries_.back());
        entries_.pop_back();
        return e;
    }
    int Prefix(const std::string& prefix) {
        if (entries_.empty()) return kExprInvalidDate;
        // The operand is popped before Push runs, so the stack does not grow. A node is flattened
        // here, which makes a negated condition plain text in a tree.
        return Push(prefix + Pop().AsText());
    }

    int Field(const uint8_t* p) {
        // One byte longer than the size told to the callback and filled with zeros, so a name that
        // takes up all of nameRoom_ still ends in a NUL.
        std::vector<char> buffer(nameRoom_ + 1, '\0');
        // Set anew for each field, because the callback gets a pointer to it and may change it.
        uint32_t size = nameRoom_;
        if (!names_) return kExprUnknownName;
        const int status = names_(ReadCode<uint32_t>(p + 2), &size, buffer.data(), user_);
        if (status != 0) return status;
        return Push(buffer.data());
    }

    int Binary(uint8_t op) {
        if (entries_.size() < 2) return kExprInvalidDate;
        // The right operand was pushed last and so comes off first; swapping the two would turn a
        // - b into b - a.
        Entry right = Pop(), left = Pop();
        const std::string shown = BinaryText(op);
        // No parentheses are added for precedence, because those the user wrote have an op of
        // their own in the code.
        if (!tree_ || TreeKind(op) == kTreeText) return Push(left.AsText() + shown + right.AsText());
        auto node = std::make_unique<ExpressionTree>();
        node->kind = TreeKind(op);
        // Drops the blank at each end, so " <= " is stored as "<="; Flatten puts the blanks back.
        node->text = CopyText(shown.substr(1, shown.size() - 2));
        // The node takes over both children as raw pointers, and its destructor frees them.
        node->left = left.TakeNode().release();
        node->right = right.TakeNode().release();
        // Needs no check against kMaxPieces, since two entries were just removed and one is added.
        entries_.push_back(Entry{"", std::move(node), false});
        return kExprOk;
    }

    int Parentheses() {
        if (entries_.empty()) return kExprInvalidDate;
        if (entries_.back().node) {  // the tree shows the grouping; text made from it keeps it
            entries_.back().parenthesized = true;
            return kExprOk;
        }
        return Push("(" + Pop().text + ")");
    }

    int Function(const uint8_t* p) {
        if (entries_.empty()) return kExprInvalidDate;
        const int f = ReadCode<uint16_t>(p + 1);
        // A number beyond the table or without a name shows as an empty name in front of the
        // parentheses.
        const char* name = f < kBuiltinFunctionCount ? Settings().functionNames[f] : nullptr;
        return Push(std::string(name ? name : "") + "(" + Pop().AsText() + ")");
    }

    int NextArgument() {
        if (entries_.size() < 2) return kExprInvalidDate;
        Entry right = Pop(), left = Pop();
        // Joins two arguments into one piece, so Function pops a single entry however many
        // arguments the call has.
        return Push(left.AsText() + ListSeparator() + " " + right.AsText());
    }

    int Step(const uint8_t* p) {
        switch (p[0]) {
            case kOpNumber: {
                char buffer[kNumberWidth + 1];
                return Push(doubletoa(ReadCode<double>(p + 1), kNumberWidth, buffer));
            }
            case kOpText:
            case kOpNumberFormat:
            case kOpDateFormat: return Push(LiteralText(p));
            case kOpDate:
            case kOpTime: return Push(WordLiteralText(p));
            case kOpField: return Field(p);
            case kOpNot: return Prefix(WordOperator(1, " not "));
            case kOpNegate: return Prefix(" -");
            case kOpParentheses: return Parentheses();
            case kOpNextArgument: return NextArgument();
            // The empty piece gives Function something to pop, so a call without arguments comes
            // out as the name and "()".
            case kOpNoArguments: return Push("");
            case kOpFunction: return Function(p);
            default:
                if (p[0] >= kOpLess && p[0] <= kOpDivide) return Binary(p[0]);
                return kExprOk;  // 22, 24, 25: nothing shown
        }
    }

    ExprFieldNameFn names_;
    void* user_;
    bool tree_;
    uint32_t nameRoom_;
    size_t pieceLimit_;
    std::vector<Entry> entries_;
};

}  // namespace
}  // namespace expr

using namespace expr;

// On entry *size is the room in the buffer; on success it is reduced by the text length without
// the NUL, so 100 becomes 88 after 12 characters. On failure neither the size nor the buffer is
// changed here.
VLMR_EXPORT int exprDisplay(const uint8_t* code, uint32_t* size, char* buffer, ExprFieldNameFn nameCallback,
                            void* userData) {
    if (!code || !size || !buffer || *size == 0) return kExprBufferFull;
    FormulaRenderer renderer(nameCallback, userData, false, *size, *size);
    const int status = renderer.Run(code);
    if (status != kExprOk) return status;
    // Without a tree no entry holds a node, so the text member is the whole result.
    const std::string& text = renderer.Result().text;
    if (text.size() + 1 > *size) return kExprBufferFull;
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    *size -= static_cast<uint32_t>(text.size());
    return kExprOk;
}

// On success the caller owns the tree and frees it with exprDestroyTree; on failure *tree is null.
// A formula without comparison, "and" or "or" gives a single text leaf.
VLMR_EXPORT int exprCreateTree(const uint8_t* code, ExprFieldNameFn nameCallback, void* userData,
                               ExpressionTree** tree) {
    if (!tree) return kExprInvalidDate;
    *tree = nullptr;
    if (!code) return kExprInvalidDate;
    FormulaRenderer renderer(nameCallback, userData, true, kTreeNameBuffer, SIZE_MAX);
    const int status = renderer.Run(code);
    if (status != kExprOk) return status;
    *tree = renderer.Result().TakeNode().release();
    return kExprOk;
}

VLMR_EXPORT int exprDestroyTree(ExpressionTree* tree) {
    delete tree;
    return kExprOk;
}
