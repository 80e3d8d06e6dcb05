/*
 * Small services for the whole program: refresh requests, script flags, list-control helpers and
 * thin Win32 wrappers. The refresh calls only set flags in App() for the idle processing, so
 * repeated requests merge into one. The list helpers share one path: the window's class name picks
 * a family, the family fills a table of messages, and the callers send those without knowing which
 * control they have.
 */
#include "app_services.h"

#include <cstring>

#include "app_state.h"
#include "neighbours.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_memory.h"
#include "platform/win_text.h"
#include "platform/win_user.h"

namespace app {

void AppQueueBarRefresh() {
    App().idle.iconBarContext = true;
    App().idle.iconBarButtons = true;
}

void AppRequestMenuRefresh() { App().idle.menuBar = true; }

void AppSetRefreshPending() { App().idle.propboxSync = true; }

void AppClearRefreshPending() { App().idle.propboxSync = false; }

void PropboxSyncSelection(int what) { Neighbour().panels->PbxTrackSelection(what, 1); }

void AppSetScriptState(int code) {
    AppState& a = App();
    switch (code) {
        case 0: a.scriptOutcomeA = true; a.scriptOutcomeB = false; break;
        case 1:
        case 2: a.scriptOutcomeA = false; a.scriptOutcomeB = true; break;
        case 3: a.scriptOutcomeA = true; a.scriptOutcomeB = true; break;
        default: a.scriptOutcomeA = true; break;
    }
}

// A null window, or one whose class name cannot be read, counts as no list at all. Names are
// compared ignoring case.
ListFamily UtilListFamily(HWND control) {
    char cls[80] = {};
    if (!control || !GetClassNameA(control, cls, sizeof cls)) return ListFamily::kNone;
    if (lstrcmpiA(cls, "COMBOBOX") == 0 || lstrcmpiA(cls, "fComboBox") == 0) return ListFamily::kCombo;
    if (lstrcmpiA(cls, "LISTBOX") == 0 || lstrcmpiA(cls, "ComboLBox") == 0 || lstrcmpiA(cls, "Quarn_HListbox32_01") == 0 ||
        lstrcmpiA(cls, "TabBoxVellomar") == 0)
        return ListFamily::kList;
    return ListFamily::kNone;
}

bool UtilListFamilyMessages(HWND control, ListFamilyMessages* m) {
    switch (UtilListFamily(control)) {
    // The values stand in the field order of ListFamilyMessages, so a change to that order must be
    // made in both lists.
    case ListFamily::kCombo:
        *m = {CB_ADDSTRING, CB_SETITEMDATA, CB_RESETCONTENT, CB_GETCOUNT, CB_GETITEMDATA, CB_SETCURSEL,
              CB_GETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_FINDSTRINGEXACT, CB_DELETESTRING, 0};
        return true;
    case ListFamily::kList:
        *m = {LB_ADDSTRING, LB_SETITEMDATA, LB_RESETCONTENT, LB_GETCOUNT, LB_GETITEMDATA, LB_SETCURSEL,
              LB_GETCURSEL, LB_GETTEXTLEN, LB_GETTEXT, LB_FINDSTRINGEXACT, LB_DELETESTRING, LB_SETTOPINDEX};
        return true;
    case ListFamily::kNone: break;
    }
    return false;
}

int UtilGetListMessages(HWND control, UINT* add, UINT* setData, UINT* reset, UINT* final) {
    ListFamilyMessages m;
    if (!UtilListFamilyMessages(control, &m)) return -2;
    // Each output pointer may be null when the caller does not need that message.
    if (add) *add = m.add;
    if (setData) *setData = m.setData;
    if (reset) *reset = m.reset;
    if (final) *final = m.final;
    return 0;
}

LRESULT CtlGetSelectedData(HWND control) {
    ListFamilyMessages m;
    if (!UtilListFamilyMessages(control, &m)) return -2;
    const LRESULT sel = SendMessageA(control, m.getSel, 0, 0);
    return sel < 0 ? -1 : SendMessageA(control, m.getData, static_cast<WPARAM>(sel), 0);
}

LRESULT DlgDefDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Neighbour().dialogs->defaultProcessing = true;
    return DefDlgProcA(window, message, wParam, lParam);
}

BOOL UtilMapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    // Only the low 16 bits of count are used: 0x10002 maps 2 points, and a count that masks to 0
    // is a success.
    return MapWindowPoints(from, to, points, count & 0xFFFFu) != 0 || (count & 0xFFFFu) == 0;
}

HGLOBAL GlobalDupBlock(HGLOBAL block) {
    if (!block) return nullptr;
    const auto* source = static_cast<const uintptr_t*>(GlobalLock(block));
    if (!source) return nullptr;
    const size_t size = static_cast<size_t>(source[1]);
    const size_t available = GlobalSize(block);
    // The smaller of the stated and the real size is copied: a block that states 100 bytes but has
    // 64 gives 64.
    const size_t n = size < available ? size : available;
    // At least two words are allocated, so the handle written below has room even when fewer bytes
    // are copied.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n < 2 * sizeof(uintptr_t) ? 2 * sizeof(uintptr_t) : n);
    if (copy) {
        auto* target = static_cast<uintptr_t*>(GlobalLock(copy));
        std::memcpy(target, source, n);
        // The copied first word still holds the source's handle, so it is replaced by the copy's
        // own.
        target[0] = reinterpret_cast<uintptr_t>(copy);
        GlobalUnlock(copy);
    }
    GlobalUnlock(block);
    return copy;
}

}  // namespace app
