// The drawing pad ("DOVova"): a transparent child of the view window that
// a picture-plus object lays over its frame while its picture is drawn on.
// Strokes are drawn at once on the view and recorded into a metafile, in
// the pad's pixels from its top-left; the object takes the recording when
// editing ends.
#pragma once

#include <cstdint>

#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_types.h"

namespace objects {

inline constexpr char kDrawingPadClass[] = "DOVova";
inline constexpr int kDrawingPadId = 11111;
inline constexpr char kIsFsObjectProp[] = "IsFSObject";

// Window extra data: pointer-sized values.
inline constexpr int kPadRecording = 0;   // the recording metafile DC
inline constexpr int kPadLastPoint = 8;   // x in the low 16 bits, y in the high 16 bits
inline constexpr int kPadState = 16;
inline constexpr int kPadFirstClick = 24;   // message time of the first click, 0 until then
inline constexpr int kPadStart = 32;        // a copy of the drawing the pad was given (undo starts from it)
inline constexpr int kPadPen = 40;          // the pen selected into the recording, null until a line is drawn
inline constexpr int kPadPenColour = 48;    // and its colour
inline constexpr int kPadExtraBytes = 56;
inline constexpr LONG_PTR kPadStroke = 0x0001, kPadDrawn = 0x0002, kPadWaitingFirstClick = 0x0004;
// Strokes were drawn or the drawing cleared since the pad opened (an undo
// takes it back): only then has the pad something to store.
inline constexpr LONG_PTR kPadChanged = 0x0008;

// The pad's script mouse events.
inline constexpr int kPadEventMouseUp = 100, kPadEventMouseDown = 102, kPadEventMouseUpFirst = 103,
                     kPadEventMouseMove = 104;

// Registers the window class (at start-up); true when registered.
bool RegisterDrawingPadClass();

// A pad over `rect` (the view's client pixels) for the object in slot
// `slot`, continuing `start` (played into the new recording and deleted;
// null: a new drawing).
HWND DrawingPadCreate(HWND view, const RECT& rect, uint16_t slot, HMETAFILE start);
// Closes the pad's recording and answers its metafile (null when there is
// none); the pad records nothing more. `size` receives the recording's
// extent (the pad's size in pixels).
HMETAFILE DrawingPadTakeRecording(HWND pad, SIZE* size);
// A copy of the recording so far (the pad goes on recording); null when
// there is none. The caller deletes it.
HMETAFILE DrawingPadCopyRecording(HWND pad);
// Plays the pad's recording so far into `dc` over `frame` (logical units
// of `dc`); false when there is none.
bool DrawingPadShowRecording(HWND pad, HDC dc, const RECT& frame);
// Undo while drawing: the strokes made since editing began are dropped
// (the recording starts again from the drawing the pad was given) and the
// view is repainted under the pad.
void DrawingPadUndo(HWND pad);

// Where the pad's script events go (slot, event, x, y, keys); by default
// to the document's scripts.
using DrawingPadEventSink = void (*)(uint16_t slot, int event, int x, int y, int keys);
DrawingPadEventSink InstallDrawingPadEventSink(DrawingPadEventSink sink);

}  // namespace objects
