// Dragging on the design surface: the process-wide drag record, the
// rubber-band tracker every drag uses, the object move and resize trackers
// behind object messages 6 and 9, and the grid (snapping and clamping).
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// Drag states of the design surface.
inline constexpr uint16_t kDragNone = 0;
inline constexpr uint16_t kDragMoveObject = 6;
inline constexpr uint16_t kDragResizeObject = 9;
inline constexpr uint16_t kDragMovePart = 1001;   // a child panel, repeated rows or a band
inline constexpr uint16_t kDragRubberBand = 1003;
inline constexpr uint16_t kDragMoveGroup = 1004;

// Tracking phases (wparam of messages 6, 8 and 9; the mode of the trackers).
inline constexpr int kTrackBegin = 1;
inline constexpr int kTrackMove = 2;
inline constexpr int kTrackEnd = 4;

// Key flags of a tracking record besides MK_SHIFT and MK_CONTROL: the
// constraint may lock the drag to one axis.
inline constexpr uint32_t kTrackAxisAllowed = 0x4000;
// An end phase with this bit places the record's field (a field dropped
// from a field list) instead of one the tool picks.
inline constexpr int kTrackFieldGiven = 0x40;

// The record handed to the trackers (lparam of messages 6, 8 and 9): the
// rectangle (the bounds on the begin call of a drawing drag, the dragged
// rectangle afterwards), the part, the pointer in device pixels of the view
// window, the key flags, and the field a field tool places (none: the
// tool picks one).
struct DragTrack {
    LRect rect;
    uint32_t field = 0xAAAAAAAA;
    PartRef part;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t keys = 0;
};

// The drag record of the design surface (one for the process).
struct DesignDragRecord {
    uint16_t state = kDragNone;
    POINT anchor{0, 0};
    POINT start{0, 0};
    POINT last{0, 0};        // the pointer's last tracked place (a line keeps its direction)
    int tracking = 0;        // 1 after the begin call, 2 once feedback is on the screen
    LRect hit;               // the rectangle being dragged, as last drawn
    LRect original;          // the object's rectangle when the drag began
    LRect bounds;            // what a move or a drawing stays inside
    bool haveBounds = false;
    int handle = 0;          // the handle a resize drags (1 top-left … 4 bottom-right)
    ObjSlot* object = nullptr;
};
DesignDragRecord& DesignDrag();
void DesignDragReset();

// A device point of the current view window in layout units.
POINT DesignDeviceToLayout(int32_t x, int32_t y);
// A layout rectangle in device pixels of the current view window.
RECT DesignLayoutToDevice(const LRect& r);

// Rounds a point to the grid when the view snaps, then clamps it into the
// bounds when given.
POINT ViewSnapToGrid(const LRect* bounds, POINT point);
// Clamps x only when the rectangle has width, y only when it has height.
void PointClampToRect(const LRect& r, POINT* point);
// Moves a rectangle by (dx, dy), corrected by snapping and kept inside the
// bounds; dx and dy come back as the offset applied.
void RectMoveClamped(LRect* r, int32_t* dx, int32_t* dy, const LRect* bounds);
// The drag's original rectangle moved by the pointer's way from the drag's
// start, as RectMoveClamped corrects it within the drag's bounds; with
// Shift held the way keeps to the axis it went farther along.
LRect DesignDragMovedRect(POINT p, uint32_t keys = 0);

// Draws (and, drawn again, erases) the feedback of a drag in window
// coordinates on the current drawing DC, which inverts.
using TrackDraw = void (*)(const LRect& layoutRect, void* user);
// Adjusts a tracked point (start and anchor given); null: the grid.
using TrackAdjust = void (*)(POINT* point, POINT start, POINT anchor, void* user);
// The rubber-band tracker: mode 1 begin, 2 track, 4 end; the end returns the
// final rectangle (collapsed to the anchor when nothing was drawn).
LRect ObjTrackDrag(TrackDraw draw, TrackAdjust adjust, void* user, DragTrack* record, int mode);
// Draws the outline of the object (`user`, its slot) through message 13.
void ObjOutlineCallback(const LRect& layoutRect, void* user);
// The rubber band's draw routine: the rectangle with the current pen.
void RectDrawCallback(const LRect& layoutRect, void* user);

// Object message 6: the object follows the pointer (phases as above). The
// end answers the final rectangle (drawing coordinates) or null when the
// object did not move.
intptr_t ObjTrackMove(ObjSlot* slot, WPARAM phase, const DragTrack* record);
// Object message 9: a handle of the object follows the pointer; the end
// answers the new rectangle (drawing coordinates), null when unchanged.
intptr_t ObjTrackResize(ObjSlot* slot, WPARAM phase, const DragTrack* record);

// While it lives, the current drawing DC is the view window's own, in its
// logical units, drawing by inversion (feedback that a second drawing
// erases).
class FeedbackDC {
public:
    FeedbackDC();
    ~FeedbackDC();
    FeedbackDC(const FeedbackDC&) = delete;
    FeedbackDC& operator=(const FeedbackDC&) = delete;
    HDC dc() const { return dc_; }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    HDC previous_ = nullptr;
};

}  // namespace views
