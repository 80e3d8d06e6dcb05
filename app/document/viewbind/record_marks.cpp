/*
 * Keeps the marked records in a binary tree ordered by their key bytes, with a second chain
 * through the added ones. RecMarkRecord takes the bytes from the row, makes the view's set on
 * first use and marks the record; a mark that changed the set may also lower the found set's
 * count. The nodes live in the set's own segment and go with it.
 */
#include "record_marks.h"

#include <cstddef>
#include <cstring>

#include "qengine.h"
#include "rec_pos.h"
#include "schema.h"

namespace viewbind {
namespace {

// Returns the link rather than the node: it leads to the match, or is the null link where a new
// node belongs, so finding and inserting share one walk.
MarkNode** Slot(RecordMarkSet* set, const uint8_t* record) {
    MarkNode** at = &set->root;
    while (*at) {
        const int order = std::memcmp(record, (*at)->image, set->keySize);
        if (order == 0) break;
        at = order < 0 ? &(*at)->left : &(*at)->right;
    }
    return at;
}

// The chain has no back links, so the walk remembers the node before, which becomes the tail when
// the last node goes.
void UnlinkAdded(RecordMarkSet* set, MarkNode* node) {
    MarkNode* before = nullptr;
    for (MarkNode* n = set->addedHead; n; before = n, n = n->nextAdded) {
        if (n != node) continue;
        (before ? before->nextAdded : set->addedHead) = n->nextAdded;
        if (set->addedTail == n) set->addedTail = before;
        n->nextAdded = nullptr;
        return;
    }
}

}  // namespace

uint16_t RecSetCreate(RecordMarkSet** set, uint16_t keySize) {
    if (!*set) *set = new RecordMarkSet;
    RecordMarkSet* s = *set;
    // The key size is fixed together with the segment; later calls leave it alone, because
    // existing nodes were sized and ordered by it.
    if (!s->segment) {
        s->segment = AllocSubSeg(0, kMarkSegmentSize);
        s->keySize = keySize;
    }
    return s->segment;
}

MarkNode* RecSetFind(const RecordMarkSet* set, const uint8_t* record) {
    if (!set || !set->segment) return nullptr;
    return *Slot(const_cast<RecordMarkSet*>(set), record);
}

int RecSetMark(RecordMarkSet* set, const uint8_t* record, uint32_t recordId, uint8_t kind) {
    MarkNode** at = Slot(set, record);
    if (MarkNode* node = *at) {
        // Only added to changed alters a node; a repeated mark, or added after changed, reports 0.
        if (node->kind != kMarkAdded || kind != kMarkChanged) return 0;
        UnlinkAdded(set, node);
        node->kind = kMarkChanged;
        ++set->markedCount;
        return 1;
    }
    auto* node = static_cast<MarkNode*>(
        SubAlloc(schema::kZeroFill, static_cast<uint32_t>(offsetof(MarkNode, image) + set->keySize + 1), set->segment));
    if (!node) return -1;
    node->kind = kind;
    node->recordId = recordId;
    std::memcpy(node->image, record, set->keySize);
    if (kind == kMarkAdded) {
        (set->addedTail ? set->addedTail->nextAdded : set->addedHead) = node;
        set->addedTail = node;
    } else {
        ++set->markedCount;
    }
    *at = node;
    return 1;
}

void RecSetFree(RecordMarkSet* set) {
    if (!set) return;
    if (set->segment) DisposeSubSeg(set->segment);
    delete set;
}

int RecMarkRecord(Row* row, uint16_t table, uint8_t kind) {
    BoundView* view = Services().CurrentView();
    if (!view || !view->state || !row) return 0;
    const TableRecord* t = schema::DocGetTable(view->doc, table);
    const uint8_t* image = t ? app::RecPosImage(view->doc, row, table) : nullptr;
    if (!image || t->recordImageSize < 2) return 0;
    // The status byte stays out of the key: a 9-byte image gives the 8 bytes from image + 1.
    if (!RecSetCreate(&view->state->marks, static_cast<uint16_t>(t->recordImageSize - 1))) return 0;
    const int changed = RecSetMark(view->state->marks, image + 1, app::RecPosRecordId(row, table), kind);
    if (changed < 0) return 0;
    // A found set of a stored find with a formula counts the records that
    // still meet it; a newly marked one may not.
    FoundSet* found = view->state->foundSet;
    StoredFind find;
    const int number = found ? Services().FoundSetFindNumber(found) : 0;
    if (changed > 0 && number > 0 && Services().StoredFindAt(view->doc, number, &find) &&
        (find.formula || find.formulaText))
        Services().FoundSetDecreaseCount(found);
    return 1;
}

}  // namespace viewbind
