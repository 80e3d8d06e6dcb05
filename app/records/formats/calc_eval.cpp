// Evaluating calculated fields for a row or over an engine record buffer.
#include "calc_eval.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app_state.h"
#include "byte_order.h"
#include "field_values.h"
#include "formula_block.h"
#include "formulas.h"
#include "joins.h"
#include "neighbours.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "qengine_find.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "schema.h"
#include "view_context.h"
#include "value_sizes.h"
#include "vlmrexpr.h"

namespace records {
namespace {

// Calculated fields may refer to calculated fields this deep (a cycle the
// calculation order let through ends here with an error).
constexpr int kMaxNesting = 32;
// Room for a nested text result.
constexpr uint32_t kNestedTextRoom = 4096;

bool Computed(uint16_t table) { return table == kTableCalculated || table == kTablePlacedCalc; }

uint8_t FlagsOf(const uint8_t* formula) { return FormulaFlags(formula); }
uint16_t CodeLength(const uint8_t* formula) { return bytes::Get16(formula + kFormulaCodeLengthAt); }
uint32_t ResultSize(const uint8_t* formula) { return bytes::Get32(formula + kFormulaResultSizeAt); }
uint32_t ResultType(const uint8_t* formula) { return bytes::Get32(formula + kFormulaResultTypeAt); }
// The summary state kept behind the code (null when the formula has none).
uint8_t* SummaryState(uint8_t* formula) {
    const uint16_t length = bytes::Get16(formula + kFormulaExtraLengthAt);
    const uint16_t offset = bytes::Get16(formula + kFormulaExtraOffsetAt);
    return length && offset ? formula + offset : nullptr;
}
bool Evaluable(const uint8_t* formula) { return formula && CodeLength(formula) && !(FlagsOf(formula) & kFormulaInvalid); }
bool SummarisesRecords(const uint8_t* formula) { return exprGetSummaryFunction(FormulaCode(formula)) != 0; }

// The calculated field a reference names (a placed instance names its
// calculated field), or null.
FieldRecord* CalculatedField(DocumentRecord* doc, uint32_t id) {
    if (FieldIdTable(id) == kTablePlacedCalc) {
        const CalcInstance* instance = schema::DocGetAlias(doc, id);
        if (!instance) return nullptr;
        id = instance->calculatedField;
    }
    return schema::FldGetById(doc, id);
}

// --- evaluation table --------------------------------------------------------

struct TableWalk {
    DocumentRecord* doc;
    uint16_t main;
    uint16_t chosen;
    int depth;
};

uint16_t EvaluationTable(DocumentRecord* doc, const uint8_t* code, uint16_t main, int depth, bool* found);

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
        if (f && Evaluable(f->formula) && w->depth < kMaxNesting) {
            const uint16_t own = EvaluationTable(w->doc, FormulaCode(f->formula), w->main, w->depth + 1, &found);
            if (found) Consider(w, own);
        }
        return 0;
    }
    if (table != 0 && table <= w->doc->tableCount) Consider(w, table);
    return 0;
}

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
    void* out = *static_cast<void**>(destination);
    if (type == kValueText) {
        // The evaluator's text slot is filled with its room's worth of 'A'.
        auto* text = static_cast<char*>(out);
        const size_t room = std::strlen(text);
        const size_t n = std::min<size_t>(strnlen(static_cast<const char*>(value), length), room);
        std::memcpy(text, value, n);
        text[n] = '\0';
        return 0;
    }
    const uint32_t size = FixedValueSize(type);
    if (!size) return -1;
    std::memcpy(out, value, size);
    return 0;
}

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
        memo = handle ? MemoListAdd(fieldId, handle, length, 0) : nullptr;
    }
    return DeliverMemo(memo, destination, blank);
}

int EvaluateInto(const uint8_t* formula, CalcContext* context, void* destination, int size);

// A nested calculated field evaluated for the same row or buffer.
int NestedValue(const FieldRecord* field, CalcContext* context, void* destination, uint32_t* blank) {
    if (!Evaluable(field->formula) || context->depth >= kMaxNesting) return -1;
    const uint32_t type = ResultType(field->formula);
    std::vector<uint8_t> value(2 + std::max<uint32_t>(type == kValueText ? kNestedTextRoom : 8, ResultSize(field->formula)));
    CalcContext nested = *context;
    nested.depth = context->depth + 1;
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
    RecordBuffer* buffer = FieldIdTable(fieldId) == context->table ? context->buffer : table->currentRecord;
    if (!buffer) return nullptr;
    FieldDescriptor scratch{};
    const FieldDescriptor* descriptor = schema::FldDescriptor(table, field, &scratch);
    const auto* value = static_cast<const uint8_t*>(DataBuffGetValuePtr(descriptor, buffer));
    *flagged = value && context->raw && buffer == context->buffer;
    return value;
}

}  // namespace

double& CalcGroupCounter() {
    static double counter = 0;
    return counter;
}

uint16_t CalcFieldTable(DocumentRecord* doc, const uint8_t* code, uint16_t mainTable) {
    bool found = false;
    return EvaluationTable(doc, code, mainTable, 0, &found);
}

int CalcValueCallback(uint32_t fieldId, void* destination, uint32_t* blank, void* user) {
    auto* context = static_cast<CalcContext*>(user);
    *blank = 0;
    if (context->fieldNumbers) fieldId = MakeFieldId(context->table, static_cast<uint16_t>(fieldId + 1));
    if (fieldId == kGroupCounterField) return Deliver(kValueNumber, &CalcGroupCounter(), 8, destination);
    DocumentRecord* doc = context->doc;
    const uint16_t table = FieldIdTable(fieldId);
    if (Computed(table)) {
        const FieldRecord* field = CalculatedField(doc, fieldId);
        if (!field) return -1;
        // Summaries come with the row (the summary maps and caches); other
        // formulas are evaluated here for the same row or buffer.
        const bool summary = field->formula && (FlagsOf(field->formula) & kFormulaSummary);
        if (!summary || context->buffer) {
            const int s = NestedValue(field, context, destination, blank);
            if (s != 0) context->error = 1;
            return s;
        }
    }
    const FieldRecord* field = Computed(table) ? CalculatedField(doc, fieldId) : schema::FldGetById(doc, fieldId);
    if (!field) return -1;
    if (Computed(table) && !field->formula) return -1;
    const uint32_t type = Computed(table) ? ResultType(field->formula) : field->dataType & 0xFFFF;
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
    return Deliver(type, value, type == kValueText ? 0xFFFFu : FixedValueSize(type), destination);
}

namespace {

// A text or fixed-size result after the null-flag byte of `out` (a text cut
// to the room and terminated); false when it has no place there.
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

int EvaluateInto(const uint8_t* formula, CalcContext* context, void* destination, int size) {
    auto* out = static_cast<uint8_t*>(destination);
    std::memset(out, 0, static_cast<size_t>(size));
    ExprResult result{};
    const int status = exprEval(FormulaCode(formula), &result, &CalcValueCallback, nullptr, context);
    if (status != 0 || context->error) {
        std::memset(out, 0, static_cast<size_t>(size));
        return 0;
    }
    if (result.blank || !result.value) {
        out[0] = kValueBlankFlag;
        return 1;
    }
    const uint32_t formulaType = ResultType(formula);
    if (result.type == kValueText && formulaType == kValueMemo) {
        // A memo result: a new moveable block holding the text.
        if (size < 1 + static_cast<int>(sizeof(HGLOBAL))) return 0;
        HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, result.length + 1);
        auto* text = handle ? static_cast<char*>(GlobalLock(handle)) : nullptr;
        if (!text) {
            if (handle) GlobalFree(handle);
            return 0;
        }
        std::memcpy(text, result.value, result.length);
        GlobalUnlock(handle);
        std::memcpy(out + 1, &handle, sizeof handle);
        return 1;
    }
    if (CopyResult(result, out, size)) return 1;
    std::memset(out, 0, static_cast<size_t>(size));
    return 0;
}

int Prefetch(uint8_t* operands, void* user) {
    auto* context = static_cast<CalcContext*>(user);
    uint32_t id = bytes::Get32(operands + 1);
    if (context->fieldNumbers) id = MakeFieldId(context->table, static_cast<uint16_t>(id + 1));
    if (!Computed(FieldIdTable(id)) && id != kGroupCounterField)
        app::Neighbour().records->RowGetFieldValue(id, context->row);
    return 0;
}

// Evaluates for a row of the current view at the formula's evaluation table.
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

}  // namespace

int CalcEvalIntoBuffer(const uint8_t* formula, void* row, void* destination, int size) {
    if (!destination || size <= 0) return 0;
    std::memset(destination, 0, static_cast<size_t>(size));
    if (!Evaluable(formula) || SummarisesRecords(formula)) return 0;
    return EvaluateForRow(formula, row, destination, size);
}

void CalcPrefetchFields(const uint8_t* formula, CalcContext* context) {
    if (formula && context) exprFindFld(const_cast<uint8_t*>(FormulaCode(formula)), &Prefetch, context);
}

// --- summaries over related records ------------------------------------------

namespace {

struct SummaryWalk {
    DocumentRecord* doc;
    uint16_t main;
    uint16_t summaryTable;
    uint8_t* formula;
    uint8_t* state;
    app::RecPosBuffer* row;
    int status;
};

bool OnPathTo(const SummaryWalk& w, uint16_t table) {
    return table == w.summaryTable || joins::JoinPathPasses(w.doc, w.main, table, w.summaryTable);
}

bool HasRecord(const SummaryWalk& w, uint16_t table) {
    return app::RecPosStatus(w.doc, w.row, table) != app::kRowEmpty;
}

// Every record of the tables below `parent` on the path to the summary
// table; at the summary table each record is added to the summaries.
void WalkBelow(SummaryWalk& w, uint16_t parent) {
    for (uint16_t t = 1; t <= w.doc->tableCount && w.status == 0; ++t) {
        if (t == w.main || joins::DocGetJoinEntry(w.doc, w.main, t) != parent || !OnPathTo(w, t)) continue;
        if (!app::RecMoveFirst(w.row, t) || !HasRecord(w, t)) continue;
        do {
            if (t == w.summaryTable) {
                CalcContext context;
                context.doc = w.doc;
                context.table = t;
                context.row = w.row;
                CalcPrefetchFields(w.formula, &context);
                if (exprSumInc(FormulaCode(w.formula), &CalcValueCallback, w.state, &context) != 0 || context.error)
                    w.status = -1;
                MemoListFree();
            } else {
                WalkBelow(w, t);
            }
        } while (w.status == 0 && app::RecMoveNext(w.row, t, 1) && HasRecord(w, t));
    }
}

}  // namespace

int CalcSummaryOverDetails(uint32_t fieldId, void* row, uint16_t placementTable, uint16_t summaryTable,
                           void* output, int size) {
    auto* out = static_cast<uint8_t*>(output);
    if (!out || size <= 0) return 0;
    std::memset(out, 0, static_cast<size_t>(size));
    out[0] = kValueBlankFlag;
    DocumentRecord* doc = app::CurrentView().document;
    FieldRecord* field = doc ? CalculatedField(doc, fieldId) : nullptr;
    if (!field || !Evaluable(field->formula) || !row) return 0;
    uint8_t* state = SummaryState(field->formula);
    if (!state) return 0;
    // The walk moves a copy: the row keeps its records.
    app::RecPosBuffer* copy = app::RecPosDuplicateFor(doc, static_cast<app::RecPosBuffer*>(row));
    if (!copy) return 0;
    SummaryWalk w{doc, app::CurrentMainTable(), summaryTable, field->formula, state, copy, 0};
    exprSumInit(FormulaCode(field->formula), state);
    if (placementTable == summaryTable) {
        w.status = -1;  // a summary of the placement's own table is not over related records
    } else {
        WalkBelow(w, placementTable);
    }
    app::RecPosFree(copy);
    if (w.status != 0) {
        MemoListFree();
        return 0;
    }
    CalcContext context;
    context.doc = doc;
    context.table = placementTable;
    context.row = row;
    ExprResult result{};
    const int status = exprEval(FormulaCode(field->formula), &result, &CalcValueCallback, state, &context);
    MemoListFree();
    if (status != 0 || context.error || result.blank || !result.value || result.type == kValueMemo) return 1;
    if (!CopyResult(result, out, size)) {
        std::memset(out, 0, static_cast<size_t>(size));
        out[0] = kValueBlankFlag;
    }
    return 1;
}

// --- over an engine record buffer ------------------------------------------

namespace {

CalcContext BufferContext(RecordBuffer* buffer, int raw, DocumentRecord* doc, uint16_t table) {
    CalcContext context;
    context.doc = doc;
    context.table = table;
    context.buffer = buffer;
    context.raw = raw;
    return context;
}

int KeyOver(const ExpressionList* list, CalcContext* context, void* destination, uint32_t length) {
    if (!list || !destination) return -1;
    uint8_t* key = nullptr;
    const int status = exprEvalS(list, &CalcValueCallback, context, &key);
    MemoListFree();
    if (status != 0 || context->error || !key) return status ? status : -1;
    const uint32_t size = exprSizeS(list);
    std::memcpy(destination, key, length ? std::min(length, size) : size);
    return 0;
}

}  // namespace

int CalcEvalOverBuffer(const uint8_t* formula, RecordBuffer* buffer, int raw, DocumentRecord* doc, uint16_t table,
                       void* destination, int size) {
    if (!destination || size <= 0) return 0;
    std::memset(destination, 0, static_cast<size_t>(size));
    if (!Evaluable(formula) || !buffer || !doc) return 0;
    CalcContext context = BufferContext(buffer, raw, doc, table);
    const int ok = EvaluateInto(formula, &context, destination, size);
    MemoListFree();
    return ok;
}

int CalcSumIncOverBuffer(const uint8_t* formula, RecordBuffer* buffer, int raw, DocumentRecord* doc,
                         uint16_t table, void* state) {
    if (!Evaluable(formula) || !buffer || !state) return -1;
    CalcContext context = BufferContext(buffer, raw, doc, table);
    const int status = exprSumInc(FormulaCode(formula), &CalcValueCallback, state, &context);
    MemoListFree();
    return status != 0 ? status : (context.error ? -1 : 0);
}

int CalcKeyOverBuffer(const ExpressionList* list, RecordBuffer* buffer, int raw, DocumentRecord* doc,
                      uint16_t table, void* destination) {
    CalcContext context = BufferContext(buffer, raw, doc, table);
    return buffer ? KeyOver(list, &context, destination, 0) : -1;
}

int CalcIndexKeyOverBuffer(const ExpressionList* list, RecordBuffer* buffer, int raw, DocumentRecord* doc,
                           uint16_t table, void* destination) {
    // Index expressions name the table's fields by number.
    CalcContext context = BufferContext(buffer, raw, doc, table);
    context.fieldNumbers = 1;
    return buffer ? KeyOver(list, &context, destination, 0) : -1;
}

int CalcKeyForRowSized(const ExpressionList* list, void* row, void* destination, uint32_t length, uint16_t table) {
    CalcContext context;
    context.doc = app::CurrentView().document;
    context.table = table;
    context.row = row;
    return KeyOver(list, &context, destination, length);
}

int CalcKeyForRow(const ExpressionList* list, void* row, void* destination, uint16_t table) {
    return CalcKeyForRowSized(list, row, destination, 0, table);
}

// --- finds over a row --------------------------------------------------------

namespace {

struct FindRowContext {
    CalcContext calc;
    std::vector<std::vector<uint8_t>> values;  // calculated values, alive during the match
};

int FindPrefetch(uint8_t* operands, void* user) {
    auto* c = static_cast<FindRowContext*>(user);
    const uint32_t id = bytes::Get32(operands + 1);
    if (!Computed(FieldIdTable(id))) app::Neighbour().records->RowGetFieldValue(id, c->calc.row);
    return 0;
}

int FindRowValue(uint32_t fieldId, const void** value, int* empty, void* user) {
    auto* c = static_cast<FindRowContext*>(user);
    *empty = 1;
    if (Computed(FieldIdTable(fieldId))) {
        const FieldRecord* field = CalculatedField(c->calc.doc, fieldId);
        if (!field || !Evaluable(field->formula)) return 0;
        std::vector<uint8_t> buffer(2 + std::max<uint32_t>(ResultSize(field->formula), kNestedTextRoom));
        if (!EvaluateForRow(field->formula, c->calc.row, buffer.data(), static_cast<int>(buffer.size())) ||
            (buffer[0] & kValueBlankFlag))
            return 0;
        c->values.push_back(std::move(buffer));
        *value = c->values.back().data() + 1;
        *empty = 0;
        return 0;
    }
    const auto* flagged =
        static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(fieldId, c->calc.row));
    if (flagged && !(flagged[0] & kValueBlankFlag)) {
        *value = flagged + 1;
        *empty = 0;
    }
    return 0;
}

}  // namespace

int CalcFindMatchesRow(EngineFind* find, void* row) {
    if (!find) return 0;
    FindRowContext context;
    context.calc.doc = app::CurrentView().document;
    context.calc.row = row;
    FndFindField(find, &FindPrefetch, &context);
    int matched = 0;
    if (FndEvalAll(find, &FindRowValue, &context, &matched, 0, context.calc.doc) != 0) return 0;
    return matched ? 1 : 0;
}

// --- formula blocks ------------------------------------------------------------

uint8_t* ExprBlockCopy(const uint8_t* block) {
    return block ? schema::FormulaBlockCopy(block, SubSeg(block)) : nullptr;
}

intptr_t ExprBlockText(const uint8_t* block, DocumentRecord* doc, int flags, uint16_t table) {
    if (!block || !doc) return -1;
    constexpr uint32_t kStep = 256;
    for (uint32_t room = kStep; room <= 0x10000; room += kStep) {
        std::vector<char> text(room + 1, '\0');
        uint32_t left = room;
        const int status = schema::FldFormulaText(FormulaCode(block), doc, table, static_cast<uint16_t>(flags), &left,
                                                  text.data());
        if (status == kExprBufferFull) continue;
        if (status != 0) return -1;
        auto* copy = static_cast<char*>(app::MemAllocZeroed(std::strlen(text.data()) + 1));
        if (!copy) return -1;
        std::strcpy(copy, text.data());
        return reinterpret_cast<intptr_t>(copy);
    }
    return -1;
}

int ExprBlockTree(const uint8_t* block, DocumentRecord* doc, uint16_t table, uint16_t kind, ExpressionTree** tree) {
    if (tree) *tree = nullptr;
    if (!block || !doc || !tree) return -1;
    schema::FormulaContext context{doc, table, kind, 0, {}, 0};
    return exprCreateTree(FormulaCode(block), &schema::FormulaFieldText, &context, tree);
}

int FormulaBlockEqual(const uint8_t* a, const uint8_t* b) {
    if (a == b) return 1;
    if (!a || !b) return 0;
    if (FlagsOf(a) != FlagsOf(b) || ResultSize(a) != ResultSize(b) || ResultType(a) != ResultType(b)) return 0;
    if (exprGetSummaryFunction(FormulaCode(a)) != exprGetSummaryFunction(FormulaCode(b))) return 0;
    const uint16_t length = CodeLength(a);
    return length == CodeLength(b) && std::memcmp(FormulaCode(a), FormulaCode(b), length) == 0 ? 1 : 0;
}

namespace {

struct DependsWalk {
    DocumentRecord* doc;
    uint16_t main;
    DependsResult* result;
    int depth;
};

void Depends(DependsWalk& w, uint32_t fieldId);

int DependsReference(uint8_t* operands, void* user) {
    auto* w = static_cast<DependsWalk*>(user);
    Depends(*w, bytes::Get32(operands + 1));
    return w->result->flag ? 1 : 0;
}

void Depends(DependsWalk& w, uint32_t fieldId) {
    const uint16_t table = FieldIdTable(fieldId);
    if (Computed(table)) {
        const FieldRecord* field = CalculatedField(w.doc, fieldId);
        if (!field || !field->formula || w.depth >= kMaxNesting) return;
        const uint16_t base = FormulaBaseTable(field->formula);
        if (base && base <= w.doc->tableCount) {
            if (joins::JoinPathPasses(w.doc, w.main, w.result->table, base)) w.result->flag = 1;
            return;
        }
        ++w.depth;
        exprFindFld(const_cast<uint8_t*>(FormulaCode(field->formula)), &DependsReference, &w);
        --w.depth;
        return;
    }
    if (table && table <= w.doc->tableCount && joins::JoinPathPasses(w.doc, w.main, w.result->table, table))
        w.result->flag = 1;
}

}  // namespace

void FldDependsOnTable(DocumentRecord* doc, uint32_t fieldId, uint16_t mainTable, DependsResult* result) {
    if (!doc || !result) return;
    DependsWalk w{doc, mainTable, result, 0};
    Depends(w, fieldId);
}

}  // namespace records
