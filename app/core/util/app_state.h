// What the application object keeps for the whole program until it exists
// as a class of its own: the language bundle, the main windows, the property
// atoms, the settings handle and the idle flags other code sets.
#pragma once

#include <cstddef>

#include "platform/keyio.h"
#include "platform/win_types.h"
#include "prop_atoms.h"

namespace app {

// Refresh requests read by the idle processing of the application object.
// The application object's idle tasks run one per idle call, in the order
// of these flags (task numbers beside them).
struct IdleFlags {
    bool viewTabBar = false;         // 1 relayout of the view tab bar
    bool propboxSync = false;        // 2 Propbox follows the selection
    bool menuBar = false;            // 3 rebuild the MDI menu bar
    bool iconBarContext = false;     // 4 refresh the icon-bar context
    bool iconBarButtons = false;     // 5 refresh the icon-bar button states
    bool statusBar = false;          // 7 rebuild the status bar
    bool iconBarAgain = false;       // 8 show the icon bar again
    bool fieldPicker = false;        // 9 show the field picker again
    bool iconBarSecondState = false; // 10 tell the icon-bar manager its state
    bool oleContainer = false;       // 11 deferred OLE container updates
    bool oleServerItem = false;      // 12 notify the document's server item
    HWND windowToClose = nullptr;    // 13 sent WM_CLOSE
};

// The keywords of the date, page-number and time references in texts, as
// the language bundle gives them (at most 15 characters each).
inline constexpr int kTextKeywordCapacity = 16;
struct TextKeywords {
    char date[kTextKeywordCapacity] = {};
    char page[kTextKeywordCapacity] = {};
    char time[kTextKeywordCapacity] = {};
};

struct AppState {
    HINSTANCE resources = nullptr;   // the language bundle VLMRES
    HWND mainWindow = nullptr;
    HWND mdiClient = nullptr;
    HWND splashWindow = nullptr;
    PropAtomTable* atoms = nullptr;
    HKEYIO settings = 0;             // settings store, opened on first use
    bool longFileNames = true;       // extension = last dot of the file name
    char languageCode[3] = "EN";
    IdleFlags idle;
    bool scriptOutcomeA = false;
    bool scriptOutcomeB = false;
    HDC printerDC = nullptr;         // reference DC of the default printer
    bool printerIsTty = false;       // default printer driver "TTY"
    TextKeywords textKeywords;       // loaded by the application object
};

AppState& App();

// The form-dialog flag: 2 while a view runs as a modal form dialog (the
// dispatcher then sends view commands to that dialog's view window), else 0.
int& FormDialogFlag();
HWND& FormDialogViewWindow();

// Zero-filled blocks of the program's shared memory pool (created on first
// use); MemFree returns them.
void* MemAllocZeroed(size_t n);
void MemFree(void* block);

}  // namespace app
