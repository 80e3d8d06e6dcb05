// Printing a long field value that continues on the following pages: the
// text flows from the value box's top down the rest of the page's band,
// then on through the bands of the next pages, each part as many whole
// lines as fit, each part starting at the character where the last stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/view_records.h"
#include "platform/win_gdi.h"

namespace views {

struct PaintFrame;

// The band of a page a printed value may fill and the distance from one
// page's band to the next (all in one coordinate system).
struct FldPageBands {
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t step = 0;
};

// One part of a continued value: characters [first, end) of the text drawn
// as `lines` lines from `top`.
struct FldPrintPart {
    size_t first = 0;
    size_t end = 0;
    int32_t top = 0;
    int lines = 0;
};

// The page band (layout units) of the page that holds layout y: the paint
// frame's page when it is one (part code 5), else the body between the
// layout's page header and footer, one page height per page.
FldPageBands FldPrintPageBands(const LayoutRecord* layout, const PaintFrame* frame, int32_t y);

// Lays out (and with `draw` draws, in the DC's selected font) the text from
// box.top within box's left and right, in the bands: each part fills the
// rest of a band with whole lines of `lineHeight`; a band with less than
// `minBand` left is passed over for the next, and the parts end when the
// text does or when a whole band holds less than `minBand`. All lengths
// in the DC's logical units.
std::vector<FldPrintPart> FldPrintParts(HDC dc, const char* text, const RECT& box, FldPageBands bands,
                                        int32_t lineHeight, int32_t minBand, uint32_t alignment, bool draw);

// The object's value printed over the pages (message 3 with 0x20 for an
// object whose flags dword has 0x40000000): `box` is the value box in
// window units. Returns the parts drawn.
std::vector<FldPrintPart> FldObjPrintContinued(ObjSlot* slot, HDC dc, const char* text, const RECT& box,
                                               const PaintFrame* frame);

}  // namespace views
