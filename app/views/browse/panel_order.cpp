#include "panel_order.h"

#include <algorithm>
#include <memory>

#include "current_record.h"
#include "editing.h"
#include "field_values.h"
#include "layout/layout_panels.h"
#include "platform/win_memory.h"
#include "qengine.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "rows.h"
#include "schema.h"
#include "sorts/sort_list.h"

namespace browse {

namespace {

constexpr int kFirst = 0;
constexpr int kNext = 1;
constexpr uint32_t kNoField = 0xAAAAAAAA;
constexpr uint32_t kTypeMask = 0xFFFF;
constexpr uint32_t kTypePicture = 6;

struct RowFree {
    void operator()(Row* r) const { app::RecPosFree(r); }
};
using OwnedRow = std::unique_ptr<Row, RowFree>;

struct Entry {
    OwnedRow row;
    std::vector<std::vector<uint8_t>> keys;
    size_t walked = 0;   // its place in the plain walk
};

// The sorted rows of the panel walked last: rebuilt by every first move,
// stepped through by the next moves.
struct Ordered {
    const DocumentRecord* doc = nullptr;
    uint32_t rowSize = 0;   // the document's row size the copies were made with
    int panel = 0;
    uint16_t table = 0;
    std::vector<Entry> entries;
    size_t plainLast = 0;   // the entry the plain walk ends with
    size_t handed = 0;      // the entry a move gave last
};
Ordered& Kept() {
    static Ordered kept;
    return kept;
}

// The panel's keys (field and direction); empty when it has no sort order.
struct KeyField {
    uint32_t field = 0;
    PanelSortKey key;
};
std::vector<KeyField> SortKeysOf(DocumentRecord* doc, const views::PartRecord* panel) {
    std::vector<KeyField> keys;
    if (!panel || !panel->sortOrder) return keys;
    const auto* list = static_cast<const ExpressionList*>(GlobalLock(panel->sortOrder));
    if (!list) return keys;
    for (uint32_t i = 0; i < sorts::SortListKeyCount(list); ++i) {
        const uint32_t field = sorts::SortListKeyField(list, i);
        const FieldRecord* f = field != kNoField ? schema::FldGetById(doc, field) : nullptr;
        if (!f) continue;
        const uint32_t type = f->dataType & kTypeMask;
        if (type == schema::kTypeMemo || type == kTypePicture) continue;
        keys.push_back({field, {type, sorts::SortListKeyDirection(list, i) == sorts::kDescending}});
    }
    GlobalUnlock(panel->sortOrder);
    return keys;
}

// A key's value for a row: the stored one for a field of the panel's own
// table (an edit not yet committed does not move its row), else the value
// as the row reaches it.
std::vector<uint8_t> KeyValue(DocumentRecord* doc, Row* row, uint16_t table, const KeyField& k) {
    std::vector<uint8_t> out{schema::kValueEmpty};
    if (FieldIdTable(k.field) == table) {
        const TableRecord* t = schema::DocGetTable(doc, table);
        const FieldRecord* f = schema::FldGetById(doc, k.field);
        FieldDescriptor scratch{};
        const FieldDescriptor* d = t && f ? schema::FldDescriptor(t, f, &scratch) : nullptr;
        const void* v = d ? rows::RowFieldValue(row, k.field) : nullptr;
        if (!v) return out;
        const auto* bytes = static_cast<const uint8_t*>(v);
        out.assign(1, 0);
        out.insert(out.end(), bytes, bytes + DataBuffValueSz(d, v));
        out.push_back(0);
        return out;
    }
    const uint8_t* v = editing::RowGetFieldValue(k.field, row);
    if (!v || (v[0] & schema::kValueEmpty)) return out;
    out.assign(v, v + 1 + schema::FldValueSize(k.key.type, v));
    out.push_back(0);
    return out;
}

// Walks the panel's records in their plain order (the caller holds the
// guard, so the moves below take the plain road) and sorts them.
bool Build(Ordered& o, DocumentRecord* doc, const Row* from, int panel, uint16_t table,
           const std::vector<KeyField>& fields) {
    o = Ordered{};
    o.doc = doc;
    o.rowSize = app::RecPosSize(doc, app::RecPosKind(from));
    o.panel = panel;
    o.table = table;
    OwnedRow walker(app::RecPosDuplicateFor(doc, from));
    if (!walker) return false;
    for (int ok = app::RecMoveFirstForPanel(walker.get(), panel); ok;
         ok = app::RecMoveNextForPanel(walker.get(), panel)) {
        // The record being entered stays after the others: the walk ends
        // with the stored records.
        if (app::RecPosStatus(doc, walker.get(), table) != app::kRowLoaded) break;
        Entry e;
        e.row.reset(app::RecPosDuplicateFor(doc, walker.get()));
        if (!e.row) return false;
        for (const KeyField& k : fields) e.keys.push_back(KeyValue(doc, e.row.get(), table, k));
        e.walked = o.entries.size();
        o.entries.push_back(std::move(e));
    }
    if (o.entries.empty()) return true;
    std::vector<PanelSortKey> keys;
    for (const KeyField& k : fields) keys.push_back(k.key);
    std::stable_sort(o.entries.begin(), o.entries.end(),
                     [&](const Entry& a, const Entry& b) { return PanelCompareKeys(keys, a.keys, b.keys) < 0; });
    for (size_t i = 0; i < o.entries.size(); ++i)
        if (o.entries[i].walked + 1 == o.entries.size()) o.plainLast = i;
    return true;
}

bool Same(const Row* a, const Row* b, uint16_t table) {
    return app::RecPosEqual(a, b, table) && app::RecPosRecordId(a, table) == app::RecPosRecordId(b, table);
}

// The entry a row stands on; the one handed out last wins among equals.
bool Locate(const Ordered& o, const Row* row, size_t* at) {
    if (o.handed < o.entries.size() && Same(o.entries[o.handed].row.get(), row, o.table)) {
        *at = o.handed;
        return true;
    }
    for (size_t i = 0; i < o.entries.size(); ++i)
        if (Same(o.entries[i].row.get(), row, o.table)) {
            *at = i;
            return true;
        }
    return false;
}

bool& Walking() {
    static bool walking = false;
    return walking;
}

}  // namespace

int PanelCompareKeys(const std::vector<PanelSortKey>& keys, const std::vector<std::vector<uint8_t>>& a,
                     const std::vector<std::vector<uint8_t>>& b) {
    for (size_t i = 0; i < keys.size() && i < a.size() && i < b.size(); ++i) {
        const int c = schema::FldCompareValues(keys[i].type, a[i].data(), b[i].data(), 0);
        if (c != 0) return keys[i].descending ? -c : c;
    }
    return 0;
}

bool PanelOrderedMove(Row* row, int panel, int mode, int* moved) {
    if (Walking() || !row || !moved || (mode != kFirst && mode != kNext) || app::CurrentInFindMode()) return false;
    DocumentRecord* doc = CurrentDocument();
    const views::LayoutRecord* layout = CurrentLayout();
    const views::PartRecord* p = views::LayoutPanelByNumber(layout, panel);
    if (!doc || !p || p == layout->root || !p->sortOrder) return false;
    const uint16_t table = views::LayoutPanelTable(layout, panel, BrowseMainTable());
    if (!table || table > doc->tableCount || table == BrowseMainTable()) return false;
    Ordered& o = Kept();
    size_t at = 0;
    // Copies made before the document's rows were laid out again (tables
    // or fields changed) are never compared.
    const bool kept = o.doc == doc && o.panel == panel && o.table == table &&
                      o.rowSize == app::RecPosSize(doc, app::RecPosKind(row));
    if (mode == kNext && kept && Locate(o, row, &at)) {
        if (at + 1 < o.entries.size()) {
            app::RecPosCopyFor(doc, row, o.entries[at + 1].row.get());
            o.handed = at + 1;
            *moved = 1;
            return true;
        }
        // Past the last sorted record the plain walk goes on from its own
        // last one (to the record being entered, or to the end).
        app::RecPosCopyFor(doc, row, o.entries[o.plainLast].row.get());
        o.handed = o.plainLast;
        return false;
    }
    const std::vector<KeyField> fields = SortKeysOf(doc, p);
    if (fields.empty()) return false;
    Walking() = true;
    const bool built = Build(o, doc, row, panel, table, fields);
    Walking() = false;
    if (!built) {
        PanelOrderForget();
        return false;
    }
    if (mode == kNext) {
        // A row the kept rows do not know (another parent record, or one
        // changed since): the plain step.
        if (!Locate(o, row, &at)) return false;
        return PanelOrderedMove(row, panel, mode, moved);
    }
    if (o.entries.size() < 2) return false;
    app::RecPosCopyFor(doc, row, o.entries.front().row.get());
    o.handed = 0;
    *moved = 1;
    return true;
}

void PanelOrderForget() { Kept() = Ordered{}; }

}  // namespace browse
