// The clipboard commands of the design surface: Cut (0x300) and Copy
// (0x301) put the selected objects' object script on the clipboard as
// "FS.4.0"; Paste reads it back as new objects at the last press, or
// places the clipboard's text as a text object, or its picture.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace views {

inline constexpr UINT kClipCut = 0x300;
inline constexpr UINT kClipCopy = 0x301;

// Copy or cut of the selection. An object in edit takes the command as an
// editing command; without a selection the clipboard is left alone. A cut
// deletes the selection with an undo record. 1 when the command acted.
int ViewCopy(UINT command);
// Paste of `format` (0: the first the clipboard offers of "FS.4.0",
// CF_TEXT, CF_TIFF, CF_METAFILEPICT, CF_BITMAP). Pasted objects are
// selected alone and Undo removes them. The number of objects placed.
int ViewPaste(UINT format);
// The clipboard format the paste of format 0 takes; 0 when none.
UINT ViewPasteFormat();

}  // namespace views
