/*
 * Answers the core's questions about views and layouts by reading their records, and passes on
 * what other code must do through hooks installed at run time. The hook tables start empty, so a
 * request without its hook gets a neutral answer or does nothing. The core reaches the single
 * Views object through the neighbours table once InstallViewsServices has entered it there. A
 * second object, put in front of the objects service already installed, takes object messages and
 * the context menu choice and leaves the rest to that service.
 */
#include "layout/views_services.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app_state.h"
#include "design/design_undo.h"
#include "design/selection.h"
#include "layout/context_menu_choice.h"
#include "document_records.h"
#include "layout/layout_objects.h"
#include "layout/layout_panels.h"
#include "layout/layouts.h"
#include "layout/units.h"
#include "layout/view_instance.h"
#include "model/view_records.h"
#include "neighbours.h"
#include "objects/obj_slots.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"
#include "view_field_picker.h"

namespace views {

namespace {

// Like the other hook holders below, this returns a reference to a static built on first use, so
// an installer can assign through it at any time. Until then each pointer is null, which is why
// callers test before calling.
BrowseViewHooks& Hooks() {
    static BrowseViewHooks hooks;
    return hooks;
}

PageTableHooks& PageHooks() {
    static PageTableHooks hooks;
    return hooks;
}

using PaneRefresher = void (*)(int pane);
PaneRefresher& Refresher() {
    static PaneRefresher refresher = nullptr;
    return refresher;
}

FrameModeHooks& ModeHooks() {
    static FrameModeHooks hooks;
    return hooks;
}

using RulersHook = void (*)(void* view, bool show);
RulersHook& Rulers() {
    static RulersHook hook = nullptr;
    return hook;
}

FormDialogHooks& FormDialogs() {
    static FormDialogHooks hooks;
    return hooks;
}

using ToolBarSyncHook = void (*)(uint32_t flags);
ToolBarSyncHook& ToolBarSync() {
    static ToolBarSyncHook hook = nullptr;
    return hook;
}

FrameToolBarHooks& ToolBarHooks() {
    static FrameToolBarHooks hooks;
    return hooks;
}

using PaletteGetter = HPALETTE (*)();
PaletteGetter& PaletteSource() {
    static PaletteGetter source = nullptr;
    return source;
}

// The picker of a view: the current view's sits on the current view
// window, another view's on its pane.
HWND ViewFieldPicker(const void* view) {
    // Null has to be turned away first: with no current view the context's view may be null as
    // well, and the comparison below would then match.
    if (!view) return nullptr;
    if (view == app::CurrentView().view) return app::ViewFieldPickerOf(app::CurrentView().window);
    return app::ViewFieldPickerOf(static_cast<const ViewInstance*>(view)->pane);
}

// Keeps no state of its own. A view or layout passed as a void pointer is taken to be a
// ViewInstance or LayoutRecord that the caller already has locked; the methods given a layout's
// HGLOBAL that read its record here lock and unlock it themselves.
class Views : public app::ViewsServices {
public:
    HGLOBAL ViewGetWindowState(HWND window) override { return views::ViewGetWindowState(window); }
    bool ViewDropListAttached(const void* view) override { return ViewFieldPicker(view) != nullptr; }
    // Views switching out of design hide the current view's picker (kept
    // for the next switch) and it is not shown again at the idle turn.
    void ViewHideFieldList() override {
        app::App().idle.fieldPicker = false;
        if (HWND picker = app::ViewFieldPickerOf(app::CurrentView().window)) ShowWindow(picker, SW_HIDE);
    }
    DocumentRecord* ViewDocument(const void* view) override { return view ? AsView(view)->document : nullptr; }
    HGLOBAL ViewLayoutHandle(const void* view) override { return view ? AsView(view)->layout : nullptr; }
    uint32_t ViewFlags(const void* view) override { return view ? AsView(view)->options : 0; }
    DocumentRecord* LayoutDocument(const void* layout) override {
        return layout ? AsLayout(layout)->document : nullptr;
    }
    void* DocumentViewList(DocumentRecord* d) override { return d ? d->viewList : nullptr; }
    // Walks the document's layouts and clears bit 0 of each one's modified word, leaving the other
    // bits alone. A layout that cannot be locked is passed over.
    void ClearViewsChanged(DocumentRecord* d) override {
        const uint32_t n = DocLayoutCount(d);
        for (uint32_t i = 0; i < n; ++i) {
            HGLOBAL h = DocLayoutAt(d, i);
            if (auto* l = static_cast<LayoutRecord*>(GlobalLock(h))) {
                l->modified &= ~0x1;
                GlobalUnlock(h);
            }
        }
    }
    uint32_t ViewModeWord(const void* view) override { return view ? AsView(view)->mode : 0; }
    // The view's undo record and the storage its window keeps for it.
    void ViewClearUndo(void* view) override {
        if (!view) return;
        const app::CurrentViewContext& c = app::CurrentView();
        auto* v = static_cast<ViewInstance*>(view);
        // For the current view the window comes from the current context, for any other view from
        // its own pane.
        ViewInstanceClearUndo(v, view == c.view ? c.window : v->pane);
    }
    // The selected objects of the current view's layout, in design only.
    int DesignSelectedCount() override {
        const app::CurrentViewContext& c = app::CurrentView();
        // The selection counts only in design mode; without a view or layout, or in another mode,
        // the answer is 0.
        if (!c.view || !c.layout || !(AsView(c.view)->mode & kViewModeDesign)) return 0;
        return SelCount(AsLayout(c.layout));
    }
    // With no dialog runner installed the answer is 0 and no window is opened.
    INT_PTR FormDialogRun(HWND window, HGLOBAL layout) override {
        return FormDialogs().run ? FormDialogs().run(window, layout) : 0;
    }
    bool ViewShownInDialog(const void* view) override {
        return view && (AsView(view)->dialogFlags & kViewInDialog) != 0;
    }
    void ViewCloseDialog(void* view) override {
        if (view && FormDialogs().close) FormDialogs().close(view);
    }
    void ViewShowRulers(void* view, bool show) override {
        if (Rulers()) Rulers()(view, show);
    }
    void ViewSyncToolbar(uint32_t flags) override {
        if (ToolBarSync()) ToolBarSync()(flags);
    }
    HPALETTE ProgramPalette() override { return PaletteSource() ? PaletteSource()() : nullptr; }
    uint32_t LayoutKindWord(const void* layout) override { return layout ? AsLayout(layout)->kind : 0; }
    // The layout's data byte is the second byte of its body panel's kind:
    // 0x40 there (kind 0x4000) marks a columnar layout, whose view takes the
    // columnar option when it shows it.
    uint8_t LayoutDataByte(const void* layout) override {
        const LayoutRecord* l = layout ? AsLayout(layout) : nullptr;
        return l && l->root ? static_cast<uint8_t>(l->root->kind >> 8) : 0;
    }
    uint32_t ViewOptionWord(const void* view) override { return view ? AsView(view)->options : 0; }
    void ViewSetOptionWord(void* view, uint32_t options) override {
        // The option word is 16 bits wide, so higher bits are dropped: 0x10001 is stored as
        // 0x0001. The mode word below is cut the same way.
        if (view) static_cast<ViewInstance*>(view)->options = static_cast<uint16_t>(options);
    }
    void ViewSetModeWord(void* view, uint32_t mode) override {
        if (view) static_cast<ViewInstance*>(view)->mode = static_cast<uint16_t>(mode);
    }

    // The current row is the instance's record state.
    app::RecPosBufferData* ViewRowBuffer(const void* view) override {
        return view ? static_cast<app::RecPosBufferData*>(AsView(view)->recordState) : nullptr;
    }
    // Only replaces the pointer; the row held before is neither freed nor told. ViewSetCurrentRow
    // hands the change to the browse code instead.
    void ViewSetRowBuffer(void* view, app::RecPosBufferData* row) override {
        if (view) static_cast<ViewInstance*>(view)->recordState = row;
    }
    void ViewSetCurrentRow(void* view, app::RecPosBufferData* row) override {
        if (Hooks().setCurrentRow) Hooks().setCurrentRow(view, row);
    }
    // Counts as refreshed when no hook is installed, so that a caller testing the result can go
    // on.
    bool ViewRefreshRecord(void* view) override { return !Hooks().refreshRecord || Hooks().refreshRecord(view); }
    bool ViewHasPendingEdit(const void* view) override {
        // Without a hook the instance's own record of a field in edit decides, and a null view has
        // no pending edit.
        return Hooks().hasPendingEdit ? Hooks().hasPendingEdit(view) : view && AsView(view)->fieldInEdit != 0;
    }
    int32_t ViewRecordNumber(const void* view) override {
        return Hooks().recordNumber ? Hooks().recordNumber(view) : 0;
    }
    void ViewSetRecordNumber(void* view, int32_t number) override {
        if (Hooks().setRecordNumber) Hooks().setRecordNumber(view, number);
    }
    void ViewShowRecord(void* view, const app::RecPosBufferData* row) override {
        if (Hooks().showRecord) Hooks().showRecord(view, row);
    }
    void ViewRepaintRows(void* view) override {
        if (Hooks().redrawRows) Hooks().redrawRows(view);
    }
    void ViewRedisplay(void* view) override {
        if (Hooks().redisplay) Hooks().redisplay(view);
    }
    // Uses the same hook as ViewBuildFirstPage, so both do the same work on the view.
    void ViewBuildPage(void* view) override {
        if (PageHooks().build) PageHooks().build(view);
    }
    void ViewFreePageCache(void* view) override {
        if (PageHooks().free) PageHooks().free(view);
    }
    app::FoundSetData* ViewFoundSet(const void* view) override {
        return Hooks().foundSet ? Hooks().foundSet(view) : nullptr;
    }
    // Geometry in layout units, as the instance keeps it: the core's scroll
    // step of 320 is the pane's point.
    POINT ViewScrollOrigin(const void* view) override {
        return view ? POINT{AsView(view)->origin[0], AsView(view)->origin[1]} : POINT{0, 0};
    }
    // The pane's thumbs show the origin in points, as the pane places them.
    void ViewSetScrollOrigin(void* view, POINT origin) override {
        // The origin is stored before any window is looked for, so a view without a live window
        // still keeps its new position. Nothing is clamped or repainted here; only the two thumbs
        // move.
        if (!view) return;
        auto* v = static_cast<ViewInstance*>(view);
        v->origin[0] = static_cast<int32_t>(origin.x);
        v->origin[1] = static_cast<int32_t>(origin.y);
        const app::CurrentViewContext& c = app::CurrentView();
        // The context's window is used only when it shows this very view; otherwise the thumbs of
        // the instance's own pane are set.
        HWND pane = c.view == view && c.window ? c.window : v->pane;
        if (!pane || !IsWindow(pane)) return;
        SetScrollPos(pane, SB_HORZ, PointsOf(v->origin[0]), TRUE);
        SetScrollPos(pane, SB_VERT, PointsOf(v->origin[1]), TRUE);
    }
    // A scale of 0 means none was set and reads as 16, which is 100 %. ViewSetScale refuses 0 and
    // negative values, so callers can divide by the result.
    int ViewScale(const void* view) override {
        return view && AsView(view)->scale ? static_cast<int>(AsView(view)->scale) : static_cast<int>(kScale100);
    }
    void ViewSetScale(void* view, int scale) override {
        if (view && scale > 0) static_cast<ViewInstance*>(view)->scale = static_cast<uint32_t>(scale);
    }
    // What the view scrolls over: the page up to its right and bottom edges.
    SIZE LayoutSize(const void* layout) override {
        if (!layout) return SIZE{0, 0};
        const LRect& page = AsLayout(layout)->page;
        // The left and top edges are not subtracted, because scrolling starts at 0: a page from
        // 100 to 5000 is 5000 wide here. An edge below 0 gives 0.
        return SIZE{std::max<int32_t>(0, page.right), std::max<int32_t>(0, page.bottom)};
    }
    const char* LayoutName(const void* layout) override { return layout ? AsLayout(layout)->name : ""; }
    const char* LayoutMenuName(const void* layout) override { return layout ? AsLayout(layout)->menuName : nullptr; }
    // The layout owns its menu name, which is allocated with malloc and released with free. A null
    // name removes it.
    void LayoutSetMenuName(void* layout, const char* name) override {
        if (!layout) return;
        auto* l = static_cast<LayoutRecord*>(layout);
        // The copy is made before the old text is freed, so the new name may even be the layout's
        // current one, and a failed allocation changes nothing.
        char* copy = name ? static_cast<char*>(std::malloc(std::strlen(name) + 1)) : nullptr;
        if (name && !copy) return;  // the old reference stays
        if (copy) std::strcpy(copy, name);
        std::free(l->menuName);
        l->menuName = copy;
    }
    void StatusRefreshPane(int pane) override {
        if (Refresher()) Refresher()(pane);
    }
    void StatusBarRebuild(uint32_t mode) override {
        if (ModeHooks().statusBar) ModeHooks().statusBar(mode);
    }
    void IconBarSetContext(uint32_t mode) override {
        if (ModeHooks().iconContext) ModeHooks().iconContext(mode);
    }
    void FrameShowFindToolBar(uint32_t mode) override {
        if (ModeHooks().findToolBar) ModeHooks().findToolBar(mode);
    }
    // Panels: the body is number 1, the body's repeating panels follow; a
    // repeating panel lists the table its code names.
    int LayoutBodyPanel(const void* layout) override {
        return layout && AsLayout(layout)->root ? kBodyPanelNumber : 0;
    }
    uint16_t PanelTable(const void* layout, int panel) override {
        // The main table is passed along, but it is 0 unless this layout is the one the current
        // view shows.
        return views::LayoutPanelTable(AsLayout(layout), panel, MainTableOf(layout));
    }
    bool LayoutHasRepeatingPanels(const void* layout) override {
        // Asks for the first repeating panel, counted from 0; if that is missing there are none.
        return views::LayoutRepeatingPanel(AsLayout(layout), 0) != nullptr;
    }
    int LayoutPanelOfTable(const void* layout, uint16_t table) override {
        return views::LayoutPanelOfTable(AsLayout(layout), table);
    }
    int RowMoveAlongPath(app::RecPosBufferData* row, uint16_t from, uint16_t to, int mode, int flags) override {
        // Without the hook the row does not move and the answer is 0; the two panel questions
        // below answer false in the same case.
        return Hooks().moveAlongPath ? Hooks().moveAlongPath(row, from, to, mode, flags) : 0;
    }
    bool PanelHasPath(const void* layout, int panel) override {
        return Hooks().panelHasPath && Hooks().panelHasPath(layout, panel);
    }
    bool PanelOrderedMove(app::RecPosBufferData* row, int panel, int mode, int* moved) override {
        return Hooks().panelOrderedMove && Hooks().panelOrderedMove(row, panel, mode, moved);
    }
    // Takes the table from the code of the layout's root part, so it works for layouts that no
    // view shows, unlike MainTableOf, which asks the current view's data state. No root gives 0.
    uint16_t LayoutMainTable(HGLOBAL layout) override {
        const auto* l = layout ? static_cast<const LayoutRecord*>(GlobalLock(layout)) : nullptr;
        const uint16_t table = l && l->root ? l->root->code : 0;
        if (layout) GlobalUnlock(layout);
        return table;
    }
    bool LayoutShowsJoinedTable(HGLOBAL layout, uint16_t table) override {
        const auto* l = layout ? static_cast<const LayoutRecord*>(GlobalLock(layout)) : nullptr;
        bool shows = false;
        // The layout's main table does not count as joined, so asking for it answers false without
        // a search.
        if (l && l->root && l->root->code != table) {
            // The panels below the root are searched first; the objects are asked for their fields
            // only when no panel matches. That second search covers the layout's current page
            // alone.
            shows = PanelBelowShows(l->root, table);
            struct Search {
                uint16_t table;
                bool found;
            } search{table, false};
            if (!shows)
                LayoutVisitFieldRefs(
                    l,
                    [](uint32_t, uint32_t field, void* user) {
                        // The visitor captures nothing, so its state travels through the user
                        // pointer. It cannot stop the walk either, so a match is kept by or-ing it
                        // with what was found before.
                        auto* s = static_cast<Search*>(user);
                        s->found = s->found || FieldIdTable(field) == s->table;
                    },
                    &search);
            shows = shows || search.found;
        }
        if (layout) GlobalUnlock(layout);
        return shows;
    }
    // The part tree and the bands of its panels as the records read them
    // (sizes in layout units, as every length the views answer).
    int LayoutPanels(HGLOBAL layout, std::vector<app::LayoutPanel>* panels) override {
        if (!panels) return 0;
        // Cleared before the layout is locked, so a null or unlockable layout leaves an empty list
        // and not the caller's old entries.
        panels->clear();
        const auto* l = layout ? static_cast<const LayoutRecord*>(GlobalLock(layout)) : nullptr;
        // The root is entered at depth 0, and each part comes before its children: a root with
        // parts A and B, where A holds C, gives root 0, A 1, C 2, B 1.
        if (l) AddPanels(l->root, 0, panels);
        if (layout) GlobalUnlock(layout);
        return static_cast<int>(panels->size());
    }
    uint32_t PartFlags(const void* part) override { return part ? AsPart(part)->kind : 0; }
    int PartBands(const void* part, std::vector<app::BandEntry>* bands) override {
        if (!bands) return 0;
        bands->clear();
        const PartRecord* p = part ? AsPart(part) : nullptr;
        // The bound by kMaxBands keeps a count larger than the table from reading past its end. A
        // null part fails the first test and gives an empty list.
        for (uint16_t i = 0; p && i < p->bandCount && i < kMaxBands; ++i) {
            const BandEntry& b = p->bands[i];
            bands->push_back(app::BandEntry{b.code, b.size, b.flags, b.breakValue});
        }
        return static_cast<int>(bands->size());
    }
    // A layout shown in the view's window from its first page.
    void ViewAttachLayoutRecord(void* view, HGLOBAL layout) override {
        auto* v = static_cast<ViewInstance*>(view);
        if (!v) return;
        // A null layout detaches the view from its layout, and the page still goes back to 1.
        v->layout = layout;
        v->currentPage = 1;
        if (auto* l = layout ? static_cast<LayoutRecord*>(GlobalLock(layout)) : nullptr) {
            // A layout without pages has nothing to select, so its current page data is left as it
            // is.
            if (l->pageCount >= 1) LayoutSelectPage(l, 1);
            GlobalUnlock(layout);
        }
    }
    void LayoutDeselectAll(void* layout) override { ObjDeselectAll(static_cast<LayoutRecord*>(layout)); }
    // The objects of the current page in their list's order.
    uint32_t LayoutObjectCount(const void* layout) override {
        uint32_t count = 0;
        // Answering false lets WalkPage go on to the end, so each object it reaches on the page is
        // counted once.
        WalkPage(layout, [&](uint16_t) {
            ++count;
            return false;
        });
        return count;
    }
    // The field each object of the current page is bound to, in the page's
    // object order (references inside texts are not visited).
    void LayoutVisitFieldRefs(const void* layout, FieldRefVisitor visit, void* user) override {
        if (!layout || !visit) return;
        // The const is cast away because ObjSend takes a changeable slot; the message sent here is
        // a query.
        auto* l = static_cast<LayoutRecord*>(const_cast<void*>(layout));
        uint32_t index = 0;
        WalkPage(layout, [&](uint16_t i) {
            ObjSlot* s = &l->current.objects[i];
            // A slot without a procedure cannot be asked, so it counts as unbound.
            const auto field = s->proc ? static_cast<uint32_t>(ObjSend(s, OM_GETFIELD, kOmQuery)) : 0;
            // Counted before the field is tested, so unbound objects take a number too and the
            // index fits LayoutObjectSlot. If the first object has no field and the second has
            // one, the visitor gets 2.
            ++index;
            if (field != 0 && field != kNoFieldId) visit(index, field, user);
            return false;
        });
    }
    app::ObjSlotData* LayoutObjectSlot(void* layout, uint32_t index) override {
        uint32_t k = 0;
        uint16_t found = 0;
        WalkPage(layout, [&](uint16_t i) {
            // The index starts at 1, as LayoutVisitFieldRefs hands it out. An index of 0 or one
            // past the last object matches nothing and gives null.
            if (++k != index) return false;
            found = i;
            return true;
        });
        // Slot number 0 ends the object chain and so can stand here for not found.
        return found ? &static_cast<LayoutRecord*>(layout)->current.objects[found] : nullptr;
    }
    uint16_t ObjTypeCode(const app::ObjSlotData* object) override {
        return static_cast<uint16_t>(ObjSend(const_cast<ObjSlot*>(object), OM_GETTYPE));
    }
    uint32_t LayoutObjectAt(HGLOBAL layout, uint32_t k) override { return views::LayoutObjectAt(layout, k); }
    uint32_t LayoutObjectNumber(HGLOBAL layout, uint32_t object) override {
        return views::LayoutObjectNumber(layout, object);
    }

private:
    // Visits the current page's object slots until `visit` answers true (the
    // bound keeps a damaged chain from looping).
    template <typename Visit>
    static void WalkPage(const void* layout, Visit visit) {
        // Callers need not test the layout or its object table: without either the visitor is not
        // called at all.
        if (!layout) return;
        const LayoutPageEntry& page = AsLayout(layout)->current;
        if (!page.objects) return;
        uint32_t steps = 0;
        // The chain ends at slot 0 or at a number outside the table. The next slot is read only
        // after the visitor returns, so a visitor that changes the link of its slot changes the
        // rest of the walk.
        for (uint16_t i = page.firstObject; i && i < page.capacity && steps++ < kMaxPageObjects;
             i = page.objects[i].next)
            if (visit(i)) return;
    }
    // The main table of the current view when it shows this layout.
    static uint16_t MainTableOf(const void* layout) {
        const app::CurrentViewContext& c = app::CurrentView();
        // The data state belongs to the current view, so its main table says nothing about a
        // layout that view does not show; 0 stands for unknown.
        if (!layout || c.layout != layout || !c.view || !app::Neighbour().records) return 0;
        return app::Neighbour().records->DataStateMainTable(c.view);
    }
    static bool PanelBelowShows(const PartRecord* p, uint16_t table) {
        // Tests each child and then everything below it, but not the part it was called with, so
        // the caller has to check the root itself. A null child ends its branch in the next call.
        for (uint16_t i = 0; p && i < p->childCount && i < kMaxChildPanels; ++i)
            if ((p->children[i] && p->children[i]->code == table) || PanelBelowShows(p->children[i], table)) return true;
        return false;
    }
    static void AddPanels(const PartRecord* p, int depth, std::vector<app::LayoutPanel>* out) {
        if (!p) return;
        out->push_back(app::LayoutPanel{p, depth});
        // Children are added right after their parent, one level deeper. The bound keeps the count
        // from leading past the child table.
        for (uint16_t i = 0; i < p->childCount && i < kMaxChildPanels; ++i) AddPanels(p->children[i], depth + 1, out);
    }
    static const PartRecord* AsPart(const void* p) { return static_cast<const PartRecord*>(p); }
    // Rounds to the nearest point of 320 units for the scroll thumbs: 1000 units give 1160 / 320 =
    // 3, and 1120 units, exactly 3.5 points, give 1280 / 320 = 4.
    static int PointsOf(int32_t units) { return (units + kUnitsPerPoint / 2) / kUnitsPerPoint; }
    static const ViewInstance* AsView(const void* v) { return static_cast<const ViewInstance*>(v); }
    static const LayoutRecord* AsLayout(const void* l) { return static_cast<const LayoutRecord*>(l); }
};

// Object messages of the core reach the object's own procedure and the
// context menu follows the current view and selection; the rest of the
// objects interface stays with the services installed before.
class ObjectMessages : public app::ForwardingObjectsServices {
public:
    // Sends straight to the object's own procedure, so the next service in the chain does not see
    // messages that come this way.
    intptr_t ObjProc(app::ObjSlotData* object, UINT message, WPARAM w, LPARAM l) override {
        return ObjSend(object, message, w, l);
    }
    int ContextMenuResourceId() override { return MenuIdForContext(ContextFactsOfCurrentView()); }
};

}  // namespace

void InstallObjectMessages() {
    static ObjectMessages messages;
    app::Neighbours n = app::Neighbour();
    // A second call must stop here: it would otherwise make the object its own next service, and a
    // forwarded call would come back to it without end.
    if (n.objects == &messages) return;
    // The earlier service is linked before the new table is installed, so forwarding has a target
    // from the first call on. The objects service to be kept must therefore be installed before
    // this runs.
    messages.next = n.objects;
    n.objects = &messages;
    app::InstallNeighbours(n);
}

// Copies the whole table, so an entry left null also removes a hook installed earlier. The
// caller's table need not outlive the call.
void InstallBrowseViewHooks(const BrowseViewHooks& hooks) { Hooks() = hooks; }

void InstallStatusPaneRefresher(void (*refresh)(int pane)) { Refresher() = refresh; }

void InstallFrameModeHooks(const FrameModeHooks& hooks) { ModeHooks() = hooks; }

void InstallProgramPaletteSource(HPALETTE (*source)()) { PaletteSource() = source; }

void InstallPageTableHooks(const PageTableHooks& hooks) { PageHooks() = hooks; }

// Reaches the page hook directly, without the neighbours table, so it works even before
// InstallViewsServices has run. Without a hook no page is built.
void ViewBuildFirstPage(void* view) {
    if (PageHooks().build) PageHooks().build(view);
}

void InstallViewsServices() {
    static Views views;
    // Starts from a copy of the present table and changes only the views entry, so the other
    // services stay installed. Calling it again enters the same object.
    app::Neighbours n = app::Neighbour();
    n.views = &views;
    app::InstallNeighbours(n);
}

void InstallFormDialogHooks(const FormDialogHooks& hooks) { FormDialogs() = hooks; }
void InstallViewRulersHook(void (*show)(void* view, bool show)) { Rulers() = show; }
void InstallViewToolBarSyncHook(void (*sync)(uint32_t flags)) { ToolBarSync() = sync; }
void InstallFrameToolBarHooks(const FrameToolBarHooks& hooks) { ToolBarHooks() = hooks; }
// Returns the live table, not a copy, so a later install shows through a reference kept from here.
// Entries not yet installed may be null and need a test before the call.
const FrameToolBarHooks& FrameToolBar() { return ToolBarHooks(); }

}  // namespace views
