// The preview of a recent document: where its stored view picture goes in
// the preview control, and the picture rendered into a bitmap of that size.
#pragma once

#include "platform/win_gdi.h"
#include "platform/win_metafile.h"

namespace startdlg {

// The picture's place in a control of `width` × `height` pixels: 90 % of
// the side that limits it, centred, the picture's width-to-height ratio
// kept. Empty for an empty control or picture.
RECT PreviewPlace(int width, int height, int pictureWidth, int pictureHeight);
// The frame drawn around the picture: its place widened by 2.5 % of the
// control's height on each side.
RECT PreviewFrame(const RECT& place, int controlHeight);

// The picture drawn into a new bitmap of `size`: a white rectangle over
// the picture's extent, then every record in order, the window origin of
// each SetWindowOrg record taken as 0, 0. The metafile's bytes are played
// through the platform's bounds-checked player, so a damaged picture ends
// early instead of reading past its records. Null when nothing could be made.
HBITMAP RenderPreview(HMETAFILE picture, int pictureWidth, int pictureHeight, SIZE size);

}  // namespace startdlg
