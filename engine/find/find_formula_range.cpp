// Reading a compiled formula (postfix byte code) into a tree, and taking
// the number comparisons every found record must meet as condition parts.
#include "find/find_formula_range.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "core/engine_internal.h"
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
constexpr int kSummaryFirst = 61;   // summary functions carry state bytes
constexpr int kSummaryLast = 68;
constexpr size_t kMaxNodes = 4096;
constexpr size_t kMaxPartsPerField = 4;

struct RangeNode {
    uint8_t op = 0;
    uint16_t function = 0;
    uint32_t fieldId = 0;
    double number = 0;
    std::vector<size_t> children;
};

template <typename T>
T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The postfix code as a tree; false for code this reading does not know.
bool ReadTree(const uint8_t* code, size_t size, std::vector<RangeNode>* nodes, size_t* root) {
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
            ok = take(n, 0);
        } else if (op == kCodeDate || op == kCodeTime) {
            length = 5;
            ok = take(n, 0);
        } else if (op == kCodeCaseSensitive || op == kCodeCaseInsensitive) {
            // A mode for what follows, no value of its own.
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
};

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
        if (const uint32_t field = NotBlankField(n)) {
            notBlank_.push_back(field);
            return;
        }
        if (n.children.size() != 2) return;
        const RangeNode& a = nodes_[n.children[0]];
        const RangeNode& b = nodes_[n.children[1]];
        const bool numberFirst = a.op == kCodeNumber && b.op == kCodeField;
        if (!numberFirst && !(a.op == kCodeField && b.op == kCodeNumber)) return;
        const uint8_t op = FindOpFor(n.op, numberFirst);
        if (op == kOpUndefined) return;
        const uint32_t fieldId = ResolvePlaced(doc_, numberFirst ? b.fieldId : a.fieldId);
        const FieldRecord* field = FieldById(doc_, fieldId);
        if (!field || (field->dataType & 0xFFFF) != kValueNumber) return;
        std::vector<Comparison>& parts = byField_[fieldId];
        if (parts.size() < kMaxPartsPerField) parts.push_back({op, numberFirst ? a.number : b.number});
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
        for (const auto& [fieldId, parts] : byField_) {
            if (std::find(notBlank_.begin(), notBlank_.end(), fieldId) == notBlank_.end()) continue;
            if (!f && !(f = FndAlloc(1, 1))) return nullptr;
            const auto fieldIndex = static_cast<uint16_t>(FieldIdIndex(fieldId) - 1);
            for (size_t i = 0; i < parts.size(); ++i) {
                FindOperand value{};
                value.type = kValueNumber;
                std::memcpy(value.value, &parts[i].number, sizeof(double));
                FindOperand none{};
                none.type = kOperandNone;
                int n = -1;
                if (last >= 0) Part(f, static_cast<uint32_t>(last))->connector = i == 0 ? kConnectNextCell : kConnectAnd;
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
    std::map<uint32_t, std::vector<Comparison>> byField_;  // ordered: the cells come out alike every time
    std::vector<uint32_t> notBlank_;
};

}  // namespace

EngineFind* FormulaNarrowing(const uint8_t* code, uint16_t size, uint16_t table, const DocumentRecord* doc) {
    if (!code || !doc) return nullptr;
    std::vector<RangeNode> nodes;
    size_t root = 0;
    if (!ReadTree(code, size, &nodes, &root)) return nullptr;
    Narrowing narrowing(nodes, table, doc);
    if (!narrowing.FieldsAreOwn()) return nullptr;
    narrowing.Collect(root);
    return narrowing.MakeFind();
}

}  // namespace qengine::find
