// Formulas, summaries and keys over one engine record buffer, keys of a
// row and rows against an engine find.
#include "calc_eval.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "calc_internal.h"
#include "field_values.h"
#include "neighbours.h"
#include "qengine.h"
#include "qengine_find.h"
#include "view_context.h"

namespace records {

using namespace calc;

namespace {

// Leaves row null and sets buffer, which is what makes CalcValueCallback read record buffers
// instead of asking the row for values.
CalcContext BufferContext(RecordBuffer* buffer, int raw, DocumentRecord* doc, uint16_t table) {
    CalcContext context;
    context.doc = doc;
    context.table = table;
    context.buffer = buffer;
    context.raw = raw;
    return context;
}

// Builds the key through CalcValueCallback and copies it out. Returns 0, the library's own status,
// or -1 when a value failed or no key came back. With length 0 all exprSizeS bytes are copied;
// otherwise the smaller of the two: for a 24-byte key, length 10 copies 10 bytes and length 40
// copies 24, leaving the other 16 untouched.
int KeyOver(const ExpressionList* list, CalcContext* context, void* destination, uint32_t length) {
    if (!list || !destination) return -1;
    uint8_t* key = nullptr;
    const int status = exprEvalS(list, &CalcValueCallback, context, &key);
    // Emptied before the status check, so a failed key leaves no memo text behind that the next
    // record would find under the same field id.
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
    // Zeroed ahead of the remaining checks, so a refused formula still leaves defined bytes in the
    // destination.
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
    // The callback can record a failed nested field in the context while the library reports 0, so
    // both are checked; the library's status wins.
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
    // The callback then turns reference 4 into field 5 of `table`.
    context.fieldNumbers = 1;
    return buffer ? KeyOver(list, &context, destination, 0) : -1;
}

// Depends on the current view for its document. With no buffer in the context, stored values come
// from the row.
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

// Must outlive the match, because FindRowValue hands out pointers into `values`. Growing the outer
// vector moves the inner ones without moving their bytes, so earlier pointers stay good.
struct FindRowContext {
    CalcContext calc;
    std::vector<std::vector<uint8_t>> values;  // calculated values, alive during the match
};

int FindPrefetch(uint8_t* operands, void* user) {
    auto* c = static_cast<FindRowContext*>(user);
    const uint32_t id = bytes::Get32(operands + 1);
    // Read for its effect on the row; the value is dropped. Calculated fields are left to
    // FindRowValue, which evaluates them.
    if (!Computed(FieldIdTable(id))) app::Neighbour().records->RowGetFieldValue(id, c->calc.row);
    return 0;
}

// Returns 0 in every case: a missing field, a failed evaluation and a blank value are all reported
// through `empty`. The pointer handed out skips the null-flag byte.
int FindRowValue(uint32_t fieldId, const void** value, int* empty, void* user) {
    auto* c = static_cast<FindRowContext*>(user);
    *empty = 1;
    if (Computed(FieldIdTable(fieldId))) {
        const FieldRecord* field = CalculatedField(c->calc.doc, fieldId);
        if (!field || !Evaluable(field->formula)) return 0;
        // The two extra bytes hold the null flag in front and a text's terminator behind.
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
    // A find that cannot be evaluated counts as no match.
    if (FndEvalAll(find, &FindRowValue, &context, &matched, 0, context.calc.doc) != 0) return 0;
    return matched ? 1 : 0;
}

}  // namespace records
