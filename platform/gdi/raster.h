// Pixel work: coverage masks, binary and ternary raster operations, brushes.
#pragma once

#include <cairo.h>

#include <functional>

#include "gdi_dc.h"

namespace platform::gdi {

// Coverage of a shape over a box of the target (8-bit alpha per pixel).
struct Mask {
    RECT box{};  // target coordinates
    cairo_surface_t* surface = nullptr;
    Mask(const RECT& box);
    ~Mask();
    Mask(const Mask&) = delete;
    Mask& operator=(const Mask&) = delete;
    // A cairo context drawing in target coordinates, antialiasing off.
    cairo_t* Context() const;
    uint8_t At(int x, int y) const;  // target coordinates, inside box
    // Coverage of target row `y` (inside box), from column box.left on.
    const uint8_t* Row(int y) const;
    void Set(int x, int y);          // full coverage of one pixel
};

uint32_t Rop2(int rop2, uint32_t pen, uint32_t dest);
uint32_t Rop3(uint8_t rop, uint32_t pattern, uint32_t source, uint32_t dest);

// What fills a pixel: a solid colour or a brush pattern.
class PaintSource {
public:
    static PaintSource Solid(const Dc& dc, COLORREF color);
    // Brush at target pixel; `transparent` is set where a hatch brush leaves
    // the background alone (TRANSPARENT mode).
    static PaintSource FromBrush(const Dc& dc, HBRUSH brush);
    bool Null() const { return null_; }
    // One colour at every pixel (not a pattern).
    bool Plain() const { return !null_ && !patterned_; }
    uint32_t At(int x, int y, bool& transparent) const;

private:
    bool null_ = false;
    uint32_t solid_ = 0;
    bool patterned_ = false;
    bool hatchTransparent_ = false;
    uint32_t pattern_[64]{};
    int orgX_ = 0, orgY_ = 0;
};

// Combines a mask with the target under the DC's clip and ROP2 mode. Partial
// coverage blends for R2_COPYPEN and counts as full above half otherwise.
void PaintMask(Dc& dc, const Mask& mask, const PaintSource& source, int rop2);
// Fills a target rectangle through the DC clip.
void PaintRect(Dc& dc, const RECT& rect, const PaintSource& source, int rop2);
// Target pixel to the colour the target can hold (mono targets: black/white).
uint32_t TargetColor(const Bitmap& target, uint32_t pixel);

// Calls `fn(x, y)` for every pixel of `box` inside the DC's effective clip.
void ForEachClipped(const Dc& dc, const RECT& box, const std::function<void(int, int, int, int)>& span);

}  // namespace platform::gdi
