/*
 * Steps through the records of one related table under the row's current parent and stops at each
 * one that qualifies, adding it to the table's sort and summaries. A restart clears the walk
 * state, and each later step goes on from where the row stands. A table without a find entry of
 * its own is judged by its children, whose walks are restarted for every record tried.
 */
#include "found_set_fill.h"

#include "qengine_find.h"
#include "qengine_sort.h"
#include "rec_pos.h"

namespace viewbind {
namespace {

struct ValueContext {
    Row* row;
};

int RowValue(uint32_t fieldId, const void** value, int* empty, void* context) {
    return Services().RowFieldValue(static_cast<ValueContext*>(context)->row, fieldId, value, empty);
}

bool MeetsFind(RelatedFill* fill, DocumentRecord* doc) {
    if (!fill->find) return true;
    ValueContext context{fill->row};
    int matched = 0;
    // An evaluation that fails counts as no match.
    return FndEvalAll(fill->find, &RowValue, &context, &matched, kTableUnused, doc) == 0 && matched;
}

// A record without an entry of its own counts when a table hanging from it
// has a matching record under it.
bool ChildMatches(RelatedFill* fill) {
    if (fill->childCount == 0) return true;
    for (uint16_t i = 0; i < fill->childCount; ++i) {
        RelatedFill* child = fill->children[i];
        // The parent record has just moved, so the child's walk has to begin again under it.
        FoundSetRestartRelated(child);
        if (FoundSetNextRelated(child, nullptr, nullptr) == 0) return true;
    }
    return false;
}

}  // namespace

void FoundSetRestartRelated(RelatedFill* fill) {
    fill->started = false;
    fill->looked = 0;
    fill->count = 0;
}

int FoundSetNextRelated(RelatedFill* fill, uint32_t* record, const uint8_t** data) {
    ViewBindServices& s = Services();
    BoundView* view = s.CurrentView();
    DocumentRecord* doc = view ? view->doc : nullptr;
    if (!fill || !fill->row || !doc) return 1;
    for (;;) {
        // The limit counts records looked at, not matches: after 50 looks the next step gives up
        // without moving the row.
        if (fill->limited && fill->looked >= kRelatedLookLimit) {
            fill->count = -1;
            return 1;
        }
        const int first = fill->started ? 0 : 1;
        fill->started = true;
        if (!s.RowMoveRelated(fill->row, fill->table, first)) return 1;
        ++fill->looked;
        const bool matches = fill->hasEntry ? MeetsFind(fill, doc) : ChildMatches(fill);
        if (!matches) continue;
        const uint32_t id = app::RecPosRecordId(fill->row, fill->table);
        if (fill->sortHandle) {
            uint32_t entries = 0;
            AppendSort(fill->sortHandle, &id, &entries);
        }
        s.SummaryAccumulate(fill->table, fill->row);
        ++fill->count;
        if (record) *record = id;
        if (data) *data = app::RecPosImage(doc, fill->row, fill->table);
        return 0;
    }
}

}  // namespace viewbind
