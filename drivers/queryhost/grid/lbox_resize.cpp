// Changing a column's width by dragging the right border of its header.
#include <algorithm>

#include "lbox_state.h"

namespace lbox {

// With Ctrl the next column's left edge moves: not past the last title
// column or the last column. Without, the last column keeps its width while
// the columns overflow the window.
bool LboxResizeCanStart(const LboxState& s, uint16_t col, bool ctrl) {
    if (col >= s.colCount) return false;
    if (ctrl) return col + 1 != s.titleCols && col + 1 < s.colCount;
    return !(col + 1 == s.colCount && s.totalColsWidth > s.clientWidth);
}

bool LboxStartResize(LboxState& s, uint16_t col, int x) {
    s.resizeLeftMoves = GetKeyState(VK_CONTROL) < 0;
    if (!LboxResizeCanStart(s, col, s.resizeLeftMoves)) return false;
    if (s.resizeLeftMoves) ++col;
    s.resizing = true;
    s.resizeCol = col;
    s.resizeChanged = false;
    const int width = s.columns[col].width;
    s.resizeLeftEdge = s.resizeLeftMoves ? x : x - width;
    s.resizeRightEdge = s.resizeLeftMoves ? x + width : x;
    SetCapture(s.hwnd);
    SetCursor(g_cursors.size);
    return true;
}

void LboxDragResize(LboxState& s, int x) {
    LboxColumn& c = s.columns[s.resizeCol];
    x = std::clamp(x, static_cast<int>(s.cellRect.left), static_cast<int>(s.cellRect.right));
    int width;
    if (s.resizeLeftMoves) {
        x = std::min(x, s.resizeRightEdge - 5);
        width = s.resizeRightEdge - x;
    } else {
        x = std::max(x, s.resizeLeftEdge + 5);
        width = x - s.resizeLeftEdge;
    }
    const int d = width - c.width;
    if (d == 0) return;
    c.width = static_cast<uint16_t>(width);
    s.totalColsWidth += d;
    if (s.resizeCol < s.titleCols) s.titleColsWidth += d;
    s.resizeChanged = true;
    SetCursor(g_cursors.size);
}

// The column being resized went away: the resize ends with nothing to report.
void LboxCancelResize(LboxState& s) {
    s.resizing = false;
    s.resizeChanged = false;
    if (GetCapture() == s.hwnd) ReleaseCapture();
}

void LboxEndResize(LboxState& s) {
    s.resizing = false;
    if (s.resizeChanged) {
        Notify(s, 130);
        LboxRelayout(s);
        Repaint(s);
    }
    ReleaseCapture();
}

}  // namespace lbox
