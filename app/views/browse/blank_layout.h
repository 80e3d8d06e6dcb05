// The blank layout of design mode (view option 0x40): the design surface
// shown without records, objects drawing themselves directly.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace browse {

inline constexpr UINT kCmdBlankLayout = 4341, kCmdBlankLayoutToo = 4344;

// Switches the current view's blank layout on or off. On: options 0x80 and
// 0x8 go, report pages are fitted, the saved find state comes back, the
// record state ends and mode bits 0x2 and 0x40 are cleared. Off: option
// 0x80 comes back where the layout asks for it and the current mode is
// entered again. With an active part, a chart layout or a text object in
// edit the OLE items are put away and the selection dropped first; a shown
// tab order is hidden meanwhile; the OLE items are active again after. The view's options after; 0 without
// a view.
uint16_t ViewToggleBlankLayout();

// The design mode commands the pane hands on: 4341 and 4344 (once
// availability offers them) switch the blank layout, the tab-order
// commands show and hide the tab order; false for others.
bool ViewDesignCommand(UINT id, UINT code, HWND control, LRESULT* result);

}  // namespace browse
