// Rows of the assistant panels' list boxes: a row's text, and a row added
// with its item data.
#pragma once

#include <cstring>
#include <string>

#include "platform/win_controls.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

inline std::string AsstListText(HWND list, int row) {
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    if (length == LB_ERR) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

inline int AsstAddListRow(HWND list, const std::string& text, LPARAM data) {
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
    return static_cast<int>(at);
}
