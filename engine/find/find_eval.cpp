// Condition evaluation and FndEvalAll.
#include "find/find_eval.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/record_buffer_layout.h"
#include "find/find_direct.h"
#include "find/find_document.h"
#include "find/find_formula.h"
#include "qengine.h"
#include "vlmrexpr.h"

extern "C" int cmpLike(const char* text, const char* pattern, int sqlMode, int caseSensitive);
// The prefix comes before the text. Both are plain character pointers, so swapped arguments would
// still compile.
extern "C" int CmpPrefix(const char* prefix, int prefixBlank, const char* text, int textBlank, int caseSensitive,
                         int evaluatorFlag);
// The result is used as the number of key bytes to compare, so nothing here relies on the key
// being terminated.
extern "C" int MakeSound(const char* text, char* key);

namespace qengine::find {
namespace {

// Bounds the nesting of Evaluate, which re-enters itself when a formula reads a calculated field.
// A calculated field that refers to itself would otherwise recurse without end; here the 33rd
// nested call fails and that field reads as empty.
constexpr int kMaxCalcDepth = 32;
constexpr size_t kMemoSlots = 10;
constexpr uint32_t kMemoFirstRead = 32768;
constexpr uint32_t kMemoMargin = 512;
constexpr uint32_t kMaxTextForTests = 257;
constexpr size_t kMaxSoundText = 256;

// Each size returned fits the 8 bytes of FetchedValue::bytes. Callers deal with text and memo
// before they come here, because the default of 4 would be wrong for them.
uint32_t ScalarSize(uint32_t type) {
    switch (type) {
        case kValueNumber: return 8;
        case kValueBoolean: return 2;
        default: return 4;
    }
}

bool TextLike(uint32_t type) { return type == kValueText || type == kValueMemo; }

// The value pointer is aimed at the object's own bytes. Copying or moving a filled FetchedValue
// would leave the copy pointing into the old object, so values are filled in place and passed by
// pointer.
void SetScalar(FetchedValue* v, uint32_t type, const void* source) {
    v->type = type;
    std::memcpy(v->bytes, source, ScalarSize(type));
    v->value = v->bytes;
    v->empty = false;
}

// Text that stays where it is while the record is evaluated.
void BorrowText(FetchedValue* v, const char* text) {
    v->type = kValueText;
    // A null pointer becomes an empty string, so readers of a text value can use the pointer
    // without a null test.
    v->value = text ? text : "";
    v->empty = *static_cast<const char*>(v->value) == 0;
}

// Used when the source does not last, such as a local buffer or a memo cache entry. As with
// scalars, the pointer refers to storage inside the object.
void SetText(FetchedValue* v, const char* text) {
    v->type = kValueText;
    v->text = text ? text : "";
    v->value = v->text.c_str();
    v->empty = v->text.empty();
}

// Converts a fetched value to `type`; a failure leaves it empty.
void ConvertTo(FetchedValue* v, uint32_t type) {
    // Text and memo are both held as terminated text, so going from one to the other changes
    // nothing, not even the type tag.
    if (v->type == type || (TextLike(v->type) && TextLike(type))) return;
    // An empty value has nothing to convert and only takes on the new type. Its pointer is left
    // alone, so callers have to look at the empty flag first.
    if (v->empty) {
        v->type = type;
        return;
    }
    char out[kMaxTextForTests + 8] = {};
    ConversionTarget target{type, TextLike(type) ? kMaxTextForTests : 0u, static_cast<uint32_t>(-1)};
    int error = 0;
    ConvertVal(v->type, 0, v->value, &target, &error, out);
    if (error) {
        v->type = type;
        v->empty = true;
        v->value = "";
        return;
    }
    if (TextLike(type)) SetText(v, out);
    else SetScalar(v, type, out);
}

}  // namespace

void Evaluator::AsText(FetchedValue* v) {
    if (!TextLike(v->type)) ConvertTo(v, kValueText);
}

// Remembers the driver's answer for the last table only, which suits a run of parts on the same
// table. The initial state, table 0 with value 0, agrees with what TableCaseSensitive gives for a
// table outside 1..255.
int Evaluator::CaseSensitive(const FindPart& p) {
    if (p.exactCase) return 1;
    if (p.tableId != caseTable_) {
        caseTable_ = p.tableId;
        caseValue_ = TableCaseSensitive(doc_, p.tableId);
    }
    return caseValue_;
}

// Direct records are looked up by engine field number and buffers by descriptor. A missing slot
// and a slot without a record both give null, which callers treat as an empty field.
const void* Evaluator::SlotValue(const RecordSlot* slot, const FieldDescriptor* d, uint32_t engineField) {
    if (!slot) return nullptr;
    if (slot->direct) return slot->direct->Value(engineField);
    return slot->buffer ? DataBuffGetValuePtr(d, slot->buffer) : nullptr;
}

// In a buffer the id starts one byte after the status offset. Unlike SlotValue, this does not test
// the slot for null, so the caller must already know that it holds a record.
const uint8_t* Evaluator::SlotId(const RecordSlot* slot, const TableHandle* h) {
    if (slot->direct) return reinterpret_cast<const uint8_t*>(slot->direct->id());
    return reinterpret_cast<const uint8_t*>(slot->buffer) + StatusOffset(h->fieldCount) + 1;
}

// Expects a fresh FetchedValue. The early returns leave it untouched, and its defaults then mean
// empty text.
void Evaluator::RecordValue(uint16_t table, uint16_t index0, FetchedValue* out) {
    const TableRecord* t = TableById(doc_, table);
    const RecordSlot* slot = records_ ? records_->Slot(table) : nullptr;
    if (!t || !slot || (!slot->buffer && !slot->direct) || !TableIsOpen(t) || index0 >= t->fieldCount) return;
    const FieldRecord& f = t->fields[index0];
    const TableHandle* h = t->engineTable;
    // The document's field record and the open table are separate descriptions, so the engine
    // field number is checked against the handle before it is used as an index.
    if (f.engineFieldNumber >= h->fieldCount) return;
    const FieldDescriptor* d = &h->fields[f.engineFieldNumber];
    const void* value = SlotValue(slot, d, f.engineFieldNumber);
    if (d->valueType == kValueMemo) {
        out->type = kValueText;
        if (value) MemoValue(h, table, f.engineFieldNumber, value, SlotId(slot, h), out);
        return;
    }
    // An empty field still reports its own type.
    if (!value) {
        out->type = d->valueType;
        return;
    }
    if (TextLike(d->valueType)) BorrowText(out, static_cast<const char*>(value));
    else SetScalar(out, d->valueType, value);
}

bool Evaluator::Evaluate(const uint8_t* code, FetchedValue* out) {
    ExprResult result{};
    // The depth is raised before the test, so both ways out have to lower it again. The evaluator
    // passes itself as the user pointer, which brings field references in the formula back through
    // FormulaField.
    if (++depth_ > kMaxCalcDepth || exprEval(code, &result, FormulaField, nullptr, this) != 0) {
        --depth_;
        return false;
    }
    --depth_;
    out->type = result.type == kValueMemo ? kValueText : result.type;
    if (result.blank || !result.value) {
        out->empty = true;
        out->value = "";
        return true;
    }
    // Copied by length into owned storage, so the value does not depend on the expression result
    // after this call.
    if (out->type == kValueText) {
        out->text.assign(static_cast<const char*>(result.value), result.length);
        out->value = out->text.c_str();
        out->empty = out->text.empty();
    } else {
        SetScalar(out, out->type, result.value);
    }
    return true;
}

// A field without usable code and a formula that fails, including one nested too deeply, both
// count as empty instead of stopping the evaluation.
void Evaluator::CalcValue(uint32_t fieldId, FetchedValue* out, int) {
    const uint8_t* code = CalcCode(doc_, fieldId);
    if (!code || !Evaluate(code, out)) {
        out->empty = true;
        out->value = "";
    }
}

// A memo field's text: the record holds only a reference to it (none: the
// field is empty), which the driver reads (`XReadMemo`); the text is kept
// for the other parts and formulas that use the same memo of the same record.
void Evaluator::MemoValue(const TableHandle* h, uint16_t table, uint32_t fieldNumber, const void* reference,
                          const uint8_t* idBytes, FetchedValue* out) {
    out->type = kValueText;
    const std::string_view id(reinterpret_cast<const char*>(idBytes), h->recordIdSize);
    // The record id is part of the key, so entries stay valid when the scan moves on to another
    // record, and nothing has to be cleared between records.
    for (const MemoEntry& m : memos_)
        if (m.table == table && m.field == fieldNumber && m.id == id) {
            SetText(out, m.text.c_str());
            return;
        }
    // Every driver takes a record id by the address of its bytes.
    const SlotWord idWord = reinterpret_cast<SlotWord>(idBytes);
    // The buffer holds the driver's u32 reference; the driver takes it after
    // a flag byte (0x80: no memo), and may write it back. The record holds a
    // value here, so the flag says there is one whatever the word: 0 is a
    // block like any other to a driver that counts its blocks from 0.
    uint8_t ref[5] = {0};
    std::memcpy(ref + 1, reference, 4);
    std::string& text = memoRead_;
    // The read buffer starts at 32768 bytes and is not shrunk, so later memos reuse the space an
    // earlier large one needed.
    if (text.size() < kMemoFirstRead) text.assign(kMemoFirstRead, '\0');
    uint32_t length = 0;
    // The first pass uses the buffer as it is. If the driver returns length 0 and asks for more
    // room, the second pass has it: for a needed size of 40000 against 32768, the buffer becomes
    // 40000 + 512 = 40512 bytes. If that is still too small, the memo is taken as empty.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Goes in as the room available and is read back as the driver's result, so it must be set
        // again for each attempt.
        length = static_cast<uint32_t>(text.size());
        uint32_t needed = 0;
        // A failed read leaves the value empty and stores nothing, so the next use of this memo
        // asks the driver again.
        if (XReadMemo(const_cast<TableHandle*>(h), idWord, fieldNumber, reinterpret_cast<SlotWord>(ref),
                      reinterpret_cast<SlotWord>(&length), reinterpret_cast<SlotWord>(text.data()),
                      reinterpret_cast<SlotWord>(&needed), 0) != 0)
            return;
        if (length != 0 || needed <= text.size()) {
            // The text ends at its first zero byte, whatever length the driver gave. The string's
            // own terminator stops the count at the end of the buffer.
            length = length ? static_cast<uint32_t>(std::strlen(text.c_str())) : 0;
            break;
        }
        text.assign(needed + kMemoMargin, '\0');
        length = 0;
    }
    // With ten entries held, the oldest one makes room for the new one.
    if (memos_.size() >= kMemoSlots) memos_.erase(memos_.begin());
    memos_.push_back({table, fieldNumber, std::string(id), std::string(text.c_str(), length)});
    // Copied out of the cache, because a later memo may evict this entry or move the vector's
    // storage while the value is still in use.
    SetText(out, memos_.back().text.c_str());
}

// A variable field: its value lies in the variable table's current record,
// one value slot per variable in the order of the fields.
void Evaluator::VariableValue(uint16_t index0, FetchedValue* out) {
    const TableRecord* t = doc_ ? doc_->variableTable : nullptr;
    if (!t || !t->fields || index0 >= t->fieldCount || !t->currentRecord) return;
    const FieldRecord& f = t->fields[index0];
    // The descriptor is built from the document's field record, with the unset markers (width
    // 0xFFFFFFFF, negative decimals) turned into 0.
    FieldDescriptor d{};
    d.valueType = f.dataType & 0xFFFF;
    d.declaredLength = f.width == 0xFFFFFFFFu ? 0 : f.width;
    d.decimals = f.decimals < 0 ? 0 : static_cast<uint32_t>(f.decimals);
    d.valueSlot = index0;
    const void* value = DataBuffGetValuePtr(&d, t->currentRecord);
    out->type = d.valueType == kValueMemo ? kValueText : d.valueType;
    if (!value) return;
    if (TextLike(d.valueType)) BorrowText(out, static_cast<const char*>(value));
    else SetScalar(out, d.valueType, value);
}

void Evaluator::FieldValue(uint16_t table, uint16_t index0, FetchedValue* out) {
    // Indexes are 0-based here, while field ids count from 1.
    const uint32_t id = MakeFieldId(table, static_cast<uint16_t>(index0 + 1));
    // A value callback replaces every other source in this method, calculated and variable fields
    // included.
    if (values_) {
        char work[kMaxTextForTests + 8] = {};
        // The callback may write into the work buffer or point the value at storage of its own.
        // Text is copied afterwards, since the work buffer ends with this block.
        const void* value = work;
        int empty = 0;
        const FieldRecord* f = FieldById(doc_, id);
        const uint32_t type = f ? (f->dataType & 0xFFFF) : kValueText;
        if (values_(id, &value, &empty, valuesContext_) != 0 || empty || !value) {
            out->type = TextLike(type) ? kValueText : type;
            return;
        }
        if (TextLike(type)) SetText(out, static_cast<const char*>(value));
        else SetScalar(out, type, value);
        return;
    }
    // A placed calculated field is first resolved to the field behind it; other ids go to the
    // variable table or to the current record of their table.
    if (table == kTableCalculated || table == kTablePlacedCalc) CalcValue(ResolvePlaced(doc_, id), out, 0);
    else if (table == kTableVariable) VariableValue(index0, out);
    else RecordValue(table, index0, out);
}

void Evaluator::OperandValue(const FindOperand& o, FetchedValue* out) {
    if (o.type == kOperandFormula) {
        // The formula carries the type it is to be compared as. The result is converted to that
        // type, and a failed formula becomes an empty value of it.
        const uint32_t compared = FormulaWord(find_, o, 3);
        if (!Evaluate(FormulaCodeOf(find_, o), out)) {
            out->type = compared;
            out->empty = true;
            return;
        }
        ConvertTo(out, compared == kValueMemo ? kValueText : compared);
        return;
    }
    // For text, the first character decides whether the operand is empty; the empty marker below
    // is consulted for scalars only.
    if (TextLike(o.type)) {
        BorrowText(out, OperandText(find_, o));
        return;
    }
    if (o.empty == kOperandEmpty) {
        out->type = o.type;
        out->empty = true;
        return;
    }
    SetScalar(out, o.type, o.value);
}

// An empty result is written to the output but still gives false, so the output is meaningful only
// when this returns true.
bool Evaluator::RunConstantOperand(const FindOperand& o, FetchedValue* out) {
    if (o.type != kOperandFormula || !FormulaSameForEveryRecord(FormulaCodeOf(find_, o), doc_)) return false;
    OperandValue(o, out);
    return !out->empty;
}

// Call this before testing the records of a scan. It discards all earlier plans, and with them the
// operand pointers that FilterTest has handed out.
void Evaluator::PrepareForScan(uint16_t table) {
    scanTable_ = table;
    // Plans read the record slots directly, so they are ruled out when a callback supplies the
    // values or there is no record context.
    plans_ = !values_ && records_ && Kind(find_) == kKindConditions;
    partPlans_.assign(plans_ ? PartCount(find_) : 0, PartPlan{});
}

// A part qualifies when the general path would neither convert nor evaluate
// anything: a plain operand (and upper bound) of the field's own type, a
// non-memo field of the scanned table, a comparison or "begins with".
const Evaluator::PartPlan& Evaluator::PlanFor(const FindPart& p) {
    static const PartPlan kGeneralPlan = [] {
        PartPlan general;
        general.state = PartPlan::kGeneral;
        return general;
    }();
    const uint32_t n = PartNumber(find_, &p);
    if (n >= partPlans_.size() || Part(find_, n) != &p) return kGeneralPlan;  // not a part of this block
    PartPlan& plan = partPlans_[n];
    if (plan.state != PartPlan::kUnknown) return plan;
    // Set before the checks, so each early return below leaves the part on the general path and
    // later records do not repeat the checks.
    plan.state = PartPlan::kGeneral;
    // Relies on the order of the operator codes: the comparisons must stay within this range.
    const bool comparison = p.op >= kOpGreaterEqual && p.op <= kOpNotEqual;
    if (!comparison || p.tableId != scanTable_ || p.first.type == kOperandFormula) return plan;
    const TableRecord* t = TableById(doc_, p.tableId);
    if (!TableIsOpen(t) || p.fieldIndex >= t->fieldCount) return plan;
    const TableHandle* h = t->engineTable;
    const uint32_t engineField = t->fields[p.fieldIndex].engineFieldNumber;
    if (engineField >= h->fieldCount) return plan;
    const FieldDescriptor* d = &h->fields[engineField];
    const uint32_t type = p.first.type == kValueMemo ? static_cast<uint32_t>(kValueText) : p.first.type;
    const auto sameType = [&](uint32_t operandType) {
        return operandType != kOperandFormula && operandType != kOperandNone &&
               (operandType == kValueMemo ? static_cast<uint32_t>(kValueText) : operandType) == type;
    };
    // A memo field needs a driver read and a field of another type needs a conversion; the plain
    // path does neither.
    if (d->valueType == kValueMemo || d->valueType != type) return plan;
    if (p.op == kOpBeginsWith && type != kValueText) return plan;
    // The upper bound must match as well, because the plain path compares it without converting
    // it.
    if (p.op == kOpRange && !sameType(p.second.type)) return plan;
    plan.state = PartPlan::kPlain;
    plan.field = d;
    plan.engineField = engineField;
    plan.type = type;
    plan.caseSensitive = CaseSensitive(p);
    // Filled in place: a scalar's value points into the plan's own bytes,
    // and the plans do not move while the scan runs.
    OperandValue(p.first, &plan.operand);
    if (p.op == kOpRange) OperandValue(p.second, &plan.upper);
    return plan;
}

// Builds the plan if the part has none yet. False means that the part has to be tested on the
// converted record instead.
bool Evaluator::FilterTest(uint32_t n, RecordFilterTest* out) {
    if (!plans_ || n >= PartCount(find_)) return false;
    const FindPart& p = *Part(find_, n);
    const PartPlan& plan = PlanFor(p);
    if (plan.state != PartPlan::kPlain) return false;
    const TableRecord* t = TableById(doc_, p.tableId);
    if (!TableIsOpen(t)) return false;
    *out = RecordFilterTest{};
    switch (p.op) {
        case kOpBeginsWith: out->kind = kFilterBeginsWith; break;
        case kOpRange: out->kind = kFilterRange; break;
        // The accept bits name the permitted outcomes of comparing the field with the operand. For
        // "at least 5", a field of 7 is above and 5 is equal, so both pass, while 3 is below and
        // fails.
        case kOpGreaterEqual: out->accept = kFilterAcceptEqual | kFilterAcceptAbove; break;
        case kOpGreater: out->accept = kFilterAcceptAbove; break;
        case kOpLessEqual: out->accept = kFilterAcceptBelow | kFilterAcceptEqual; break;
        case kOpLess: out->accept = kFilterAcceptBelow; break;
        case kOpEqual: out->accept = kFilterAcceptEqual; break;
        case kOpNotEqual: out->accept = kFilterAcceptBelow | kFilterAcceptAbove; break;
        default: return false;
    }
    // Turns the descriptor pointer back into a field index, which holds only while the plan's
    // descriptor belongs to this same open table.
    out->field = static_cast<uint32_t>(plan.field - t->engineTable->fields);
    out->type = plan.type;
    out->caseSensitive = plan.caseSensitive;
    // These pointers lead into the plan's operand values, so they last only as long as the plan
    // does.
    out->operand = plan.operand.value;
    out->operandBlank = plan.operand.empty ? 1 : 0;
    out->upper = plan.upper.value;
    out->upperBlank = plan.upper.empty ? 1 : 0;
    return true;
}

bool Evaluator::PlainHolds(const FindPart& p, const PartPlan& plan) {
    const RecordSlot* slot = records_->Slot(scanTable_);
    const void* value = SlotValue(slot, plan.field, plan.engineField);
    FetchedValue field;
    // Without a value the field keeps its defaults and is compared as blank, which also covers a
    // missing record.
    if (value) {
        if (plan.type == kValueText) BorrowText(&field, static_cast<const char*>(value));
        else SetScalar(&field, plan.type, value);
    }
    const FetchedValue& operand = plan.operand;
    if (p.op == kOpBeginsWith)
        return CmpPrefix(static_cast<const char*>(operand.value), operand.empty,
                         static_cast<const char*>(field.value), field.empty, plan.caseSensitive, 0) != 0;
    const int c = CmpValues2(field.value, field.empty, operand.value, operand.empty, plan.type, plan.caseSensitive);
    switch (p.op) {
        case kOpGreaterEqual: return c >= 0;
        case kOpGreater: return c > 0;
        case kOpLessEqual: return c <= 0;
        case kOpLess: return c < 0;
        case kOpEqual: return c == 0;
        case kOpNotEqual: return c != 0;
        case kOpRange: {
            // Both bounds are inclusive. For 10 to 20, a field of 5 stops here, 10 and 20 pass
            // both comparisons, and 21 passes this one but fails the next.
            if (c < 0) return false;
            const FetchedValue& upper = plan.upper;
            return CmpValues2(field.value, field.empty, upper.value, upper.empty, plan.type, plan.caseSensitive) <= 0;
        }
        default: return false;
    }
}

bool Evaluator::PartHolds(const FindPart& p) {
    if (plans_) {
        const PartPlan& plan = PlanFor(p);
        if (plan.state == PartPlan::kPlain) return PlainHolds(p, plan);
    }
    FetchedValue operand;
    OperandValue(p.first, &operand);
    // This operator has no field side: the operand's value alone decides, and an empty one does
    // not hold.
    if (p.op == kOpIf) {
        if (operand.empty) return false;
        ConvertTo(&operand, kValueBoolean);
        int16_t b = 0;
        std::memcpy(&b, operand.value, 2);
        return !operand.empty && b != 0;
    }
    FetchedValue field;
    FieldValue(p.tableId, p.fieldIndex, &field);
    const int caseSensitive = CaseSensitive(p);
    switch (p.op) {
        case kOpBeginsWith:
            // Both sides are compared as text, so a number field is tested by its converted text.
            AsText(&field);
            AsText(&operand);
            return CmpPrefix(static_cast<const char*>(operand.value), operand.empty,
                             static_cast<const char*>(field.value), field.empty, caseSensitive, 0) != 0;
        case kOpLike:
            AsText(&field);
            return cmpLike(field.empty ? "" : static_cast<const char*>(field.value),
                           static_cast<const char*>(operand.value), 0, caseSensitive) != 0;
        case kOpSoundsLike: {
            AsText(&field);
            // An empty field sounds like an empty operand and like nothing else.
            if (field.empty) return operand.empty;
            const std::string_view fieldText = field.Text(), operandText = operand.Text();
            if (operand.empty || fieldText.size() > kMaxSoundText || operandText.size() > kMaxSoundText) return false;
            // Each key gets two bytes per character plus two, so a text of 10 characters has 22
            // bytes for its key.
            std::string a(2 * fieldText.size() + 2, '\0'), b(2 * operandText.size() + 2, '\0');
            const int la = MakeSound(static_cast<const char*>(field.value), a.data());
            const int lb = MakeSound(static_cast<const char*>(operand.value), b.data());
            // The lengths are compared first, so the byte comparison stays within both keys.
            return la == lb && std::memcmp(a.data(), b.data(), static_cast<size_t>(la)) == 0;
        }
        default:
            break;
    }
    // The operand decides the type of the comparison and the field is converted to it. A field
    // that cannot be converted is compared as blank.
    const uint32_t type = operand.type == kValueMemo ? kValueText : operand.type;
    ConvertTo(&field, type);
    const int c = CmpValues2(field.value, field.empty, operand.value, operand.empty, type, caseSensitive);
    switch (p.op) {
        case kOpGreaterEqual: return c >= 0;
        case kOpGreater: return c > 0;
        case kOpLessEqual: return c <= 0;
        case kOpLess: return c < 0;
        case kOpEqual: return c == 0;
        case kOpNotEqual: return c != 0;
        case kOpRange: {
            if (c < 0) return false;
            FetchedValue upper;
            // Fetched only once the lower bound holds, which saves evaluating a formula for
            // records already ruled out.
            OperandValue(p.second, &upper);
            ConvertTo(&upper, type);
            return CmpValues2(field.value, field.empty, upper.value, upper.empty, type, caseSensitive) <= 0;
        }
        default: return false;
    }
}

// Connectors apply strictly from left to right, with no precedence of "and" over "or". In "A or B
// and C", a true A skips B and leaves the result to C; in "A and B or C", a false A skips B and
// goes on to C.
bool Evaluator::ChainHolds(uint32_t n, bool skipGuaranteed) {
    const uint32_t count = PartCount(find_);
    while (n < count) {
        const FindPart* p = Part(find_, n);
        // A guaranteed part is passed over without a test, and the chain holds if it ends there.
        if (skipGuaranteed && p->first.mark == kOperandGuaranteed) {
            if (EndsChain(p->connector)) return true;
            ++n;
            continue;
        }
        if (PartHolds(*p)) {
            while (Part(find_, n)->connector == kConnectOr && n + 1 < count) ++n;
            if (EndsChain(Part(find_, n)->connector)) return true;
        } else {
            while (Part(find_, n)->connector == kConnectAnd && n + 1 < count) ++n;
            // After a failed part and the "and" parts skipped with it, only an "or" offers another
            // chance.
            if (Part(find_, n)->connector != kConnectOr) return false;
        }
        ++n;
    }
    // Reached when the parts run out before a connector ends the chain; such a chain does not
    // hold.
    return false;
}

// A formula find holds where its formula gives a nonempty true value (a
// result of another type converted to a boolean); a failure does not hold.
bool Evaluator::FormulaHolds() {
    const uint8_t* code = FormulaFindCode(find_);
    if (!code) return true;
    FetchedValue v;
    if (!Evaluate(code, &v) || v.empty) return false;
    ConvertTo(&v, kValueBoolean);
    int16_t b = 0;
    std::memcpy(&b, v.value, 2);
    return !v.empty && b != 0;
}

// Requests are alternatives, while the rows within one request must all hold. If request 0 holds
// for table 1 but fails for table 2, request 1 is tried next.
bool Evaluator::Matches(uint16_t skipTable) {
    if (IsFormulaFind(find_)) return FormulaHolds();
    for (uint32_t r = 0; r < RequestCount(find_); ++r) {
        // The second flag keeps a request from matching when no row was tested, for instance
        // because its only condition belongs to the skipped table.
        bool holds = true, any = false;
        for (uint32_t row = 0; row < RowCount(find_) && holds; ++row) {
            const uint16_t table = RowTable(find_, row);
            if (table == kFreeRow || table == skipTable) continue;
            const uint16_t first = RowSlot(find_, row, r);
            if (first == kNoPart) continue;
            any = true;
            holds = ChainHolds(first, false);
        }
        if (holds && any) return true;
    }
    return false;
}

// Returns nonzero only for an unknown field; a field without a value is reported through the blank
// flag.
int Evaluator::FormulaField(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    auto* self = static_cast<Evaluator*>(user);
    fieldId = ResolvePlaced(self->doc_, fieldId);
    const FieldRecord* f = FieldById(self->doc_, fieldId);
    if (!f) return 1;
    const uint32_t type = f->dataType & 0xFFFF;
    FetchedValue v;
    const uint16_t table = FieldIdTable(fieldId);
    if (table == kTableCalculated) {
        // A calculated field that is not evaluated per record reads as blank here, without running
        // its formula.
        if (f->formula && (FormulaFlags(f->formula) & kFormulaNotPerRecord)) v.empty = true;
        else self->CalcValue(fieldId, &v, 0);
    } else {
        self->FieldValue(table, static_cast<uint16_t>(FieldIdIndex(fieldId) - 1), &v);
    }
    *blank = v.empty ? 1 : 0;
    // The destination holds the address of the storage to fill, not the storage itself.
    void* target = *static_cast<void**>(destination);
    if (type == kValueMemo) {
        // Memo values are handed over as text and length; the text must outlive the call.
        static thread_local std::string memo;
        memo = v.empty ? std::string_view() : v.Text();
        auto* pair = static_cast<ExprMemoValue*>(target);
        pair->text = memo.data();
        pair->length = static_cast<uint32_t>(memo.size());
        return 0;
    }
    if (TextLike(type)) {
        // The text is counted once, no further than the room it has, and
        // its length handed on with it.
        const size_t room = f->storageSize;
        size_t length = 0;
        if (!v.empty) {
            const auto* text = static_cast<const char*>(v.value);
            length = strnlen(text, room);
            // A blank value may have no storage at all.
            if (length) std::memmove(target, text, length);
        }
        static_cast<char*>(target)[length] = '\0';
        exprFieldTextLength(target, static_cast<uint32_t>(length));
        return 0;
    }
    if (!v.empty) {
        // A calculated field's formula may give another type than the field declares, so the value
        // is converted first. The conversion can fail, which is why the blank flag is set again
        // afterwards.
        ConvertTo(&v, type);
        std::memcpy(target, v.value, ScalarSize(type));
        *blank = v.empty ? 1 : 0;
    }
    return 0;
}

}  // namespace qengine::find

using namespace qengine::find;

// With a null callback the context's first word is the record context and
// its third word the record being examined.
VLMR_EXPORT int FndEvalAll(EngineFind* find, FindFieldValueFn values, void* context, int* matched,
                           uint16_t skipTable, DocumentRecord* doc) {
    *matched = 0;
    // A missing find or one of another kind is reported as no match, not as an error.
    if (!find || (Kind(find) != kKindConditions && !IsFormulaFind(find))) return 0;
    const RecordContext* records = nullptr;
    // The context is read as a record context only when there is no callback; otherwise it is
    // passed to the callback unread.
    if (!values && context) records = static_cast<const RecordContext* const*>(context)[0];
    // The evaluator lives for this one call, so memo texts are not kept between calls, and without
    // PrepareForScan each part takes the general path.
    Evaluator e(find, doc, values, context, records);
    *matched = e.Matches(skipTable) ? 1 : 0;
    return 0;
}
