// Scrolling in browse mode: the distances of the scroll codes, the scroll
// bars of repeating panels with their ranges, and the current-row mark of
// list views.
#pragma once

#include <cstdint>

#include "browse_state.h"
#include "layout/layout_panels.h"
#include "pane/view_pane.h"
#include "platform/win_gdi.h"

namespace browse {

// The offset a scroll code moves to (a line is a sixth of the window).
using views::ViewScrollTarget;

// The range of a repeating panel's bar: 0 .. count - shown while the end of
// the panel's records is known, count + 2 x shown while more lie beyond
// the count; 0 .. 0 when every record fits.
struct PanelBarRange {
    int32_t low = 0;
    int32_t high = 0;
};
PanelBarRange PanelBarRangeFor(uint16_t counted, uint16_t shown, bool more);
// Counting a panel's records stops one above three times the rows shown.
inline uint16_t PanelCountLimit(uint16_t shown) { return static_cast<uint16_t>(3 * shown); }

// Steps through a panel's records: first (true on a record), then next.
struct PanelRecordWalk {
    bool (*first)(Row* row, int panel) = nullptr;
    bool (*next)(Row* row, int panel) = nullptr;
};
// Counts a panel's records from its first one up to the limit: the count
// (limit + 1 with `more` set when the limit was passed).
uint16_t PanelCountRecords(const Row* record, int panel, uint16_t shown, const PanelRecordWalk& walk, bool* more);

// Repeating panel `index` (0-based) among the body's panels of the current
// layout, null when none; its shown rows and the height of one row.
views::PartRecord* BodyRepeatingPanel(int index);
uint16_t PanelShownRows(const views::PartRecord* panel);
int32_t PanelRowHeight(const views::PartRecord* panel);
// The number the rows of a view name repeating panel `index` by, and back.
inline int PanelNumber(int index) { return views::RepeatingPanelNumber(index); }
inline int PanelIndexOfNumber(int number) { return views::RepeatingPanelIndex(number); }

// Updates (making or destroying) the scroll bar of repeating panel `index`
// (0-based among the body's repeating panels) for a record; first row is
// the thumb's place.
void PanelUpdateScrollBar(const Row* record, int index, uint16_t firstRow, bool set);
// The panels of the body reset to their first records for the current one.
void PanelsFollowCurrentRecord();

// Draws the current-row mark around a row's rectangle (device units) with
// an inside-frame blue pen twice the text margin wide, hollow, in
// R2_NOTXORPEN: drawing it a second time takes it away.
void ViewDrawCurrentRowMark(HDC dc, const RECT& row, int textMargin);

}  // namespace browse
