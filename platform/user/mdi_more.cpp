// "More Windows...": the list of every document window of an MDI client,
// offered when the window menu shows only the first nine.
#include <string>
#include <vector>

#include "mdi_internal.h"
#include "platform/win_dialogs.h"

namespace platform::user {
namespace {

// Shows a modal list of child titles and turns the picked row back into a window handle.
// ChooseMdiChild hands ListProc a Choice on its own stack, which is enough because the dialog ends
// before it returns. Rows are added in the vector's order, so a row number is also an index into
// the vector.
struct Choice {
    const std::vector<HWND>* children;
    HWND active;
};

// LBS_NOTIFY is what makes the list send LBN_DBLCLK. LBS_SORT must stay out, or rows would no
// longer match the vector.
DialogTemplate ListTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = 170;
    t.cy = 130;
    t.caption = "Select Window";
    t.controls.push_back(platform::ChildControl("LISTBOX", "", kMoreWindowsList,
                              LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 7, 7,
                              156, 92));
    t.controls.push_back(platform::ChildControl("BUTTON", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 58, 107, 50, 14));
    t.controls.push_back(platform::ChildControl("BUTTON", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 113, 107, 50, 14));
    return t;
}

// Titles are cut at 255 characters; an untitled window gives an empty string and still gets its
// row.
std::string TitleOf(HWND w) {
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// The dialog ends with the chosen window's place in the list plus one, or 0.
INT_PTR CALLBACK ListProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* choice = reinterpret_cast<const Choice*>(lParam);
        HWND list = GetDlgItem(d, kMoreWindowsList);
        int selected = 0;
        for (size_t i = 0; i < choice->children->size(); ++i) {
            HWND child = (*choice->children)[i];
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TitleOf(child).c_str()));
            if (child == choice->active) selected = static_cast<int>(i);
        }
        SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
        SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
        // FALSE tells the dialog manager that the focus has already been set, here to the list.
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    bool picked = id == IDOK || (id == kMoreWindowsList && HIWORD(wParam) == LBN_DBLCLK);
    if (picked) {
        LRESULT selected = SendDlgItemMessageA(d, kMoreWindowsList, LB_GETCURSEL, 0, 0);
        // No selection is LB_ERR, -1, and ends like Cancel with 0; the third row, index 2, gives
        // 3.
        EndDialog(d, selected < 0 ? 0 : selected + 1);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(d, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

HWND ChooseMdiChild(HWND frame, const std::vector<HWND>& children, HWND active) {
    Choice choice{&children, active};
    INT_PTR r = RunDialogFromTemplate(ListTemplate(), nullptr, frame, ListProc, reinterpret_cast<LPARAM>(&choice),
                                      MDI_MORE_WINDOWS_DIALOG);
    if (r <= 0 || static_cast<size_t>(r) > children.size()) return nullptr;
    HWND chosen = children[static_cast<size_t>(r - 1)];
    // The dialog pumps messages, so the chosen child may have been destroyed while it was open.
    return IsWindow(chosen) ? chosen : nullptr;
}

}  // namespace platform::user
