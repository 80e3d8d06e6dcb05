// Placing a picture in an object's frame (its size, fitting and alignment
// by the object's picture flags) and drawing metafile and file-kind
// pictures into the current drawing DC: window, printer, memory bitmap or
// metafile, at every view scale.
#pragma once

#include <cstdint>

#include "model/view_records.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"

namespace objects {

// Picture flags of picture objects (the low byte of the flags word).
inline constexpr uint16_t kPictDrawingAllowed = 0x0001;
inline constexpr uint16_t kPictShrink = 0x0004;
inline constexpr uint16_t kPictEnlarge = 0x0008;
inline constexpr uint16_t kPictFitFlags = 0x000C;
inline constexpr uint16_t kPictAlignBits = 0x00F0;

// Fits picture rectangle `picture` (inclusive; all zero: the frame's size)
// into `frame` by the shrink and enlarge flags, keeping its proportions;
// answers the size as a rectangle from 0, 0 (inclusive).
RECT PictFitRect(const RECT& picture, const RECT& frame, uint16_t flags);
// Moves the frame's top-left by the alignment bits for a picture of `size`.
void PictAlignRect(uint16_t flags, RECT* frame, const RECT& size);
// HIMETRIC to twips (the window's logical units at 100 %) and back,
// through the screen's resolution.
SIZE HimetricToLogical(SIZE himetric);
SIZE LogicalToHimetric(SIZE logical);
// An image's pixel size in device units of `dc`: its pixels are the
// screen's, so on a device of another resolution (a printer) the image
// covers as much paper as it covers screen.
SIZE PictImagePixelsOn(HDC dc, SIZE pixels);
// The size a metafile is shown at: its extents in twips, the default for
// none, or its aspect ratio fitted into the default; true for isotropic
// and anisotropic metafiles.
bool MetafileDisplaySize(SIZE* out, const METAFILEPICT& picture, int32_t defaultWidth, int32_t defaultHeight);
// Where a metafile value is drawn in `frame` (inclusive, the drawing DC's
// logical units): its display size (halved and so on by the view's scale
// only on the window DC), fitted by the flags, aligned for picture-plus
// objects (type 15).
RECT PictMetafileTarget(const METAFILEPICT& picture, const RECT& frame, uint16_t flags, uint16_t objectType,
                        uint32_t scale, bool windowDC);
// Maps `dc` so that a metafile played there fills `deviceWidth` x
// `deviceHeight` device pixels.
void MetafileSetMapping(HDC dc, const METAFILEPICT& picture, int deviceWidth, int deviceHeight);

// Plays `mf` (described by `picture`) so that it fills `target`, whose right
// and bottom are just past the picture, given in the DC's logical units.
void MetafilePlayInto(HDC dc, HMETAFILE mf, const METAFILEPICT& picture, const RECT& target);
// Draws the metafile of a value (with `overlay`, its drawing) into the
// frame of the current drawing DC; the flags and type of `slot` (null:
// fit, no alignment) place it.
void PictDrawMetafile(const views::ObjSlot* slot, HGLOBAL value, const RECT& frame, bool overlay);
// Draws a file-kind value stretched into the frame through its filter;
// false when it could not be opened or drawn.
bool PictDrawFileKind(HGLOBAL value, HDC dc, const RECT& frame);

}  // namespace objects
