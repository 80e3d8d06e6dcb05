// The GHOSTTABLE record.
#include "ghost_table.h"

#include "doc_file.h"
#include "doc_layout.h"
#include "qengine.h"
#include "schema.h"
#include "vlmrexpr.h"

namespace schema {

int CalcInstanceWriteRecord(const DocumentRecord* doc, GhostEntryMapper mapper, void* user) {
    if (!doc || !doc->calcInstances || !doc->calcInstances->entries || doc->calcInstances->count == 0) return 0;
    const uint16_t count = doc->calcInstances->count;
    // The length is fixed before any entry is written: 3 entries give 2 + 12 * 3 = 38 bytes, so
    // the loop must write exactly 12 bytes for each.
    int status = DocBeginRecord(2 + kGhostEntrySize * count, docfile::kRecGhostTable);
    if (status == 0) status = DocWriteU16(count);
    for (uint16_t i = 0; status == 0 && i < count; ++i) {
        const CalcInstance& e = doc->calcInstances->entries[i];
        uint16_t view = static_cast<uint16_t>(e.view);
        uint32_t position = e.partPosition;
        // The mapper changes only these local copies; the document's entry stays as it is.
        if (mapper) mapper(e, &view, &position, user);
        status = DocWriteU32(e.calculatedField);
        if (status == 0) status = DocWriteU16(view);
        if (status == 0) status = DocWriteU16(e.partCode);
        if (status == 0) status = DocWriteU32(position);
    }
    return status;
}

int CalcInstanceReadRecord(DocumentRecord* doc, uint32_t payloadLength) {
    if (!doc) return kGhostDamaged;
    uint16_t count = 0;
    int status = DocReadU16(&count);
    if (status != 0) return status;
    // Checked before the old list is dropped: a count of 3 needs 38 bytes, and a shorter payload
    // leaves the document's list untouched. A longer one is accepted.
    if (2u + kGhostEntrySize * count > payloadLength) return kGhostDamaged;
    CalcInstanceFreeList(doc);
    if (count == 0) return 0;
    auto* list = static_cast<CalcInstanceList*>(SubAlloc(kZeroFill, sizeof(CalcInstanceList), doc->segment));
    auto* entries = static_cast<CalcInstance*>(dallocGFixed(static_cast<uint32_t>(count * sizeof(CalcInstance))));
    // Either allocation may have failed alone, so both are released.
    if (!list || !entries) {
        DocHeapFree(list);
        dfreeGFixed(entries);
        return 1;
    }
    for (uint16_t i = 0; status == 0 && i < count; ++i) {
        CalcInstance& e = entries[i];
        uint16_t view = 0;
        status = DocReadU32(&e.calculatedField);
        if (status == 0) status = DocReadU16(&view);
        if (status == 0) status = DocReadU16(&e.partCode);
        if (status == 0) status = DocReadU32(&e.partPosition);
        e.view = view;
    }
    if (status != 0) {
        DocHeapFree(list);
        dfreeGFixed(entries);
        return status;
    }
    // Linked to the document only when all entries are read, so a failed read never leaves a
    // half-filled list there.
    list->count = count;
    list->entries = entries;
    doc->calcInstances = list;
    return 0;
}

}  // namespace schema
