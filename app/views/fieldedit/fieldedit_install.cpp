/*
 * Hooks field editing into the object, pane and view window layers. InstallFieldEditing registers
 * the window classes, puts FieldEditProc in front of the procedure registered for field objects,
 * and fills in the service tables. FieldEditProc answers the editing messages itself and passes
 * the rest to the earlier procedure, so that one must be registered first.
 */
#include "fieldedit_install.h"

#include "field_edit.h"
#include "field_edit_window.h"
#include "fields/field_list_window.h"
#include "layout/view_instance.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pane/view_pane.h"
#include "tab_labels.h"
#include "tab_moves.h"

namespace views {

namespace {

constexpr uint32_t kObjInertBit = 0x00800000;

// The procedure that FieldEditProc replaced; while it is null, unanswered messages go to
// ObjDefaultProc.
ObjProc& FieldTypeProc() {
    static ObjProc proc = nullptr;
    return proc;
}

intptr_t FieldEditProc(ObjSlot* s, UINT message, WPARAM w, LPARAM l) {
    // Only the low 16 bits choose the case; the message is passed on below with its high bits
    // intact.
    switch (message & 0xFFFF) {
        // The edit state these messages name is the current view's (callers
        // pass a pointer to it or to its current row).
        case OM_EDIT:
            return FldObjEdit(s, w, ObjCurrentView());
        case OM_CMDENABLED: {
            // A negative answer leaves the command undecided, and the earlier procedure is asked
            // instead.
            const intptr_t answer = FldObjCmdEnabled(s, w, ObjCurrentView());
            if (answer >= 0) return answer;
            break;
        }
        case kMsgTextForSearch:
            return FldObjGetTextForSearch(s, reinterpret_cast<FieldTextOperation*>(l));
        case kMsgPutText:
            return FldObjPutText(s, reinterpret_cast<FieldTextOperation*>(l));
        case kFldMsgListChosen:
            return FldObjListChosen(s, reinterpret_cast<HWND>(l), ObjCurrentView());
        case kMsgEditNotify:
            return FldObjEditNotify(s, w, l, ObjCurrentView()) ? 1 : 0;
        case OM_INERT:
            // A field takes clicks in browse mode (else it is never hit)
            // unless it was made inert.
            if (w & kOmQuery) return (s->flags32 & kObjInertBit) ? 0 : 1;
            break;
        default:
            break;
    }
    return FieldTypeProc() ? FieldTypeProc()(s, message, w, l) : ObjDefaultProc(s, message, w, l);
}

bool BeginFromPane(uint16_t object, const HitRecord&) { return ViewBeginFieldEdit(object, false); }

}  // namespace

void InstallFieldEditing() {
    RegisterFieldWindowClasses();
    RegisterTabLabelClass();
    ObjSetTabLabelHandler(&TabLabelMessage);
    ObjSlot probe;
    ObjGetProc(kObjField, &probe);
    // On a repeated install the probe finds FieldEditProc itself; saving that as the earlier
    // procedure would make it call itself without end.
    if (probe.proc != &FieldEditProc) {
        FieldTypeProc() = probe.proc;
        ObjRegisterProc(kObjField, &FieldEditProc);
    }
    // The table is copied, changed and put back, so entries not set here keep their values.
    PaneServices services = InstalledPaneServices();
    services.tabToNextField = &ViewTabToNextField;
    services.tabToPrevField = &ViewTabToPrevField;
    services.beginFieldEdit = &BeginFromPane;
    services.beginObjectEdit = &ObjBeginEdit;
    services.endObjectEdit = &ObjEndEdit;
    // Unlike the entries above, this one yields to a handler that is already installed, as does
    // leaveRecord below.
    if (!services.refreshRecord) services.refreshRecord = &ViewEndFieldEdit;
    InstallPaneServices(services);
    ViewWindowServices window = InstalledViewWindowServices();
    if (!window.leaveRecord) {
        window.leaveRecord = &ViewLeaveRecordWithEdit;
        InstallViewWindowServices(window);
    }
}

}  // namespace views
