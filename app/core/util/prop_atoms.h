// Positions in the table of the 35 integer atoms that name window properties
// throughout the program (position i holds the integer atom i + 1).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace app {

enum PropAtom : int {
    kAtomMessageBoxFont = 0,     // font of the message box's text strip
    kAtomGridEditorProc = 2,     // an attached grid editor's previous window procedure
    kAtomBeepCounter = 5,        // BeepThenShowMessage's call count on a window
    kAtomFrameClosing = 10,      // set on the frame while it closes
    kAtomHelpContext = 12,       // current help context / modal dialog template
    kAtomFrameSetting = 13,      // frame setting from preference 840
    kAtomKeepEdits = 14,         // on the frame: an object's edit stays open when asked to end
    // On a field edit window: a text put in stops at its first line end
    // (a find request, or a grid cell that is not a multi-line memo cell).
    kAtomEditOneLine = 15,
    kAtomMessageBoxIcon = 16,    // icon shown by the message box
    kAtomMessageBoxHelpId = 17,  // help id of the message box
    // On a text editor: the drawing origin when it was placed (x low and
    // high 16 bits, y low and high).
    kAtomEditorOriginXLow = 16,
    kAtomEditorOriginXHigh = 17,
    kAtomEditorOriginYLow = 18,
    kAtomEditorOriginYHigh = 19,
    // On a field edit window: the arrow keys leave the field at its ends
    // (set on the editors of grid cells).
    kAtomEditArrowsLeave = 22,
    kAtomWaitCursorMarker = 33,  // another component drives the wait cursor
    kAtomAssistantCancelled = 34,  // on the frame: the user cancelled a view assistant
    kPropAtomCount = 35,
};

struct PropAtomTable {
    ATOM atoms[kPropAtomCount];
};

// Fills a new table with GlobalAddAtom of the integer atoms 1..35; null when
// out of memory. AppDeleteAtoms deletes them and frees the table.
PropAtomTable* AppAddPropAtoms();
void AppDeleteAtoms(PropAtomTable* table);

// The property name of a table position (MAKEINTATOM of the atom; the
// integer atom itself when no table is installed).
LPCSTR PropName(int position);

// A number stored as a property's value (properties hold handles).
inline HANDLE PropValue(uintptr_t v) { return reinterpret_cast<HANDLE>(v); }

}  // namespace app
