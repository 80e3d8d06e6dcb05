// Label editing: an edit control over the item's label. Enter or losing the
// focus ends it with the new text, Esc ends it without; the parent may
// refuse to start (LVN_BEGINLABELEDIT) and decides whether the text is kept
// (LVN_ENDLABELEDIT).
#include <algorithm>
#include <cstring>

#include "comctl_listview_model.h"
#include "platform/win_dialogs.h"

namespace platform::user::lv {
namespace {

// The edit's window procedure receives only the edit's handle, so the owner and the previous
// procedure travel with it as window properties.
constexpr char kOwnerProp[] = "ListViewLabelOwner";
constexpr char kProcProp[] = "ListViewLabelProc";

// Returns the state only while the owner exists and still regards this window as its current edit.
// Once Discard has cleared l.edit, late messages get null and cannot end the edit again.
ListView* OwnerState(HWND edit, HWND& owner) {
    owner = static_cast<HWND>(GetPropA(edit, kOwnerProp));
    if (!owner || !IsWindow(owner)) return nullptr;
    ListView* l = ControlState<ListView>(owner);
    return l && l->edit == edit ? l : nullptr;
}

LRESULT CALLBACK LabelEditProc(HWND edit, UINT message, WPARAM wp, LPARAM lp) {
    auto original = reinterpret_cast<WNDPROC>(GetPropA(edit, kProcProp));
    if (!original) return DefWindowProcA(edit, message, wp, lp);
    HWND owner = nullptr;
    ListView* l = OwnerState(edit, owner);
    switch (message) {
    // Keeps a dialog from taking Enter and Esc for its default and cancel buttons.
    case WM_GETDLGCODE: return CallWindowProcA(original, edit, message, wp, lp) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
        if (l && (wp == VK_RETURN || wp == VK_ESCAPE)) {
            EndEdit(owner, *l, wp == VK_ESCAPE);
            return 0;
        }
        break;
    case WM_CHAR:
        // Swallows the characters that follow the two keys, which a single-line edit would answer
        // with a beep.
        if (wp == '\r' || wp == 27) return 0;
        break;
    case WM_KILLFOCUS: {
        // The original procedure runs first because EndEdit destroys this window.
        LRESULT r = CallWindowProcA(original, edit, message, wp, lp);
        if (l) EndEdit(owner, *l, false);
        return r;
    }
    case WM_NCDESTROY:
        RemovePropA(edit, kOwnerProp);
        RemovePropA(edit, kProcProp);
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        return CallWindowProcA(original, edit, message, wp, lp);
    default: break;
    }
    return CallWindowProcA(original, edit, message, wp, lp);
}

// Where the edit goes: the label, at least as wide as its text.
RECT EditRect(HWND w, ListView& l, int index, const std::string& text) {
    RECT label;
    Parts(w, l, index, nullptr, nullptr, &label);
    RECT client;
    GetClientRect(w, &client);
    // Text 100 pixels wide over a 60 pixel label gives 116. At left 300 in a client area 400 wide,
    // the right edge is then cut to 400. Icon view keeps the label's own width and only grows in
    // height.
    int width = std::max(static_cast<int>(TextSize(w, l, text).cx) + 16, static_cast<int>(label.right - label.left));
    int height = std::max(static_cast<int>(label.bottom - label.top), static_cast<int>(TextSize(w, l, "Ag").cy) + 4);
    if (View(w) == LVS_ICON) return RECT{label.left, label.top, label.right, label.top + height};
    return RECT{label.left, label.top, std::min(static_cast<int>(client.right), static_cast<int>(label.left) + width), label.top + height};
}

// The fields are cleared before DestroyWindow, since destroying a focused edit sends WM_KILLFOCUS,
// which would otherwise lead back into EndEdit.
void Discard(ListView& l) {
    HWND edit = l.edit;
    l.edit = nullptr;
    l.editItem = -1;
    if (edit) DestroyWindow(edit);
}

}  // namespace

HWND BeginEdit(HWND w, ListView& l, int index) {
    // An edit already running is ended with its text offered to the parent, not cancelled.
    if (l.edit) EndEdit(w, l, false);
    KillTimer(w, kEditTimer);
    l.editCandidate = -1;
    if (!Valid(l, index)) return nullptr;
    // Scrolling comes before EditRect, which measures the label where it now stands.
    EnsureVisible(w, l, index, false);
    std::string text = CellText(w, l, index, 0);
    RECT r = EditRect(w, l, index, text);
    HWND edit = CreateWindowExA(0, "EDIT", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, w, nullptr, nullptr, nullptr);
    if (!edit) return nullptr;
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(l)), FALSE);
    SetPropA(edit, kOwnerProp, w);
    // Must be stored before the procedure is replaced: without it LabelEditProc falls back to
    // DefWindowProcA and the edit stops working as one.
    SetPropA(edit, kProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtrA(edit, GWLP_WNDPROC)));
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelEditProc));
    l.edit = edit;
    l.editItem = index;

    // The edit already exists, so the parent may limit or subclass it here.
    char buffer[kMaxText];
    CopyText(text, buffer, kMaxText);
    NMLVDISPINFOA info{};
    info.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    info.item.iItem = index;
    info.item.pszText = buffer;
    info.item.cchTextMax = kMaxText;
    info.item.lParam = DataOf(l, index);
    info.item.state = StateOf(w, l, index);
    // A nonzero answer refuses the edit. The parent may also have ended it or begun another during
    // the notice; then l.edit is no longer this window and must not be discarded here.
    if (SendNotify(w, LVN_BEGINLABELEDITA, &info.hdr) || l.edit != edit) {
        if (l.edit == edit) Discard(l);
        return nullptr;
    }
    ShowWindow(edit, SW_SHOW);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    return edit;
}

void EndEdit(HWND w, ListView& l, bool cancel) {
    // The notice and SetFocus below can cause WM_KILLFOCUS and so a nested call; endingEdit makes
    // that call return at once.
    if (!l.edit || l.endingEdit) return;
    l.endingEdit = true;
    HWND edit = l.edit;
    int index = l.editItem;
    char buffer[kMaxText] = "";
    GetWindowTextA(edit, buffer, kMaxText);
    NMLVDISPINFOA info{};
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.iItem = index;
    // A null text tells the parent that the edit was cancelled.
    info.item.pszText = cancel ? nullptr : buffer;
    info.item.cchTextMax = cancel ? 0 : kMaxText;
    info.item.lParam = Valid(l, index) ? DataOf(l, index) : 0;
    // When the edit ends because the focus moved elsewhere, this is false and the focus is not
    // pulled back to the list.
    bool hadFocus = GetFocus() == edit;
    LRESULT keep = SendNotify(w, LVN_ENDLABELEDITA, &info.hdr);
    // The index is checked again because the parent may have removed items while handling the
    // notice.
    if (!cancel && keep && Valid(l, index)) SetLabelText(w, l, index, buffer);
    if (hadFocus) SetFocus(w);
    Discard(l);
    l.endingEdit = false;
    Redraw(w);
}

}  // namespace platform::user::lv
