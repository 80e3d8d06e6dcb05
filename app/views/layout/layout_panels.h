// The panels of a layout as the rows of a view name them: number 1 is the
// body (the root panel), 2 and on the body's repeating panels in the order
// they were made. A repeating panel's code names the table whose records
// it lists; the body lists the view's main table.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

inline constexpr int kBodyPanelNumber = 1;

// Repeating panel `index` (0-based) among the body's children, null when
// there is none.
PartRecord* LayoutRepeatingPanel(const LayoutRecord* layout, int index);
// The panel a number names (null when none) and the number of a panel (0
// when it is neither the body nor one of its repeating panels).
PartRecord* LayoutPanelByNumber(const LayoutRecord* layout, int number);
int LayoutPanelNumber(const LayoutRecord* layout, const PartRecord* panel);
inline int RepeatingPanelNumber(int index) { return index + 2; }
inline int RepeatingPanelIndex(int number) { return number - 2; }
// The table a panel lists: a repeating panel's code, the main table for the
// body (its code when no main table is given); 0 for no panel.
uint16_t LayoutPanelTable(const LayoutRecord* layout, int number, uint16_t mainTable);
// The number of the repeating panel that lists a table (0 none).
int LayoutPanelOfTable(const LayoutRecord* layout, uint16_t table);

}  // namespace views
