#include "browse_queries.h"

#include "browse_state.h"
#include "current_record.h"
#include "command_queries.h"
#include "design/columns.h"
#include "design/mouse/format_painter.h"
#include "design/mouse/summary_commands.h"
#include "design/parts.h"
#include "design/selection.h"
#include "expr_types.h"
#include "fieldedit/tab_chain.h"
#include "find_record.h"
#include "found_set.h"
#include "layout/layouts.h"
#include "neighbours.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/layout_services.h"
#include "placed_fields.h"
#include "platform/win_user.h"
#include "rec_navigation.h"
#include "schema.h"
#include "view_context.h"
#include "view_data_state.h"
#include "view_field_picker.h"

namespace browse {

namespace {

const views::ViewInstance* AsView(const void* view) { return static_cast<const views::ViewInstance*>(view); }
const views::LayoutRecord* AsLayout(const void* layout) { return static_cast<const views::LayoutRecord*>(layout); }

// The queries name the current view's instance.
views::ObjSlot* FieldObject(const void* view) { return view == app::CurrentView().view ? FieldInEditSlot() : nullptr; }

// In design the selected objects answer, in list order, with the pointer
// to the view's record state as the message's argument; 0 when none does
// or nothing is selected.
uint32_t SelectionQuery(uint32_t id, const void* view) {
    auto* v = const_cast<views::ViewInstance*>(AsView(view));
    views::LayoutRecord* l = views::ObjCurrentLayout();
    if (!v || v != views::ObjCurrentView() || !(v->mode & views::kViewModeDesign) || !l || !l->current.objects)
        return 0;
    for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next) {
        views::ObjSlot& s = l->current.objects[i];
        if (!s.selected || !s.proc) continue;
        if (const auto answer = static_cast<uint32_t>(
                views::ObjSend(&s, views::OM_CMDENABLED, id, reinterpret_cast<LPARAM>(&v->recordState))))
            return answer;
    }
    return 0;
}

// The first selected object of the page's object array, 0 when none.
uint16_t FirstSelected(const void* layout) {
    const views::LayoutRecord* l = AsLayout(layout);
    if (!l || !l->current.objects) return 0;
    for (uint16_t i = 1; i < l->current.capacity; ++i) {
        const views::ObjSlot& s = l->current.objects[i];
        if (s.proc && s.selected) return i;
    }
    return 0;
}

class BrowseQueries : public app::CommandQueries {
public:
    uint32_t ObjQueryCommand(uint32_t id, const void* view) override {
        if (views::SelCount(views::ObjCurrentLayout()) > 0 && view && (AsView(view)->mode & views::kViewModeDesign))
            return SelectionQuery(id, view);
        if (views::ObjSlot* s = FieldObject(view)) return static_cast<uint32_t>(views::ObjSend(s, views::OM_CMDENABLED, id));
        return app::CommandQueries::ObjQueryCommand(id, view);
    }
    uint32_t CurrentFieldQuery(uint32_t id, const void* view) override {
        views::ObjSlot* s = FieldObject(view);
        return s ? static_cast<uint32_t>(views::ObjSend(s, views::OM_CMDENABLED, id)) : 0;
    }
    uint32_t EditObjectQuery(uint32_t id, const void* view) override { return CurrentFieldQuery(id, view); }
    bool HasCurrentFieldObject(const void* view) override { return FieldObject(view) != nullptr; }
    int FieldInEdit(const void* view) override { return view ? AsView(view)->fieldInEdit : 0; }
    int UndoKind(const void* view) override { return view ? AsView(view)->undoKind : 0; }
    // The page a multi-page form shows and how many it has (Next, Previous,
    // Add and Delete Page).
    int CurrentPage(const void* view) override {
        return view && AsView(view)->currentPage ? AsView(view)->currentPage : 1;
    }
    int PageCount(const void* layout) override {
        return layout && AsLayout(layout)->pageCount ? AsLayout(layout)->pageCount : 1;
    }
    bool EditWindowOpen(const void* view) override { return view && AsView(view)->editWindow; }
    bool CurrentFieldSortable(const void* view) override {
        const uint32_t field = FieldObject(view) ? FieldInEditBoundField() : 0;
        DocumentRecord* doc = app::CurrentView().document;
        const FieldRecord* f = field ? schema::FldGetById(doc, field) : nullptr;
        if (!f) return false;
        const uint32_t type = f->dataType & 0xFFFF;
        return type != kValueMemo && type != kValuePicture;
    }
    // The row a view keeps pending while it re-positions (not its current
    // row, which every view with records has).
    bool PendingRow(const void* view) override { return view && app::Neighbour().views->ViewSavedRow(view); }
    bool HasCurrentRecord(const void* view) override {
        const auto* row = view ? static_cast<const Row*>(AsView(view)->recordState) : nullptr;
        return row && !app::RecIsMainEmpty(row);
    }
    bool ObjAnySelectedInBody(const void* layout) override { return views::ObjAnySelectedInBody(AsLayout(layout)); }
    // The tab-order rows read the current page's objects.
    bool LayoutHasObjects(const void* layout) override {
        const views::LayoutRecord* l = AsLayout(layout);
        if (!l || !l->current.objects) return false;
        for (uint16_t i = 1; i < l->current.capacity; ++i)
            if (l->current.objects[i].proc) return true;
        return false;
    }
    int FirstSelectedType(const void* layout) override {
        const uint16_t i = FirstSelected(layout);
        return i ? static_cast<int>(views::ObjSend(&AsLayout(layout)->current.objects[i], views::OM_GETTYPE)) : 0;
    }
    bool FirstSelectedInTabOrder(const void* layout) override {
        const uint16_t i = FirstSelected(layout);
        return i && views::ObjIsInTabOrder(const_cast<views::LayoutRecord*>(AsLayout(layout)), i);
    }
    // The summary commands of reports: the body's bands and the selection's fields.
    int DataPartBands(const void* layout) override {
        const views::LayoutRecord* l = AsLayout(layout);
        return l && l->root ? l->root->bandCount : 0;
    }
    int ActivePartBands(const void* layout) override {
        const views::PartRef active = layout ? views::LayoutGetActivePart(AsLayout(layout)) : views::PartRef{};
        return active.part ? active.part->bandCount : 0;
    }
    bool SelectionSummarisable(const void* layout) override {
        return views::SelectionSummarisable(const_cast<views::LayoutRecord*>(AsLayout(layout)));
    }
    bool SelectionBreakable(const void* layout) override {
        return views::SelectionBreakable(const_cast<views::LayoutRecord*>(AsLayout(layout)));
    }
    bool ObjSelectionHasGroup(const void* layout) override { return views::ObjSelectionHasGroup(AsLayout(layout)); }
    bool ObjSelectionIsFieldsOnly(const void* layout) override {
        return views::SelAllTextOrFields(const_cast<views::LayoutRecord*>(AsLayout(layout)), 0) != 0;
    }
    // Of the body panel's kind word only the columnar bit (0x4000) is
    // answered: it offers Columnar Selection.
    uint32_t LayoutDataOptions(const void* layout) override {
        const views::LayoutRecord* l = AsLayout(layout);
        return l && l->root ? (l->root->kind & views::kPanelKindColumnar) : 0;
    }
    // Worksheet and crosstab layouts keep no parts of their own.
    bool ActivePartHasEntry(const void* layout) override {
        return layout && !(AsLayout(layout)->kind & views::kKindGrid) && AsLayout(layout)->activePart != 0;
    }
    // The first design-pane object is the format painter's style (the
    // second belongs to the grids, which keep no painter yet).
    bool DesignPaneObject(const void* view, int which) override {
        return which == 0 && view == app::CurrentView().view &&
               views::DesignPainterStyle(app::CurrentView().window, AsView(view)) != nullptr;
    }
    // Replace Field Contents needs a field of the main table placed on the
    // current layout.
    bool FldMarkUsedOnLayout(const void* layout) override {
        return layout && layout == app::CurrentView().layout && ::FldMarkUsedOnLayout() != 0;
    }
    // View > Field List is checked while the view's picker is shown.
    bool FieldListVisible(const void* view) override {
        if (!view) return false;
        HWND picker = app::ViewFieldPickerOf(view == app::CurrentView().view ? app::CurrentView().window
                                                                             : AsView(view)->pane);
        return picker && IsWindowVisible(picker);
    }
    bool IsCurrentViewNumber(DocumentRecord* document, uint32_t n) override {
        HGLOBAL layout = app::CurrentView().layoutHandle;
        return layout && views::DocLayoutAt(document, n) == layout;
    }
    // The stored find the current view's found set came from (Find Again
    // takes it back into find mode): its kind word, and whether it holds
    // its compiled conditions.
    int FoundSetFindKind(const void* view, bool* compiled) override {
        *compiled = false;
        if (!view || view != app::CurrentView().view) return -1;
        const foundsets::ViewDataState* s = foundsets::CurrentDataState();
        const uint16_t index = s && s->foundSet ? s->foundSet->findIndex : 0;
        const finds::FindRecord* find = index ? finds::FindAt(app::CurrentView().document, index) : nullptr;
        if (!find) return -1;
        *compiled = find->engineFind != nullptr;
        return find->kind;
    }
};

}  // namespace

void InstallBrowseCommandQueries() {
    static BrowseQueries queries;
    app::InstallCommandQueries(&queries);
}

}  // namespace browse
