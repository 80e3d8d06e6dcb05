// Shared between the check-box procedure and its editor window.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace views {

// The creation record of the "DERoz" window; its window words: 0, 2, 4, 6
// the box (client coordinates), 16 the pen width, 18 marked, 20 box (1) or
// circle (0), 22 pressed or changed; longs: 24 the mark colour, 28 the
// object's script handle (none yet: 0).
struct CheckEditorCreate {
    RECT box{0, 0, 0, 0};
    int16_t penWidth = 1;
    int16_t marked = 0;
    int16_t isBox = 1;
    uint32_t markColour = 0;
};
inline constexpr int kWordBoxLeft = 0;
inline constexpr int kWordPenWidth = 16;
inline constexpr int kWordMarked = 18;
inline constexpr int kWordIsBox = 20;
inline constexpr int kWordPressed = 22;   // 1 pressed, 2 changed
inline constexpr int kLongMarkColour = 24;
inline constexpr int kLongScript = 28;
inline constexpr int kEditorExtraBytes = 40;
inline constexpr WORD kEditorPressed = 0x1;
inline constexpr WORD kEditorChanged = 0x2;

// Draws a mark with shapes into a DC: a box with a cross, or a circle with
// a dot, in the pen width and colour.
void DrawMarkShapes(HDC dc, const RECT& r, bool marked, bool radio, int penWidth, COLORREF colour);

}  // namespace views
