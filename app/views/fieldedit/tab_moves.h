// Tab and Shift+Tab in browse and find mode: the walk along the tab chain
// to the next field that may be entered, crossing rows of repeating
// panels, pages of a multi-page form and records.
#pragma once

#include <cstdint>

#include "model/view_records.h"

namespace views {

inline constexpr UINT kCmdNewRecord = 4405;
inline constexpr int kEventFieldEntered = 105;

// What the moves need of the records and rows; null members use the
// program's own (commit and move the view's row, its main table's state,
// the field rules).
struct TabMoveServices {
    // Moves the current view to the next (+1) or previous (-1) record of its
    // found set; true when it moved.
    bool (*stepRecord)(int direction) = nullptr;
    // Whether the current record is a new one being entered.
    bool (*onNewRecord)() = nullptr;
    // Whether the field may be edited in the current row (no message).
    bool (*fieldEditable)(uint32_t fieldId) = nullptr;
    // Steps the current row of a repeating panel; true when a row was left
    // for another one (false at its last or first row).
    bool (*stepPanelRow)(PartRecord* panel, int direction) = nullptr;
};
void InstallTabMoveServices(const TabMoveServices& services);
const TabMoveServices& InstalledTabMoveServices();

// The next (previous) object after `from` along the chain (from the head,
// or the tail, when `from` is 0) that may be entered, 0 when none; with a
// panel only that panel's objects count. `refused` (may be null) is set
// when the object found is a field the rules refuse (find mode only).
uint16_t FldNextInTabOrder(uint16_t from, const PartRecord* panel, bool* refused);
uint16_t FldPrevInTabOrder(uint16_t from, const PartRecord* panel, bool* refused);
// True when every object of the chain is a field the rules refuse.
bool TabOrderNoneEditable();

// The Tab and Shift+Tab actions of the current view.
void ViewTabToNextField();
void ViewTabToPrevField();

}  // namespace views
