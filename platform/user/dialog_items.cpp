// Reading and setting a dialog's controls by id.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "dialog_internal.h"
#include "platform/win_error.h"

extern "C" {

// Finds a control by its id and passes the work on to it as a window message or a window text
// call. The integer functions are built on the text ones and convert between number and string. A
// missing control is no hard error: the functions then give 0 or FALSE.
PLATFORM_API LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

PLATFORM_API BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextA(control, text) : FALSE;
}

PLATFORM_API UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // Leaves the caller an empty string, not whatever the buffer held before.
        if (text && size > 0) text[0] = 0;
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(control, text, size));
}

PLATFORM_API BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same 32 bits read two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
    // not.
    std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextA(dialog, id, text.c_str());
}

// Leading and trailing blanks are allowed; anything else, or a value out of
// range, gives 0 with *translated FALSE.
PLATFORM_API UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    // Set first, so that every early return below already reports failure.
    if (translated) *translated = FALSE;
    char text[64];
    if (!GetDlgItemTextA(dialog, id, text, sizeof text)) return 0;
    const char* p = text;
    while (*p == ' ') ++p;
    // The range check would stop "-5" but let "-0" through as 0; here any minus sign fails an
    // unsigned read.
    if (!*p || (!isSigned && *p == '-')) return 0;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // spoil a good number.
    errno = 0;
    long long value = std::strtoll(p, &end, 10);
    while (end && *end == ' ') ++end;
    if (end == p || (end && *end) || errno == ERANGE) return 0;
    // The 64-bit value makes both ranges testable: 4294967295 fits unsigned but not signed.
    bool fits = isSigned ? value >= INT32_MIN && value <= INT32_MAX : value >= 0 && value <= UINT32_MAX;
    if (!fits) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(value);
}

PLATFORM_API BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    SendMessageA(control, BM_SETCHECK, check, 0);
    return TRUE;
}

PLATFORM_API UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

// Ids in the range without a control are skipped. A `check` outside the range clears the whole
// group, and the result is TRUE once one control was found.
PLATFORM_API BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    bool any = false;
    for (int id = first; id <= last; ++id) {
        HWND control = GetDlgItem(dialog, id);
        if (!control) continue;
        any = true;
        SendMessageA(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return any;
}

}  // extern "C"
