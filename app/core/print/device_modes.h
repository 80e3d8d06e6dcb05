// Device modes and device names of the current printer: the default device
// mode, DCs mapped in twips, orientation and paper, the port of a printer
// and the device names block handed to the print dialogs.
#pragma once

#include <cstdint>

#include "platform/win_commdlg.h"
#include "platform/win_print.h"
#include "printer_state.h"

namespace app {

// Layout units per inch (twips x 16) and tenths of a millimetre per inch.
inline constexpr int32_t kLayoutUnitsPerInch = 23040;
inline constexpr int32_t kTenthMmPerInch = 254;
// Size of a device mode the program creates itself.
inline constexpr size_t kOwnDevModeSize = 156;

// The current printer's default device mode in a new moveable block. With
// `devMode` given: null and nothing changed when it already names the
// current device; otherwise the new block (carrying the old orientation)
// replaces the given one, which is freed. Null when the printer has none
// (state 1). Sets the printer state.
HGLOBAL PrintGetDefaultDevMode(HGLOBAL* devMode);

// A DC (createDC) or information context of the current printer with the
// device mode (refreshed first; null: a temporary default one), mapped so
// that one logical unit is one twip. Without a printer, a memory DC
// compatible with the screen, mapped the same way.
HDC PrintCreateDefaultDC(HGLOBAL* devMode, bool createDC);
// Maps a DC in twips (window 1440 x 1440, viewport its pixels per inch).
void PrintMapTwips(HDC dc);

// Landscape test and change of a device mode (null: the current layout's).
int PrintIsLandscape(bool* hasOrientation, HGLOBAL devMode);
int PrintSetLandscape(bool landscape, HGLOBAL devMode, bool repaint);

// Gives the device mode a paper: the listed `paperCode`, else a custom size
// of width x height layout units; 0 when the printer offers neither.
int PrintSetPaperSize(HGLOBAL devMode, int paperCode, int32_t width, int32_t height);
// Sets the page's right and bottom edges (layout units) from the device
// mode's paper; 1 when they were set.
int PrintGetPaperSize(const DEVMODEA* devMode, RECT* page, bool landscape);

// The port of a local printer found by name ignoring case; empty when none.
std::string PrintGetPrinterPort(const char* printerName);

// A new device names block (driver, device, port) and its reading.
HGLOBAL PrintMakeDevNames(const PrinterName& name);
PrinterName PrintReadDevNames(HGLOBAL devNames);
// Gives the print record a device names block of the current printer and
// a device mode that names the current device.
void PrintCopyDefaultDevNames(PRINTDLGA* record);

// Tenths of a millimetre for a length in layout units, rounded.
int32_t TenthMmFromLayoutUnits(int32_t units);

}  // namespace app
