// Scaled fonts for logical fonts at a device size, with per-character
// advances (no kerning: a string is as wide as its characters).
#pragma once

#include <cairo.h>

#include <string>

#include "gdi_dc.h"

namespace platform::gdi {

struct DeviceFont {
    cairo_scaled_font_t* scaled = nullptr;
    int ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
    int averageWidth = 0, maxWidth = 0;
    int advance[256]{};     // device pixels per 1252 character
    unsigned long glyph[256]{};
    bool bold = false, italic = false, underline = false, strikeOut = false, fixedPitch = false;
    LOGFONTA logfont{};
};

// The DC's selected font at the DC's device scale.
const DeviceFont& DcFont(const Dc& dc);
const char* MappedFace(const LOGFONTA& lf);

}  // namespace platform::gdi
