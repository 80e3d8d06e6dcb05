// In-place editing of a field object in browse and find mode: the edit
// window laid over the object's value box (object message 15), storing the
// typed text into the view's current row, the commands the field in edit
// answers (message 39) and its edit notifications (message 24), and the
// view-level begin and end of an edit.
#pragma once

#include <cstdint>
#include <string>

#include "model/view_records.h"

namespace views {

// Message 15 wparam bits.
inline constexpr WPARAM kEditBegin = 0x1;
inline constexpr WPARAM kEditEnd = 0x4;
inline constexpr WPARAM kEditDesignOnly = 0x8;
inline constexpr WPARAM kEditByView = 0x10;
inline constexpr WPARAM kEditQuery = 0x40;
inline constexpr WPARAM kEditRepaint = 0x80;
inline constexpr WPARAM kEditSelectAll = 0x100;
inline constexpr WPARAM kEditFindMode = 0x200;
inline constexpr WPARAM kEditNoStore = 0x1000;
inline constexpr WPARAM kEditQueryExists = 0x4000;
inline constexpr UINT kMsgEditNotify = 24;

// What the edit needs of a field object.
struct FieldEditTarget {
    uint32_t fieldId = 0xAAAAAAAAu;
    LRect valueBox;            // window logical units (1/1440 inch)
    ObjFontPart font;
    bool oneLine = true;
};
// The object's bound field, value box and font (messages 17, 5 and 48); a
// value box of less than two text lines makes a one-line field.
FieldEditTarget FieldEditTargetOf(ObjSlot* slot, int lineHeight);

// Object message 15 as a field object answers it; `view` is the view whose
// edit state (current row, object in edit, edit window) the message works on
// (the current view: the edit state is always the current view's).
intptr_t FldObjEdit(ObjSlot* slot, WPARAM wparam, ViewInstance* view);
// Message 127: an item was chosen in the field's in-place list; its text
// goes to the field of the view's current row. Ignored while a choice is
// being stored. 0.
intptr_t FldObjListChosen(ObjSlot* slot, HWND list, ViewInstance* view);
// Object message 39 for a field: whether the command applies; -1 when the
// default procedure decides.
intptr_t FldObjCmdEnabled(ObjSlot* slot, WPARAM command, ViewInstance* view);
// Object message 24: notifications of the edit window (control 11111) and
// of the field's list. True when the view is to end the edit: a value the
// user picked with the mouse in a drop-down or list (notification 2) is
// stored at once, except in a list picking several find conditions.
bool FldObjEditNotify(ObjSlot* slot, WPARAM wparam, LPARAM lparam, ViewInstance* view);

// Messages 87 and 88: the text of a field for the spell checker, the
// replace command and scripts, and a replacement put back.
inline constexpr UINT kMsgTextForSearch = 87;
inline constexpr UINT kMsgPutText = 88;
struct FieldTextOperation {
    int liveEdit = 0;               // nonzero: the text is the edit window's
    int second = 0;
    ViewInstance* state = nullptr;  // the view's edit state
    void* row = nullptr;
    HGLOBAL text = nullptr;         // message 87's answer (the caller frees it)
    uint32_t textLengthPlusOne = 0;
    uint16_t selStart = 0;
    uint16_t selEnd = 0;
    uint32_t selLength = 0;
    const char* replacement = nullptr;
    uint32_t replacementLength = 0;
    uint32_t rangeStart = 0;        // the replaced range
    uint32_t rangeEnd = 0;
    uint32_t replacedLength = 0;
    int isCopy = 0;                 // the text is a formatted copy of the value
};
intptr_t FldObjGetTextForSearch(ObjSlot* slot, FieldTextOperation* op);
// 1 when the replacement went in (or was stored), 0 when it was refused.
intptr_t FldObjPutText(ObjSlot* slot, FieldTextOperation* op);

// The current text of a field of the row as the edit shows it (display
// format none; a memo its whole text); false for pictures and fields that
// cannot be read.
bool FieldValueText(uint32_t fieldId, void* row, std::string* out);

// The view pane of a view instance (its `pane` is the view window that
// holds the pane): the current window when the instance is current.
HWND ViewPaneOf(const ViewInstance* view);

// Browse and find mode: begins editing object `index` of the current view
// (the current edit ends first); true when an edit window was made.
bool ViewBeginFieldEdit(uint16_t index, bool selectAll);
// Ends the current view's field edit, storing the text; false when the text
// was refused (the edit stays).
bool ViewEndFieldEdit();
// The view's ViewRefreshRecord when the pane has one (it ends the field
// edit), else ViewEndFieldEdit.
bool RefreshRecord();
// The same without storing.
void ViewCancelFieldEdit();

// Leaving the current record of a view window (closing it, switching its
// mode): the text in edit is stored and the record's pending edit
// committed; 0 when either is refused (the window stays, nothing lost).
int ViewLeaveRecordWithEdit(HWND window, int mode);

// Design mode: begin and end of a text or chart object's in-place edit.
int ObjBeginEdit(uint16_t index);
uint16_t ObjEndEdit();

// A value put into the field in edit: replacing the whole text (and moving
// on with Tab) or inserted at the caret.
void FldEditPutValue(HWND edit, const char* text, bool replaceWhole);
// Whether a date (4609) or time (4614) text replaces the field's text
// (date and time fields) or goes in at the caret (text and memo fields);
// false with *applies false when the field takes neither.
bool FldInsertReplaces(uint32_t valueType, UINT command, bool* applies);

// Creates the edit window of a field over a window rectangle (pixels);
// null when it could not be made.
HWND FldCreateEditWindow(HWND view, const RECT& box, bool oneLine, bool findMode, bool multiLineText);

}  // namespace views
