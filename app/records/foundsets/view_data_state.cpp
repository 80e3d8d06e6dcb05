/*
 * Keeps one data state per view in a map keyed by the view pointer and feeds the view's rows from
 * the state's found set. Creating a state attaches a row source that reads through the state on
 * each call, and a new found set needs the attachment made again. Release frees what the state
 * owns and drops the map entry, but during a fill it only notes the request, so a later call has
 * to finish it.
 */
#include "view_data_state.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "find_record.h"
#include "found_set_binding.h"
#include "joins.h"
#include "open_results.h"
#include "rec_pos.h"
#include "related_moves.h"
#include "rows.h"
#include "summary_map.h"
#include "summary_values.h"
#include "view_context.h"

namespace foundsets {

namespace {

// The found set as the rows read it: the main table's records in the
// order of its sort file.
class FoundSetRows : public rows::SortedRecords {
public:
    explicit FoundSetRows(ViewDataState* state) : state_(state) {}
    int32_t Count(uint16_t table) override {
        const FoundSetEntry* e = Readable() ? FoundSetEntryOf(state_->foundSet, table) : nullptr;
        return e && e->sortFile ? static_cast<int32_t>(e->count) : 0;
    }
    // Ordinals start at 1. The whole stored image goes into buffer_ first and only its leading
    // recordImageSize bytes reach the caller, whose buffer is sized for the record alone.
    int ReadSorted(uint16_t table, int32_t ordinal, uint8_t* image) override {
        if (!Readable()) return -1;
        const uint32_t size = FoundSetImageSize(state_->doc, table);
        if (size == 0 || ordinal < 1) return -1;
        buffer_.resize(size);
        if (const int status = FoundSetReadImage(state_->foundSet, table, static_cast<uint32_t>(ordinal),
                                                 buffer_.data()))
            return status;
        std::memcpy(image, buffer_.data(), state_->doc->tables[table - 1]->recordImageSize);
        return 0;
    }
    int ReadMore(uint16_t table) override { return Readable() ? FoundSetReadMore(state_->foundSet, table) : 0; }
    // A related table (and every table between it and the main table)
    // whose records the set holds moves through them.
    int SeekRelated(Row* row, uint16_t table, int mode) override {
        FoundSet* set = Readable() ? state_->foundSet : nullptr;
        // Follows the joins from the wanted table towards the main one, and each table on the way
        // must be held. With main table 1 and table 3 joined through 2, it checks 3, then 2, and
        // stops at 1. The guard ends a chain of joins that never reaches the main table.
        for (uint16_t t = table, guard = 0; set && t != set->mainTable; ++guard) {
            if (!FoundSetHoldsRelated(set, t) || guard > set->tableCount) return kNotHeld;
            t = joins::DocGetJoinEntry(state_->doc, set->mainTable, t);
        }
        if (!set) return kNotHeld;
        return RowSeekFoundSetTable(row, table, mode, 1, set);
    }

private:
    // A set marked to be made again holds images of other tables (a private
    // copy swapped in or out, tables compacted): read through the tables in
    // place they would not fit the buffers, so the view shows none of its
    // records until a run makes it again.
    bool Readable() const { return !(state_->flags & kStateRefresh); }

    ViewDataState* state_;
    std::vector<uint8_t> buffer_;
};

// The row source points at the state beside it, and callers keep pointers to the state and words,
// so a holder stays at one heap address until its release.
struct Holder {
    ViewDataState state;
    viewbind::DataStateWords words;
    std::unique_ptr<FoundSetRows> rows;
};

std::map<const void*, std::unique_ptr<Holder>>& States() {
    static std::map<const void*, std::unique_ptr<Holder>> states;
    return states;
}

void BindRows(Holder& h) {
    rows::ViewRowsSetup setup;
    setup.mainTable = h.state.mainTable == kNoTable ? 0 : h.state.mainTable;
    setup.detailTable = h.state.detailTable;
    // Only a set made for this main table orders the rows (a set of another
    // main table waits for the binding).
    FoundSet* set = h.state.foundSet;
    // Without an entry and a sort file for the main table the view gets no sorted source, and its
    // rows are attached without the found set's order.
    FoundSetEntry* main = set && set->mainTable == setup.mainTable ? FoundSetEntryOf(set, setup.mainTable) : nullptr;
    setup.sorted = main && main->sortFile ? h.rows.get() : nullptr;
    rows::RowsDetachView(h.state.view);
    rows::RowsAttachView(h.state.view, setup);
}

PrivateTablesFree& PrivateFree() {
    static PrivateTablesFree free = nullptr;
    return free;
}

// The private-tables hook runs first, while the state still has its document and found sets. The
// rows are detached before the caller destroys the holder, because the attached source lives in
// it.
void FreeAll(Holder& h) {
    ViewDataState* s = &h.state;
    if (s->privateTables && PrivateFree()) PrivateFree()(s);
    viewbind::ViewFreeFoundSetBinding(&h.words, s->doc);
    if (h.words.savedRow) app::RecPosFree(h.words.savedRow);
    h.words.savedRow = nullptr;
    PreviousLayoutFree(s);
    FoundSetFree(s->doc, s->secondary);
    s->secondary = nullptr;
    FoundSetFree(s->doc, s->foundSet);
    s->foundSet = nullptr;
    RecordTreeClear(&s->tree);
    delete s->summaryMaps;
    s->summaryMaps = nullptr;
    rows::RowsDetachView(s->view);
}

}  // namespace

// A second call for the same view keeps its found set and other contents but replaces document and
// tables. Main table 3 with detail 0 gives 3 for both; main 0 is stored as kNoTable, while a
// detail of 0 then stays 0.
ViewDataState* ViewDataStateCreate(const void* view, DocumentRecord* doc, uint16_t mainTable, uint16_t detailTable) {
    if (!view) return nullptr;
    auto& slot = States()[view];
    if (!slot) {
        slot = std::make_unique<Holder>();
        slot->rows = std::make_unique<FoundSetRows>(&slot->state);
    }
    slot->state.view = view;
    slot->state.doc = doc;
    slot->state.mainTable = mainTable ? mainTable : kNoTable;
    slot->state.detailTable = detailTable ? detailTable : mainTable;
    BindRows(*slot);
    return &slot->state;
}

void SetPrivateTablesFree(PrivateTablesFree free) { PrivateFree() = free; }

ViewDataState* ViewDataStateOf(const void* view) {
    auto it = States().find(view);
    return it == States().end() ? nullptr : &it->second->state;
}

ViewDataState* CurrentDataState() { return ViewDataStateOf(app::CurrentView().view); }

DocumentRecord* CurrentDataDocument() {
    ViewDataState* s = CurrentDataState();
    return s && s->doc ? s->doc : app::CurrentView().document;
}

// A view without a state counts as released, so repeating the call does no harm. False means the
// state is still alive and its pointers remain valid.
bool ViewDataStateRelease(const void* view) {
    auto it = States().find(view);
    if (it == States().end()) return true;
    ViewDataState* s = &it->second->state;
    if (s->flags & kStateFilling) {
        s->closeDeferred = true;
        return false;
    }
    // The freeing steps work on the holder's own state and words, so the entry can be erased only
    // afterwards.
    FreeAll(*it->second);
    States().erase(it);
    return true;
}

void FoundSetsSettleTable(TableHandle* table) {
    if (!table) return;
    for (auto& [view, holder] : States()) {
        ViewDataState* s = &holder->state;
        if (!s->doc) continue;
        // Only sets with results still open read from a table.
        for (FoundSet* set : {s->foundSet, s->secondary, s->previous ? s->previous->foundSet : nullptr})
            for (uint16_t t = 1; set && t <= set->tableCount; ++t)
                if (set->entries[t - 1].open && t <= s->doc->tableCount && s->doc->tables[t - 1] &&
                    s->doc->tables[t - 1]->engineTable == table)
                    FoundSetSettleOpen(set, t);
    }
}

void ViewResetRowCaches(ViewDataState* state) {
    if (!state) return;
    auto it = States().find(state->view);
    if (it != States().end()) BindRows(*it->second);
}

// The pointer is stored first because the rebinding reads it from the state. The replaced set is
// not freed here.
void ViewDataStateSetFoundSet(ViewDataState* state, FoundSet* set) {
    if (!state) return;
    state->foundSet = set;
    SumInvalidate(state);
    ViewResetRowCaches(state);
}

void PreviousLayoutFree(ViewDataState* s) {
    PreviousLayoutState* p = s ? s->previous : nullptr;
    if (!p) return;
    // A kept set belongs to the binding, and freeing it here would leave the binding with a
    // dangling pointer.
    if (!p->setKept) FoundSetFree(s->doc, p->foundSet);
    if (p->savedRow) app::RecPosFree(p->savedRow);
    RecordTreeClear(&p->tree);
    // Neither 0 nor kCurrentFind stands for a reference held by this state, so only other indexes
    // are released.
    if (p->findIndex && p->findIndex != finds::kCurrentFind && s->doc) finds::FindRelease(s->doc, p->findIndex);
    delete p;
    s->previous = nullptr;
}

// The words share the state's holder, so the pointer is good only until the view's state is
// released.
viewbind::DataStateWords* ViewBindWordsOf(ViewDataState* state) {
    auto it = state ? States().find(state->view) : States().end();
    return it == States().end() ? nullptr : &it->second->words;
}

uint16_t ViewGetMainTableId(const void* view) {
    const ViewDataState* s = ViewDataStateOf(view);
    return s && s->mainTable != kNoTable ? s->mainTable : 0;
}

}  // namespace foundsets
