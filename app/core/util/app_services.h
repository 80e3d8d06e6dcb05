// One-line services the whole program calls: refresh requests to the idle
// processing, script outcomes, control and memory helpers.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "util_misc.h"

namespace app {

void AppQueueBarRefresh();
void AppRequestMenuRefresh();
// The deferred refresh: the idle processing brings the status bar and the
// Propbox up to date once, however often it was asked for meanwhile.
void AppSetRefreshPending();
void AppClearRefreshPending();
void PropboxSyncSelection(int what);
// The application's two script flags from a state or an engine status: 0
// lets queued script events run (App().scriptOutcomeA) and the engine is
// not busy (App().scriptOutcomeB); 1 and 2 make it busy and hold the
// events; 3 makes it busy with events allowed; any other code allows the
// events and leaves the busy flag. The message pump reads both.
void AppSetScriptState(int code);

// The messages that fill and read a list-like control, chosen by its window
// class: combo boxes ("COMBOBOX", "fComboBox"), list boxes ("LISTBOX",
// "Quarn_HListbox32_01") and the tab strip ("TabBoxVellomar", which answers
// list-box messages). final is 0 for combo boxes, LB_SETTOPINDEX otherwise.
struct ListFamilyMessages {
    UINT add = 0, setData = 0, reset = 0, count = 0, getData = 0, setSel = 0, getSel = 0, textLength = 0,
         getText = 0, findExact = 0, deleteItem = 0, final = 0;
};
enum class ListFamily { kNone, kCombo, kList };
ListFamily UtilListFamily(HWND control);
// False (messages untouched) for a window of another class.
bool UtilListFamilyMessages(HWND control, ListFamilyMessages* messages);
// The four fill messages; -2 for a window of another class, else 0.
int UtilGetListMessages(HWND control, UINT* add, UINT* setData, UINT* reset, UINT* final);

// The item data of a list or combo selection: -1 nothing selected, -2 not
// a list or combo window.
LRESULT CtlGetSelectedData(HWND control);
LRESULT DlgDefDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL UtilMapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

// A copy of a block whose first word is its own handle and whose second is
// its size, in new zeroed moveable memory; null for null or no memory.
HGLOBAL GlobalDupBlock(HGLOBAL block);

}  // namespace app
