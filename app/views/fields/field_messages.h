// The field object's messages around its field in edit, its column heading,
// record changes, publishing and the field tool (8, 10, 20, 21, 33, 119).
#pragma once

#include "fields/field_objects.h"

namespace views {

// Message 8: creation by dragging with the field tool.
intptr_t FldObjCreateByTool(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 10 with 0x100: the heading band above a label-less object of a
// repeating panel with headings, then the object itself.
intptr_t FldObjInvalidate(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 20 of a drop-down presentation whose list window is in edit: a
// press on the button drops the list down. False when there is no such
// list (the message goes on to the window in edit).
bool FldObjDropDownPress(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 20 of every field-bound object: the mouse message (wparam) at a
// view point (lparam, logical units) forwarded to the window in edit.
intptr_t FldObjForwardMouse(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 21.
intptr_t FldObjShowsChange(ObjSlot* slot, LPARAM lparam);
// Message 33: an edit command to the window in edit.
intptr_t FldObjEditCommand(ObjSlot* slot, WPARAM wparam);
// The program's setting under which copying in a field object with nothing
// selected copies the field's whole text (off unless switched on).
void FldSetCopyWholeText(bool on);
bool FldCopiesWholeText();
// Message 119: the label (when shown), then the value, to the writer.
intptr_t FldObjHtml(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// The current layout's document, else the current view's.
DocumentRecord* FldObjDocument();

}  // namespace views
