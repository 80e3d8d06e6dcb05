// The geometry of parts: a part's rectangle set from an edge drag or a
// command travels through the layout (areas and page together, the root
// panel following the page body, child panels their parent, bands that
// filled a panel rescaled, objects pulled back into their parts), and the
// room one record of a panel takes when only some bands show.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

// Sets the rectangle of the part `ref` names and brings the layout up to
// date (null rectangle: nothing). During an edge drag a repeated block is
// sized like its panel; otherwise it moves the panel.
void LayoutSetPartRefRect(LayoutRecord* layout, const PartRef& ref, const LRect* rect, bool edgeDrag = false);
// Moves and sizes the root panel to the current page body (the body was
// `oldBody`) and rescales its horizontal bands when they filled it or no
// longer fit.
void LayoutRefitRoot(LayoutRecord* layout, const LRect& oldBody);
// The children of a panel (whose rectangle was `oldRect`) keep their place
// in it and their size, cut at its right and bottom edges, and keep
// touching an edge they touched; their children follow in turn.
void PartShiftChildren(PartRecord* panel, const LRect& oldRect);
// Objects that lie beyond their part's right or bottom edge move back into
// it; 1 when one moved.
int LayoutKeepObjectsInParts(LayoutRecord* layout);
// The room one record of a panel takes when only the bands whose bit
// (index mod 32) is set in `mask` show: `rect` (left and top given) gets
// the panel's width and that height; the bottom is returned. When the
// vertical bands shown leave 640 units or less, the row body drops out.
int32_t PartRowRect(const PartRecord* panel, uint32_t mask, LRect* rect);
// The row body height that drops out for `mask` (0 when it shows).
int32_t PartHiddenBandHeight(const PartRecord* panel, uint32_t mask);
// The panel's width less its vertical bands.
int32_t PartVerticalBandsWidth(const PartRecord* panel);
// Slide bits of a part: a band's flags 0x1000 and 0x2000; a panel's 0x1000
// for kind bit 0x2000 and 0x2000 for kind bit 0x8000; 0 for other parts.
uint16_t PartSlideFlags(const PartRef& ref);
// The slide bits of the active part (0 when none is active).
uint16_t LayoutActivePartSlideFlags(const LayoutRecord* layout);

// The row body height and each band's height a record takes, for
// `PartRowRect`'s rule with printed heights (a band's height by index).
struct RowHeights {
    int32_t body = 0;
    const int32_t* bands = nullptr;
    int bandCount = 0;
};
int32_t PartRowRectWith(const PartRecord* panel, uint32_t mask, const RowHeights& heights, LRect* rect);

}  // namespace views
