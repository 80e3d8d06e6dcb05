// Exporting a picture-plus object's value to a file: the user names the
// file in the picture save dialog and picks one of two types, the first
// picture type of the type list (a bitmap) or the value's own kind.
#pragma once

#include <string>
#include <vector>

#include "model/view_records.h"
#include "picture_types.h"
#include "platform/win_types.h"

namespace objects {

// The types `value` is offered in: the first picture type, then the
// value's own kind when it differs. Empty for a value that does not read.
std::vector<PictType> PictExportTypes(HGLOBAL value, HINSTANCE resources);

// Writes `value` to `path`: as a bitmap ("BMP" value of `PictToBitmap`)
// when `asBitmap`, else in its own kind, a metafile composite with its
// drawing merged over the base. 0 when written, else the message shown.
int PictExportToFile(const views::ObjSlot* slot, HGLOBAL value, const char* path, bool asBitmap);

// Runs the picture save dialog for `value` and writes the file chosen
// (a name without extension takes the chosen type's); 1 when written, 0
// when cancelled or the file could not be written (the message says so).
int PictExportValue(const views::ObjSlot* slot, HGLOBAL value);

}  // namespace objects
