/*
 * Works out which thing in the active document window the property panel describes, and routes
 * reads, choice lists and sets to the handlers for it. PbxTrackSelection writes the answer into
 * the single Tracked record behind Target(), and the three dispatches read that record after
 * TargetValid has checked it against the current view. They choose first by target kind and then,
 * for a single object, by object type through FamilyOf. InstallTarget hands these dispatches to
 * the binding, and the writers near the end put texts and choice lists into the caller's buffer.
 * Tracking has to run before a request can reach an object.
 */
#include "pbx_target.h"

#include <algorithm>
#include <cstring>

#include "app_state.h"
#include "neighbours.h"
#include "design/parts.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_binding.h"
#include "pbx_button.h"
#include "pbx_check_box.h"
#include "pbx_field.h"
#include "pbx_part.h"
#include "pbx_table_object.h"
#include "pbx_view.h"
#include "pbx_text.h"
#include "trace.h"
#include "view_context.h"

namespace pbx {

using namespace views;

namespace {

constexpr UINT kOmSelectedFlags = 92;
constexpr UINT kCmdEditInBrowse = 5056;
constexpr UINT kCmdPropbox = 1540;
constexpr WPARAM kInvalidateContents = 256;

HWND MdiActiveChild() {
    HWND client = app::App().mdiClient;
    return client ? reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

// Returns a reference to the stored pointer, not a copy, so that SetDocumentWindowSource can
// assign through it.
HWND (*&WindowSource())() {
    static HWND (*source)() = &MdiActiveChild;
    return source;
}

ViewInstance* LockedInstance(HGLOBAL state) { return state ? static_cast<ViewInstance*>(GlobalLock(state)) : nullptr; }
// Takes the pointer LockedInstance returned: a failed lock gives null and is not unlocked, which
// keeps the lock count balanced.
void UnlockInstance(HGLOBAL state, ViewInstance* v) {
    if (v) GlobalUnlock(state);
}

// The browse-mode exception: the field object being edited accepts values
// when it answers command 5056.
bool BrowseException(const Tracked& t, ViewInstance* view) {
    if (!(t.mode & kViewModeData) || t.kind != kTargetFieldInEdit || !t.index) return false;
    // TargetValid has put the index through SlotHolds before it asks for this exception, so the
    // slot lookup works on a checked index.
    ObjSlot* slot = ObjCurrentSlot(t.index);
    return slot && slot->proc &&
           ObjSend(slot, OM_CMDENABLED, kCmdEditInBrowse, reinterpret_cast<LPARAM>(view ? view->recordState : nullptr));
}

// Index 0 means no object, because it also ends the page's object chain, and the capacity is
// exclusive. A slot counts as occupied when it has a procedure, since messages are sent through
// it.
bool SlotHolds(uint16_t index) {
    LayoutRecord* l = CurrentLayoutRecord();
    if (!l || index == 0 || index >= l->current.capacity || !l->current.objects) return false;
    return l->current.objects[index].proc != nullptr;
}

uint16_t TypeOf(ObjSlot* slot) { return static_cast<uint16_t>(ObjSend(slot, OM_GETTYPE)); }

bool IsShape(uint16_t type) {
    return type == kObjRect || type == kObjEllipse || type == kObjRoundRect || type == kObjLine ||
           type == kObjPicture || type == kObjOle || type == kObjOleControl;
}

// The family handlers of one object type. Types whose own family is not
// offered yet answer through the common family.
struct Family {
    // Any of the three may be null for a type without a family, so callers test the pointer before
    // calling it.
    Handler get, set, choices;
};
// Check boxes answer their own properties and hand the others to the
// field objects' family.
int CheckBoxGet(Request& r) {
    // A negative result means the id is not one of the check box's own, and only then is the field
    // family asked.
    if (PbxGetCheckBoxProperty(r) >= 0) return 0;
    PbxGetFieldProperty(r);
    // Runs after the field getter has handled the same id, so the check box's panel answer is
    // written last.
    if (r.record->id == kPropPanelCode) PbxAnswerCheckBoxPanel(r);
    return 0;
}
int CheckBoxSet(Request& r) {
    // A result of 0 or more is passed on unchanged, because PbxSetProperty treats 0 and 1
    // differently.
    const int result = PbxSetCheckBoxProperty(r);
    return result < 0 ? PbxSetFieldProperty(r) : result;
}
int CheckBoxChoices(Request& r) { return PbxCheckBoxChoices(r) < 0 ? PbxFieldChoices(r) : 0; }
// Picture-plus fields and buttons likewise: their own ids first, their
// panel after the field panel query.
int PictureGet(Request& r) {
    if (PbxGetPictureFieldProperty(r) >= 0) return 0;
    PbxGetFieldProperty(r);
    if (r.record->id == kPropPanelCode) PbxAnswerPicturePanel(r);
    return 0;
}
int PictureSet(Request& r) {
    const int result = PbxSetPictureFieldProperty(r);
    return result < 0 ? PbxSetFieldProperty(r) : result;
}
int PictureChoices(Request& r) { return PbxPictureFieldChoices(r) < 0 ? PbxFieldChoices(r) : 0; }
int ButtonGet(Request& r) {
    if (PbxGetButtonProperty(r) >= 0) return 0;
    PbxGetFieldProperty(r);
    if (r.record->id == kPropPanelCode) PbxAnswerButtonPanel(r);
    return 0;
}
int ButtonSet(Request& r) {
    const int result = PbxSetButtonProperty(r);
    return result < 0 ? PbxSetFieldProperty(r) : result;
}
int ButtonChoices(Request& r) { return PbxButtonChoices(r) < 0 ? PbxFieldChoices(r) : 0; }
// Declared early because FamilyOf takes its address, while its body needs ViewGet, which comes
// further down.
int TableGet(Request& r);
Family FamilyOf(uint16_t type) {
    switch (type) {
    case kObjText: return {&PbxGetTextProperty, &PbxSetTextProperty, &PbxTextChoices};
    case kObjField: return {&PbxGetFieldProperty, &PbxSetFieldProperty, &PbxFieldChoices};
    case kObjCheckBox: return {&CheckBoxGet, &CheckBoxSet, &CheckBoxChoices};
    case kObjPictPlus: return {&PictureGet, &PictureSet, &PictureChoices};
    case kObjButton: return {&ButtonGet, &ButtonSet, &ButtonChoices};
    case kObjTable: return {&TableGet, &PbxSetTableProperty, &PbxTableChoices};
    default:
        if (IsShape(type)) return {&CommonGet, &CommonSet, &CommonChoices};
        // For such a type, a chart for instance, a read or choice request leaves the record as it
        // came, and a set is refused.
        return {nullptr, nullptr, nullptr};
    }
}

// Worksheets and crosstabs have one panel for design mode and another for the other modes: a
// worksheet gives 104 with the design bit set and 105 without it. 0 means the kind has no panel.
int ViewPanelCode(const LayoutRecord* l, uint16_t mode) {
    switch (l->kind & kLayoutKindMask) {
    case kKindForm: return 100;
    case kKindReport: return 101;
    case kKindLabels: return 102;
    case kKindFormLetter: return 103;
    case kKindChart: return 106;
    case kKindEnvelope: return 107;
    case kKindWorksheet: return (mode & kViewModeDesign) ? 104 : 105;
    case kKindCrosstab: return (mode & kViewModeDesign) ? 110 : 111;
    default: return 0;
    }
}

// The view target: its panel code by the layout's kind; the other
// properties through the common view getter.
int ViewGet(Request& r) {
    LayoutRecord* l = CurrentLayoutRecord();
    if (r.record->id == kPropPanelCode && l) {
        const int code = ViewPanelCode(l, Target().mode);
        // With no panel for this kind the record stays untouched; PbxGetValue drops the result, so
        // the 1 matters only to a direct caller.
        if (!code) return 1;
        r.record->value = code;
        r.record->state = r.reply = kQruiValue;
        return 0;
    }
    switch (l ? l->kind & kLayoutKindMask : 0) {
    case kKindForm: return PbxGetFormProperty(r);
    case kKindReport: return PbxGetReportProperty(r);
    case kKindWorksheet: case kKindCrosstab: return PbxGetGridViewProperty(r);
    default: return PbxGetLayoutProperty(r);
    }
}

// The view's own kind takes its properties first.
int ViewSet(Request& r) {
    // Labels have a setter of their own here, although ViewGet reads them through the general
    // layout getter.
    LayoutRecord* l = CurrentLayoutRecord();
    switch (l ? l->kind & kLayoutKindMask : 0) {
    case kKindForm: return PbxSetFormProperty(r);
    case kKindReport: return PbxSetReportProperty(r);
    case kKindLabels: return PbxSetLabelProperty(r);
    case kKindWorksheet: case kKindCrosstab: return PbxSetGridViewProperty(r);
    default: return PbxSetViewProperty(r);
    }
}

// A table object whose grid as a whole is chosen shows the view's panel.
int TableGet(Request& r) {
    if (r.record->id == kPropPanelCode && !PbxTableAnswersItself()) return ViewGet(r);
    return PbxGetTableProperty(r);
}

// What a set left the target object with, for the program's trace.
void TraceTarget(uint16_t id) {
    if (!app::TraceEnabled()) return;
    // Only a single selected object is traced; sets on several objects, groups, parts or the view
    // leave no line.
    ObjSlot* slot = Target().kind == kTargetObject ? TargetSlot() : nullptr;
    if (!slot) return;
    app::Trace("propbox set %u object %ld %ld %ld %ld fill %08x", static_cast<unsigned>(id),
               static_cast<long>(slot->rect.left), static_cast<long>(slot->rect.top),
               static_cast<long>(slot->rect.right), static_cast<long>(slot->rect.bottom),
               static_cast<unsigned>(slot->style.fillColour));
}

void MarkChanged() {
    LayoutMarkChanged(CurrentLayoutRecord());
    // The icon bar is not updated here; the flag leaves that to idle processing.
    app::App().idle.iconBarContext = true;
}

}  // namespace

Tracked& Target() {
    // There is one record for the whole program. A reference kept across a handler call therefore
    // shows whatever tracking has written in the meantime.
    static Tracked t;
    return t;
}

// Passing null puts the MDI lookup back.
void SetDocumentWindowSource(HWND (*source)()) { WindowSource() = source ? source : &MdiActiveChild; }

LayoutRecord* CurrentLayoutRecord() { return static_cast<LayoutRecord*>(app::CurrentView().layout); }
ViewInstance* CurrentViewInstance() { return static_cast<ViewInstance*>(app::CurrentView().view); }

ObjSlot* TargetSlot() {
    const Tracked& t = Target();
    // For the other kinds the index is not a slot number: it is a count for several objects, a
    // part for a part and 0 for the view.
    if (t.kind != kTargetObject && t.kind != kTargetGroup && t.kind != kTargetFieldInEdit) return nullptr;
    return SlotHolds(t.index) ? ObjCurrentSlot(t.index) : nullptr;
}

void RaiseRefresh() {
    Binding& b = Bound();
    // An open state of 1 becomes 2, and a second call makes it 4. Zero or a negative state is left
    // alone, so a value set while the panel is not open raises nothing.
    if (b.openState > 0) b.openState *= 2;
}

// Compares the remembered target with the present one from the outside in: window, state, mode,
// layout, kind, index, flags. A difference at one level clears the levels below it, so an old
// index is never kept with a new layout or kind. The differences are gathered in one flag, and the
// panel is refreshed at most once, at the end.
void PbxTrackSelection(int force, int noSnapshot) {
    (void)noSnapshot;  // the undo snapshot comes with the design surface's undo
    Tracked& t = Target();
    bool changed = false;
    t.layout = CurrentLayoutRecord();
    HWND window = WindowSource()();
    if (window != t.window) {
        // The new value is built before it is assigned, so the layout stored just above survives
        // while the other fields are reset.
        t = Tracked{window, nullptr, 0, nullptr, 0, 0, 0, t.layout};
        changed = true;
    }
    HGLOBAL state = window ? app::Neighbour().views->ViewGetWindowState(window) : nullptr;
    if (state != t.state) {
        t.state = state;
        t.mode = 0, t.layoutHandle = nullptr, t.kind = 0, t.index = 0, t.flags = 0;
        changed = true;
    }
    HWND previousCurrent = nullptr;
    bool madeCurrent = false;
    if (ViewInstance* v = LockedInstance(state)) {
        // Mode and layout handle are copied out while the block is locked; the instance pointer
        // must not be used after the unlock.
        const uint16_t mode = v->mode;
        HGLOBAL layoutHandle = v->layout;
        UnlockInstance(state, v);
        // The selection is read through the current view, so a tracked window that is not current
        // is made current for the time being. The earlier window is remembered and put back at the
        // end.
        if (layoutHandle && app::CurrentView().window != window) {
            previousCurrent = app::CurrentView().window;
            app::ViewMakeCurrent(window);
            madeCurrent = true;
        }
        if (mode != t.mode) {
            t.mode = mode;
            t.layoutHandle = nullptr, t.kind = 0, t.index = 0, t.flags = 0;
            changed = true;
        }
        if (layoutHandle != t.layoutHandle) {
            t.layoutHandle = layoutHandle;
            t.kind = 0, t.index = 0, t.flags = 0;
            changed = true;
        }
    }
    uint16_t kind = kTargetNone, index = 0;
    uint32_t flags = 0;
    LayoutRecord* l = CurrentLayoutRecord();
    ViewInstance* view = CurrentViewInstance();
    if (t.layoutHandle && l) {
        LayoutPageEntry& page = l->current;
        int selected = 0;
        uint16_t firstSelected = 0, bodyField = 0;
        int bodyFields = 0;
        bool allInBody = true;
        // The chain ends at index 0. The capacity test stops a link that points outside the table,
        // and the counter stops a chain that loops back on itself.
        for (uint16_t i = page.objects ? page.firstObject : 0, n = 0; i && i < page.capacity && n++ < kMaxPageObjects;
             i = page.objects[i].next) {
            ObjSlot& s = page.objects[i];
            // A selection mark on a slot without a procedure does not count.
            if (!s.selected || !s.proc) continue;
            if (!firstSelected) firstSelected = i;
            ++selected;
            const bool inBody = s.part.code == kPartPanel;
            // An object outside the body does not spoil the test if it carries this part flag.
            if (!inBody && !(s.partFlags & 0x80)) allInBody = false;
            if (inBody && TypeOf(&s) == kObjField) ++bodyFields, bodyField = i;
        }
        uint16_t targetObject = 0;
        if (selected > 0) {
            // With the placement list option on, a selection that holds exactly one body field
            // stands for that field. A field and a text object both in the body give two selected
            // but one body field, so the field is the target; two fields there give the
            // several-objects target.
            if (view && (view->options & kViewOptPlacementList) && allInBody && bodyFields == 1) targetObject = bodyField;
            else if (selected == 1) targetObject = firstSelected;
            if (!targetObject) {
                kind = kTargetSeveral;
                // The index holds the number selected here, so going from 2 to 3 objects registers
                // as a change.
                index = static_cast<uint16_t>(selected);
            } else {
                ObjSlot& s = page.objects[targetObject];
                index = targetObject;
                if (!s.proc) kind = kTargetView, index = 0;
                else if (TypeOf(&s) == kObjGroup) kind = kTargetGroup;
                else {
                    kind = kTargetObject;
                    // Asked only of a single object. A different answer refreshes the panel even
                    // though kind and index are the same.
                    flags = static_cast<uint32_t>(ObjSend(&s, kOmSelectedFlags, kOmQuery));
                }
            }
        } else if (l->activePart) {
            // Selected objects come before an active part, a part before a field in edit, and the
            // view is what remains.
            kind = kTargetPart;
            index = l->activePart;
        } else if (view && view->fieldInEdit && view->editWindow) {
            kind = kTargetFieldInEdit;
            index = view->fieldInEdit;
        } else {
            kind = kTargetView;
        }
    }
    if (kind != t.kind) {
        t.kind = kind;
        // Clearing these makes the two comparisons below measure against 0 rather than against the
        // values of the old kind.
        t.index = 0, t.flags = 0;
        changed = true;
    }
    if (index != t.index) {
        t.index = index;
        t.flags = 0;
        changed = true;
    }
    if (flags != t.flags) {
        t.flags = flags;
        changed = true;
    }
    if (force || changed) PbxRefresh();
    // Comes after the refresh, so that CurrentLayoutRecord and TargetValid still see the tracked
    // view while the panel is refreshed.
    if (madeCurrent) app::ViewMakeCurrent(previousCurrent);
    // Cleared even when nothing changed, since the check that was asked for has now been made.
    app::App().idle.propboxSync = false;
}

bool TargetValid() {
    const Tracked& t = Target();
    LayoutRecord* l = CurrentLayoutRecord();
    ViewInstance* view = CurrentViewInstance();
    // The tracked layout must be the one that is current now. After a switch to another view,
    // requests are refused until tracking has caught up.
    if (!t.window || !t.state || !t.layoutHandle || !l || !view || t.layoutHandle != app::CurrentView().layoutHandle)
        return false;
    // The object may have gone since it was tracked. This test must stay ahead of BrowseException,
    // which sends a message to the slot.
    if ((t.kind == kTargetObject || t.kind == kTargetGroup || t.kind == kTargetFieldInEdit) && !SlotHolds(t.index))
        return false;
    const bool exception = BrowseException(t, view);
    if (!(t.mode & (kViewModeDesign | kViewModeGrid)) && !exception) return false;
    // Find and tab-order modes refuse even a field in edit that qualifies for the exception.
    if (t.mode & (kViewModeFind | kViewModeTabOrder)) return false;
    // Lack of design access is overlooked only for the browse exception.
    if (app::ViewCheckDesignAccess(l, 0) == 0 && !exception) return false;
    return true;
}

// The handlers' return values are mostly dropped here, because the answer travels in the record
// and the reply. A negative check box result is the one that counts: it sends the group on to the
// several-objects getter.
void PbxGetValue(Request& r) {
    if (!TargetValid()) {
        PbxAnswerWithoutTarget(r.record, &r.reply);
        return;
    }
    switch (Target().kind) {
    case kTargetGroup:
        if (PbxTargetIsButtons() && PbxGetCheckBoxProperty(r) >= 0) return;
        SeveralGet(r);
        return;
    case kTargetSeveral:
        SeveralGet(r);
        return;
    case kTargetObject: {
        // TargetSlot cannot be null at this point, as TargetValid has just found the slot
        // occupied.
        const Family f = FamilyOf(TypeOf(TargetSlot()));
        if (f.get) f.get(r);
        return;
    }
    case kTargetFieldInEdit:
        // Text in edit goes to the text family whatever the type of the object that holds it.
        PbxGetTextProperty(r);
        return;
    case kTargetPart:
        PbxGetPartProperty(r);
        return;
    case kTargetView:
        ViewGet(r);
        return;
    default:
        PbxAnswerWithoutTarget(r.record, &r.reply);
        return;
    }
}

void PbxGetChoices(Request& r) {
    if (!TargetValid()) {
        r.record->size = 0;
        r.record->value = 0;
        r.record->state = r.reply = kQruiNoValue;
        return;
    }
    switch (Target().kind) {
    case kTargetSeveral:
    case kTargetGroup:
        if (PbxCheckBoxChoices(r) >= 0) return;
        // The target switch goes to the common list and not to the lead type's handler, which also
        // may not be set.
        if (r.record->id != kPropTargetSwitch && Ctx().leadChoices) Ctx().leadChoices(r);
        else CommonChoices(r);
        return;
    case kTargetObject: {
        const Family f = FamilyOf(TypeOf(TargetSlot()));
        if (f.choices) f.choices(r);
        return;
    }
    case kTargetFieldInEdit:
        PbxTextChoices(r);
        return;
    case kTargetPart:
        PbxPartChoices(r);
        return;
    case kTargetView:
        PbxViewChoices(r);
        return;
    default:
        CommonChoices(r);
        return;
    }
}

// The handler's result decides what follows: 1 leaves the layout unmarked, while 0 and other
// results mark it changed. A refusal also returns 0 and shows only in the record's state and
// reply.
int PbxSetProperty(Request& r) {
    const Tracked& t = Target();
    auto refuse = [&] {
        r.record->state = r.reply = kQruiNoValue;
        return 0;
    };
    if (!TargetValid()) return refuse();
    if (r.record->state == kQruiMixed && app::App().mainWindow) {
        HWND source = GetDlgItem(app::App().mainWindow, kCmdPropbox);
        // Posted rather than sent, so the command is handled from the message queue after this set
        // has moved on; the set itself carries on below.
        PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(kCmdPropbox, 1), reinterpret_cast<LPARAM>(source));
    }
    int result = 1;
    switch (t.kind) {
    case kTargetGroup:
        // The -1 means that the check box setter did not take the property, which is also what
        // that setter reports for a foreign id.
        result = PbxTargetIsButtons() ? PbxSetCheckBoxProperty(r) : -1;
        if (result < 0) result = SeveralSet(r);
        break;
    case kTargetSeveral:
        result = SeveralSet(r);
        break;
    case kTargetObject: {
        const Family f = FamilyOf(TypeOf(TargetSlot()));
        if (!f.set) return refuse();
        result = f.set(r);
        break;
    }
    case kTargetPart:
        result = PbxSetPartProperty(r);
        // Parts and the view end here, without the object messages and the trace below.
        if (result != 1) MarkChanged();
        return 0;
    case kTargetView:
        result = ViewSet(r);
        if (result != 1) MarkChanged();
        return 0;
    case kTargetFieldInEdit:
        // The text setter's result goes straight back, and the layout is not marked changed here.
        return PbxSetTextProperty(r);
    default:
        return refuse();
    }
    if (result == 0 && SlotHolds(t.index)) {
        ObjSlot* slot = ObjCurrentSlot(t.index);
        ObjSend(slot, OM_HANDLES);
        ObjSend(slot, OM_INVALIDATE, kInvalidateContents);
        ObjSend(slot, OM_HANDLES);
    }
    if (result != 1) MarkChanged();
    TraceTarget(r.record->id);
    return 0;
}

void PbxRedrawTarget() {
    const Tracked& t = Target();
    LayoutRecord* l = CurrentLayoutRecord();
    if (t.kind == kTargetSeveral && l && l->current.objects) {
        // Walks the table by index instead of following the chain, since order does not matter for
        // invalidating. It starts at 1 because 0 is not an object.
        for (uint16_t i = 1; i < l->current.capacity; ++i)
            if (l->current.objects[i].selected && l->current.objects[i].proc)
                ObjSend(&l->current.objects[i], OM_INVALIDATE, kInvalidateContents);
        return;
    }
    if (ObjSlot* slot = TargetSlot()) {
        ObjSend(slot, OM_INVALIDATE, kInvalidateContents);
        return;
    }
    // With no object to redraw, the whole window of the current view is repainted.
    if (HWND w = app::CurrentView().window) InvalidateRect(w, nullptr, TRUE);
}

int PbxRefreshView() {
    LayoutRecord* l = CurrentLayoutRecord();
    ViewInstance* v = CurrentViewInstance();
    HWND window = app::CurrentView().window;
    if (!l || !v) return 1;
    const uint16_t kind = l->kind & kLayoutKindMask;
    if (kind == kKindWorksheet || kind == kKindCrosstab) {
        // Grids lay themselves out from the layout as they paint.
        app::BeginWaitCursor();
        LayoutRecalcParts(l, v->mode);
        app::EndWaitCursor();
        if (window) InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    app::ViewsServices* views = app::Neighbour().views;
    // The same condition guards switching redraw off and on again, so the two calls stay paired.
    // An early return added between them would leave redraw off.
    if (window && views) views->ViewSetRedraw(window, false);
    LayoutRecalcParts(l, v->mode);
    if (window && views) views->ViewSetRedraw(window, true);
    if (window) InvalidateRect(window, nullptr, TRUE);
    return 0;
}

// The record's value serves as the buffer's address here. With no address the state asks for a
// buffer, and with one that is too short it reports that; in both cases the size tells the caller
// what to bring on the next try, so a handler must simply return on false.
bool NeedBuffer(Request& r, size_t bytes) {
    if (bytes > 0xFFFF) bytes = 0xFFFF;
    if (r.record->value && r.record->size >= bytes) return true;
    r.record->state = r.record->value ? kQruiBufferSmall : kQruiNeedBuffer;
    r.record->size = static_cast<uint16_t>(bytes);
    return false;
}

void WriteText(Request& r, const char* text) {
    const size_t length = std::strlen(text);
    // Asks for one byte more than it writes: a text of 5 characters asks for 7 and copies 6,
    // terminator included.
    if (!NeedBuffer(r, length + 2)) return;
    std::memcpy(reinterpret_cast<char*>(r.record->value), text, length + 1);
    r.record->state = kQruiValue;
}

void WriteChoices(Request& r, const ChoiceItem* items, size_t count) {
    // An empty list succeeds without a buffer, so it must be dealt with before any size is asked
    // for.
    if (count == 0) {
        r.record->size = 0;
        r.record->value = 0;
        r.record->state = r.reply = kQruiValue;
        return;
    }
    // The size asked for allows 22 bytes besides each item's text.
    size_t need = sizeof(QruiChoiceHeader);
    // Two items, \"Left\" and \"Right\", need 4 + 22 + 5 + 22 = 53 bytes on top of the header.
    for (size_t i = 0; i < count; ++i) need += std::strlen(items[i].text) + 22;
    if (!NeedBuffer(r, need)) return;
    auto* out = reinterpret_cast<uint8_t*>(r.record->value);
    QruiChoiceHeader head;
    head.count = head.count2 = static_cast<uint32_t>(count);
    std::memcpy(out, &head, sizeof head);
    size_t at = sizeof head;
    for (size_t i = 0; i < count; ++i) {
        // Each item is its terminated text followed directly by a fixed tail with value and mark.
        // Texts vary in length, so the tails fall on odd addresses and are written with memcpy.
        const size_t n = std::strlen(items[i].text) + 1;
        std::memcpy(out + at, items[i].text, n);
        at += n;
        std::memcpy(out + at, &items[i].value, 4);
        // The whole mark is cleared first, because only its first 4 bytes are filled in
        // afterwards.
        std::memset(out + at + 4, 0, sizeof(QruiItemMark));
        std::memcpy(out + at + 4, &items[i].mark, 4);
        at += kQruiItemTail;
    }
    // The size now becomes the bytes really used, in place of the buffer's size.
    r.record->size = static_cast<uint16_t>(at);
    r.record->state = r.reply = kQruiValue;
}

void InstallTarget() {
    TargetHooks hooks;
    hooks.get = [](QruiValueRecord* record, uint16_t* reply) {
        // The request starts with the caller's reply and copies it back afterwards, so a handler
        // that does not touch it leaves it as it was.
        Request r{record, *reply};
        PbxGetValue(r);
        *reply = r.reply;
    };
    hooks.choices = [](QruiValueRecord* record, uint16_t* reply) {
        Request r{record, *reply};
        PbxGetChoices(r);
        *reply = r.reply;
    };
    hooks.set = [](QruiValueRecord* record, uint16_t* reply) {
        Request r{record, *reply};
        const int result = PbxSetProperty(r);
        *reply = r.reply;
        return result;
    };
    hooks.isChart = [] {
        ObjSlot* slot = Target().kind == kTargetObject ? TargetSlot() : nullptr;
        return slot && TypeOf(slot) == kObjChart;
    };
    hooks.track = &PbxTrackSelection;
    hooks.panelInfo = [] {
        // A saved tab-order chain belongs to the objects selected when it was saved, so it is
        // dropped once the selection is a different one.
        if (Ctx().savedChainKept && !PbxSnapshotMatchesSelection()) PbxFreeTabOrderSnapshot();
    };
    hooks.destroyContext = &ContextDestroy;
    InstallTargetHooks(hooks);
}

}  // namespace pbx
