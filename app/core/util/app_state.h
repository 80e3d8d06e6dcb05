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
struct IdleFlags {
    bool menuBar = false;            // rebuild the MDI menu bar
    bool iconBarContext = false;     // refresh the icon-bar context
    bool iconBarButtons = false;     // refresh the icon-bar button states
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
};

AppState& App();

// Zero-filled blocks of the program's shared memory pool (created on first
// use); MemFree returns them.
void* MemAllocZeroed(size_t n);
void MemFree(void* block);

}  // namespace app
