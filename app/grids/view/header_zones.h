// What a point over a header pane lies on, and the cursor it shows there.
#pragma once

#include <cstdint>

namespace gridview {

// Zone bits of a header point.
enum HeaderZone : int {
    kZoneItem = 0x0001,        // on an item
    kZoneBoundary = 0x0002,    // within 5 pixels of an item's end
    kZoneAfterLast = 0x0004,   // after the last item
    kZoneOuterThird = 0x0010,  // the upper third of a column header, the left third of a row header
    kZoneFirstEdge = 0x001A,   // within 5 pixels of the header's start, in its outer third
    kZoneLevelEnd = 0x0004,    // with the boundary: at the last value of a crosstab level's last heading
    kZoneBandEdge = 0x0040,    // with the boundary: a crosstab band's inner edge (its depth)
};

// Cursor ids: the system arrow, and the program's header cursors.
inline constexpr int kCursorArrow = 0x7F00;
inline constexpr int kCursorNone = 0;
inline constexpr int kCursorMove = 2;
inline constexpr int kCursorRowSelect = 3;
inline constexpr int kCursorRowSize = 4;
inline constexpr int kCursorDrag = 7;
inline constexpr int kCursorColumnAdd = 8;
inline constexpr int kCursorFirstEdge = 9;
inline constexpr int kCursorColumnSize = 19;
inline constexpr int kCursorNoDrop = 20;

// The mouse modes of a header pane: a press enters them, the release ends them.
enum HeaderMode : uint16_t {
    kModeIdle = 0,
    kModeSizeItem = 1,
    kModeSelectDrag = 2,
    kModeDragItem = 3,
    kModeSelectSingle = 4,
    kModeFirstEdge = 5,
    kModeSizeHeader = 7,
};

// The cursor over a zone of a column header (orientation 1) or a row header
// (0): sizing over a boundary (a column added at the first edge), and over
// an item the move cursor inside the selected range of a list, the row
// picker beside it on a record axis, else the arrow; 0 over nothing.
int HeaderCursorForZone(int zone, int orientation, bool recordAxis, bool insideSelection);

// The same over a crosstab header: none without design access; adding a
// total over a boundary in the outer third; sizing over a boundary (a
// band's depth across the header); the move cursor inside the selection,
// else the arrow.
int CrosstabCursorForZone(int zone, int orientation, bool designAccess, bool insideSelection);

}  // namespace gridview
