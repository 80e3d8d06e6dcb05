#include "other_windows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "browse_state.h"
#include "current_record.h"
#include "edit_snapshot.h"
#include "fieldedit/field_edit.h"
#include "found_set_remove.h"
#include "layout/view_instance.h"
#include "neighbours.h"
#include "qengine.h"
#include "rec_navigation.h"
#include "rec_pos.h"
#include "row_layout.h"
#include "rows.h"
#include "scroll_position.h"
#include "view_context.h"
#include "view_data_state.h"

namespace browse {

namespace {

using editing::RecordWrite;

constexpr uint16_t kNotBrowsing =
    views::kViewModeDesign | views::kViewModeFind | views::kViewModeGrid | views::kViewModePreview;

// Another view made the current one while it reads its rows again (the rows
// and browse code work on the current view); the writer's view comes back
// afterwards. Nothing is drawn meanwhile: the view's pane is invalidated.
class OtherViewCurrent {
public:
    OtherViewCurrent(HGLOBAL handle, views::ViewInstance* v) : saved_(app::CurrentView()), layout_(v->layout) {
        app::CurrentViewContext& c = app::CurrentView();
        c = app::CurrentViewContext{};
        // The instance names the document window; the pane inside it shows
        // the rows (none for a view without a window).
        c.window = v->pane ? views::ViewPaneOf(v) : nullptr;
        c.viewHandle = handle;
        c.view = v;
        c.layoutHandle = layout_;
        c.layout = layout_ ? GlobalLock(layout_) : nullptr;
        c.document = v->document;
    }
    ~OtherViewCurrent() {
        if (layout_) GlobalUnlock(layout_);
        app::CurrentView() = saved_;
    }
    OtherViewCurrent(const OtherViewCurrent&) = delete;
    OtherViewCurrent& operator=(const OtherViewCurrent&) = delete;

private:
    app::CurrentViewContext saved_;
    HGLOBAL layout_;
};

bool SameFile(TableRecord* a, TableRecord* b) {
    return a == b || (TableIsOpen(a) && TableIsOpen(b) && XIsSameTable(a->engineTable, b->engineTable) == 1);
}

// The tables of a document over the written table's file.
std::vector<uint16_t> TablesOverFile(DocumentRecord* doc, TableRecord* written) {
    std::vector<uint16_t> tables;
    for (uint16_t t = 1; doc && t <= doc->tableCount; ++t)
        if (SameFile(doc->tables[t - 1], written)) tables.push_back(t);
    return tables;
}

// The stored record an image shows (empty when none).
editing::RecordId ShownId(const TableRecord* t, const uint8_t* image) {
    return image && image[0] == rows::kStateLoaded
               ? editing::RecordIdOf(t, reinterpret_cast<const RecordBuffer*>(image + 1))
               : editing::RecordId();
}

// A deleted main record leaves the current view's cache and found set; when
// the row shows it, the row shows the next record (else the previous one,
// else none).
void LetDeletedGo(DocumentRecord* doc, Row* row, uint16_t main, const TableRecord* written, const uint8_t* image,
                  const editing::RecordId& id) {
    const TableRecord* t = doc->tables[main - 1];
    uint8_t* shown = rows::RowImageAt(doc, row, main);
    const bool showsIt = ShownId(t, shown) == id;
    Row* chosen = nullptr;
    if (showsIt && (chosen = app::RecPosDuplicateFor(doc, row)) != nullptr &&
        !app::RecMoveNextForPanel(chosen, BrowseBodyPanel())) {
        app::RecPosCopyFor(doc, chosen, row);
        if (!app::RecMovePrevInLayout(chosen)) {
            app::RecPosFree(chosen);
            chosen = nullptr;
        }
    }
    // The cache and the found set find the record by a row showing it.
    if (Row* gone = app::RecPosDuplicateFor(doc, row)) {
        uint8_t* g = rows::RowImageAt(doc, gone, main);
        if (g && (showsIt || t->recordImageSize == written->recordImageSize)) {
            if (!showsIt) std::memcpy(g, image, t->recordImageSize);
            g[0] = rows::kStateLoaded;
            rows::RowCacheRecordDeleted(gone, main);
            const foundsets::ViewDataState* state = foundsets::CurrentDataState();
            if (state && state->foundSet && state->foundSet->mainTable == main)
                foundsets::FoundSetRemoveMain(gone, state->foundSet);
        }
        app::RecPosFree(gone);
    }
    if (showsIt) {
        if (chosen) app::RecPosCopyFor(doc, row, chosen);
        else shown[0] = rows::kStateNone;
    }
    app::RecPosFree(chosen);
    if (BrowseState* b = CurrentBrowse()) b->pendingRecord = -1;
}

// Another document's known counts of the file's records follow an added or
// deleted record, as the writer's document's do.
void CountWritten(DocumentRecord* doc, const std::vector<uint16_t>& tables, RecordWrite what) {
    for (uint16_t t : tables) {
        int32_t& count = doc->tables[t - 1]->recordCount;
        if (what == RecordWrite::kAdded && count >= 0) ++count;
        if (what == RecordWrite::kDeleted && count > 0) --count;
    }
}

// The current view (another window's) shows what was written.
void ShowWritten(TableRecord* written, const uint8_t* image, RecordWrite what,
                 const std::vector<uint16_t>& tables) {
    views::ViewInstance* v = CurrentInstance();
    DocumentRecord* doc = CurrentDocument();
    Row* row = CurrentRow();
    if (!v || !doc || !row) return;
    HWND pane = app::CurrentView().window;
    if (pane) InvalidateRect(pane, nullptr, TRUE);
    // An edit of its own stays as typed: its commit compares with the file.
    if (editing::EditSnapshotOf()) return;
    const uint16_t main = BrowseMainTable();
    if (!main || main > doc->tableCount) return;
    const editing::RecordId id = ShownId(written, image);
    if (what == RecordWrite::kDeleted && std::find(tables.begin(), tables.end(), main) != tables.end())
        LetDeletedGo(doc, row, main, written, image, id);
    // The rows are read again, the cached records with them.
    ViewRedisplayRecords();
}

}  // namespace

void ShowWrittenRecordElsewhere(DocumentRecord* doc, uint16_t table, const uint8_t* image, RecordWrite what) {
    TableRecord* written = doc && table && table <= doc->tableCount ? doc->tables[table - 1] : nullptr;
    if (!written || !image) return;
    const HGLOBAL writer = app::CurrentView().viewHandle;
    std::vector<DocumentRecord*> counted;
    for (uint32_t n = 0; n < views::ViewInstanceCount(); ++n) {
        HGLOBAL handle = views::ViewInstanceAt(n);
        if (!handle || handle == writer) continue;
        auto* v = static_cast<views::ViewInstance*>(GlobalLock(handle));
        if (v && v->document && v->recordState && !(v->mode & kNotBrowsing)) {
            const std::vector<uint16_t> tables = TablesOverFile(v->document, written);
            if (!tables.empty()) {
                OtherViewCurrent current(handle, v);
                if (v->document != doc && std::find(counted.begin(), counted.end(), v->document) == counted.end()) {
                    CountWritten(v->document, tables, what);
                    counted.push_back(v->document);
                }
                ShowWritten(written, image, what, tables);
            }
        }
        if (handle) GlobalUnlock(handle);
    }
}

}  // namespace browse
