// Pictures and objects put on the design surface from outside: Insert
// Picture (command 4213), a paste of a picture or object, and data dropped
// on the pane by another program (message 1039).
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "ole_drag_request.h"

namespace views {

// Kinds of insert: a picture file the user picks, a pasted picture or
// object (linked, not linked), and dropped data as an object (as a link).
inline constexpr int kInsertPictureFile = 1;
inline constexpr int kInsertPasteLinked = 2;
inline constexpr int kInsertPaste = 3;
inline constexpr int kInsertDropped = 4;
inline constexpr int kInsertDroppedLink = 5;
inline constexpr UINT kCmdInsertPicture = 4213;

// Fills the template of what an insert of `kind` places (a picture object
// or an OLE item; `data` the dropped data object, if any), its rectangle
// the size it wants from 0,0; false when there is nothing to place (the
// user cancelled, the data cannot be read).
using DesignInsertMaker = bool (*)(int kind, void* data, ObjSlot* templ);
void InstallDesignInsertMaker(DesignInsertMaker maker);

// Places what the maker gives in the part under the last press (the body
// when none, or the root panel's first band when the body has no room),
// at that press when it lies in the part, else at the part's top left;
// the object is selected alone. The new object's index, 0 when none.
uint16_t DesignInsertPicture(HWND pane, int kind, void* data = nullptr);

// One step of an outside drag over the design surface; the effect the
// drop would have (1 copy, 2 link with Control and Shift, 3 move without
// Control), 0 when the surface takes no drop here.
int DesignOleDrop(HWND pane, const OleDragRequest* request);

}  // namespace views
