// The field objects in the program: their procedure for type 13, the
// default form of a new view window and its current record.
#include "fields/view_form.h"

#include "app_state.h"
#include "design/mouse/design_mouse.h"
#include "document_records.h"
#include "field_info.h"
#include "fields/field_list_window.h"
#include "fields/field_objects.h"
#include "fields/layout_from_fields.h"
#include "layout/layouts.h"
#include "layout/view_instance.h"
#include "menu_maps.h"
#include "neighbours.h"
#include "pane/view_pane.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "rec_pos.h"
#include "trace.h"
#include "view_list.h"
#include "view_context.h"
#include "window/view_window.h"

namespace views {
namespace {

constexpr int kRowKindView = 0;
constexpr int kMoveFirst = 0;
constexpr int kAllRecords = 0;   // a find index of 0 runs no find

// A worksheet of the document's fields beside the default form, named
// uniquely. Without a worksheet builder nothing is added.
void AddDefaultWorksheet(DocumentRecord* doc, const char* title) {
    HGLOBAL sheet = LayoutCreate(doc, kKindWorksheet, nullptr, true);
    if (!sheet) return;
    if (LayoutBuildFromFields(sheet, kKindWorksheet, 0, nullptr, title) != 0) {
        LayoutFree(sheet);
        return;
    }
    if (auto* l = static_cast<LayoutRecord*>(GlobalLock(sheet))) {
        l->name[0] = '\0';
        LayoutMakeUniqueName(doc, kKindWorksheet, l->name);
        l->modified = 0;
        GlobalUnlock(sheet);
    }
    if (docsupport::DocAddLayout(doc, sheet) < 0) LayoutFree(sheet);
}

// The default form, and the worksheet beside it, are the document's own
// until the user changes them: they do not make the document count as
// changed.
HGLOBAL BuildDefaultForm(DocumentRecord* doc, const char* title) {
    // A document without fields (a new, empty one) keeps no view.
    schema::FieldInfo first{};
    if (!doc || !schema::FldNextForLayout(doc, 1, &first)) return nullptr;
    const uint32_t changed = doc->changedFlags;
    HGLOBAL layout = ViewCreateLayoutFromFields(doc, kKindForm, nullptr, title);
    if (auto* l = layout ? static_cast<LayoutRecord*>(GlobalLock(layout)) : nullptr) {
        l->modified = 0;
        GlobalUnlock(layout);
    }
    if (layout) AddDefaultWorksheet(doc, title);
    doc->changedFlags = changed;
    return layout;
}

uint16_t MainTable(const ViewInstance* v) {
    if (app::Neighbour().records)
        if (const uint16_t t = app::Neighbour().records->DataStateMainTable(v)) return t;
    const DocumentRecord* doc = v->document;
    return doc && doc->tableCount && doc->tables && doc->tables[0] ? doc->tables[0]->tableId : 0;
}

ViewDataStateServices& ChainedDataState() {
    static ViewDataStateServices chained;
    return chained;
}

// The view owns its current row whoever made it (here, or browsing
// prepared again after a switch): it goes with the view's data state.
void ReleaseViewRow(const void* view) {
    if (ChainedDataState().release) ChainedDataState().release(view);
    auto* v = const_cast<ViewInstance*>(static_cast<const ViewInstance*>(view));
    if (v && v->recordState) {
        app::RecPosFree(static_cast<app::RecPosBuffer*>(v->recordState));
        v->recordState = nullptr;
    }
}

// The view's row on the main table's first record.
void PrepareRecord(void* view) {
    auto* v = static_cast<ViewInstance*>(view);
    if (!v || v->recordState || !v->document || !app::Neighbour().records) return;
    const uint16_t table = MainTable(v);
    if (!table) return;
    // The document's row layout (laid out again, the same, by the opener).
    if (!v->document->scratchRow && !app::DocLayoutRecPosFor(v->document)) return;
    // The view's found set: all records of the main table.
    if (app::Neighbour().records->FindRunForView(kAllRecords, 0, 0, 0) != 0) return;
    app::RecPosBuffer* row = app::RecPosAllocFor(v->document, kRowKindView);
    if (!row) return;
    app::Neighbour().records->RowMoveTableRecord(row, table, kMoveFirst);
    v->recordState = row;
}

}  // namespace

int ViewFormSwitchMode(uint16_t mode) {
    auto* v = static_cast<ViewInstance*>(app::CurrentView().view);
    if (!v) return 0;
    v->mode = static_cast<uint16_t>((v->mode & ~(kViewModeDesign | kViewModeData | kViewModeFind)) | mode);
    if (v->pane) InvalidateRect(v->pane, nullptr, TRUE);
    else if (HWND pane = app::CurrentView().window) InvalidateRect(pane, nullptr, TRUE);
    return 1;
}

void InstallFieldObjectsInProgram() {
    InstallFieldObjects();
    InstallFieldListScripts();
    InstallViewFormServices(ViewFormServices{&BuildDefaultForm, &PrepareRecord});
    // A view's row goes after its data state.
    if (InstalledViewDataStateServices().release != &ReleaseViewRow) {
        ChainedDataState() = InstalledViewDataStateServices();
        InstallViewDataStateServices(ViewDataStateServices{ChainedDataState().create, &ReleaseViewRow});
    }
    // In design mode the surface selects, moves, sizes and draws objects.
    InstallDesignSurface();
    PaneServices s = InstalledPaneServices();
    if (!s.switchMode) s.switchMode = &ViewFormSwitchMode;
    s.showContextMenu = [](HWND, POINT screen) {
        if (app::TraceEnabled())
            app::Trace("context menu %d at %ld %ld", app::Neighbour().objects->ContextMenuResourceId(),
                       static_cast<long>(screen.x), static_cast<long>(screen.y));
        app::LayoutShowContextMenu(nullptr, screen);
    };
    InstallPaneServices(s);
}

}  // namespace views
