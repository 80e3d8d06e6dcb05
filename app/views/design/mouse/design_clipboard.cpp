/*
 * Carries out cut, copy and paste for the design surface. An object in edit gets the command
 * first; otherwise, in design mode, the selection travels as an object script, and pasting also
 * accepts text or a picture. Objects and text pasted here end up as the selection, because the
 * undo record set afterwards removes whatever is selected. Clipboard data is used or copied before
 * the clipboard is closed, since the handle belongs to the clipboard.
 */
#include "design/mouse/design_clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app_state.h"
#include "design/design_undo.h"
#include "design/drag_tracking.h"
#include "design/mouse/design_insert.h"
#include "design/mouse/design_mouse.h"
#include "design/object_script.h"
#include "design/parts.h"
#include "design/selection.h"
#include "objects/obj_default.h"
#include "objects/obj_list.h"
#include "objects/obj_slots.h"
#include "platform/win_clipboard.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "view_context.h"

namespace views {
namespace {

// Windows gives the same number for the same name, so asking once is enough. A failed registration
// yields 0, which ViewPasteFormat skips.
UINT ObjectScriptFormat() {
    static const UINT format = RegisterClipboardFormatA(kObjectScriptFormat);
    return format;
}

// EmptyClipboard makes this window the clipboard's owner; with a null window the following
// SetClipboardData would fail.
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
    // On success the system owns the block and it must not be freed or used here; on failure it is
    // still ours. Either way the caller gives it up.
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
        // A last press at exactly (0, 0) counts as no point, and the objects are then loaded
        // without a position.
        const bool havePoint = DesignLastPressPoint(&at) && (at.x || at.y);
        // The old selection has to go before loading, or Undo would remove those objects along
        // with the pasted ones.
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

// The clipboard's text up to its end or terminator, at most `limit` bytes;
// false when there is none.
bool ClipboardText(size_t limit, std::string* out) {
    if (!OpenClipboard(ClipboardOwner())) return false;
    auto h = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    const auto* p = static_cast<const char*>(h ? GlobalLock(h) : nullptr);
    if (p) {
        // The length is bounded by the block's size as well as the limit, so text without a
        // terminator is not read past its end. The copy is made while the block is locked.
        out->assign(p, strnlen(p, std::min<size_t>(GlobalSize(h), limit)));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return p != nullptr;
}

// Layout units of one device pixel across.
int32_t PixelUnits() {
    // Subtracting two converted points cancels the view's origin and leaves only the scaled width.
    // The result divides in TextExtent, so it is at least 1.
    const int32_t units = DesignDeviceToLayout(1, 0).x - DesignDeviceToLayout(0, 0).x;
    return units > 0 ? units : 1;
}

// The size the text needs when it wraps within `maxWidth` layout units:
// at least one line of one "W".
SIZE TextExtent(const std::string& text, int32_t maxWidth) {
    const int32_t unit = PixelUnits();
    HDC dc = GetDC(nullptr);
    // Measuring is done in whole pixels and converted back at the end: with 15 units to the pixel,
    // a maxWidth of 3000 wraps at 200 pixels.
    RECT wrapped{0, 0, std::max<int32_t>(maxWidth / unit, 1), 0};
    RECT letter{0, 0, 0, 0};
    if (dc) {
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &wrapped,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        DrawTextA(dc, "W", 1, &letter, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        ReleaseDC(nullptr, dc);
    }
    const int32_t width = std::max(wrapped.right - wrapped.left, letter.right - letter.left);
    const int32_t height = std::max(wrapped.bottom - wrapped.top, letter.bottom - letter.top);
    // A single word longer than the wrap width can widen the measured rectangle, so the width is
    // cut back to maxWidth.
    return SIZE{std::min(std::max(width, 1) * unit, maxWidth), std::max(height, 1) * unit};
}

// A text object holding the clipboard's text at the last press (else the
// active part's or the body's top left), as wide as the text needs within
// its part; selected alone.
int PasteText(LayoutRecord* l) {
    constexpr size_t kMaxPastedText = 32000;
    std::string text;
    if (!ClipboardText(kMaxPastedText, &text) || text.empty() || !l->root) return 0;
    POINT at{};
    PartRef part{kPartPanel, l->root};
    if (DesignLastPressPoint(&at) && (at.x || at.y)) {
        PartRef under;
        // A press on the bare page keeps the body as the part but still places the text at the
        // pressed point.
        if (LayoutPartFromPoint(l, ObjCurrentView(), at.x, at.y, &under) && under.code != kPartPage) part = under;
    } else {
        if (l->activePart) part = LayoutGetActivePart(l);
        const LRect r = LayoutGetPartRefRect(l, part);
        at = POINT{r.left, r.top};
    }
    const LRect partRect = LayoutGetPartRefRect(l, part);
    // At least one pixel of width is passed, even when the press lies at or beyond the part's
    // right edge.
    const SIZE size = TextExtent(text, std::max<int32_t>(partRect.right - at.x, PixelUnits()));
    ObjSlot t;
    ObjInitSlot(&t);
    ObjGetProc(kObjText, &t);
    ObjCreateParams params;
    params.rect = LRect{at.x, at.y, at.x + size.cx, at.y + size.cy};
    params.text = text.c_str();
    // The slot is only a template here: until ObjCreateFromTemplate succeeds, each failure must
    // destroy it. `params.text` points into the local string, which outlives this call.
    if (!ObjSend(&t, OM_CREATE, 0, reinterpret_cast<LPARAM>(&params))) {
        ObjSend(&t, OM_DESTROY, 0, 0);
        return 0;
    }
    const uint16_t made = ObjCreateFromTemplate(l, &t, 0, part);
    if (!made) {
        ObjSend(&t, OM_DESTROY, 0, 0);
        return 0;
    }
    ObjDeselectAll(l);
    ObjSelect(l, made, 0);
    ViewSetUndo(nullptr, kUndoNoData);
    LayoutMarkChanged(l);
    Redraw();
    return 1;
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
    // The script is given away here whether or not the clipboard takes it; a cut therefore builds
    // a second one for the undo record.
    PutOnClipboard(ObjectScriptFormat(), script);
    if (command == kClipCut) {
        // Repainting is requested while the objects still exist, since their places are gone after
        // the deletion. Index 0 ends the list, and the capacity test stops at an index outside the
        // slots.
        for (uint16_t i = l->current.firstObject; i && i < l->current.capacity; i = l->current.objects[i].next)
            if (l->current.objects[i].selected) ObjInvalidateWithHandles(&l->current.objects[i]);
        ViewSetUndo(SelDeleteAllKeepScript(l), 0);
        LayoutMarkChanged(l);
    }
    return 1;
}

// The order is the preference: objects copied as a script win over text, and text over pictures.
UINT ViewPasteFormat() {
    const UINT order[] = {ObjectScriptFormat(), CF_TEXT, CF_TIFF, CF_METAFILEPICT, CF_BITMAP};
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
    // A format of 0 asks for the preferred one on the clipboard; if none is usable, nothing is
    // pasted.
    if (!format) format = ViewPasteFormat();
    if (!format) return 0;
    if (format == ObjectScriptFormat()) return PasteObjects(l);
    if (format == CF_TEXT) return PasteText(l);
    if (format == CF_TIFF || format == CF_METAFILEPICT || format == CF_BITMAP)
        return DesignInsertPicture(app::CurrentView().window, kInsertPaste) ? 1 : 0;
    return 0;
}

}  // namespace views
