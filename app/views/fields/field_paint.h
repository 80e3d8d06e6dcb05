// Painting a field object (message 3): the value box with its background,
// border, value text or field name, ruled lines, label and drop-down
// button; the column heading (122); the printed extent (53); and the font
// measurements the label layout uses.
#pragma once

#include <cstdint>
#include <string>

#include "model/view_records.h"

namespace views {

// A font's metrics at 100 %, in layout units.
struct FldTextMetrics {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t externalLeading = 0;
    int32_t averageWidth = 0;
};
FldTextMetrics FldMeasureFont(const ObjFontPart& font);
// The width of a text in a font at 100 %, in layout units.
int32_t FldTextWidth(const ObjFontPart& font, const std::string& text);

// Message 3: wparam 0x10 a paint frame in lparam, 0x20 printing, 0x08
// measuring only.
intptr_t FldObjPaint(ObjSlot* slot, WPARAM wparam, LPARAM lparam);
// Message 53: the printed extent into the LRect at lparam; 0 unless the
// object has sizing bits or may continue when printed.
intptr_t FldObjMeasurePrinted(ObjSlot* slot, LPARAM lparam);
// Message 122: the label as the heading of the object's column (the band
// rectangle in layout units at lparam, or the band above the object).
intptr_t FldObjPaintHeading(ObjSlot* slot, LPARAM lparam);

}  // namespace views
