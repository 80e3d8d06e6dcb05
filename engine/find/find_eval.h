// Matching records against a find: the walk over chains of condition parts
// and the evaluation of one part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "find/find_block.h"

namespace qengine::find {

class DirectRecords;

// Current records of the tables taking part in an evaluation.
struct RecordSlot {
    uint16_t table;
    RecordBuffer* buffer;  // null: no record (a missing related record)
    DirectRecords* direct = nullptr;  // the record as the driver stores it, in place of `buffer`
};

struct RecordContext {
    std::vector<RecordSlot> slots;
    RecordBuffer* Record(uint16_t table) const {
        for (const RecordSlot& s : slots)
            if (s.table == table) return s.buffer;
        return nullptr;
    }
    const RecordSlot* Slot(uint16_t table) const {
        for (const RecordSlot& s : slots)
            if (s.table == table) return &s;
        return nullptr;
    }
};

// A value fetched for a comparison. Text is either owned (`text`) or
// borrowed from memory that outlives the evaluation of one record (the
// record buffer, the find block).
struct FetchedValue {
    uint32_t type = kValueText;
    const void* value = "";
    bool empty = true;
    std::string text;      // owned text, when the value had to be copied or converted
    uint8_t bytes[8] = {}; // owned scalar

    std::string_view Text() const {
        if (value == text.c_str()) return text;
        return static_cast<const char*>(value);
    }
};

class Evaluator {
public:
    Evaluator(EngineFind* find, const DocumentRecord* doc, FindFieldValueFn values, void* valuesContext,
              const RecordContext* records)
        : find_(find), doc_(doc), values_(values), valuesContext_(valuesContext), records_(records) {}

    // Whether some request holds for every table of the matrix but `skipTable`.
    bool Matches(uint16_t skipTable);
    // Whether the chain from part `first` holds.
    bool ChainHolds(uint32_t first, bool skipGuaranteed);
    bool PartHolds(const FindPart& p);
    // Whether the formula of a formula find holds (no formula: every record).
    bool FormulaHolds();

    // Field access for formulas (the expression library's field callback).
    static int FormulaField(uint32_t fieldId, void* destination, uint32_t* blank, void* user);

    // The value of a formula operand that is the same for every record of a
    // run (constants and variable fields only); false for any other operand
    // and for an empty value.
    bool RunConstantOperand(const FindOperand& o, FetchedValue* out);

    // For a scan of `table`: plain comparisons of one of its fields with a
    // value of the field's own type are prepared once and then tested on
    // the record buffer directly (same results as the general path).
    void PrepareForScan(uint16_t table);

    // For a scan: the test of part `n` a driver may apply to its records
    // before converting them, when the part is a plain comparison of the
    // scanned table (the same operands and comparison as on the record
    // buffer). The operands stay where they are while the evaluator lives.
    bool FilterTest(uint32_t n, RecordFilterTest* out);

private:
    // A comparison prepared for the records of the scanned table.
    struct PartPlan {
        enum State : uint8_t { kUnknown, kGeneral, kPlain } state = kUnknown;
        const FieldDescriptor* field = nullptr;
        uint32_t engineField = 0;
        uint32_t type = 0;
        int caseSensitive = 0;
        FetchedValue operand, upper;  // plain values: fetched once (text stays in the find block)
    };
    const PartPlan& PlanFor(const FindPart& p);
    bool PlainHolds(const FindPart& p, const PartPlan& plan);

    void FieldValue(uint16_t table, uint16_t index0, FetchedValue* out);
    void RecordValue(uint16_t table, uint16_t index0, FetchedValue* out);
    void VariableValue(uint16_t index0, FetchedValue* out);
    // A field's value from the table's current record (null: empty or no record).
    static const void* SlotValue(const RecordSlot* slot, const FieldDescriptor* d, uint32_t engineField);
    // The current record's id bytes.
    static const uint8_t* SlotId(const RecordSlot* slot, const TableHandle* h);
    void MemoValue(const TableHandle* h, uint16_t table, uint32_t fieldNumber, const void* reference,
                   const uint8_t* idBytes, FetchedValue* out);
    void CalcValue(uint32_t fieldId, FetchedValue* out, int depth);
    void OperandValue(const FindOperand& o, FetchedValue* out);
    bool Evaluate(const uint8_t* code, FetchedValue* out);
    int CaseSensitive(const FindPart& p);
    static void AsText(FetchedValue* v);

    EngineFind* find_;
    const DocumentRecord* doc_;
    FindFieldValueFn values_;
    void* valuesContext_;
    const RecordContext* records_;
    int depth_ = 0;
    uint16_t caseTable_ = 0;
    int caseValue_ = 0;
    uint16_t scanTable_ = 0;
    bool plans_ = false;
    std::vector<PartPlan> partPlans_;  // by part number, while plans_
    // Memo texts read from the driver, by table, field and record id: a
    // record's memo is read once however many parts and formulas use it.
    struct MemoEntry {
        uint16_t table;
        uint32_t field;
        std::string id;
        std::string text;
    };
    std::vector<MemoEntry> memos_;
    std::string memoRead_;  // the driver's read buffer, kept from memo to memo
};

}  // namespace qengine::find
