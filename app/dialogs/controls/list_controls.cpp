/*
 * Finds and selects entries of list-like controls by their item data instead of their position,
 * carries such values between dialogs and variables, and fills and measures list boxes. The shared
 * functions first ask app::UtilListFamilyMessages for the message numbers that fit the control, so
 * one loop serves each kind it knows. AComboBox hands its window to these functions, while
 * AListBox draws and measures its rows through its parent dialog.
 */
#include "list_controls.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app_services.h"
#include "dialog_kit.h"
#include "platform/win_files.h"
#include "platform/win_gdi.h"
#include "platform/win_text.h"

IMPLEMENT_DYNAMIC(AComboBox, CComboBox)
IMPLEMENT_DYNAMIC(AListBox, CListBox)

int ListFindItemData(HWND control, LPARAM data) {
    // The negative answers differ: -2 for a control of no known kind, -1 when the last item can't
    // be read, -3 when nothing matches. AComboBox::FindItemData folds them all into -1.
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(control, &m)) return -2;
    const int n = static_cast<int>(SendMessageA(control, m.count, 0, 0));
    for (int i = 0; i < n; ++i) {
        const LRESULT itemData = SendMessageA(control, m.getData, static_cast<WPARAM>(i), 0);
        if (itemData == data) return i;
        // The error answer of the last item read (LB_ERR and CB_ERR alike).
        if (itemData == LB_ERR && i == n - 1) return -1;
    }
    return -3;
}

LRESULT ListSelectItemData(HWND control, LPARAM data) {
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(control, &m)) return 0xFFFE;
    // The first entry is selected up front and stays selected when no item has the data.
    SendMessageA(control, m.setSel, 0, 0);
    const int n = static_cast<int>(SendMessageA(control, m.count, 0, 0));
    LRESULT result = 0;
    for (int i = 0; i < n; ++i)
        if (SendMessageA(control, m.getData, static_cast<WPARAM>(i), 0) == data)
            result = SendMessageA(control, m.setSel, static_cast<WPARAM>(i), 0);
    // The loop does not stop at a match, so of several items with the same data the last one ends
    // up selected.
    return result;
}

void ListSetCurSelByData(HWND control, LPARAM data) {
    app::ListFamilyMessages m;
    if (!app::UtilListFamilyMessages(control, &m)) return;
    // Unlike ListSelectItemData, this selects nothing beforehand, so the current selection
    // survives when no item matches.
    const int n = static_cast<int>(SendMessageA(control, m.count, 0, 0));
    for (int i = 0; i < n; ++i)
        if (SendMessageA(control, m.getData, static_cast<WPARAM>(i), 0) == data)
            SendMessageA(control, m.setSel, static_cast<WPARAM>(i), 0);
}

void DlgListSelectData(HWND listBox, LPARAM data) {
    // Here -1 means no selection and is not searched for as item data.
    if (data == -1) SendMessageA(listBox, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    else ListSelectItemData(listBox, data);
}

void DdxSelectedItemData(bool save, HWND dialog, int id, LPARAM* value) {
    HWND control = GetDlgItem(dialog, id);
    if (!save) {
        ListSelectItemData(control, *value);
        return;
    }
    const LRESULT data = app::CtlGetSelectedData(control);
    // A negative answer leaves the variable as it was.
    if (data >= 0) *value = data;
}

void DdxSelectedItemDataHigh(bool save, HWND dialog, int id, uint16_t* value) {
    // The value is the upper half of the item data: 3 looks for 0x00030000, and saving shifts that
    // back to 3. Starting from the present value means that a read without a result stores the
    // same value again.
    LPARAM data = static_cast<LPARAM>(*value) << 16;
    DdxSelectedItemData(save, dialog, id, &data);
    if (save) *value = static_cast<uint16_t>(static_cast<uint32_t>(data) >> 16);
}

LRESULT ComboSelectExact(HWND combo, int start, const char* text) {
    // The search begins after `start` and wraps round, so -1 covers the list from its first entry.
    const LRESULT found = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text));
    // A text that isn't found clears the selection.
    SendMessageA(combo, CB_SETCURSEL, found == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(found), 0);
    return found;
}

void ComboSetItemText(HWND combo, LPARAM data, const char* text) {
    if (!combo || !text) return;
    const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // The selection is remembered by its data, because deleting and adding can change positions,
    // above all in a sorted combo.
    const LRESULT selectedData = selected >= 0 ? SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0) : 0;
    const int at = ListFindItemData(combo, data);
    if (at >= 0) {
        const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
        // The extra character is for the terminator that CB_GETLBTEXT writes.
        std::string old(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(old.data()));
        // An unchanged text returns before redrawing is switched off, so there is nothing to undo.
        if (std::strcmp(old.c_str(), text) == 0) return;
        SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
        SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
    }
    // A combo has no message to change an entry's text, so the old entry is deleted and a new one
    // added with the same data. If no entry had the data, this simply adds one.
    const LRESULT added = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (added >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(added), data);
    if (selected >= 0) {
        const int again = ListFindItemData(combo, selectedData);
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(again >= 0 ? again : -1), 0);
    }
    // Matches the condition under which redrawing was switched off; without this the combo would
    // stay frozen.
    if (at >= 0) {
        SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(combo, nullptr, TRUE);
    }
}

app::AStringHolder* ComboGetSelText(HWND combo) {
    const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // The caller owns the holder. It is returned in every case, and stays unfilled when nothing is
    // selected or the text is empty.
    auto* holder = new app::AStringHolder();
    if (selected < 0) return holder;
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length <= 0) return holder;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
    holder->Assign(text.c_str());
    return holder;
}

// ---- AComboBox

int AComboBox::FindItemData(LPARAM data) const {
    const int found = ListFindItemData(m_hWnd, data);
    return found < 0 ? -1 : found;
}

LRESULT AComboBox::SelectItemData(LPARAM data, BOOL force) {
    // With `force` set, -1 is looked up like any other item data instead of clearing the
    // selection.
    if (data == -1 && !force) return ::SendMessageA(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    return ListSelectItemData(m_hWnd, data);
}

LRESULT AComboBox::GetSelItemData() const {
    const LRESULT selected = ::SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0);
    return selected < 0 ? -1 : ::SendMessageA(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
}

// ---- AListBox

void DlgGetItemFontHeight(HWND dialog, MEASUREITEMSTRUCT* item) {
    if (!item) return;
    HDC dc = GetDC(dialog);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    // If the dialog has no font set, the DC's default font is measured.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    if (old) SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    item->itemHeight = static_cast<UINT>(tm.tmHeight);
}

void AListBox::DrawItem(DRAWITEMSTRUCT* item) { DlgDrawListItem(::GetParent(m_hWnd), item); }

void AListBox::MeasureItem(MEASUREITEMSTRUCT* item) { DlgGetItemFontHeight(::GetParent(m_hWnd), item); }

int AListBox::ItemFromPoint(POINT point) const {
    const LRESULT height = ::SendMessageA(m_hWnd, LB_GETITEMHEIGHT, 0, 0);
    if (height <= 0) return -1;
    // Assumes rows of equal height. With rows of 16, top row 5 and y = 40, the result is 5 + 2 =
    // 7; a point below the last row gives -1.
    const int index = static_cast<int>(::SendMessageA(m_hWnd, LB_GETTOPINDEX, 0, 0)) + point.y / static_cast<int>(height);
    return index >= 0 && index < ::SendMessageA(m_hWnd, LB_GETCOUNT, 0, 0) ? index : -1;
}

BOOL AListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        if (result) *result = TRUE;
        return TRUE;
    }
    if (message == WM_MEASUREITEM) {
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        if (result) *result = TRUE;
        return TRUE;
    }
    return CListBox::OnChildNotify(message, wParam, lParam, result);
}

LRESULT ListLongFileNames(HWND list, UINT attributes, const char* pattern) {
    // A missing or empty pattern fails before the list is emptied, so its contents stay.
    if (!pattern || !*pattern) return LB_ERR;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    WIN32_FIND_DATAA found;
    // Names without a code-page-1252 form are not listed: they could not
    // be opened by the text the list would hold.
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Finding no files is not a failure: the list is left empty and the answer is 0.
        return error == ERROR_FILE_NOT_FOUND || error == 18L ? 0 : LB_ERR;  // 18: no more files
    }
    const DWORD wanted = attributes & 0xFFFF;
    LRESULT added = 0;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        // Every requested attribute must be present: 0x10 lists directories only, while 0 lets
        // every name through.
        if ((found.dwFileAttributes & wanted) != wanted) continue;
        // When the list box refuses a name the listing stops, and the names added so far are
        // counted.
        if (SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())) < 0) break;
        ++added;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return added;
}

LRESULT AListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only with the new window look is LB_DIR answered here; otherwise the list box does its own
    // listing.
    if (message == LB_DIR && DlgNewWindowLook())
        return ListLongFileNames(m_hWnd, static_cast<UINT>(wParam), reinterpret_cast<const char*>(lParam));
    return CListBox::WindowProc(message, wParam, lParam);
}
