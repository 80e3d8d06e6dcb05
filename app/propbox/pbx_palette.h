// The Propbox's 240-colour palette and the embedded colour pickers and
// alignment selectors that dialogs of the program borrow from the panel
// library: their slots, values and window procedure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_gdi.h"
#include "platform/win_user.h"

namespace pbx {

inline constexpr int kPickerSlots = 10;
inline constexpr int kSelectorSlots = 5;
inline constexpr uint32_t kNoColour = 0xFF000000;
inline constexpr int kNoColourIndex = -2;
inline constexpr int kLastPaletteIndex = 239;

// The palette handle; made from the language library's "COLORMAP" on first
// use; null when it cannot be made.
HPALETTE PbxGetPalette();
int PbxColorToIndex(uint32_t colour);
uint32_t PbxIndexToColor(int index);
// Builds the palette from resource bytes (bounded by `size`); false when
// they do not hold a colour map.
bool PbxPaletteFromBytes(const uint8_t* data, size_t size);
void PbxFreePalette();

// Colour pickers (slots 0 to 9).
int PbxCreateCtrl(HWND owner, int ownerId, int x, int y, int width, int height);
void PbxDestroyCtrl(int slot);
intptr_t PbxGetCtrlValue(int slot);
intptr_t PbxStoreCtrlValue(int slot, intptr_t value);
intptr_t PbxSetCtrlValue(int slot, intptr_t value);
int PbxNotifyCtrlOwner(int slot, LPARAM lparam);
HWND PbxGetCtrlWindow(int slot);
// Alignment selectors (slots 0 to 4).
int PbxCreateGroupCtrl(HWND owner, int ownerId, int x, int y);
void PbxDestroyGroupCtrl(int slot);
intptr_t PbxGetGroupCtrlValue(int slot);
intptr_t PbxStoreGroupCtrlValue(int slot, intptr_t value);
intptr_t PbxSetGroupCtrlValue(int slot, intptr_t value);
int PbxNotifyGroupCtrlOwner(int slot, LPARAM lparam);
HWND PbxGetGroupCtrlWindow(int slot);
// The embedded controls' window procedure (installed on every control).
LRESULT CALLBACK PbxCtrlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Frees every slot (at unload).
void PbxFreeControls();

}  // namespace pbx
