// The current view context (the view, layout and document the program's
// plain functions work on), the owner window of dialogs and messages, the
// nested wait cursor and the modal-state bracket.
#pragma once

#include <cstdint>

#include "own_classes.h"
#include "platform/win_types.h"
#include "platform/win_user.h"

struct DocumentRecord;

namespace app {

struct CurrentViewContext {
    HWND window = nullptr;
    HGLOBAL viewHandle = nullptr;
    void* view = nullptr;
    HGLOBAL layoutHandle = nullptr;
    void* layout = nullptr;
    DocumentRecord* document = nullptr;
    HDC paintDC = nullptr;
    HDC drawDC = nullptr;
    HDC referenceDC = nullptr;
    HDC cacheBuiltFor = nullptr;   // reference DC the drawing cache was built for
};

CurrentViewContext& CurrentView();

// The frame's property naming the view window that is being closed.
inline constexpr char kViewClosingProp[] = "WNDGOING";

int ViewMakeCurrent(HWND window);
void ViewReleaseCurrent();
bool ViewHasLayout(HWND window);
HWND WndFindViewPane(HWND window);
LRESULT AppDefWindowProc(int kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC previous);
HWND AppGetOwnerWindow();
HWND AppOwnerForThread(HWND window);

// Wait cursor.
void BeginWaitCursor();
void EndWaitCursor();
LRESULT WaitCursorRefresh();
unsigned WaitCursorSetLevel(unsigned level);
unsigned WaitCursorLevel();
// The wait cursor for the life of a scope.
struct WaitCursorScope {
    WaitCursorScope() { BeginWaitCursor(); }
    ~WaitCursorScope() { EndWaitCursor(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};
// The window that takes the cursor while a modeless dialog has it (null:
// the main window).
void WaitCursorSetOwner(HWND window);

// State saved around a modal operation (filled by the script host's
// modal-state functions).
struct ModalState {
    bool chartPanelEnabled = false;
    bool mainIconBarVisible = false;
    bool secondaryIconBarVisible = false;
    bool mainWindowEnabled = false;
    HANDLE helpContext = nullptr;
    ThreeState popupList;
    ~ModalState() { popupList = ThreeState(0); }
};

void AppEnterModalState(ModalState* state, int templateId, HWND parent);
void AppLeaveModalState(ModalState* state);

// Bit 0: ask and report; bit 1: ignore the document's flags 0x200 and 0x1000.
int ViewCheckDesignAccess(const void* layout, unsigned flags);

}  // namespace app
