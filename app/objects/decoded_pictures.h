// Decoded pictures kept between paints: a picture object draws its value on
// every repaint of its pane, and decoding a photograph costs far more than
// stretching it. A kept picture is found by its bytes, so a value changed in
// place, or freed and its handle given to another, never shows old pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_gdi.h"

namespace objects {

// Pictures kept at most, and decoded bytes at most beyond the newest one.
inline constexpr size_t kKeptPictures = 8;
inline constexpr uint64_t kKeptPictureBytes = 96u << 20;

// Draws the picture file `data` (of the filter type `tag`) stretched into
// the inclusive rectangle `frame` of `dc`, decoding it only when no kept
// picture has the same type and bytes (a metafile DC records it decoded
// anew, nothing kept); false when it cannot be opened or drawn.
bool DecodedPictureDraw(const char* tag, const uint8_t* data, size_t length, HDC dc, const RECT& frame);
// The number of pictures kept, and forgetting them all.
size_t DecodedPictureCount();
void DecodedPicturesClear();

}  // namespace objects
