// One metafile for a picture value, as the clipboard and metafile export
// want it: a composite's drawing overlay merged over its base picture.
#pragma once

#include "model/view_records.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"

namespace objects {

// Fills `out` with a new metafile of the "WMF" value (the caller's) and its
// mapping mode and extents, and answers 1; 0 for any other kind. A drawing
// alone is its own base. For a composite the base's size is fitted into the
// overlay's by the fit flags of `slot` (null: none); the result spans the
// larger of the two sizes in each direction, base first, overlay over it,
// each filling its share from the top-left corner.
int PictMergeOverlayMetafile(const views::ObjSlot* slot, HGLOBAL value, METAFILEPICT* out);

}  // namespace objects
