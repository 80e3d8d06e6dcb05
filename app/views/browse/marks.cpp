/*
 * Keeps the marked records as a list of owned row copies in the current view's BrowseState, made
 * by the first toggle and dropped by MarksClear. The mark-all flag turns the list's meaning round,
 * from the marked records to the exceptions, and the test, count and walk all read it that way.
 */
#include "marks.h"

#include "current_record.h"
#include "rec_navigation.h"

namespace browse {

namespace {

uint16_t MarkTable() { return BrowseMainTable(); }

// Rows are compared by their main table record id alone; a null row or a missing main table
// matches nothing.
bool SameRecord(const Row* a, const Row* b) {
    const uint16_t t = MarkTable();
    return t && a && b && app::RecPosRecordId(a, t) == app::RecPosRecordId(b, t);
}

MarkList* Marks() {
    BrowseState* b = CurrentBrowse();
    return b ? b->marks : nullptr;
}

}  // namespace

int MarkFind(const Row* record) {
    const MarkList* m = Marks();
    if (!m) return 0;
    for (size_t i = 0; i < m->entries.size(); ++i)
        if (SameRecord(m->entries[i], record)) return static_cast<int>(i + 1);
    return 0;
}

bool MarkIsMarked(const Row* record) {
    const MarkList* m = Marks();
    if (!m) return false;
    // A listed record gives true != false, marked, without mark-all, and true != true, not marked,
    // with it.
    return (MarkFind(record) != 0) != (m->markAll != 0);
}

int MarkToggleRecord(const Row* record, bool markAll, int panel) {
    BrowseState* b = CurrentBrowse();
    if (!b) return 0;
    if (!b->marks) {
        b->marks = new MarkList;
        b->marks->capacity = kMarkGrowth;
        b->marks->entrySize = static_cast<uint16_t>(app::RecPosSize(CurrentDocument(), 0));
        b->marks->panel = panel;
    }
    MarkList* m = b->marks;
    if (markAll) {
        m->markAll = 1;
        return 1;
    }
    // The list already exists here, so a refused first toggle leaves an empty one behind.
    if (!record || (panel == m->panel && SameRecord(record, CurrentRow()))) return 0;
    // In the list means marked without mark-all and an exception with it:
    // toggling either way is taking it out of or putting it into the list.
    if (const int at = MarkFind(record)) {
        // The list holds bare pointers, so the copy is freed before its entry goes.
        app::RecPosFree(m->entries[static_cast<size_t>(at - 1)]);
        m->entries.erase(m->entries.begin() + (at - 1));
        return 1;
    }
    if (m->entries.size() >= m->capacity) m->capacity = static_cast<uint16_t>(m->capacity + kMarkGrowth);
    Row* copy = app::RecPosDuplicateFor(CurrentDocument(), record);
    if (!copy) return 0;
    m->entries.push_back(copy);
    return 1;
}

int32_t MarkCount() {
    const MarkList* m = Marks();
    if (!m) return 0;
    const int32_t listed = static_cast<int32_t>(m->entries.size());
    if (!m->markAll) return listed;
    const int32_t found = BrowseFoundCount();
    // With 40 found and 3 exceptions the count is 37; an uncounted set stays -1 rather than going
    // further below zero.
    return found < 0 ? -1 : found - listed;
}

// Start with i = 0 and pass each result back in. Without mark-all i indexes the list; with it i
// only tells the first step from later ones, and the position lives in `record`, which the caller
// must leave untouched between calls.
int MarkNext(Row* record, int i) {
    const MarkList* m = Marks();
    if (!m || !record || i < 0) return 0;
    if (!m->markAll) {
        if (static_cast<size_t>(i) >= m->entries.size()) return 0;
        app::RecPosCopyFor(CurrentDocument(), record, m->entries[static_cast<size_t>(i)]);
        return i + 1;
    }
    const uint16_t main = MarkTable();
    bool ok = i == 0 ? app::RecMoveFirst(record, main) != 0 : app::RecMoveNext(record, main, 1) != 0;
    while (ok && MarkFind(record)) ok = app::RecMoveNext(record, main, 1) != 0;
    return ok ? i + 1 : 0;
}

bool MarksAny() {
    const MarkList* m = Marks();
    // Mark-all answers true without counting, even if the exceptions cover every found record.
    return m && (m->markAll || !m->entries.empty());
}

void MarksClear() {
    BrowseState* b = CurrentBrowse();
    if (!b || !b->marks) return;
    for (Row* r : b->marks->entries) app::RecPosFree(r);
    delete b->marks;
    b->marks = nullptr;
}

}  // namespace browse
