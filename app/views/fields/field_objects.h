// The field object (type 13): its object procedure, the handling every
// field-bound object shares, creation, the label layout and the value text.
#pragma once

#include <cstdint>

#include "design/drag_tracking.h"
#include "fields/field_object_data.h"
#include "objects/obj_default.h"

struct FieldRecord;

namespace views {

// Message numbers the field object answers besides the named ones.
inline constexpr UINT kFldMsgCreateByTool = 8;
inline constexpr UINT kFldMsgMouse = 20;
inline constexpr UINT kFldMsgShowsChange = kObjMsgShowsChange;
inline constexpr UINT kFldMsgSetRecordSource = 18;
inline constexpr UINT kFldMsgFocusEdit = 19;
inline constexpr UINT kFldMsgBorders = 41;
inline constexpr UINT kFldMsgLabelBits = 42;
inline constexpr UINT kFldMsgFormat = 46;
inline constexpr UINT kFldMsgPrintedExtent = 53;
inline constexpr UINT kFldMsgLabelText = 63;
inline constexpr UINT kFldMsgShowScrollBar = 64;
inline constexpr UINT kFldMsgHideAux = 65;
inline constexpr UINT kFldMsgPlaceAux = 66;
inline constexpr WPARAM kFldAuxReset = 0x1000;
inline constexpr UINT kFldMsgLookup = 69;
inline constexpr UINT kFldMsgRemapFields = 70;
inline constexpr UINT kFldMsgNoEntry = 72;
inline constexpr UINT kFldMsgRemapFormat = 73;
inline constexpr UINT kFldMsgLabelStyle = 95;
inline constexpr UINT kFldMsgLabelOffFrame = 96;
inline constexpr UINT kFldMsgHeading = 122;
inline constexpr UINT kFldMsgHeadingHeight = 125;

// Control ids of a field's windows in the view pane.
inline constexpr int kFldEditWindowId = 11111;
inline constexpr int kFldComboWindowId = 11113;

// Message 8, the field tool: wparam 1 begin, 2 track, 4 end, 0x40 with the
// record's field. While the design surface tracks the drag the record is
// its tracking record; an end without tracking takes the record's
// rectangle (layout units) as the dragged one.
inline constexpr WPARAM kToolBegin = 0x1, kToolTrack = 0x2, kToolEnd = 0x4, kToolFieldGiven = kTrackFieldGiven;
using FldToolDrag = DragTrack;

// Message 21's question (objects/obj_default.h).
using FldRefreshQuery = ObjRefreshQuery;
using FldNeedsRefreshTest = int (*)(uint32_t field, const void* row, int table);
// The records' answer to message 21 (none: nothing is stale).
void InstallFieldRefreshTest(FldNeedsRefreshTest test);
// The installed answer (null when none).
FldNeedsRefreshTest FieldRefreshTest();

// The publisher's object writer that message 119 hands the label (wparam
// with 0x400) and the value to (the publishing items unless another is
// installed); none: nothing is written.
using FldHtmlWriter = intptr_t (*)(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
void InstallFieldHtmlWriter(FldHtmlWriter writer);

// Creation block of message 1 for a field object: the common block first.
struct FldCreateParams {
    ObjCreateParams base;
    uint16_t flags = kFldLabelShown | kFldLabelLeft;   // the slot's flags word
    uint32_t field = kNoFieldId;
    uint16_t format = 0;
    const char* label = nullptr;   // null: the object name, else the field's name
    bool noLabel = false;
};

// Creation block of message 1 for a picture-plus object (type 15), the
// object of picture fields: with wparam non-zero its rectangle becomes
// 28800 x 28800 from the top-left.
struct PictPlusCreateParams {
    ObjCreateParams base;
    uint32_t field = kNoFieldId;
    uint16_t flags = 0;   // picture flags (drawing 0x0001, shrink, enlarge, alignment)
};

// Message 0x7B: turns a field object into a picture-plus object or back
// (`newType` 13 or 15), keeping its field, rectangle, style, font, name and
// links; 1 when converted, 0 when the type is the same, not one of the two
// or not registered, or the new object cannot be made.
intptr_t FldObjConvertKind(ObjSlot* slot, uint16_t newType);

intptr_t FieldObjProc(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
intptr_t FldObjProcCommon(ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// Registers the field object's procedure for type 13.
void InstallFieldObjects();

// A template slot for a new field object (procedure set, nothing created).
void FldInitTemplate(ObjSlot* slot);

// The label's width and height and the value line height from the fonts;
// with `size` also the number of whole lines that fit in the value box.
void FldObjLayoutLabel(ObjSlot* slot, bool size);

// The field's value text in `record` (a view row), formatted by the
// object's format word when `formatted`. Memo fields and find mode give a
// new moveable block in *block (the caller frees it) and leave the buffer
// empty; the result is then 1, else 0 (also without a record).
inline constexpr int kFldTextSize = 256;
int FldObjGetText(ObjSlot* slot, const void* record, char* text, bool formatted, HGLOBAL* block);

// The field record the object is bound to in the current document, or null.
FieldRecord* FldObjField(const ObjSlot* slot);
// The field's name as design mode shows it.
void FldObjDisplayName(const ObjSlot* slot, char* text, int size);

// The view's text margin in layout units.
int32_t FldTextMargin();

}  // namespace views
