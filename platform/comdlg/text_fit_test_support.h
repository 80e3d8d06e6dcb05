// Checks that a dialog's labels and drop-down fields show their whole text
// in the dialog's font: a label or a chosen entry cut at the control's edge
// reads as another word ("Automatically selec").
#pragma once

#include <gtest/gtest.h>

#include <strings.h>

#include <string>
#include <vector>

#include "platform/win_controls.h"
#include "platform/win_user.h"

namespace comdlg_testing {

inline int TextWidth(HWND control, std::string text) {
    // The mnemonic marker takes no room.
    for (size_t at; (at = text.find('&')) != std::string::npos;) text.erase(at, 1);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

// The texts (labels, chosen drop-down entries) that do not fit their control.
inline std::vector<std::string> CutTexts(HWND dialog) {
    std::vector<std::string> cut;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        char cls[32] = {}, text[256] = {};
        GetClassNameA(c, cls, sizeof cls);
        RECT r;
        GetClientRect(c, &r);
        const LONG style = GetWindowLongA(c, GWL_STYLE);
        int room = 0;
        if (strcasecmp(cls, "Static") == 0 && (style & SS_TYPEMASK) == SS_LEFT) {
            GetWindowTextA(c, text, sizeof text);
            room = r.right;
        } else if (strcasecmp(cls, "ComboBox") == 0 && (style & 3) == CBS_DROPDOWNLIST) {
            GetWindowTextA(c, text, sizeof text);
            room = r.right - GetSystemMetrics(SM_CXVSCROLL) - 4;  // the button and the field's margins
        } else {
            continue;
        }
        if (text[0] && TextWidth(c, text) > room) cut.push_back(text);
    }
    return cut;
}

}  // namespace comdlg_testing
