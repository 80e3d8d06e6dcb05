#include "alias_places.h"

#include <cstring>
#include <vector>

#include "editing_internal.h"
#include "rows.h"
#include "row_layout.h"

namespace editing {

namespace {

// Whether the image is the table's stored record `id`.
bool ShowsRecord(const TableRecord* t, const uint8_t* image, const RecordId& id) {
    return image && image[0] == rows::kStateLoaded && RecordIdOf(t, reinterpret_cast<const RecordBuffer*>(image + 1)) == id;
}

void CopyIntoRow(DocumentRecord* doc, Row* row, uint16_t other, const RecordId& id, const TableEdit& e, bool cached) {
    const TableRecord* o = doc->tables[other - 1];
    uint8_t* image = rows::RowImageAt(doc, row, other);
    if (!ShowsRecord(o, image, id)) return;
    const std::vector<uint8_t> old(image, image + e.image.size());
    std::memcpy(image, e.image.data(), e.image.size());
    // The view's cache of related records holds the place's old record too.
    if (cached) rows::RowCacheRecordChanged(old.data(), row, other);
}

}  // namespace

void ShowInAliasPlaces(EditSnapshot* s, Row* row, uint16_t table, const TableEdit& e) {
    DocumentRecord* doc = s ? s->doc : nullptr;
    if (!doc || table == 0 || table > doc->tableCount || e.image.empty() || e.image[0] != rows::kStateLoaded) return;
    const TableRecord* t = doc->tables[table - 1];
    const uint8_t group = AliasGroup(t);
    if (!group) return;
    const RecordId id = RecordIdOf(t, reinterpret_cast<const RecordBuffer*>(e.image.data() + 1));
    for (uint16_t other = 1; other <= doc->tableCount; ++other) {
        const TableRecord* o = doc->tables[other - 1];
        if (other == table || AliasGroup(o) != group || o->recordImageSize != e.image.size()) continue;
        CopyIntoRow(doc, s->Rows(), other, id, e, false);
        if (row) CopyIntoRow(doc, row, other, id, e, true);
        // A place that took part in the edit unchanged (and holds no lock)
        // has the old record as its baseline: it leaves the edit and reads
        // the record again when it is edited next.
        const TableEdit& held = s->tables[other - 1];
        if ((held.state & (kEntryFilled | kEntryChanged | kEntryLocked)) == kEntryFilled && !held.image.empty() &&
            ShowsRecord(o, held.image.data(), id))
            EditSnapshotClearTable(other);
    }
}

}  // namespace editing
