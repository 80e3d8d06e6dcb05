// The field panel's area of the Propbox that the program fills itself: a
// list of the document's fields whose choice binds the target object.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace pbx {

inline constexpr int kFieldListControl = 2341;
// Command of the area: bind the target object to the field id in lparam.
inline constexpr int kCmdBindField = 2348;
// Main-frame command posted once a field was chosen.
inline constexpr int kCmdFieldChosen = 1540;
// Item data of the entry that binds no field.
inline constexpr uint32_t kNoFieldEntry = 0xAAAABBBB;
// Language string naming the entry that binds no field.
inline constexpr int kStringAnyFieldName = 32742;
// Object message of an object's own text (63: query copies, set replaces).
inline constexpr unsigned kMsgObjectText = 63;

// Installs the panel-area procedure on `area` (the replaced one is kept in
// a window property and called for everything the area does not handle).
void PbxInstallPanelArea(HWND area);
LRESULT CALLBACK PbxPanelAreaWndProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam);

// Binds the target object to `fieldId`; its text follows when it showed the
// old field's name. 1 when the binding changed.
int PbxBindTargetField(uint32_t fieldId);
// The active band, when it breaks on a field, breaks on `fieldId` (a field
// the list offers); 1 when its break field changed.
int PbxSetBreakField(uint32_t fieldId);

}  // namespace pbx
