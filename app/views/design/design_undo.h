// Design undo: each view keeps one undo record. Design operations save the
// objects they are about to change as an undo script (slot, drawing depth,
// part and the object's own script); Undo removes the selected objects,
// puts the recorded ones back into their slots and keeps the removed ones
// as the new record, so a second Undo redoes the operation.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_types.h"

namespace views {

// Undo kinds of a view instance.
inline constexpr uint16_t kUndoNone = 0;
inline constexpr uint16_t kUndoScript = 1;
inline constexpr uint16_t kUndoNoData = 2;       // Undo removes the selected objects only
inline constexpr uint16_t kUndoShift = 3;
inline constexpr uint16_t kUndoFieldValue = 4;

// The view window's property holding the script storage of the objects
// the undo record restores.
inline constexpr char kUndoStorageProp[] = "FSUndoScript";

// The undo script of the selected objects of the current page (a moveable
// block the caller owns); null when nothing is selected or memory is short.
HGLOBAL ScriptSaveSelection(LayoutRecord* layout);
// Removes the selected objects and returns their undo script (null when
// nothing was selected).
HGLOBAL SelDeleteAllKeepScript(LayoutRecord* layout);
// Puts every object of the script back into its recorded slot (another
// free slot when that one is taken), part and drawing depth, selected. The
// number of objects restored; a damaged script restores nothing past the
// damage.
int ScriptRestoreObjects(LayoutRecord* layout, HGLOBAL script);

// The current view's undo record. ViewSetUndo clears the record, then
// keeps `data` (the view owns it from then on); kind 0 means kUndoScript
// with data and kUndoNoData without.
void ViewSetUndo(HGLOBAL data, uint16_t kind);
void ViewClearUndo();
// Records the selected objects before an operation changes them; without
// a selection the record stays, and it is cleared when none can be saved.
void ViewRecordSelection(LayoutRecord* layout);
void ViewInstanceClearUndo(ViewInstance* view, HWND window);
// Sets (or, for null, removes without freeing) the view window's storage.
void ViewSetUndoStorage(HWND window, HGLOBAL storage);
// The Undo command of design mode; 1 when something was undone.
int ViewUndo();

}  // namespace views
