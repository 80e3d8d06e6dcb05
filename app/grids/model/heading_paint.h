// Painting one heading cell of a grid item: its title on one line or
// wrapped, in its heading format, with raised borders on screen or plain
// black lines in a form and in output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cell_format.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "platform/win_gdi.h"

namespace grid {

// The font of a cell format for a context whose logical unit is the twip
// (its height is in twips); the caller deletes it.
HFONT CreateFormatFont(const CellFormat& format);
// The RGB of a colour value (palette-relative values as their RGB).
inline COLORREF PlainColour(uint32_t colour) { return colour & 0xFFFFFF; }

// How the grid paints a heading at the moment.
struct HeadingPaint {
    int32_t pixel = 15;          // one device pixel in the context's units
    bool forOutput = false;      // rendered for output: white for the button face
    bool intoForm = false;       // drawn on a form: plain black lines
    bool columnHeading = true;   // a column heading (else a row heading)
    bool depthOne = false;       // the position stands on depth 1: no closing line
    bool noLeading = false;      // the grid leaves the font's leading out (option 0x1)
    // While the grid produces text output the title goes here instead.
    std::function<void(const std::string& title)> textOutput;
};

// Paints the heading of a field column item into `rect` (the item's own
// heading format, else the part's). Items that are no field column paint
// nothing.
void PaintHeading(const GridItem& item, HDC dc, const RECT& rect, const GridPart& part, const HeadingPaint& how);

}  // namespace grid
