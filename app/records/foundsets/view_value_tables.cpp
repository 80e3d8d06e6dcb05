/*
 * Turns the field values of records into summary keys and numbers, fills a view's summary tables
 * from them, and turns header values back into display text. The build moves one scratch row
 * through the main table, and the key and number callbacks read whatever record that row holds at
 * the time. Reading a key and formatting a header switch over the same value types, so a change to
 * how one type is stored in a key has to be made in both.
 */
#include "view_value_tables.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "calc_eval.h"
#include "calc_internal.h"
#include "display_format.h"
#include "field_text_objects.h"
#include "find_run.h"
#include "message_box.h"
#include "neighbours.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "summary_values.h"

namespace foundsets {

namespace {

constexpr uint32_t kProgressEvery = 16;

// The value type of a field: a calculated field's result type.
uint32_t TypeOf(DocumentRecord* doc, uint32_t fieldId, const FieldRecord** field) {
    // Sets *field to null when the field is not found and then answers kValueMemo, a type that
    // both switches below leave to their default case.
    const uint16_t table = FieldIdTable(fieldId);
    const bool computed = table == kTableCalculated || table == kTablePlacedCalc;
    const FieldRecord* f = computed ? records::calc::CalculatedField(doc, fieldId) : schema::FldGetById(doc, fieldId);
    *field = f;
    if (!f) return kValueMemo;
    return (computed && f->formula ? records::calc::ResultType(f->formula) : f->dataType) & 0xFFFF;
}

// Handed to the callbacks as their user pointer. Whenever progress is true, dialogs is not null,
// which Stopped relies on.
struct Walk {
    DocumentRecord* doc;
    Row* row;
    uint16_t main;
    bool started = false;
    uint32_t records = 0;
    app::DialogKitServices* dialogs = nullptr;
    bool progress = false;
};

int Next(void* user) {
    auto* w = static_cast<Walk*>(user);
    const int mode = w->started ? rows::kMoveNext : rows::kMoveFirst;
    w->started = true;
    if (rows::RowMoveTableRecord(w->row, w->main, mode) == 1) {
        ++w->records;
        return 1;
    }
    // A read that failed ends the pass as a failure, not as the end.
    const int status = rows::RowsLastStatus();
    // Only a negative status is a failure; anything else here is the normal end of the table and
    // becomes 0.
    return status < 0 ? status : 0;
}

summaries::KeyValue Key(uint32_t field, void* user) {
    auto* w = static_cast<Walk*>(user);
    return ViewKeyValue(w->doc, field, w->row);
}

// Blanks and texts give false and leave *out untouched. Dates, times and booleans pass as numbers,
// a true value as 1.
bool Number(uint32_t field, double* out, void* user) {
    const summaries::KeyValue v = Key(field, user);
    if (v.blank || v.text) return false;
    *out = v.number;
    return true;
}

bool Stopped(void* user) {
    auto* w = static_cast<Walk*>(user);
    return w->progress && w->dialogs->DlgProgressStep();
}

}  // namespace

summaries::KeyValue ViewKeyValue(DocumentRecord* doc, uint32_t fieldId, Row* row) {
    const FieldRecord* f = nullptr;
    const uint32_t type = TypeOf(doc, fieldId, &f);
    if (!f || !row) return summaries::KeyValue::Blank();
    const auto* flagged = static_cast<const uint8_t*>(app::Neighbour().records->RowGetFieldValue(fieldId, row));
    if (!flagged || (flagged[0] & kValueBlankFlag)) return summaries::KeyValue::Blank();
    // The value follows a single flag byte and so may be unaligned, which is why the cases copy it
    // out instead of casting the pointer.
    const uint8_t* value = flagged + 1;
    switch (type) {
        case kValueNumber: {
            double d = 0;
            std::memcpy(&d, value, 8);
            return summaries::KeyValue::Number(d);
        }
        case kValueDate:
        case kValueTime: {
            uint32_t n = 0;
            std::memcpy(&n, value, 4);
            return summaries::KeyValue::Number(n);
        }
        case kValueBoolean: {
            int16_t b = 0;
            std::memcpy(&b, value, 2);
            // Any nonzero value becomes 1, so all true values fall under one key.
            return summaries::KeyValue::Number(b != 0);
        }
        case kValueText: {
            // The text need not end in a zero byte within its storage, so the read is bounded by
            // the storage size, else the width, else 255. Trailing spaces are then cut: "AB  " and
            // "AB" make the same key.
            const size_t bound = f->storageSize ? f->storageSize : (f->width ? f->width : 255);
            std::string text(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), bound));
            while (!text.empty() && text.back() == ' ') text.pop_back();
            return summaries::KeyValue::Text(std::move(text));
        }
        default: return summaries::KeyValue::Blank();
    }
}

std::string SumHeaderText(DocumentRecord* doc, const summaries::ValueTable& table, size_t dimension, size_t position,
                          uint16_t format) {
    const summaries::KeyValue* v = summaries::SumHeaderValue(table, dimension, position);
    if (!v || !doc || dimension >= table.keyFields.size()) return std::string();
    const uint32_t fieldId = table.keyFields[dimension];
    const FieldRecord* f = nullptr;
    const uint32_t type = TypeOf(doc, fieldId, &f);
    if (!f) return std::string();
    const uint16_t t = FieldIdTable(fieldId);
    char text[256] = {};
    // A formula flagged as not per record shows a fixed label instead of a value. This comes
    // before the blank test, so the label appears even over a blank header.
    if ((t == kTableCalculated || t == kTablePlacedCalc) && f->formula && (FormulaFlags(f->formula) & kFormulaNotPerRecord)) {
        // The clamp turns a negative result into an empty string and keeps the length inside the
        // 256-byte buffer.
        const int n = app::UtilLoadString(rows::kStringSummaryLabel, text, sizeof text);
        return std::string(text, static_cast<size_t>(std::clamp(n, 0, 255)));
    }
    if (v->blank) return std::string();
    // The header value back in the field's own form.
    uint8_t value[8] = {};
    const void* bytes = value;
    std::string padded;   // a text in the field's whole width
    switch (type) {
        case kValueNumber: std::memcpy(value, &v->number, 8); break;
        case kValueDate:
        case kValueTime: {
            const uint32_t n = static_cast<uint32_t>(v->number);
            std::memcpy(value, &n, 4);
            break;
        }
        case kValueBoolean: {
            const int16_t b = v->number != 0 ? 1 : 0;
            std::memcpy(value, &b, 2);
            break;
        }
        case kValueText:
            padded = v->string;
            // The formatter gets the field rather than a length, so the buffer covers the field's
            // full size plus a final zero. "AB" in a field of width 10 with no larger storage size
            // gets 256 bytes.
            padded.resize(std::max<size_t>({padded.size(), f->storageSize, f->width, 255}) + 1, '\0');
            bytes = padded.data();
            break;
        default: return std::string();
    }
    const int n = records::FmtFormatValue(text, sizeof text, bytes, f, format);
    return std::string(text, static_cast<size_t>(std::clamp(n, 0, 255)));
}

// Having nothing to build is not an error and returns 0. Otherwise the result is the status of the
// pass, or kOutOfMemory without a scratch row.
int SumBuildViewValueTables(ViewDataState* state) {
    if (!state || !state->doc || !state->summaryMaps) return 0;
    const uint16_t main = state->mainTable;
    if (main == 0 || main > state->doc->tableCount) return 0;
    Row* row = app::RecPosAllocFor(state->doc, 0);
    if (!row) return kOutOfMemory;
    Walk w{state->doc, row, main};
    w.dialogs = app::Neighbour().dialogs;
    // The count only sizes the progress display; the pass itself ends when Next finds no further
    // record.
    const int32_t count = state->foundSet ? state->foundSet->recordCount : state->doc->tables[main - 1]->recordCount;
    w.progress = w.dialogs && count > 0;
    if (w.progress) {
        w.dialogs->DlgProgressOpen(0);
        // The added 1 keeps the phase from having zero steps: 100 records give 7, and 5 records
        // give 1.
        w.dialogs->DlgProgressSetPhase(count / static_cast<int32_t>(kProgressEvery) + 1, kPhaseSummaries);
    }
    // Next reads the last status when a move finds nothing, so an old failure left there would
    // make a normal end look like a failed read.
    rows::RowsClearLastStatus();
    const int status = summaries::SumBuildAllOnePass(state->summaryMaps, {&Next, &Key, &Number, &w}, &Stopped);
    if (w.progress) w.dialogs->DlgProgressClose();
    app::RecPosFree(row);
    return status;
}

}  // namespace foundsets
