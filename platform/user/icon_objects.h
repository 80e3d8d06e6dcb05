// Icons and cursors behind their handles: a colour image and an AND mask.
// Drawing combines them as the display does: the mask clears, then the
// colour is XORed in, so masked pixels with black colour show the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_error.h"
#include "platform/win_user.h"

namespace platform::user {

struct IconImage {
    bool isIcon = true;
    POINT hotspot{0, 0};
    int width = 0, height = 0;
    std::vector<uint32_t> color;  // 0x00RRGGBB, top row first
    std::vector<uint8_t> mask;    // 1: the screen shows through
};

// A new handle owning `image`; shared handles survive DestroyIcon.
HICON AddIcon(IconImage image, bool shared = false);
// The image behind a handle, including the system icons and cursors (small
// ids such as IDI_APPLICATION); null for an unknown handle.
std::shared_ptr<const IconImage> FindIcon(HICON icon);
// The display backend's cursor for a handle (made on first use, freed with
// the handle): system cursors keep their IDC_* ids, unknown handles show
// the arrow.
int DisplayCursorOf(HCURSOR cursor);
// Nearest-neighbour resize of colour and mask.
IconImage ScaledIcon(const IconImage& image, int width, int height);

// A bitmap holding `pixels` (0x00RRGGBB, top row first); monochrome keeps
// white for non-black pixels.
HBITMAP BitmapFromPixels(int width, int height, const std::vector<uint32_t>& pixels, bool monochrome = false);
// The pixels of any bitmap, top row first; false for a bad handle.
bool PixelsFromBitmap(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& pixels);

// LoadIcon(NULL, IDI_*) handles: the id with this bit (cursors are bare ids).
constexpr uintptr_t kSystemIconBit = 0x10000;

// Pictures the system draws itself.
IconImage SystemIconImage(int id, bool icon);  // IDI_* or IDC_* ids
HBITMAP SystemBitmap(int id);       // OBM_* ids; null for others
// The tool bar's standard picture strips (IDB_STD_SMALL_COLOR ...), drawn on
// the magenta mask colour; null for an unknown id.
HBITMAP StandardToolbarBitmap(UINT_PTR id, int& count);
constexpr COLORREF kStandardMaskColour = RGB(255, 0, 255);

}  // namespace platform::user
