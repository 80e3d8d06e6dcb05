// The design surface's handling of the view pane's mouse: selecting objects,
// moving and resizing them with outline feedback, rubber-band selection and
// drawing new objects with a tool.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// The Propbox hears of a change of the selection (command 1540).
inline constexpr UINT kCmdPropboxNotify = 1540;

// The pane's design-mode handler: true when it took the message.
bool DesignWndHandleMessage(HWND pane, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
void DesignMouseDown(HWND pane, int32_t x, int32_t y, uint32_t keys);
void DesignMouseMove(HWND pane, int32_t x, int32_t y, uint32_t keys);
void DesignMouseUp(HWND pane, int32_t x, int32_t y, uint32_t keys);
// Ends a drag as if the button were released where the pointer last was.
void DesignCancelMode(HWND pane);
// A right press: takes the selection tool back, selects what lies under the
// pointer and shows the design context menu (nothing in tab-order display).
void DesignRightButton(HWND pane, int32_t x, int32_t y, uint32_t keys);
// A right double click on a part: a band is activated and asked for its
// command (4507); a form's root panel clears the selection and the frame is
// asked for the part's properties (1504); a child panel is activated and
// asked for its properties (4509); any other part but the page is activated
// and the frame asked for its properties (1504).
void DesignRightDoubleClick(HWND pane, int32_t x, int32_t y);
// A double click: on an object it is selected alone and asked to open
// (object message 22 with 8); on the empty surface the part is handled as
// by a right double click.
void DesignDoubleClick(HWND pane, int32_t x, int32_t y);

// A key on the design surface: the arrows nudge the selection by one screen
// pixel (when it stays on parts other than the page), Delete deletes it.
void DesignKey(HWND pane, UINT key, bool down);
// Deletes the active part, else the selected objects (nothing while the
// mouse is captured).
void DesignDeleteSelection(HWND pane);
// Deletes a band, a child panel (with their objects) or the contents of an
// area (which keeps no height); 1 when deleted.
int DesignDeletePart(LayoutRecord* layout, const PartRef& ref);
// Whether presses reach the design surface through this window: the view
// is not showing its tab order and the window is the view's pane (it names
// its owner); null asks about the current view's window.
bool ViewIsMainPane(HWND window = nullptr);
// A drag that goes on in another record row (a drawing tool's object lands
// there): every rectangle and point the drag remembers moves up by the
// change of the row origin.
void DesignShiftDragByRow(POINT oldOrigin, POINT newOrigin);
// The layout point of the last press on the design surface; 0 when none.
int DesignLastPressPoint(POINT* out);
// A drop from outside stands for a press at its layout point.
void DesignSetLastPressPoint(POINT at);
// The selection's bounding rectangle, else the active part's (layout
// units); false when there is neither.
bool DesignSelectionBounds(LRect* out);

// WM_SETCURSOR over the client area: the wait cursor while busy, a drawing
// tool's own, the sizing arrows over an edge bar or a handle, the move
// cursor over a selected object, else the arrow. Returns 1.
int DesignSetCursor(HWND pane);
// The resource cursor of a drawing tool (an object type), 0 for none.
int DesignToolCursor(uint16_t tool);

// The drawing tool (an object type; 4 the selection tool).
uint16_t DesignCurrentTool();
void DesignSetTool(uint16_t type);

// What the design surface paints over the objects: the selection handles.
void DesignPaintDecorations();

// Puts the handler behind the view pane (and its decorations after the
// pane's painting in design mode).
void InstallDesignSurface();

}  // namespace views
