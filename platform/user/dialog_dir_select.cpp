// DlgDirSelectEx: turns the selected entry of a directory listing back into
// a name a path can be built from.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win_controls.h"
#include "platform/win_dlgdir.h"
#include "platform/win_error.h"

namespace {

// Reads the selected entry of a list box or combo box and turns the brackets of a directory
// listing into a drive or folder prefix. Both exports go through SelectFrom and differ only in the
// message table they pass. TRUE means a drive or folder; FALSE means a file or a failure.
struct ListMessages {
    UINT getCurSel, getTextLen, getText;
};
constexpr ListMessages kList{LB_GETCURSEL, LB_GETTEXTLEN, LB_GETTEXT};
constexpr ListMessages kCombo{CB_GETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT};

bool SelectedText(HWND control, const ListMessages& m, std::string& text) {
    LRESULT index = SendMessageA(control, m.getCurSel, 0, 0);
    // Negative results are the controls' error codes, which include having no selection.
    if (index < 0) return false;
    LRESULT length = SendMessageA(control, m.getTextLen, index, 0);
    if (length < 0) return false;
    // One byte more than the length, for the terminator the control writes; the resize below cuts
    // it off again.
    text.assign(static_cast<size_t>(length) + 1, '\0');
    LRESULT copied = SendMessageA(control, m.getText, index, reinterpret_cast<LPARAM>(text.data()));
    if (copied < 0) return false;
    text.resize(static_cast<size_t>(copied));
    return true;
}

// "[-c-]" is drive c, "[name]" a folder; anything else a file.
bool Decode(const std::string& entry, std::string& name) {
    bool bracketed = entry.size() >= 2 && entry.front() == '[' && entry.back() == ']';
    if (!bracketed) {
        name = entry;
        return false;
    }
    std::string inner = entry.substr(1, entry.size() - 2);
    if (inner.size() == 3 && inner[0] == '-' && inner[2] == '-')
        name = std::string(1, inner[1]) + ":";
    else
        name = inner + "\\";
    return true;
}

BOOL SelectFrom(HWND dialog, LPSTR path, int size, int id, const ListMessages& m) {
    HWND control = dialog ? GetDlgItem(dialog, id) : nullptr;
    if (!control) {
        SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return FALSE;
    }
    if (!path || size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Emptied first, so a failed read leaves the caller an empty string.
    path[0] = 0;
    std::string entry, name;
    if (!SelectedText(control, m, entry)) return FALSE;
    bool folder = Decode(entry, name);
    // One byte is kept for the terminator, so a longer name is cut: size 4 turns "src\" into
    // "src".
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(path, name.data(), n);
    path[n] = 0;
    return folder ? TRUE : FALSE;
}

}  // namespace

extern "C" {
PLATFORM_API BOOL DlgDirSelectExA(HWND dialog, LPSTR path, int size, int listId) {
    return SelectFrom(dialog, path, size, listId, kList);
}

PLATFORM_API BOOL DlgDirSelectComboBoxExA(HWND dialog, LPSTR path, int size, int comboId) {
    return SelectFrom(dialog, path, size, comboId, kCombo);
}
}
