/*
 * Copies the records of one open table into another, batch by batch, leaving out those the
 * caller's `held` callback claims by key. Each record goes in two steps: InsertCopy stores it with
 * its long values cleared, then CopyLongValues reads these from the source and writes them under
 * the new record's id. Both steps share the `work` buffer, which carries that id from the first to
 * the second. Messages are pumped between records, so a flag on the view's data state marks the
 * fill as running until the end.
 */
#include "private_fill.h"

#include <algorithm>
#include <cstring>

#include "engine_errors.h"

#include "batch_reads.h"
#include "edit_snapshot.h"
#include "editing_internal.h"
#include "field_values.h"
#include "platform/win_types.h"
#include "progress_dialog.h"
#include "qengine.h"
#include "view_data_state.h"

namespace tables {

namespace {

bool IsLongValue(const FieldRecord& f) {
    const uint32_t type = f.dataType & 0xFFFF;
    return type == kValueMemo || type == kValuePicture;
}

SlotWord Word(const void* p) { return reinterpret_cast<SlotWord>(p); }

// The source record's values in the copy's layout, long values left out
// (their references name the source's memo file).
int InsertCopy(TableRecord* source, TableRecord* copy, const rows::BatchRecord& from, std::vector<uint8_t>* work) {
    TableHandle* h = copy->engineTable;
    // Sized from the source record plus the copy's own id and record size, since the two layouts
    // may differ. `capacity` is the full buffer size, which the engine calls below receive as
    // their limit.
    work->assign(static_cast<size_t>(from.size) + h->recordIdSize + DataBuffRecSize(h) + 64, 0);
    auto* record = reinterpret_cast<RecordBuffer*>(work->data());
    const auto capacity = static_cast<uint32_t>(work->size());
    const uint32_t sourceIdSize = source->engineTable->recordIdSize;
    // 0, or the size the copy would need.
    if (DataBuffCopyBuff(sourceIdSize, reinterpret_cast<const RecordBuffer*>(from.bytes), h->recordIdSize, capacity,
                         record) != 0)
        return kEngineOutOfMemory;
    // A new record: no state, no id.
    auto* state = reinterpret_cast<uint8_t*>(editing::RecordIdAddress(record)) - 1;
    std::memset(state, 0, 1u + h->recordIdSize);
    for (uint16_t i = 0; copy->fields && i < copy->fieldCount; ++i) {
        if (!copy->fields[i].name[0] || !IsLongValue(copy->fields[i])) continue;
        FieldDescriptor scratch{};
        if (const FieldDescriptor* d = schema::FldDescriptor(copy, &copy->fields[i], &scratch))
            DataBuffSetValue(d, record, capacity, nullptr);
    }
    return XInsertRecord(h, Word(record), static_cast<SlotWord>(capacity));
}

// Each long value of the source record written into the new record.
int CopyLongValues(TableRecord* source, TableRecord* copy, const rows::BatchRecord& from, std::vector<uint8_t>* work) {
    // Must follow a successful InsertCopy with `work` untouched, because the id of the record to
    // write to is taken from it. Fields are paired by index, so both tables need the same field
    // order.
    auto* inserted = reinterpret_cast<RecordBuffer*>(work->data());
    auto* stored = reinterpret_cast<RecordBuffer*>(const_cast<uint8_t*>(from.bytes));
    for (uint16_t i = 0; source->fields && i < source->fieldCount && i < copy->fieldCount; ++i) {
        if (!source->fields[i].name[0] || !IsLongValue(source->fields[i]) || !copy->fields[i].name[0]) continue;
        FieldDescriptor scratch{}, copyScratch{};
        const FieldDescriptor* d = schema::FldDescriptor(source, &source->fields[i], &scratch);
        const FieldDescriptor* target = schema::FldDescriptor(copy, &copy->fields[i], &copyScratch);
        if (!d || !target || !DataBuffGetValuePtr(d, stored)) continue;
        std::vector<uint8_t> value;
        uint8_t stamp[16] = {};
        if (const int status = editing::ReadStoredMemo(source, i, d, stored, &value, stamp)) return status;
        if (value.empty()) continue;
        // Flag byte, field size of at least 4 and 16 spare bytes: a field size of 10 gives 27
        // bytes, a size of 0 gives 21.
        std::vector<uint8_t> reference(1u + std::max<uint32_t>(XFieldSize(target), 4u) + 16u, 0);
        reference[0] = 0x80;  // no value yet
        uint32_t length = static_cast<uint32_t>(value.size());
        // A memo's closing zero is not part of its length, so "abc" read as 4 bytes is written as
        // 3. Pictures keep their last byte even when it is zero.
        if ((source->fields[i].dataType & 0xFFFF) == kValueMemo && value.back() == 0) --length;
        if (const int status = XWriteMemo(copy->engineTable, editing::RecordIdAddress(inserted),
                                          copy->fields[i].engineFieldNumber, Word(reference.data()), length,
                                          Word(value.data())))
            return status;
    }
    return 0;
}

}  // namespace

int PrivateSetFill(TableRecord* source, TableRecord* copy, RecordHeld held, void* context, PrivateFillReport* report) {
    PrivateFillReport ignored;
    PrivateFillReport& r = report ? *report : ignored;
    // Reset before the tables are checked, so a return of -1 never leaves counts from an earlier
    // fill in the caller's report.
    r = PrivateFillReport{};
    if (!TableIsOpen(source) || !TableIsOpen(copy)) return -1;
    foundsets::ViewDataState* state = foundsets::CurrentDataState();
    const void* view = state ? state->view : nullptr;
    // Remembers whether an outer fill already set the flag; in that case clearing it and any
    // deferred release are left to that fill.
    const bool wasFilling = state && (state->flags & foundsets::kStateFilling);
    if (state) state->flags |= foundsets::kStateFilling;

    int status = 0;
    std::vector<uint8_t> work;
    std::string lastKey;
    for (bool first = true; status == 0; first = false) {
        rows::BatchRequest request;
        // The first request has no reference key; later ones continue from the key of the last
        // record in the previous batch.
        request.type = first ? 0 : 1;
        request.referenceKey = first ? nullptr : &lastKey;
        rows::BatchResult batch;
        status = rows::ReadTableBatch(source, request, &batch);
        if (status != 0) break;
        r.batches.push_back(static_cast<int>(batch.records.size()));
        if (batch.records.empty()) break;
        for (const rows::BatchRecord& record : batch.records) {
            const std::string key = rows::RecordKey(source, record.bytes, record.size);
            if (held && held(key, context)) {
                ++r.skipped;
            } else {
                // A failing status ends the whole fill, but records inserted before it stay in the
                // copy. `copied` counts a record only once its long values are written too.
                status = InsertCopy(source, copy, record, &work);
                if (status == 0) status = CopyLongValues(source, copy, record, &work);
                if (status != 0) break;
                ++r.copied;
                // A negative record count is left as it is rather than counted up.
                if (copy->recordCount >= 0) ++copy->recordCount;
            }
            // The progress window stays live (its Stop button, paints).
            DlgProgressPump();
        }
        if (status != 0 || batch.atEnd) break;
        lastKey = rows::RecordKey(source, batch.records.back().bytes, batch.records.back().size);
    }

    // The view may have been closed while the messages were pumped: its
    // state went with the deferred release, or goes now.
    if (state && foundsets::ViewDataStateOf(view) == state && !wasFilling) {
        state->flags &= static_cast<uint16_t>(~foundsets::kStateFilling);
        if (state->closeDeferred) foundsets::ViewDataStateRelease(view);
    }
    return status;
}

}  // namespace tables
