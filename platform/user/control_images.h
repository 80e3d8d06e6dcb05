// Pictures on standard controls (SS_ICON/SS_BITMAP statics, BS_ICON/
// BS_BITMAP buttons).
#pragma once

#include "platform/win_user.h"

namespace platform::user {

// The image's size; false when `image` is not of `type` (IMAGE_ICON or
// IMAGE_BITMAP).
bool ControlImageSize(HANDLE image, UINT type, SIZE& size);
// Draws the image at the top left of `area`, or centred in it; a disabled
// control shows it greyed.
void DrawControlImage(HDC dc, HANDLE image, UINT type, const RECT& area, bool centred, bool enabled);

}  // namespace platform::user
