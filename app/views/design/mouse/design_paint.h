// Painting the design surface: with the blank layout the pane shows the
// layout itself rather than records: the part fills, a grid of dots (never
// on paper), the objects, dotted part frames, the labels of a report's
// parts, the selection handles and the active part's frame with its edge
// bars. The active frame doubles as the feedback of a part's edge drag.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace views {

// Modes of the active frame.
inline constexpr int kFrameDraw = 1;
inline constexpr int kFrameErase = 2;
inline constexpr int kFrameFeedback = 3;

// The design surface's paint road for an update rectangle (window logical
// units) on the current drawing DC.
void DesignPaint(const LRect& update);
// Paints every object (of a part that has a height) meeting the rectangle.
void DesignPaintObjects(const LRect& update, WPARAM paintFlags);
// The grid dots from a layout origin over a rectangle (window logical
// units); nothing for a step below 2 or on a printer.
void DesignDrawGrid(POINT origin, const LRect& rect);
// The fills of the parts of the current page (a root panel without a fill
// shows the button face, keeping none as its fill).
void DesignPaintPartFills(const LRect& rect);
// Dotted frames of the parts of the current page; the page body below the
// lowest panel greyed; the repeat-column lines.
void DesignDrawPartFrames(const LRect& rect);
// The active part's frame (its own rectangle when `rect` is null, layout
// units): draw, erase (the active part then ends) or the drag feedback
// (drawn twice it restores the screen).
void DesignDrawActiveFrame(const LRect* rect, int mode);
void DesignRedrawActiveFrame();
// The labels of the parts at their top-left corners; with a point, 1 and
// the part whose label holds it (nothing drawn).
int DesignDrawPartLabels(const LRect& rect, const POINT* hit, PartRef* out);
// One label tag: a shadow, a yellow rounded box outlined in black, the text.
void DesignDrawLabel(HDC dc, const LRect& rect, const char* text);
// A part's label text (at most `size` - 1 characters).
void PartLabelText(const LayoutRecord* layout, const PartRef& ref, char* text, int size);

}  // namespace views
