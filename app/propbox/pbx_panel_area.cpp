// The Propbox's field panel area: the field list's choice binds the target.
#include "pbx_panel_area.h"

#include <cstring>
#include <string>

#include "app_state.h"
#include "document_records.h"
#include "list_controls.h"
#include "model/view_records.h"
#include "names.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "pbx_binding.h"
#include "pbx_target.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "schema.h"

namespace pbx {
namespace {

using views::ObjSlot;

// Lets the list in a subclassed window choose a field for whatever is currently the target. A
// selection change is checked against the target document and then either changes the active
// band's break field directly or goes back to the same window as a bind command, which rebinds the
// target object. Both routes end alike: the layout is marked changed, the target redrawn, the
// focus returned and the main frame told. The replaced window procedure is kept in a window
// property and gets the messages not answered here.
constexpr char kBaseProperty[] = "VlmPanelAreaBase";
constexpr int kTextRoom = 256;
constexpr unsigned kCtlColorListBox = 2;  // the control type of an old-style colour message

DocumentRecord* TargetDocument() {
    views::LayoutRecord* l = CurrentLayoutRecord();
    return l ? l->document : nullptr;
}

bool FieldTakes(uint32_t id) {
    // The binding-free entry is accepted even without a document; any other id must be found in
    // the target's document.
    if (id == kNoFieldEntry) return true;
    DocumentRecord* doc = TargetDocument();
    return doc && schema::FldGetById(doc, id) != nullptr;
}

std::string LanguageText(int id);

// The name an object shows for its field; the binding-free entry's is the
// language's.
std::string FieldName(uint32_t id) {
    if (id == kNoFieldEntry) return LanguageText(kStringAnyFieldName);
    // Stays empty when there is no document or it lacks the id, which PbxBindTargetField tests for
    // before comparing names.
    char name[kTextRoom] = {};
    DocumentRecord* doc = TargetDocument();
    if (doc && schema::FldGetById(doc, id))
        schema::FldGetDisplayName(doc, id, name, sizeof name, schema::kNameNeverPrefix);
    return name;
}

std::string LanguageText(int id) {
    char text[kTextRoom] = {};
    LoadStringA(app::App().resources, static_cast<UINT>(id), text, sizeof text);
    return text;
}

// Focus back to the Propbox and the main frame told a field was chosen.
void AfterChoice() {
    if (Bound().window) SetFocus(Bound().window);
    // Posted rather than sent, so the frame acts on it only after the current message has been
    // handled.
    if (app::App().mainWindow) PostMessageA(app::App().mainWindow, WM_COMMAND, MAKEWPARAM(kCmdFieldChosen, 1), 0);
}

void FieldListChanged(HWND area, HWND list) {
    const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    // A list without a selection answers LB_ERR, which is negative.
    if (selected < 0) return;
    const auto id = static_cast<uint32_t>(SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    if (!FieldTakes(id)) return;
    const uint16_t kind = Target().kind;
    if (kind == kTargetPart) {
        PbxSetBreakField(id);
        return;
    }
    // Several objects take no binding from here; a group's buttons are
    // bound by their own panel.
    if (kind == kTargetSeveral || kind == kTargetGroup) return;
    // The command fills the whole wParam with a zero high word, so the window procedure can't
    // mistake it for a list notification.
    SendMessageA(area, WM_COMMAND, kCmdBindField, static_cast<LPARAM>(id));
}

}  // namespace

int PbxBindTargetField(uint32_t fieldId) {
    ObjSlot* slot = TargetSlot();
    if (!slot || fieldId == 0) return 0;
    uint32_t old = 0;
    views::ObjSend(slot, views::OM_GETFIELD, views::kOmQuery, reinterpret_cast<LPARAM>(&old));
    if (fieldId == old) return 0;
    char text[kTextRoom] = {};
    views::ObjSend(slot, kMsgObjectText, views::kOmQuery, reinterpret_cast<LPARAM>(text));
    // The query passes a buffer but not its size, so the last byte is forced to zero before the
    // text is compared.
    text[kTextRoom - 1] = 0;
    const std::string oldName = FieldName(old);
    // The text follows the field only while it still shows the old name: with old name "City", the
    // text "City" is replaced but "Home" is kept. An empty text is replaced only if the object had
    // the binding-free entry.
    const bool replaceText = (!oldName.empty() && oldName == text) ||
                             (!text[0] && oldName == LanguageText(kStringAnyFieldName));
    views::ObjSend(slot, views::OM_GETFIELD, views::kOmSet, static_cast<LPARAM>(fieldId));
    if (fieldId == kNoFieldEntry) {
        if (DocumentRecord* doc = TargetDocument()) doc->changedFlags |= 0x01;
        app::App().idle.iconBarContext = true;
    }
    if (replaceText) {
        const std::string name = FieldName(fieldId);
        views::ObjSend(slot, kMsgObjectText, views::kOmSet, reinterpret_cast<LPARAM>(name.c_str()));
    }
    LayoutMarkChanged(CurrentLayoutRecord());
    PbxRedrawTarget();
    AfterChoice();
    return 1;
}

int PbxSetBreakField(uint32_t fieldId) {
    views::LayoutRecord* l = CurrentLayoutRecord();
    if (!l || !l->partTable || !l->activePart || l->activePart > l->partCount || fieldId == kNoFieldEntry) return 0;
    // The active part counts from 1 and 0 means none, so active part 3 is table entry 2.
    const views::PartTableEntry& entry = l->partTable[l->activePart - 1];
    if (!views::PartCodeIsBand(entry.code) || !entry.part) return 0;
    // Bounded by the array size as well as the stored count, so a larger count can't lead past the
    // bands.
    for (uint16_t i = 0; i < entry.part->bandCount && i < views::kMaxBands; ++i) {
        views::BandEntry& band = entry.part->bands[i];
        if (band.code != entry.code) continue;
        // A count or a table break keeps its value: it is no field.
        if (!(band.flags & views::kBandBreakField) || band.breakValue == fieldId) return 0;
        band.breakValue = fieldId;
        LayoutMarkChanged(l);
        PbxRedrawTarget();
        AfterChoice();
        return 1;
    }
    return 0;
}

void PbxInstallPanelArea(HWND area) {
    // A second installation would store this procedure as its own base, and unhandled messages
    // would then call it endlessly.
    if (!area || GetPropA(area, kBaseProperty)) return;
    const LONG_PTR base = SetWindowLongPtrA(area, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PbxPanelAreaWndProc));
    SetPropA(area, kBaseProperty, reinterpret_cast<HANDLE>(base));
}

LRESULT CALLBACK PbxPanelAreaWndProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the switch because WM_DESTROY removes the property, while the final call still
    // has to pass that message to the old procedure.
    auto base = reinterpret_cast<WNDPROC>(GetPropA(area, kBaseProperty));
    switch (message) {
        case WM_COMMAND:
            // Notification code 1 is LBN_SELCHANGE; other list notifications go on to the old
            // procedure.
            if (LOWORD(wParam) == kFieldListControl && HIWORD(wParam) == 1) {
                FieldListChanged(area, GetDlgItem(area, kFieldListControl));
                return 0;
            }
            if (wParam == kCmdBindField) {
                PbxBindTargetField(static_cast<uint32_t>(lParam));
                return 0;
            }
            break;
        case WM_CTLCOLOR:
            // Old-style colours of the list boxes: black on white.
            if (HIWORD(lParam) == kCtlColorListBox) {
                auto dc = reinterpret_cast<HDC>(wParam);
                SetTextColor(dc, RGB(0, 0, 0));
                SetBkColor(dc, RGB(255, 255, 255));
                return 0;
            }
            break;
        case WM_DRAWITEM:
            DlgDrawListItem(area, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_MEASUREITEM:
            DlgGetItemFontHeight(area, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_DESTROY:
            RemovePropA(area, kBaseProperty);
            if (base) SetWindowLongPtrA(area, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base));
            break;
        default: break;
    }
    return base ? CallWindowProcA(base, area, message, wParam, lParam) : DefWindowProcA(area, message, wParam, lParam);
}

}  // namespace pbx
