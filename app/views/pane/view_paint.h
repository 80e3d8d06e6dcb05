// Painting a view: one walk over the layout's areas, rows, panels, bands and
// objects, steered by a flag word and a per-object filter; it paints, visits
// rows without drawing, and finds what lies under a point.
#pragma once

#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace views {

// A row position: page row and column (1-based) and a layout point.
struct RowPos {
    uint16_t row = 1;
    uint16_t column = 1;
    int32_t x = 0;
    int32_t y = 0;
};

// The block handed to filters and to objects with OM_PAINT.
struct PaintFrame {
    const void* record = nullptr;   // none for the fixed areas
    PartRecord* panel = nullptr;
    RowPos row;
    LRect rect;                     // the row's or area's rectangle (layout units)
    uint16_t partCode = 0;          // 16 a panel's own objects, a band code, or an area 1-4; 5 a page
    const ObjStyleBlock* style = nullptr;
    uint32_t groupStart = 0;        // 0x400 when the record starts a group
    uint32_t flags = 0;             // the walk's flags
};

// Paint flags.
inline constexpr uint32_t kPaintDraw = 0x1;
inline constexpr uint32_t kPaintVisit = 0x4;
inline constexpr uint32_t kPaintEveryObject = 0x8;
inline constexpr uint32_t kPaintNoPageView = 0x10;
inline constexpr uint32_t kPaintRedraw = 0x20;          // one object's message redelivered in order
inline constexpr uint32_t kPaintPageFrame = 0x40;
inline constexpr uint32_t kPaintNoStop = 0x80;
inline constexpr uint32_t kPaintTabOrder = 0x100;
inline constexpr uint32_t kPaintMarkPass = 0x200;
inline constexpr uint32_t kPaintGroupStart = 0x400;
inline constexpr uint32_t kPaintAreasAlways = 0x800;
inline constexpr uint32_t kPaintHtml = 0x1000;
inline constexpr uint32_t kPaintHtml2 = 0x2000;
inline constexpr uint32_t kPaintBandFrames = 0x4000;    // with visit: each band's frame too

// (object index, frame): 0 stops the walk. In visit mode the index is 0.
using PaintFilter = int (*)(uint16_t object, const PaintFrame& frame);
int PaintFilterNormal(uint16_t object, const PaintFrame& frame);    // OM_PAINT 16
int PaintFilterPageView(uint16_t object, const PaintFrame& frame);  // OM_PAINT 48
int PaintFilterAll(uint16_t object, const PaintFrame& frame);       // always on
// The browse switch's two walk callbacks: one object painted as page view
// paints it (OM_PAINT 48), and one object invalidated inside its frame
// (OM_INVALIDATE 0x140) when it answers message 21 for the walk's record and
// the table `ViewInvalidateStaleObjects` was given.
int ObjPaintCallback(uint16_t object, const PaintFrame& frame);
int ObjInvalidateIfHitCallback(uint16_t object, const PaintFrame& frame);
// Walks the shown rows without drawing and invalidates, on the row where
// it is shown, every object whose field a change of `table`'s record
// (-1 the main table's) made stale.
void ViewInvalidateStaleObjects(int table);

// The records a panel shows until the rows of a view hand them out: how
// many rows a repeating panel paints (its fixed count, else one) and
// whether a record is marked or current. Installable.
struct PaneRowSource {
    int (*panelRows)(const PartRecord* panel) = nullptr;
    bool (*rowMarked)(const void* record) = nullptr;
    // Draws the current-row mark of a row (logical rectangle).
    void (*drawRowMark)(HDC dc, const LRect& row) = nullptr;
    // The first row a repeating panel shows (0-based from its first record)
    // and, when kept, that row's record; null members start at the first.
    uint16_t (*panelFirstRow)(const PartRecord* panel) = nullptr;
    const void* (*panelFirstRecord)(const PartRecord* panel) = nullptr;
};
void InstallPaneRowSource(const PaneRowSource& source);

// WM_ERASEBKGND of a pane: a form browsed alone is filled with its body's
// colour (the button face when it has none) and 1 returned; otherwise 0
// and the default erase runs.
int ViewEraseBackground(HWND pane, HDC dc);
// The WM_PAINT work of a pane: palette, the walk, the editor repaint.
void ViewOnPaint(HWND pane);
struct PageEntry;
// One record of a built page (on page row `rowTop` down) as the printer
// lays it out: the leading bands its mask shows stacked from the entry's
// top, the body below them, then the trailing bands it shows, each drawn
// at its designed place moved to where the page puts it. 0 when the filter
// stopped the walk.
int ViewPaintPageEntry(const void* record, const PageEntry& entry, uint16_t page, int32_t rowTop, const LRect& update,
                       uint32_t flags, PaintFilter filter);
// The current view window's client rectangle in logical units (twips).
LRect ViewClientLogical();
// Paints the current view for an update rectangle in logical units.
void ViewPaint(const LRect& update, PaintFilter filter, uint32_t flags, bool markPass);
// Paints a panel for a record (and, for repeating panels, the rows after);
// 0 when the filter stopped the walk.
int ViewPaintPanelRows(const void* record, PartRecord* panel, const RowPos& row, const LRect& update,
                       uint32_t bandMask, uint32_t flags, PaintFilter filter);
// Paints header (1) or footer (2) area; 0 when the filter stopped. Without a
// row (a browse report's fixed areas) its top stands at window height `y`
// (logical) and, across, where the layout puts it (`x` is not used).
int ViewPaintArea(int area, const RowPos* row, const LRect& update, int32_t x, int32_t y, uint32_t flags,
                  PaintFilter filter);
// The rectangle of a panel's block (16, 17) or band (code with 0x100), of
// an area (1-4) or the page (5), at the layout's own place.
LRect PartBandRect(const LayoutRecord* layout, PartRecord* panel, uint16_t code, uint32_t bandMask);
// The background of a panel, band or area block at a logical rectangle,
// and the objects of one part code of a panel that meet the update
// rectangle through a filter (0 when it stopped): the pieces the walk
// above is made of, for painters that place parts themselves.
void ViewDrawPartBackground(const LRect& logical, const ObjStyleBlock& style, uint16_t sides);
int ViewWalkPartObjects(PartRecord* panel, uint16_t code, const PaintFrame& frame, const LRect& update, uint32_t flags,
                        PaintFilter filter);
// A clip rectangle in logical units with every coordinate within ±0x7FFF.
RECT ClipRectCapped(const LRect& r);
// The update rectangle refreshed without drawing.
void ViewPaintNoDraw();
// Invalidates the body and every repeating panel of the current page (no
// erasing), and asks the objects outside repeating panels to redraw.
void ViewInvalidatePanels(HWND pane);

// The sliding-object table of a view: one entry per object, sorted by top
// and then left, when any object of the layout keeps a slide bit.
struct SlideEntry {
    uint16_t object = 0;
    int32_t slidX = 0, slidY = 0;   // where it is drawn for the record (nothing slides yet: its own place)
    LRect rect;
};
// Builds the table (or, with `copy`, returns a fresh one without keeping
// it); empty when no object slides.
std::vector<SlideEntry> LayoutBuildObjectOrder(const ViewInstance* view, bool copy = false);
const std::vector<SlideEntry>* ViewSlideTable(const ViewInstance* view);

// ---- Hit tests --------------------------------------------------------------------------------
struct HitRecord {
    const void* record = nullptr;
    PartRecord* panel = nullptr;
    RowPos row;
    uint16_t object = 0;
    uint16_t band = 0;
    uint16_t partCode = 0;
    uint32_t field = 0xAAAAAAAA;
    int32_t panelRow = -1;          // the row of a repeating panel (0-based from its first record), -1 none
};
// The object under a window point (logical units) at or above `after` in
// the hit order (objects drawn last are tested first); 0 when none. An
// object of a repeating panel is tested on every row the panel shows; the
// hit's record is then that row's record (kept until the next hit test).
uint16_t ViewHitTestRecordObject(int32_t x, int32_t y, HitRecord* hit, uint16_t after = 0);

}  // namespace views
