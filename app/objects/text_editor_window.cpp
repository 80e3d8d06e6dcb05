/*
 * Turns a rich text control into an in-place editor by subclassing it, and reports its selection's
 * formatting to the main frame. TextEditorAttach swaps in TextEditorProc and keeps the replaced
 * procedure in one shared slot, through which Own passes on what the editor does not handle. On
 * button-up, key-up and double-click the control acts first and TextEditorNotifyState then
 * compares a fresh snapshot with the last one told. That snapshot is shared too, so
 * TextEditorForgetState must clear it before an unchanged state can be told again.
 */
#include "text_editor_window.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

#include "VLMRES_ids.h"
#include "app_state.h"
#include "font_choice.h"
#include "menu_maps.h"
#include "message_box.h"
#include "objects/obj_slots.h"
#include "platform/vlmrchtx.h"
#include "platform/win_controls.h"
#include "platform/win_gdi.h"
#include "rich_text_binding.h"
#include "str_helpers.h"
#include "text_object_ops.h"

namespace objects {

namespace {

// What the main frame last heard of the editor's selection.
struct EditorState {
    int32_t height = 0;
    uint16_t face = 0, style = 0;
    uint32_t sizeGiven = 0;
    uint16_t faceGiven = 0, styleMask = 0;
    uint32_t spacing = 0;
    uint16_t rotation = 0;
    uint32_t colour = 0;
    uint16_t fieldTypes = 0, fieldFormat = 0;
    // Compares each member, so a field added here takes part in the change test without further
    // code.
    bool operator==(const EditorState&) const = default;
};

struct LastState {
    // Tells "nothing told yet" from a told state that happens to equal the defaults.
    bool told = false;
    EditorState state;
};
LastState& Last() {
    static LastState last;
    return last;
}

// The control's own procedure, behind the editor's.
WNDPROC& OwnProc() {
    static WNDPROC own = nullptr;
    return own;
}

LRESULT Own(HWND editor, UINT message, WPARAM w, LPARAM l) {
    // Before a first TextEditorAttach the slot is empty and the converter's procedure stands in;
    // without that one too, Windows' default handling does.
    WNDPROC own = OwnProc() ? OwnProc() : RichTextConverterProc();
    return own ? CallWindowProcA(own, editor, message, w, l) : DefWindowProcA(editor, message, w, l);
}

std::string LoadText(int id) {
    char buffer[64] = {};
    return app::UtilLoadString(id, buffer, sizeof buffer) > 0 ? std::string(buffer) : std::string();
}

std::string EditorText(HWND editor) {
    const auto length = static_cast<size_t>(SendMessageA(editor, WM_GETTEXTLENGTH, 0, 0));
    // WM_GETTEXT writes a terminator as well, so the buffer has one byte more, cut off again
    // below.
    std::string text(length + 1, '\0');
    SendMessageA(editor, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

std::pair<int32_t, int32_t> Selection(HWND editor) {
    int32_t range[2] = {};
    SendMessageA(editor, kTextGetSelection, 0, reinterpret_cast<LPARAM>(range));
    return {std::min(range[0], range[1]), std::max(range[0], range[1])};
}

// The stretch around the selection up to the characters of `bounds`, less
// those of string 8802 at either end, selected.
void SelectDelimited(HWND editor, int bounds) {
    const auto [from, to] = Selection(editor);
    const auto range = app::DelimitedRange(EditorText(editor), static_cast<size_t>(from), static_cast<size_t>(to),
                                           LoadText(bounds), LoadText(IDS_FLDEDIT_SKIPPED_AT_BOUNDS));
    int32_t wanted[2] = {static_cast<int32_t>(range.first), static_cast<int32_t>(range.second)};
    SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(wanted));
}

// The object the editor edits, when it is the view's object in edit.
views::ObjSlot* EditedObject(HWND editor) {
    const views::ViewInstance* v = views::ObjCurrentView();
    views::LayoutRecord* l = views::ObjCurrentLayout();
    if (!v || v->editWindow != editor || !l || !l->current.objects) return nullptr;
    // A window without the property gives 0, which the next line refuses together with indices
    // past the slots and slots without a procedure.
    const auto index = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(GetPropA(editor, "IsFSObject")));
    if (!index || index >= l->current.capacity || !l->current.objects[index].proc) return nullptr;
    return &l->current.objects[index];
}

void DrawFrame(HWND editor) {
    HDC dc = GetWindowDC(editor);
    if (!dc) return;
    RECT r{};
    GetWindowRect(editor, &r);
    // A window DC has its origin at the window's own corner, so the screen rectangle is moved to
    // 0,0.
    OffsetRect(&r, -r.left, -r.top);
    HBRUSH blue = CreateSolidBrush(kEditorFrameColour);
    FrameRect(dc, &r, blue);
    DeleteObject(blue);
    ReleaseDC(editor, dc);
}

}  // namespace

void TextEditorAttach(HWND editor) {
    if (!editor) return;
    SetWindowLongA(editor, GWL_STYLE, GetWindowLongA(editor, GWL_STYLE) | WS_BORDER | WS_CLIPSIBLINGS);
    const auto own = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(editor, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TextEditorProc)));
    // On a second attach the replaced procedure is TextEditorProc itself; keeping that would make
    // Own call back into it without end.
    if (own && own != &TextEditorProc) OwnProc() = own;
    // SWP_FRAMECHANGED makes Windows work out the non-client area again, without which the new
    // border style would take no room.
    SetWindowPos(editor, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool TextEditorNotifyState(HWND editor) {
    views::ObjSlot* s = EditedObject(editor);
    if (!s) return false;
    FontSpec font;
    EditorState now;
    TextGetFont(editor, &font, &now.colour);
    now.height = font.font.height;
    now.face = font.font.face;
    now.style = font.font.style;
    now.sizeGiven = font.sizeGiven;
    now.faceGiven = font.faceGiven;
    now.styleMask = font.styleMask;
    now.spacing = font.lineSpacing;
    now.rotation = font.rotation;
    now.fieldTypes = RichTextOps::TextSelectionFieldInfo(editor, s, &now.fieldFormat);
    LastState& last = Last();
    if (last.told && last.state == now) return false;
    // Kept before the message goes out: SendMessageA returns only when the frame has handled it,
    // and a nested call meanwhile finds the state equal and stops.
    last = LastState{true, now};
    HWND frame = app::App().mainWindow;
    if (frame)
        SendMessageA(frame, WM_COMMAND, MAKEWPARAM(kCmdEditorState, kEditorStateCode),
                     reinterpret_cast<LPARAM>(GetDlgItem(frame, kCmdEditorState)));
    return true;
}

void TextEditorForgetState() { Last() = LastState{}; }

LRESULT CALLBACK TextEditorProc(HWND editor, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_NCPAINT: DrawFrame(editor); return 0;
    // Swallowed because the default handling would turn it into WM_CONTEXTMENU, after the press
    // has already shown a menu.
    case WM_RBUTTONUP: return 0;
    case WM_RBUTTONDOWN: {
        // The halves are signed: 0xFFF6 is -10, a point left of or above the client area, not
        // 65526.
        POINT at{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
        ClientToScreen(editor, &at);
        app::LayoutShowContextMenu(GetParent(editor), at);
        return 0;
    }
    case EM_GETSEL: {
        // Either pointer may be null. The packed result holds 16 bits for each end, so positions
        // past 65535 come whole only through the pointers.
        const auto [from, to] = Selection(editor);
        if (w) *reinterpret_cast<DWORD*>(w) = static_cast<DWORD>(from);
        if (l) *reinterpret_cast<DWORD*>(l) = static_cast<DWORD>(to);
        return MAKELRESULT(from, to);
    }
    case EM_SETSEL: {
        int32_t range[2] = {static_cast<int32_t>(w), static_cast<int32_t>(l)};
        return SendMessageA(editor, kTextSetSelection, 0, reinterpret_cast<LPARAM>(range));
    }
    case WM_LBUTTONDOWN: {
        // The control handles the press first, so SelectDelimited widens the selection at the new
        // caret and not at the old one.
        const LRESULT result = Own(editor, message, w, l);
        if (w & MK_CONTROL) SelectDelimited(editor, IDS_FLDEDIT_WORD_BOUNDS);
        if (HWND view = GetParent(editor)) SetTimer(view, kEditorDragTimer, kEditorDragTimerMs, nullptr);
        return result;
    }
    case WM_LBUTTONUP: {
        if (HWND view = GetParent(editor)) KillTimer(view, kEditorDragTimer);
        const LRESULT result = Own(editor, message, w, l);
        TextEditorNotifyState(editor);
        return result;
    }
    case WM_LBUTTONDBLCLK:
        // Kept from the control, whose own double-click handling could replace the phrase just
        // selected.
        if (w & MK_CONTROL) {
            SelectDelimited(editor, IDS_FLDEDIT_PHRASE_BOUNDS);
            return 0;
        }
        {
            const LRESULT result = Own(editor, message, w, l);
            TextEditorNotifyState(editor);
            return result;
        }
    case WM_KEYUP: {
        const LRESULT result = Own(editor, message, w, l);
        TextEditorNotifyState(editor);
        return result;
    }
    case WM_COMMAND:
        if (LOWORD(w) != kCmdEditorState) break;
        TextEditorNotifyState(editor);
        return 0;
    default: break;
    }
    return Own(editor, message, w, l);
}

}  // namespace objects
