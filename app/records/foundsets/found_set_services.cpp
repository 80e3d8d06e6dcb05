#include "found_set_services.h"

#include "find_bind_services.h"
#include "find_record.h"
#include "found_set_binding.h"
#include "sort_services.h"
#include "find_run.h"
#include "find_services.h"
#include "layout/view_instance.h"
#include "neighbours.h"
#include "saved_row_set.h"
#include "schema.h"
#include "view_context.h"
#include "view_data_state.h"

namespace foundsets {

namespace {

// While the binder runs, the binding's words are its own: they are taken
// from the data state once, before it starts.
bool g_binding = false;

void SyncWords(ViewDataState* s, viewbind::DataStateWords* words) {
    words->foundSet = s->foundSet;
    words->mainTable = s->foundSet ? s->foundSet->mainTable : (s->mainTable == kNoTable ? 0 : s->mainTable);
    words->detailTable = s->detailTable;
}

// The find code's view: the words of the current view's data state.
class DataStateFindServices : public finds::FindServices {
public:
    bool CurrentView(finds::FindView* out) override {
        if (!finds::FindServices::CurrentView(out)) return false;
        ViewDataState* s = CurrentDataState();
        if (!s) return true;
        out->findModeFind = &s->findModeFind;
        out->appliedFind = &s->appliedFind;
        out->mainTable = s->mainTable == kNoTable ? 0 : s->mainTable;
        if (s->foundSet) {
            out->foundSetFind = &s->foundSet->findIndex;
            out->foundSetSort = &s->foundSet->sort;
        }
        if (s->previous) out->previousLayoutFind = &s->previous->findIndex;
        return true;
    }
    int FindRunForView(int find, int, int flags) override {
        return foundsets::FindRunForView(find, nullptr, flags, nullptr);
    }
    // Find mode is bit 0x04 of the current view's mode word.
    void SetFindMode(bool on) override {
        void* view = app::CurrentView().view;
        app::ViewsServices* views = app::Neighbour().views;
        if (!view) return;
        const uint32_t mode = views->ViewModeWord(view);
        views->ViewSetModeWord(view, on ? (mode | 0x04u) : (mode & ~0x04u));
    }
};

// The binding keeps the view's found set for the layout it leaves; the view
// shows, on the layout it moves to, the records of that layout's main table
// (the data state's now) that belong to the records of its row. Null when
// it has no row or the row's records have none: the layout shows its table.
FoundSet* ConvertKeptSet(FoundSet* kept) {
    ViewDataState* s = CurrentDataState();
    viewbind::DataStateWords* words = ViewBindWordsOf(s);
    app::ViewsServices* views = app::Neighbour().views;
    const Row* row = s && views ? views->ViewRowBuffer(s->view) : nullptr;
    if (!s || !kept || !row || !words || kept->mainTable == s->mainTable || s->mainTable == kNoTable) return nullptr;
    const uint16_t layoutMain = s->mainTable, detail = s->detailTable;
    // The row was read with the kept set's main table.
    ViewDataStateCreate(s->view, s->doc, kept->mainTable, 0);
    FoundSet* made = nullptr;
    HGLOBAL left = kept->layout ? static_cast<HGLOBAL>(kept->layout) : words->layout;
    FoundSetKeepRowForLayout(s, kept, row, layoutMain, left, &made);
    ViewDataStateCreate(s->view, s->doc, layoutMain, detail);
    return made;
}

// While the binder runs, `run` works on the found set the binding chose (a
// set kept for the previous layout that came back settles its state), and
// the binding then sees the found set the run left.
template <typename Run>
int OnBindingsSet(Run run) {
    ViewDataState* s = CurrentDataState();
    viewbind::DataStateWords* words = ViewBindWordsOf(s);
    if (!g_binding || !words) return run();
    if (words->foundSet != s->foundSet) ViewDataStateSetFoundSet(s, words->foundSet);
    PreviousLayoutSettleKept(s, nullptr);
    const int status = run();
    words->foundSet = s->foundSet;
    return status;
}

// The document code's view: its data-state words mirrored from the
// current view's data state.
class DataStateBindServices : public finds::FindBindServices {
public:
    viewbind::BoundView* CurrentView() override {
        ViewDataState* s = CurrentDataState();
        viewbind::DataStateWords* words = ViewBindWordsOf(s);
        if (!s || !s->doc || !words) return nullptr;
        // The found set's own main table: the binding compares it with the
        // main table of the layout shown now.
        if (!g_binding) SyncWords(s, words);
        view_ = viewbind::BoundView{};
        view_.doc = s->doc;
        view_.state = words;
        view_.layout = app::CurrentView().layoutHandle;
        // The view's own row: the binding keeps a copy for the layout it
        // leaves and puts it back when the view returns there.
        view_.row = app::Neighbour().views->ViewRowBuffer(s->view);
        // In find mode the view's current find is the one being edited:
        // its fields show the conditions typed into its matrix.
        finds::FindView f;
        if (finds::Services().CurrentView(&f) && f.findMode) {
            view_.findMode = true;
            view_.partCode = f.partCode;
            view_.partPosition = f.partPosition;
            if (f.layout) view_.layout = f.layout;
            if (f.findModeFind && *f.findModeFind != finds::kNoFind &&
                StoredFindAt(s->doc, *f.findModeFind, &view_.currentFind))
                view_.currentFindNumber = *f.findModeFind;
        }
        return &view_;
    }
    // A layout's main table is the table its body shows; a layout naming
    // no table of the document keeps the data state's main table.
    bool LayoutTablesOf(HGLOBAL layout, viewbind::LayoutTables* out) override {
        ViewDataState* s = CurrentDataState();
        if (!s || s->mainTable == kNoTable) return false;
        *out = viewbind::LayoutTables{};
        out->mainTable = s->mainTable;
        app::ViewsServices* views = app::Neighbour().views;
        const uint16_t shown = layout && views ? views->LayoutMainTable(layout) : 0;
        if (shown && s->doc && shown <= s->doc->tableCount && schema::DocGetTable(s->doc, shown))
            out->mainTable = shown;
        return true;
    }
    HGLOBAL FoundSetLayout(viewbind::FoundSet* set) override { return set ? static_cast<HGLOBAL>(set->layout) : nullptr; }
    int FoundSetSort(viewbind::FoundSet*) override { return 0; }
    int FoundSetFindNumber(viewbind::FoundSet* set) override { return set ? set->findIndex : 0; }
    void FoundSetFree(viewbind::FoundSet* set) override {
        ViewDataState* s = CurrentDataState();
        if (s && set) {
            PreviousLayoutSettleKept(s, set);
            if (s->foundSet == set) ViewDataStateSetFoundSet(s, nullptr);
        }
        foundsets::FoundSetFree(s ? s->doc : app::CurrentView().document, set);
    }
    FoundSet* FoundSetConvert(viewbind::FoundSet* kept, HGLOBAL) override { return ConvertKeptSet(kept); }
    // Runs asked for by the binding work on the found set it chose; the
    // binding then sees what they made.
    int FindRunForView(int find, int) override {
        return OnBindingsSet([find] { return foundsets::FindRunForView(find, nullptr, 0, nullptr); });
    }
    int ViewOpenFoundSet() override { return OnBindingsSet([] { return foundsets::ViewOpenFoundSet(); }); }

private:
    viewbind::BoundView view_;
};

// A view window's data state: made over the document's first table (the
// view's main table until its layout names another), released at its close.
void CreateViewDataState(const void* view, DocumentRecord* doc) {
    const TableRecord* first = doc && doc->tableCount && doc->tables ? doc->tables[0] : nullptr;
    ViewDataStateCreate(view, doc, first ? first->tableId : 0, 0);
}

void ReleaseViewDataState(const void* view) { ViewDataStateRelease(view); }

}  // namespace

int FoundSetBindPreparedView(void* view) {
    ViewDataState* s = CurrentDataState();
    FoundSet* before = s ? s->foundSet : nullptr;
    if (viewbind::DataStateWords* words = ViewBindWordsOf(s)) SyncWords(s, words);
    g_binding = true;
    const int result = viewbind::ViewBindPreparedView(view);
    g_binding = false;
    // The table the layout shows becomes the view's main table (its detail
    // table with it); the binding has left the other table's found set.
    if (viewbind::DataStateWords* words = ViewBindWordsOf(s);
        words && words->mainTable && s->mainTable != words->mainTable) {
        s->mainTable = words->mainTable;
        s->detailTable = words->detailTable ? words->detailTable : words->mainTable;
    }
    // The binding's choice becomes the view's found set, unless a run of
    // the view's own made one meanwhile.
    if (s && s->foundSet == before)
        if (viewbind::DataStateWords* words = ViewBindWordsOf(s); words && words->foundSet != s->foundSet)
            ViewDataStateSetFoundSet(s, words->foundSet);
    return result;
}

void InstallViewDataStates() {
    views::InstallViewDataStateServices(views::ViewDataStateServices{&CreateViewDataState, &ReleaseViewDataState});
}

void InstallFoundSetServices() {
    InstallViewDataStates();
    static DataStateFindServices find;
    static DataStateBindServices bind;
    finds::InstallServices(&find);
    viewbind::InstallServices(&bind);
    // The sort commands run their sorts through the view's found set.
    sorts::InstallFindRunner(&FindRunForView);
    // Open find results are settled before their tables close.
    schema::DocSetTableClosingHook(&FoundSetsSettleTable);
}

}  // namespace foundsets
