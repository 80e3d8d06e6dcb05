/*
 * Moves the edit from the current field to the next or previous object the user may enter, with
 * direction +1 for Tab and -1 for Shift+Tab. TabMove drives it: Walk searches the current page, a
 * repeating panel may step its row, SearchPages tries the pages further on, and last the view
 * steps to another record or asks for a new one. First and After hide from Walk whether the tab
 * chain or the plain object list is followed. Record moves and editing rules go through the
 * installed TabMoveServices, with fallbacks here except for stepping a panel row.
 */
#include "tab_moves.h"

#include "document_records.h"
#include "editability.h"
#include "editing.h"
#include "field_edit.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/view_pane.h"
#include "platform/win_user.h"
#include "rows.h"
#include "tab_chain.h"
#include "view_context.h"

namespace views {

namespace {


TabMoveServices& Services() {
    static TabMoveServices services;
    return services;
}


// Null for index 0, kTabOutside and anything at or past the capacity; the loops below take a null
// slot as the end of the order.
ObjSlot* TabSlot(uint16_t i) {
    LayoutRecord* l = ObjCurrentLayout();
    return l && l->current.objects && i && i < l->current.capacity && i != kTabOutside ? &l->current.objects[i] : nullptr;
}

bool FindMode() {
    const ViewInstance* v = ObjCurrentView();
    return v && (v->mode & kViewModeFind);
}

rows::Row* CurrentRow() {
    ViewInstance* v = ObjCurrentView();
    return v ? static_cast<rows::Row*>(v->recordState) : nullptr;
}

uint16_t MainTable() {
    const rows::ViewRowsSetup* setup = rows::RowsCurrentSetup();
    return setup ? setup->mainTable : 1;
}

bool ProgramFieldEditable(uint32_t fieldId) { return fields::FldCheckEditable(fieldId, CurrentRow(), false, false); }

// The first byte of the main table's row image holds the record state. A copied record counts as
// new too.
bool ProgramOnNewRecord() {
    DocumentRecord* doc = app::CurrentView().document;
    rows::Row* row = CurrentRow();
    if (!doc || !row) return false;
    const uint8_t* image = rows::RowImageAt(doc, row, MainTable());
    return image && (image[0] == rows::kStateNew || image[0] == rows::kStateCopied);
}

// The record moves commit the record first, as the navigation commands do.
bool ProgramStepRecord(int direction) {
    rows::Row* row = CurrentRow();
    if (!row) return false;
    uint16_t flags = 0;
    // Without an edit snapshot the commit is skipped. A failed commit returns false, so TabMove
    // puts the user back in the field on the same record.
    if (editing::EditSnapshotOf() && !editing::RowCommit(row, &flags)) return false;
    const int moved = rows::RowMoveTableRecord(row, MainTable(), direction > 0 ? rows::kMoveNext : rows::kMovePrev);
    // Any nonzero result repaints the pane, but just 1 is reported as a move.
    if (moved)
        if (HWND pane = ViewPaneOf(ObjCurrentView())) InvalidateRect(pane, nullptr, TRUE);
    return moved == 1;
}

bool Editable(uint32_t fieldId) {
    return Services().fieldEditable ? Services().fieldEditable(fieldId) : ProgramFieldEditable(fieldId);
}

uint32_t FieldIdOf(ObjSlot* s) {
    // Preset so that an object that leaves the value untouched reads as having no field, which
    // Qualifies rejects.
    uint32_t field = kNoFieldId;
    ObjSend(s, OM_GETFIELD, kOmQuery, reinterpret_cast<LPARAM>(&field));
    return field;
}

bool IsCalculated(uint32_t field) {
    const uint16_t t = FieldIdTable(field);
    return t == kTableCalculated || t == kTablePlacedCalc;
}

// Field id 0 differs from kNoFieldId: it skips the field rules and may be entered. In find mode
// calculated and refused fields pass too, and Walk deals with the refused ones.
bool Qualifies(ObjSlot* s, const PartRecord* panel, bool find) {
    const uint16_t code = s->part.code;
    if (!(code == kPartPanel || ((code & 0x100) && find))) return false;
    if (panel && s->part.part != panel) return false;
    const uint32_t field = FieldIdOf(s);
    if (field == kNoFieldId) return false;
    if (!find && field && (IsCalculated(field) || !Editable(field))) return false;
    return true;
}

// The order the moves follow: the tab chain, or, while the page has none
// (field objects do not join it when they are made, so a new form starts
// without one), the objects' list order, leaving out objects taken out of
// the tab order. The stored chain is not touched.
bool ListOrder() {
    LayoutRecord* l = ObjCurrentLayout();
    return l && l->current.tabFirst == 0;
}

// The layout must exist: Walk and TabOrderNoneEditable test it before calling.
uint16_t First(int direction) {
    LayoutRecord* l = ObjCurrentLayout();
    if (ListOrder()) return direction > 0 ? l->current.firstObject : l->current.lastObject;
    return static_cast<uint16_t>(direction > 0 ? l->current.tabFirst : l->current.tabLast);
}

uint16_t After(uint16_t i, int direction) {
    const ObjSlot* s = TabSlot(i);
    if (!s) return 0;
    if (ListOrder()) return direction > 0 ? s->next : s->previous;
    return direction > 0 ? s->tabNext : s->tabPrevious;
}

bool InOrder(const ObjSlot& s) { return !ListOrder() || ObjTabMarkClear(s); }

uint16_t Walk(uint16_t from, const PartRecord* panel, bool* refused, int direction) {
    if (refused) *refused = false;
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->current.objects) return 0;
    const bool find = FindMode();
    uint16_t i = from ? After(from, direction) : First(direction);
    // The guard ends the walk after kMaxPageObjects steps even if the links form a loop.
    for (int guard = 0; TabSlot(i) && guard < kMaxPageObjects; ++guard, i = After(i, direction)) {
        ObjSlot* s = TabSlot(i);
        if (!InOrder(*s) || !Qualifies(s, panel, find)) continue;
        const uint32_t field = FieldIdOf(s);
        if (find && field && !Editable(field)) {
            // Find mode may stop on a refused field and report it, but not when the whole order is
            // refused; then nothing is found.
            if (TabOrderNoneEditable()) return 0;
            if (refused) *refused = true;
        }
        return i;
    }
    return 0;
}

PartRecord* RepeatingPanelOf(uint16_t i) {
    ObjSlot* s = TabSlot(i);
    PartRecord* p = s ? s->part.part : nullptr;
    return p && (p->kind & kPartKindRepeated) ? p : nullptr;
}

void GotoPage(uint16_t page) {
    ViewInstance* v = ObjCurrentView();
    if (v) FormGotoPage(ViewPaneOf(v), page);
}

// The next qualifying object on the following pages (Shift+Tab: the
// preceding ones); back to the starting page when none has one.
uint16_t SearchPages(int direction) {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l || !(l->kind & kKindFormLike) || l->pageCount < 2) return 0;
    const uint16_t start = v->currentPage;
    // Walk sees just the current page, so each page is made current before it is searched. Tab
    // from page 2 of 4 tries 3 and 4, then returns to 2.
    for (int page = start + direction; page >= 1 && page <= l->pageCount; page += direction) {
        GotoPage(static_cast<uint16_t>(page));
        if (uint16_t found = Walk(0, nullptr, nullptr, direction)) return found;
    }
    // TabMove may still reopen the field it left, and that index belongs to the starting page.
    GotoPage(start);
    return 0;
}

// When the edit cannot begin, neither the macro nor the entered event follows.
void Activate(uint16_t i) {
    if (!ViewBeginFieldEdit(i, true)) return;
    ObjSlot* s = TabSlot(i);
    if (s && s->macros[0]) ObjSend(s, OM_RUNMACRO, 0);
    if (auto raise = InstalledPaneServices().raiseObjectEvent) raise(i, kEventFieldEntered, 0, 0, 0);
}

void TabMove(int direction) {
    ViewInstance* v = ObjCurrentView();
    LayoutRecord* l = ObjCurrentLayout();
    if (!v || !l || (v->mode & kViewModeGrid)) return;
    // Read before RefreshRecord, so the walk starts at the field the user was in whatever that
    // call does to fieldInEdit.
    const uint16_t from = v->fieldInEdit;
    if (!RefreshRecord()) return;
    uint16_t next = Walk(from, nullptr, nullptr, direction);
    // Leaving a row of a repeating panel: its next row first.
    if (PartRecord* panel = RepeatingPanelOf(from); panel && RepeatingPanelOf(next) != panel && Services().stepPanelRow &&
                                                     Services().stepPanelRow(panel, direction)) {
        // Starting from 0 finds the panel's first object in the new row, or its last for
        // Shift+Tab. If the panel has none, the object already found outside it stands.
        if (uint16_t inRow = Walk(0, panel, nullptr, direction)) next = inRow;
    }
    if (!next) next = SearchPages(direction);
    if (!next) {
        const bool isNew = Services().onNewRecord ? Services().onNewRecord() : ProgramOnNewRecord();
        // Shift+Tab on a new record does not come here; it steps to the previous record.
        if (direction > 0 && isNew) {
            if (HWND pane = ViewPaneOf(v)) SendMessageA(pane, WM_COMMAND, kCmdNewRecord, 0);
            return;
        }
        const bool moved = Services().stepRecord ? Services().stepRecord(direction) : ProgramStepRecord(direction);
        if (!moved) {
            // No record beyond: the user stays in the field.
            if (from) Activate(from);
            return;
        }
        // Tab enters the next record on its first page, Shift+Tab the previous one on its last.
        // The walk then covers that page alone, and no field opens if it has nothing to enter.
        if (l->pageCount > 1) GotoPage(direction > 0 ? 1 : l->pageCount);
        next = Walk(0, nullptr, nullptr, direction);
        if (!next) return;
    }
    Activate(next);
}

}  // namespace

// Replaces the whole set, so a member left null returns to its fallback. Without stepPanelRow, Tab
// leaves a repeating panel without trying its other rows.
void InstallTabMoveServices(const TabMoveServices& services) { Services() = services; }
const TabMoveServices& InstalledTabMoveServices() { return Services(); }

uint16_t FldNextInTabOrder(uint16_t from, const PartRecord* panel, bool* refused) { return Walk(from, panel, refused, 1); }
uint16_t FldPrevInTabOrder(uint16_t from, const PartRecord* panel, bool* refused) { return Walk(from, panel, refused, -1); }

// Also true without a layout or with an empty order. One object without a field, or with field id
// 0, makes it false. It follows the links itself because Walk calls it.
bool TabOrderNoneEditable() {
    LayoutRecord* l = ObjCurrentLayout();
    if (!l || !l->current.objects) return true;
    for (uint16_t i = First(1), guard = 0; TabSlot(i) && guard < kMaxPageObjects; i = After(i, 1), ++guard) {
        if (!InOrder(*TabSlot(i))) continue;
        const uint32_t field = FieldIdOf(TabSlot(i));
        if (field == kNoFieldId || field == 0 || Editable(field)) return false;
    }
    return true;
}

void ViewTabToNextField() { TabMove(1); }
void ViewTabToPrevField() { TabMove(-1); }

}  // namespace views
