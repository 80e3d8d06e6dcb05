// OLE objects (type 101) and OLE controls (type 110) on a layout: an item
// of the document's OLE container held in the slot's type data, sized when
// it is created, painted, stored and activated through the container; a
// slot without an item behaves as a plain object. Also the container's
// small services that live with them: the OLE 1 stream adapter used to
// convert the OLE 1 objects of old documents, points to HIMETRIC and the
// warning box.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/view_records.h"
#include "platform/win_types.h"

namespace objects {

intptr_t OleObjProc(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);
intptr_t OleCtlObjProc(views::ObjSlot* slot, UINT message, WPARAM wparam, LPARAM lparam);

// Message 60: a notification (code in wparam) from the container.
inline constexpr UINT kOleMsgNotify = 60;
inline constexpr WPARAM kOleNotifyChanged = 0, kOleNotifyFocus = 1, kOleNotifySaved = 2;
inline constexpr WPARAM kOleNotifyMayEdit = 100, kOleNotifyMayEditControl = 101, kOleNotifyTabOrder = 110;
inline constexpr WPARAM kOleNotifyResize = 200, kOleNotifyRecord = 300, kOleNotifyRaise = 400, kOleNotifyVerb = 600;
// Message 20: a mouse message for a control (lparam an OleMouseRecord).
inline constexpr UINT kOleMsgMouse = 20;
// Message 68 (wparam 0): the item; message 112 (wparam 0x2000): the tag;
// message 116: a control's information record.
inline constexpr UINT kOleMsgItem = 68, kOleMsgTag = 112, kOleMsgControlInfo = 116;
// A document whose objects may not be changed.
inline constexpr uint32_t kDocReadOnly = 0x1000;
// The last document format whose OLE objects are OLE 1 streams.
inline constexpr uint32_t kOle1LastVersion = 0x8000001D;
// The smallest item extent taken as it is (HIMETRIC), and the one used instead.
inline constexpr int32_t kOleMinExtent = 100, kOleDefaultExtent = 3000;
// The frame property that keeps a control active when its field edit ends.
inline constexpr char kEndFieldNotProp[] = "FSEndFieldNot";
// The warning box's title string.
inline constexpr UINT kOleWarningTitle = 322;

// A mouse message handed to a control (message 20): the point in the
// view's logical units.
struct OleMouseRecord {
    HWND window = nullptr;   // non-zero: not for the control
    WPARAM wParam = 0;
    uint16_t message = 0;
    int16_t x = 0;
    int16_t y = 0;
};

// ---- OLE 1 stream adapter -------------------------------------------------------------

struct Ole1Stream;
struct Ole1StreamCalls {
    DWORD (*get)(Ole1Stream* stream, void* buffer, DWORD n);
    DWORD (*put)(Ole1Stream* stream, const void* buffer, DWORD n);
};
struct Ole1Stream {
    const Ole1StreamCalls* calls = nullptr;
    HANDLE file = nullptr;
};

// A cursor over one memory block: reads and writes stop at its end.
struct MemCursor {
    uint8_t* at = nullptr;
    size_t left = 0;
};
// Copies up to n bytes from (to) the cursor and advances it; the bytes
// copied, fewer than n only at the block's end.
DWORD MemCursorRead(MemCursor* cursor, void* destination, DWORD n);
DWORD MemCursorWrite(MemCursor* cursor, const void* source, DWORD n);

enum Ole1Mode : int { kOle1File = 0, kOle1Memory = 1, kOle1Count = 2 };
// Points the process-wide adapter record at its callbacks; 1.
int OleStreamInit(HINSTANCE instance);
// Mode 0 keeps the file handle (returned); mode 1 resets the counter and
// keeps the cursor (returned); other modes are only kept (mode - 1).
intptr_t OleStreamSetMode(int mode, HANDLE file, MemCursor* cursor);
Ole1Stream* OleStreamRecord();
// The bytes the adapter has counted since mode 1 was set.
uint32_t OleStreamCounted();

// Reads one OLE 1 object stream through the adapter (after
// OleStreamSetMode): its header, names, native data and presentation.
// The bytes it took, or 0 when the stream is no sound OLE 1 object or
// ends before it does.
uint32_t Ole1ObjectLength(Ole1Stream* stream);

// ---- Small services -----------------------------------------------------------------------

// Two points of the current view window's logical units in HIMETRIC.
void LogicalPointsToHimetric(POINT points[2]);
// A task-modal warning box (title string 322, text string `textId`) over
// the active document's view; its answer, 0 when none was shown.
int OleWarningBox(UINT textId);

}  // namespace objects
