// Evaluating calculated fields for a row: the evaluation table, the values
// the expression library asks for, and the result into a value buffer.
#include "calc_eval.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "calc_internal.h"
#include "field_values.h"
#include "formula_block.h"
#include "formulas.h"
#include "joins.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "rec_pos.h"
#include "schema.h"
#include "value_sizes.h"
#include "view_context.h"

namespace records {

namespace calc {

// A placed calculated field is first resolved through its instance to the field that owns the
// formula. Null when there is no such instance, so callers test the result before using the
// formula.
FieldRecord* CalculatedField(DocumentRecord* doc, uint32_t id) {
    if (FieldIdTable(id) == kTablePlacedCalc) {
        const CalcInstance* instance = schema::DocGetAlias(doc, id);
        if (!instance) return nullptr;
        id = instance->calculatedField;
    }
    return schema::FldGetById(doc, id);
}

}  // namespace calc

using namespace calc;

namespace {

// --- evaluation table --------------------------------------------------------

struct TableWalk {
    // State of one walk over a formula's references. `chosen` stays 0 until a table has been
    // accepted, and `depth` bounds the descent into nested formulas.
    DocumentRecord* doc;
    uint16_t main;
    uint16_t chosen;
    int depth;
};

// Declared ahead because VisitReference and EvaluationTable call each other for nested calculated
// fields.
uint16_t EvaluationTable(DocumentRecord* doc, const uint8_t* code, uint16_t main, int depth, bool* found);

// The first table named is taken; a later one replaces it only if it lies further along the same
// join path. With the path 1, 2, 5 from main table 1, references to 2 and then 5 end at 5, and so
// do 5 and then 2. A table on another branch does not displace the first.
void Consider(TableWalk* w, uint16_t candidate) {
    if (!candidate) return;
    if (!w->chosen) w->chosen = candidate;
    else if (candidate != w->chosen && joins::JoinPathPasses(w->doc, w->main, w->chosen, candidate))
        w->chosen = candidate;
}

int VisitReference(uint8_t* operands, void* user) {
    auto* w = static_cast<TableWalk*>(user);
    const uint32_t id = bytes::Get32(operands + 1);
    const uint16_t table = FieldIdTable(id);
    if (Computed(table)) {
        const FieldRecord* f = CalculatedField(w->doc, id);
        bool found = false;
        // The depth limit ends the walk when calculated fields refer to each other in a circle.
        if (f && Evaluable(f->formula) && w->depth < kMaxNesting) {
            const uint16_t own = EvaluationTable(w->doc, FormulaCode(f->formula), w->main, w->depth + 1, &found);
            // A nested formula that uses no table returns `main` as a fallback with `found` false.
            // Counting that as a use of the main table would let it become the first choice.
            if (found) Consider(w, own);
        }
        return 0;
    }
    // Zero and numbers beyond the document's table count do not name one of its tables and have no
    // say in the choice.
    if (table != 0 && table <= w->doc->tableCount) Consider(w, table);
    return 0;
}

// `found` separates a table really used from the fallback to `main`, which is also the answer for
// a null document or null code.
uint16_t EvaluationTable(DocumentRecord* doc, const uint8_t* code, uint16_t main, int depth, bool* found) {
    TableWalk w{doc, main, 0, depth};
    if (doc && code) exprFindFld(const_cast<uint8_t*>(code), &VisitReference, &w);
    *found = w.chosen != 0;
    return w.chosen ? w.chosen : main;
}

// --- delivering values -----------------------------------------------------

// Copies a value of `type` (value bytes, without the flag) where the
// evaluator asked for it.
int Deliver(uint32_t type, const void* value, uint32_t length, void* destination) {
    // `destination` holds the address of the slot, not the slot itself, hence the extra
    // dereference.
    void* out = *static_cast<void**>(destination);
    if (type == kValueText) {
        // The evaluator's text slot is filled with its room's worth of 'A'.
        auto* text = static_cast<char*>(out);
        // The length of the filler is the only measure of the room, so it must be taken before
        // anything is written. With 20 filler characters, a 30-character text is cut to 20 and its
        // terminator lands on the filler's own.
        const size_t room = std::strlen(text);
        const size_t n = std::min<size_t>(strnlen(static_cast<const char*>(value), length), room);
        std::memcpy(text, value, n);
        text[n] = '\0';
        return 0;
    }
    const uint32_t size = FixedValueSize(type);
    // A type without a fixed size cannot be delivered this way and is an error, not a blank.
    if (!size) return -1;
    std::memcpy(out, value, size);
    return 0;
}

// Hands over the pointer and length without copying the text, so the memo list may be emptied only
// after the evaluation has finished. A missing or empty memo is blank and leaves the pair
// untouched.
int DeliverMemo(const MemoEntry* memo, void* destination, uint32_t* blank) {
    auto* pair = static_cast<ExprMemoValue*>(*static_cast<void**>(destination));
    if (!memo || !memo->text || memo->length == 0 || memo->text[0] == '\0') {
        *blank = 1;
        return 0;
    }
    pair->text = memo->text;
    pair->length = memo->length;
    return 0;
}

// The memo text of a field for the row, read once per evaluation.
int MemoValue(uint32_t fieldId, void* row, void* destination, uint32_t* blank) {
    const MemoEntry* memo = MemoListFind(fieldId);
    if (!memo) {
        uint32_t length = 0;
        HGLOBAL handle = app::Neighbour().objects->FldGetTextHandle(fieldId, row, &length);
        // A field without a handle is not added to the list and comes out blank.
        memo = handle ? MemoListAdd(fieldId, handle, length, 0) : nullptr;
    }
    return DeliverMemo(memo, destination, blank);
}

// A nested calculated field evaluated for the same row or buffer.
int NestedValue(const FieldRecord* field, CalcContext* context, void* destination, uint32_t* blank) {
    // Reaching the nesting limit is an error, which stops a field that refers to itself, directly
    // or through others.
    if (!Evaluable(field->formula) || context->depth >= kMaxNesting) return -1;
    const uint32_t type = ResultType(field->formula);
    // Room for the flag byte, the value and a terminator, with at least 8 value bytes for types
    // other than text.
    std::vector<uint8_t> value(2 + std::max<uint32_t>(type == kValueText ? kNestedTextRoom : 8, ResultSize(field->formula)));
    // Works on a copy so the deeper nesting level does not leak into the caller's context. An
    // error in the copy comes back only as the return value, and the callback then marks the outer
    // context.
    CalcContext nested = *context;
    nested.depth = context->depth + 1;
    // The nested formula carries full field ids even when the outer expression uses field numbers.
    nested.fieldNumbers = 0;
    if (!EvaluateInto(field->formula, &nested, value.data(), static_cast<int>(value.size()))) return -1;
    if (value[0] & kValueBlankFlag) {
        *blank = 1;
        return 0;
    }
    if (type == kValueMemo || type == kValuePicture) {
        *blank = 1;  // a memo result of a formula is not a field value here
        return 0;
    }
    return Deliver(type, value.data() + 1, static_cast<uint32_t>(value.size() - 1), destination);
}

// A stored field's value from an engine record buffer (the context's buffer
// for its own table, else the table's current record).
const uint8_t* BufferValue(CalcContext* context, uint32_t fieldId, const FieldRecord* field, bool* flagged) {
    *flagged = false;
    TableRecord* table = schema::DocGetTable(context->doc, FieldIdTable(fieldId));
    if (!table) return nullptr;
    // Only the context's own table reads from the buffer passed in. Any other table answers from
    // its current record, and without one the value is blank.
    RecordBuffer* buffer = FieldIdTable(fieldId) == context->table ? context->buffer : table->currentRecord;
    if (!buffer) return nullptr;
    FieldDescriptor scratch{};
    const FieldDescriptor* descriptor = schema::FldDescriptor(table, field, &scratch);
    // The flag byte is reported only for a raw context buffer; a value from another table's
    // current record is taken as starting at its first byte.
    const auto* value = static_cast<const uint8_t*>(DataBuffGetValuePtr(descriptor, buffer));
    *flagged = value && context->raw && buffer == context->buffer;
    return value;
}

}  // namespace

// One counter shared by all evaluations. The reference lets the code that fills the found set
// change it between rows.
double& CalcGroupCounter() {
    static double counter = 0;
    return counter;
}

uint16_t CalcFieldTable(DocumentRecord* doc, const uint8_t* code, uint16_t mainTable) {
    bool found = false;
    // `found` is dropped here, since the main table is the wanted answer when no field is used.
    return EvaluationTable(doc, code, mainTable, 0, &found);
}

// Supplies one field value to the expression library: 0 with the value delivered or `blank` set,
// -1 when it cannot be had. Nested formulas are evaluated, row memos go through the memo list, and
// other values come from the buffer if there is one, else from the row.
int CalcValueCallback(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    auto* context = static_cast<CalcContext*>(user);
    *blank = 0;
    if (context->fieldNumbers) fieldId = MakeFieldId(context->table, static_cast<uint16_t>(fieldId + 1));
    // Tested before any field lookup, because this reference stands for the counter and not for a
    // field of a table.
    if (fieldId == kGroupCounterField) return Deliver(kValueNumber, &CalcGroupCounter(), 8, destination);
    DocumentRecord* doc = context->doc;
    const uint16_t table = FieldIdTable(fieldId);
    if (Computed(table)) {
        const FieldRecord* field = CalculatedField(doc, fieldId);
        if (!field) return -1;
        // Summaries come with the row (the summary maps and caches); other
        // formulas are evaluated here for the same row or buffer.
        const bool summary = schema::FormulaIsSummary(field->formula);
        // Over a buffer there is no row to hold a ready summary, so there a summary takes the
        // nested path as well.
        if (!summary || context->buffer) {
            const int s = NestedValue(field, context, destination, blank);
            // Kept in the context too, so the evaluation is rejected afterwards even if the
            // library itself returns 0.
            if (s != 0) context->error = 1;
            return s;
        }
    }
    // What arrives here is a stored field, or a summary whose finished value is read from the row.
    const FieldRecord* field = Computed(table) ? CalculatedField(doc, fieldId) : schema::FldGetById(doc, fieldId);
    if (!field) return -1;
    if (Computed(table) && !field->formula) return -1;
    const uint32_t type = Computed(table) ? ResultType(field->formula) : field->dataType & 0xFFFF;
    // Row memos must leave here, because the general path below reports a memo as blank.
    if (type == kValueMemo && !context->buffer) return MemoValue(fieldId, context->row, destination, blank);
    const uint8_t* value = nullptr;
    if (context->buffer) {
        // Other tables, variables too, give their current record's value.
        bool flagged = false;
        value = BufferValue(context, fieldId, field, &flagged);
        if (value && flagged) value = (value[0] & kValueBlankFlag) ? nullptr : value + 1;
    } else {
        // The row answers a value with its null-flag byte in front.
        const auto* flaggedValue = static_cast<const uint8_t*>(
            app::Neighbour().records->RowGetFieldValue(fieldId, context->row));
        value = flaggedValue && !(flaggedValue[0] & kValueBlankFlag) ? flaggedValue + 1 : nullptr;
    }
    if (!value || type == kValueMemo || type == kValuePicture) {
        *blank = 1;
        return 0;
    }
    // A text's stored length is not known here, so 0xFFFF only bounds the search for its
    // terminator; Deliver still cuts the text to the evaluator's room.
    return Deliver(type, value, type == kValueText ? 0xFFFFu : FixedValueSize(type), destination);
}

namespace calc {

// Writes the flag byte and the value, false when the room is too small for a fixed value. Text is
// cut to leave room for flag and terminator: with size 10, a 20-character text keeps 8 characters
// and ends with the zero at index 9.
bool CopyResult(const ExprResult& result, uint8_t* out, int size) {
    if (result.type == kValueText) {
        if (size < 2) return false;
        const auto n = std::min<uint32_t>(result.length, static_cast<uint32_t>(size - 2));
        std::memcpy(out + 1, result.value, n);
        out[1 + n] = '\0';
    } else {
        const uint32_t fixed = FixedValueSize(result.type);
        if (!fixed || static_cast<uint32_t>(size) < 1 + fixed) return false;
        std::memcpy(out + 1, result.value, fixed);
    }
    out[0] = 0;
    return true;
}

// Returns 1 for a value or a blank, and 0 with a zeroed destination on failure. It leaves the memo
// list alone because nested fields run through here too and share the outer evaluation's texts;
// the outermost caller empties it.
int EvaluateInto(const uint8_t* formula, CalcContext* context, void* destination, int size) {
    auto* out = static_cast<uint8_t*>(destination);
    std::memset(out, 0, static_cast<size_t>(size));
    ExprResult result{};
    const int status = exprEval(FormulaCode(formula), &result, &CalcValueCallback, nullptr, context);
    if (status != 0 || context->error) {
        std::memset(out, 0, static_cast<size_t>(size));
        return 0;
    }
    // No value is a successful result, told apart from failure by the flag byte and the return
    // value 1.
    if (result.blank || !result.value) {
        out[0] = kValueBlankFlag;
        return 1;
    }
    const uint32_t formulaType = ResultType(formula);
    if (result.type == kValueText && formulaType == kValueMemo) {
        // A memo result: a new moveable block holding the text.
        if (size < 1 + static_cast<int>(sizeof(HGLOBAL))) return 0;
        // The extra zeroed byte terminates the text. The handle passes to whoever receives the
        // destination, who has to free it.
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, result.length + 1);
        auto* text = handle ? static_cast<char*>(GlobalLock(handle)) : nullptr;
        if (!text) {
            if (handle) GlobalFree(handle);
            return 0;
        }
        std::memcpy(text, result.value, result.length);
        GlobalUnlock(handle);
        // Copied bytewise because the position after the flag byte is not aligned for a handle.
        std::memcpy(out + 1, &handle, sizeof handle);
        return 1;
    }
    if (CopyResult(result, out, size)) return 1;
    std::memset(out, 0, static_cast<size_t>(size));
    return 0;
}

// Needs a current view, whose document and main table decide where the formula is evaluated.
// Emptying the memo list at the end keeps one row's texts from being found for the next.
int EvaluateForRow(const uint8_t* formula, void* row, void* destination, int size) {
    DocumentRecord* doc = app::CurrentView().document;
    CalcContext context;
    context.doc = doc;
    context.table = CalcFieldTable(doc, FormulaCode(formula), app::CurrentMainTable());
    context.row = row;
    const int ok = EvaluateInto(formula, &context, destination, size);
    MemoListFree();
    return ok;
}

}  // namespace calc

namespace {

int Prefetch(uint8_t* operands, void* user) {
    auto* context = static_cast<CalcContext*>(user);
    uint32_t id = bytes::Get32(operands + 1);
    // The same mapping from field number to id as in CalcValueCallback, so the fields read ahead
    // are those the evaluation will ask for.
    if (context->fieldNumbers) id = MakeFieldId(context->table, static_cast<uint16_t>(id + 1));
    // Calculated fields and the group counter are not stored values of the row, so there is
    // nothing to read ahead for them.
    if (!Computed(FieldIdTable(id)) && id != kGroupCounterField)
        app::Neighbour().records->RowGetFieldValue(id, context->row);
    return 0;
}

}  // namespace

int CalcEvalIntoBuffer(const uint8_t* formula, void* row, void* destination, int size) {
    if (!destination || size <= 0) return 0;
    std::memset(destination, 0, static_cast<size_t>(size));
    // Formulas over related records are refused with the destination already zeroed;
    // CalcSummaryOverDetails is the entry for those.
    if (!Evaluable(formula) || SummarisesRecords(formula)) return 0;
    return EvaluateForRow(formula, row, destination, size);
}

void CalcPrefetchFields(const uint8_t* formula, CalcContext* context) {
    // The context must already hold the row, and the table as well when references are field
    // numbers. The cast only meets the library's signature; Prefetch does not write to the code.
    if (formula && context) exprFindFld(const_cast<uint8_t*>(FormulaCode(formula)), &Prefetch, context);
}

}  // namespace records
