// Small helpers of the definition dialog and its step pages: check boxes,
// window texts and combo boxes whose entries carry numbers as item data.
#pragma once

#include <string>

#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace macros {

inline bool Checked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
inline void SetChecked(HWND button, bool on) {
    SendMessageA(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

inline std::string TextOf(HWND window) {
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// Adds an entry (at position `at`, or in the combo's order for -1) with its
// data; its position, negative when it could not be added.
inline LRESULT AddEntry(HWND combo, const std::string& text, LPARAM data, LRESULT at = -1) {
    const LRESULT made = at < 0 ? SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()))
                                : SendMessageA(combo, CB_INSERTSTRING, static_cast<WPARAM>(at),
                                               reinterpret_cast<LPARAM>(text.c_str()));
    if (made >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(made), data);
    return made;
}

// The position of the entry with the data; CB_ERR when none has it.
inline LRESULT FindData(HWND combo, LPARAM data) {
    for (LRESULT i = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); i < n; ++i)
        if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) return i;
    return CB_ERR;
}

// The item data of the chosen entry; CB_ERR when none is chosen.
inline LPARAM SelectedData(HWND combo) {
    const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    return at < 0 ? CB_ERR : SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
}

// Chooses the entry with the data; none is chosen when no entry has it.
inline bool SelectData(HWND combo, LPARAM data) {
    const LRESULT at = FindData(combo, data);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    return at >= 0;
}

}  // namespace macros
