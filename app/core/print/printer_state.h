// The current printer and the reference device context: the default printer
// named by WIN.INI [windows] device=, its state, the fonts it offers and the
// information context in twips that views are laid out against.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

namespace app {

// What is known of the current printer.
enum PrinterState : int {
    kPrinterUnknown = 0,
    kPrinterNoDevMode = 1,  // no device mode could be obtained
    kPrinterUsable = 2,
    kPrinterText = 3,       // usable, but its driver is "TTY"
};

// Size of the current-printer buffer (device, driver and port one after
// another) and of the [windows] "device" entry as checked.
inline constexpr int kPrinterBufferSize = 160;
inline constexpr int kDeviceEntrySize = 257;

struct PrinterName {
    std::string device, driver, port;
};
// Every printer is reached through the spooler's entries: the mode that
// calls a printer driver's own entries, for systems without a spooler, is
// not built, so a printer is never told apart by its port alone.
// Splits a "device" entry at its first two commas; without a comma the
// driver and the port are empty.
PrinterName SplitDeviceEntry(const char* entry);

// The current printer (empty device: no printer) and its state.
const PrinterName& CurrentPrinter();
PrinterState PrintGetState();
void PrintSetState(PrinterState state);
// Makes `name` the current printer (cut to the buffer's size); an empty
// device or driver leaves no printer.
void PrintSetCurrentPrinter(const PrinterName& name);

// Reads the printer again (with `reread`) or only when nothing is known
// yet, makes the reference DC anew and lists the fonts; the reference DC.
// Serialised: the start-up probe and the main thread both call it.
HDC PrintRefreshPrinterNow(int reread);
// Starts the probe on a thread of its own; PrintEndProbe waits for it.
void PrintStartProbe();
void PrintEndProbe();
// False on the probe's thread.
bool PrintOnMainThread();
// Deletes the reference DC and forgets the printer (at exit).
void PrintReleaseReferenceDC();

// The length of the [windows] "device" entry; 0 after reporting that no
// printer is installed.
int PrintCheckDefaultPrinter();
// Whether the entry names another device or driver than the current printer.
int PrintDefaultPrinterChanged();

// The faces the program offers: the reference DC's, or the screen's for a
// text printer or when the printer lists none.
struct PrinterFonts {
    std::vector<std::string> faces;
    bool fromScreen = false;
};
const PrinterFonts& PrintFontList();

// Installs the refresh behind the core's PrintRefreshDefaultPrinter and
// PrintReferenceDC.
void PrintInstallRefresh();

}  // namespace app
