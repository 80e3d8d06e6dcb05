// The formulas a compute evaluates on a document: statements separated by
// ";" (REM statements are comments, a SELECT statement sets the selected
// flag), the value of the last statement being the result. Literals are
// numbers and double-quoted texts (\" and \\ escape); names read the
// document's items; operators are ! & | = != <> < > <= >= + - * / and
// parentheses; the @-functions are those listed in kFunctions. Texts
// compare case-sensitively; a list matches when any entry does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store.h"

namespace vorlo {

struct FormulaValue {
    enum Kind { kNumber, kText, kTime } kind = kText;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::vector<uint64_t> times;  // stamps read as little-endian numbers

    static FormulaValue Number(double d) {
        FormulaValue v;
        v.kind = kNumber;
        v.numbers = {d};
        return v;
    }
    static FormulaValue Text(std::string t) {
        FormulaValue v;
        v.texts = {std::move(t)};
        return v;
    }
    size_t Count() const { return kind == kNumber ? numbers.size() : kind == kText ? texts.size() : times.size(); }
    bool True() const;
};

struct FormulaNode;

// A checked formula; null with `errorAt` set when the text does not read.
class CompiledFormula {
public:
    static std::unique_ptr<CompiledFormula> Compile(std::string_view text, size_t& errorAt, std::string& error);
    ~CompiledFormula();
    // Evaluates on the note; `selected` is the last SELECT's answer (1 when
    // none). `docNumber` is the note's entry position in a view ("1.2"),
    // what @DocNumber gives; empty outside a view.
    FormulaValue Evaluate(const StoredNote& note, bool& selected, std::string_view docNumber = {}) const;

private:
    std::vector<std::unique_ptr<FormulaNode>> statements_;
};

// The item value (type word first) of a result.
std::vector<uint8_t> EncodeFormulaValue(const FormulaValue& value);

}  // namespace vorlo
