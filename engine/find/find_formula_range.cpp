// Reading a compiled formula (postfix byte code) into a tree, and taking
// the comparisons every found record must meet as condition parts: number
// comparisons, and text equality, LIKE with a literal beginning and IN lists.
#include "find/find_formula_range.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/engine_internal.h"
#include "find/find_block.h"
#include "find/find_document.h"
#include "qengine_find.h"

namespace qengine::find {
namespace {

// Operations of the expression library's byte code read here.
enum CodeOp : uint8_t {
    kCodeEnd = 0, kCodeLess = 1, kCodeGreater = 2, kCodeLessEqual = 3, kCodeGreaterEqual = 4, kCodeNot = 5,
    kCodeAnd = 6, kCodeOr = 7, kCodeEqual = 8, kCodeNotEqual = 9, kCodeAdd = 10, kCodeDivide = 13,
    kCodeNegate = 14, kCodeFunction = 15, kCodeNumber = 16, kCodeText = 17, kCodeField = 21,
    kCodeCaseSensitive = 24, kCodeCaseInsensitive = 25, kCodeDate = 27, kCodeTime = 28,
};
constexpr int kFunctionIsBlank = 24;
constexpr int kFunctionInList = 106;
constexpr int kFunctionSqlLike = 108;
constexpr size_t kMaxListAlternatives = 30;  // more OR alternatives than an index range reads
constexpr int kSummaryFirst = 61;   // summary functions carry state bytes
constexpr int kSummaryLast = 68;
constexpr size_t kMaxNodes = 4096;
constexpr size_t kMaxPartsPerField = 4;

struct RangeNode {
    uint8_t op = 0;
    uint16_t function = 0;
    uint32_t fieldId = 0;
    double number = 0;
    std::string text;  // a text literal's characters
    std::vector<size_t> children;
};

template <typename T>
T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The postfix code as a tree; false for code this reading does not know.
bool ReadTree(const uint8_t* code, size_t size, std::vector<RangeNode>* nodes, size_t* root, bool* caseSensitive) {
    std::vector<size_t> stack;
    auto take = [&](RangeNode n, size_t arity) {
        if (stack.size() < arity || nodes->size() >= kMaxNodes) return false;
        n.children.assign(stack.end() - static_cast<std::ptrdiff_t>(arity), stack.end());
        stack.resize(stack.size() - arity);
        nodes->push_back(std::move(n));
        stack.push_back(nodes->size() - 1);
        return true;
    };
    size_t at = 0;
    while (at < size) {
        const uint8_t op = code[at];
        RangeNode n;
        n.op = op;
        size_t length = 1;
        bool ok = true;
        if (op == kCodeEnd) break;
        if (op >= kCodeLess && op <= kCodeNegate && op != kCodeNot && op != kCodeNegate) {
            ok = take(n, 2);
        } else if (op == kCodeNegate && !stack.empty() && (*nodes)[stack.back()].op == kCodeNumber &&
                   (*nodes)[stack.back()].children.empty()) {
            // A negative constant is written as its magnitude, negated.
            (*nodes)[stack.back()].number = -(*nodes)[stack.back()].number;
        } else if (op == kCodeNot || op == kCodeNegate) {
            ok = take(n, 1);
        } else if (op == kCodeFunction) {
            if (size - at < 5) return false;
            const int function = Read<uint16_t>(code + at + 1);
            if (function >= kSummaryFirst && function <= kSummaryLast) return false;
            n.function = static_cast<uint16_t>(function);
            length = 5;
            ok = take(n, Read<uint16_t>(code + at + 3));
        } else if (op == kCodeNumber) {
            if (size - at < 9) return false;
            n.number = Read<double>(code + at + 1);
            length = 9;
            ok = take(n, 0);
        } else if (op == kCodeField) {
            if (size - at < 8) return false;
            n.fieldId = Read<uint32_t>(code + at + 2);
            length = 8;
            ok = take(n, 0);
        } else if (op == kCodeText) {
            if (size - at < 2) return false;
            length = static_cast<size_t>(code[at + 1]) + 3;
            if (length > size - at) return false;
            n.text.assign(reinterpret_cast<const char*>(code + at + 2), code[at + 1]);
            ok = take(n, 0);
        } else if (op == kCodeDate || op == kCodeTime) {
            length = 5;
            ok = take(n, 0);
        } else if (op == kCodeCaseSensitive || op == kCodeCaseInsensitive) {
            // A mode for what follows, no value of its own.
            if (op == kCodeCaseSensitive) *caseSensitive = true;
        } else {
            return false;
        }
        if (!ok || length > size - at) return false;
        at += length;
    }
    if (stack.size() != 1) return false;
    *root = stack.front();
    return true;
}

// The find's operator for "field op number" (the field on the left).
uint8_t FindOpFor(uint8_t codeOp, bool numberFirst) {
    switch (codeOp) {
        case kCodeEqual: return kOpEqual;
        case kCodeLess: return numberFirst ? kOpGreater : kOpLess;
        case kCodeLessEqual: return numberFirst ? kOpGreaterEqual : kOpLessEqual;
        case kCodeGreater: return numberFirst ? kOpLess : kOpGreater;
        case kCodeGreaterEqual: return numberFirst ? kOpLessEqual : kOpGreaterEqual;
        default: return kOpUndefined;
    }
}

struct Comparison {
    uint8_t op;
    double number;
    std::string text;    // a text operand (number: empty)
    bool whole = false;  // the range of this text part is its term's whole test
};

// A field's parts: all must hold, or with `anyOf` (an IN list) one of them.
struct FieldParts {
    std::vector<Comparison> parts;
    bool anyOf = false;
};

// A text literal an index range may stand for: printable ASCII without
// spaces at either end (the index's key order and the formula's text
// comparison agree on those; a blank or padded literal is left to the scan).
bool RangeText(const std::string& text) {
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

class Narrowing {
public:
    Narrowing(const std::vector<RangeNode>& nodes, uint16_t table, const DocumentRecord* doc)
        : nodes_(nodes), table_(table), doc_(doc) {}

    // False when some field is not one of the table's own.
    bool FieldsAreOwn() const {
        for (const RangeNode& n : nodes_)
            if (n.op == kCodeField && FieldIdTable(ResolvePlaced(doc_, n.fieldId)) != table_) return false;
        return true;
    }

    // Walks the terms joined by AND from `at`, keeping the comparisons and
    // the fields that must not be blank.
    void Collect(size_t at) {
        const RangeNode& n = nodes_[at];
        if (n.op == kCodeAnd) {
            for (const size_t child : n.children) Collect(child);
            return;
        }
        // A term adds a part, or it is left to the test of the formula.
        const size_t partsBefore = PartsHeld();
        if (const uint32_t field = NotBlankField(n)) {
            notBlank_.push_back(field);
            blankTests_.push_back(field);
            return;
        }
        CollectTerm(n);
        if (PartsHeld() == partsBefore) leftOver_ = true;
    }

    // Whether the cells select exactly the formula's records (see
    // FormulaNarrowing): no term left over, text parts alone whose range is
    // their whole test (an equality, a LIKE of a literal beginning and '%'
    // only), and every field whose blanks the formula rejects is one with
    // parts.
    bool Decides() const {
        if (leftOver_ || byField_.empty()) return false;
        for (const auto& [fieldId, field] : byField_)
            for (const Comparison& c : field.parts)
                if (!c.whole || c.text.empty()) return false;
        for (const uint32_t field : blankTests_)
            if (!byField_.count(field)) return false;
        return true;
    }

    void CollectTerm(const RangeNode& n) {
        if (n.op == kCodeFunction) {
            CollectFunction(n);
            return;
        }
        if (n.children.size() != 2) return;
        const RangeNode& a = nodes_[n.children[0]];
        const RangeNode& b = nodes_[n.children[1]];
        if (n.op == kCodeEqual && (a.op == kCodeText || b.op == kCodeText)) {
            CollectTextEqual(a.op == kCodeField ? a : b, a.op == kCodeText ? a : b);
            return;
        }
        const bool numberFirst = a.op == kCodeNumber && b.op == kCodeField;
        if (!numberFirst && !(a.op == kCodeField && b.op == kCodeNumber)) return;
        const uint8_t op = FindOpFor(n.op, numberFirst);
        if (op == kOpUndefined) return;
        const uint32_t fieldId = ResolvePlaced(doc_, numberFirst ? b.fieldId : a.fieldId);
        if (!FieldOfType(fieldId, kValueNumber)) return;
        FieldParts& field = byField_[fieldId];
        if (field.anyOf) return;
        if (field.parts.size() < kMaxPartsPerField) field.parts.push_back({op, numberFirst ? a.number : b.number, {}});
        // A blank value is unequal to a number and below it: these
        // comparisons need no not-blank test of their own.
        if (op == kOpEqual || op == kOpGreater || op == kOpGreaterEqual) notBlank_.push_back(fieldId);
    }

    // An index range holds no blank keys' records: a field's comparisons
    // narrow the find only where the formula also rejects a blank field
    // (as a blank may compare as zero).
    EngineFind* MakeFind() const {
        EngineFind* f = nullptr;
        int first = -1, last = -1;  // part numbers: the block moves as it grows
        for (const auto& [fieldId, field] : byField_) {
            if (std::find(notBlank_.begin(), notBlank_.end(), fieldId) == notBlank_.end()) continue;
            const std::vector<Comparison>& parts = field.parts;
            if (!f && !(f = FndAlloc(1, 1))) return nullptr;
            const auto fieldIndex = static_cast<uint16_t>(FieldIdIndex(fieldId) - 1);
            for (size_t i = 0; i < parts.size(); ++i) {
                FindOperand value{};
                if (parts[i].text.empty()) {
                    value.type = kValueNumber;
                    std::memcpy(value.value, &parts[i].number, sizeof(double));
                } else {
                    const uint32_t at = StoreText(&f, parts[i].text.c_str(), false);
                    if (!at) {
                        FndFree(f);
                        return nullptr;
                    }
                    value.type = kValueText;
                    SetOperandWord(value, at);
                }
                FindOperand none{};
                none.type = kOperandNone;
                int n = -1;
                if (last >= 0)
                    Part(f, static_cast<uint32_t>(last))->connector =
                        i == 0 ? kConnectNextCell : field.anyOf ? kConnectOr : kConnectAnd;
                if (FndAddExpr(&n, parts[i].op, table_, fieldIndex, &value, &none, 0, &f) != 0) {
                    FndFree(f);
                    return nullptr;
                }
                if (first < 0) first = n;
                last = n;
            }
        }
        if (!f) return nullptr;
        Part(f, static_cast<uint32_t>(last))->connector = kConnectLastRequest;
        if (FndAddTblPtr(&f, 0, table_, static_cast<uint16_t>(first)) != 0) {
            FndFree(f);
            return nullptr;
        }
        return f;
    }

private:
    // The table's own field of `fieldId` when it holds values of `type`, else 0.
    uint32_t FieldOfType(uint32_t fieldId, uint32_t type) const {
        const FieldRecord* field = FieldById(doc_, fieldId);
        return field && (field->dataType & 0xFFFF) == type ? fieldId : 0;
    }

    // "text field = literal": no blank text equals a literal that is not blank.
    void CollectTextEqual(const RangeNode& column, const RangeNode& literal) {
        if (column.op != kCodeField || literal.op != kCodeText || !RangeText(literal.text)) return;
        const uint32_t fieldId = FieldOfType(ResolvePlaced(doc_, column.fieldId), kValueText);
        if (!fieldId) return;
        FieldParts& field = byField_[fieldId];
        if (field.anyOf || field.parts.size() >= kMaxPartsPerField) return;
        field.parts.push_back({kOpEqual, 0, literal.text, true});
        notBlank_.push_back(fieldId);
    }

    // LIKE with a literal beginning (the keys that begin with it, in any
    // case), and IN lists of literals of the field's type (one alternative
    // each). Neither holds for a blank field.
    void CollectFunction(const RangeNode& n) {
        if (n.children.size() < 2 || nodes_[n.children[0]].op != kCodeField) return;
        const uint32_t column = ResolvePlaced(doc_, nodes_[n.children[0]].fieldId);
        if (n.function == kFunctionSqlLike && n.children.size() == 2) {
            const RangeNode& pattern = nodes_[n.children[1]];
            if (pattern.op != kCodeText) return;
            const size_t wildcard = pattern.text.find_first_of("%_");
            const std::string prefix = pattern.text.substr(0, wildcard);
            const uint32_t fieldId = FieldOfType(column, kValueText);
            if (!fieldId || !RangeText(prefix)) return;
            FieldParts& field = byField_[fieldId];
            if (field.anyOf || field.parts.size() >= kMaxPartsPerField) return;
            // 'abc%' (or 'abc%%'): any text that begins so, which is what
            // the range holds; 'abc', 'ab_d%' or 'ab%d' test more.
            const bool onlyRuns = wildcard != std::string::npos &&
                                  pattern.text.find_first_not_of('%', wildcard) == std::string::npos;
            field.parts.push_back({kOpBeginsWith, 0, prefix, onlyRuns});
            notBlank_.push_back(fieldId);
            return;
        }
        if (n.function != kFunctionInList || n.children.size() - 1 > kMaxListAlternatives) return;
        const bool texts = nodes_[n.children[1]].op == kCodeText;
        const uint32_t fieldId = FieldOfType(column, texts ? kValueText : kValueNumber);
        if (!fieldId) return;
        FieldParts list;
        list.anyOf = true;
        for (size_t i = 1; i < n.children.size(); ++i) {
            const RangeNode& item = nodes_[n.children[i]];
            if (texts ? item.op != kCodeText || !RangeText(item.text) : item.op != kCodeNumber) return;
            list.parts.push_back({kOpEqual, item.number, texts ? item.text : std::string(), texts});
        }
        // A list alone narrows its field: its alternatives do not combine with other parts.
        FieldParts& field = byField_[fieldId];
        if (!field.parts.empty()) return;
        field = std::move(list);
        notBlank_.push_back(fieldId);
    }

    // The field of a "not blank" test (NOT ISBLANK(field)), else 0.
    uint32_t NotBlankField(const RangeNode& n) const {
        if (n.op != kCodeNot || n.children.size() != 1) return 0;
        const RangeNode& test = nodes_[n.children[0]];
        if (test.op != kCodeFunction || test.function != kFunctionIsBlank || test.children.size() != 1) return 0;
        const RangeNode& field = nodes_[test.children[0]];
        return field.op == kCodeField ? ResolvePlaced(doc_, field.fieldId) : 0;
    }

    const std::vector<RangeNode>& nodes_;
    uint16_t table_;
    const DocumentRecord* doc_;
    // The parts gathered so far, over every field.
    size_t PartsHeld() const {
        size_t n = 0;
        for (const auto& [fieldId, field] : byField_) n += field.parts.size();
        return n;
    }

    std::map<uint32_t, FieldParts> byField_;  // ordered: the cells come out alike every time
    std::vector<uint32_t> notBlank_;
    std::vector<uint32_t> blankTests_;        // fields of the formula's own not-blank tests
    bool leftOver_ = false;                   // a term the cells do not hold
};

}  // namespace

EngineFind* FormulaNarrowing(const uint8_t* code, uint16_t size, uint16_t table, const DocumentRecord* doc,
                             bool* decides) {
    if (decides) *decides = false;
    if (!code || !doc) return nullptr;
    std::vector<RangeNode> nodes;
    size_t root = 0;
    bool caseSensitive = false;
    if (!ReadTree(code, size, &nodes, &root, &caseSensitive)) return nullptr;
    Narrowing narrowing(nodes, table, doc);
    if (!narrowing.FieldsAreOwn()) return nullptr;
    narrowing.Collect(root);
    EngineFind* f = narrowing.MakeFind();
    if (decides) *decides = f && !caseSensitive && narrowing.Decides();
    return f;
}

}  // namespace qengine::find
