#include "design/mouse/design_clipboard.h"

#include "app_state.h"
#include "design/design_undo.h"
#include "design/mouse/design_insert.h"
#include "design/mouse/design_mouse.h"
#include "design/object_script.h"
#include "design/parts.h"
#include "design/selection.h"
#include "objects/obj_default.h"
#include "objects/obj_slots.h"
#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

UINT ObjectScriptFormat() {
    static const UINT format = RegisterClipboardFormatA(kObjectScriptFormat);
    return format;
}

HWND ClipboardOwner() {
    if (HWND main = app::App().mainWindow) return main;
    return app::CurrentView().window;
}

// Sends an editing command to the object in edit; false when none is.
bool ToObjectInEdit(WPARAM command) {
    const ViewInstance* v = ObjCurrentView();
    if (!v || !v->fieldInEdit) return false;
    ObjSend(ObjCurrentSlot(v->fieldInEdit), OM_EDITCMD, command);
    return true;
}

// Puts the block on the clipboard as the only format; false (the block
// freed) when the clipboard cannot be opened.
bool PutOnClipboard(UINT format, HGLOBAL block) {
    if (!OpenClipboard(ClipboardOwner())) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    const bool set = SetClipboardData(format, block) != nullptr;
    CloseClipboard();
    if (!set) GlobalFree(block);
    return set;
}

void Redraw() {
    if (HWND window = app::CurrentView().window) InvalidateRect(window, nullptr, TRUE);
}

int PasteObjects(LayoutRecord* l) {
    if (!OpenClipboard(ClipboardOwner())) return 0;
    int pasted = 0;
    if (auto data = static_cast<HGLOBAL>(GetClipboardData(ObjectScriptFormat()))) {
        POINT at{};
        const bool havePoint = DesignLastPressPoint(&at) && (at.x || at.y);
        ObjDeselectAll(l);
        const PartRef active = LayoutGetActivePart(l);
        const bool haveActive = l->activePart && active.code;
        pasted = ScriptLoadObjects(l, data, 1, havePoint ? &at : nullptr, haveActive ? &active : nullptr).pasted;
    }
    CloseClipboard();
    if (pasted) {
        // Undo removes what is selected: the pasted objects.
        ViewSetUndo(nullptr, kUndoNoData);
        Redraw();
    }
    return pasted;
}

}  // namespace

int ViewCopy(UINT command) {
    if (command != kClipCut && command != kClipCopy) return 0;
    if (ToObjectInEdit(command)) return 1;
    LayoutRecord* l = ObjCurrentLayout();
    const ViewInstance* v = ObjCurrentView();
    if (!l || !v || !(v->mode & kViewModeDesign) || !SelCount(l)) return 0;
    HGLOBAL script = ScriptSaveObjects(l, kScriptSelected);
    if (!script) return 0;
    PutOnClipboard(ObjectScriptFormat(), script);
    if (command == kClipCut) {
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (l->current.objects[i].selected) ObjInvalidateWithHandles(&l->current.objects[i]);
        ViewSetUndo(SelDeleteAllKeepScript(l), 0);
        LayoutMarkChanged(l);
    }
    return 1;
}

UINT ViewPasteFormat() {
    const UINT order[] = {ObjectScriptFormat(), CF_TIFF, CF_METAFILEPICT, CF_BITMAP};
    for (UINT format : order)
        if (format && IsClipboardFormatAvailable(format)) return format;
    return 0;
}

int ViewPaste(UINT format) {
    constexpr WPARAM kClipPaste = 0x302;
    if (ToObjectInEdit(kClipPaste)) return 1;
    LayoutRecord* l = ObjCurrentLayout();
    const ViewInstance* v = ObjCurrentView();
    if (!l || !v || !(v->mode & kViewModeDesign)) return 0;
    if (!format) format = ViewPasteFormat();
    if (!format) return 0;
    if (format == ObjectScriptFormat()) return PasteObjects(l);
    if (format == CF_TIFF || format == CF_METAFILEPICT || format == CF_BITMAP)
        return DesignInsertPicture(app::CurrentView().window, kInsertPaste) ? 1 : 0;
    return 0;
}

}  // namespace views
