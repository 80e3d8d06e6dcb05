// Functions of the application core that later work fills in. Until then
// each gives the answer of the empty state, as listed beside it.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace app {

// Selects the view's current part in the layout. Empty state: nothing.
void LayoutSelectPart(void* layout, void* view);
// The default printer read again (with `reread`, else from the current
// printer) and its reference DC made anew; the reference DC. Empty state:
// the DC the application object holds (none until print set-up).
HDC PrintRefreshDefaultPrinter(int reread);
// The reference DC of the default printer (logical unit one twip), made on
// first use. Empty state: the DC the application object holds.
HDC PrintReferenceDC();
// The default-printer probe of start-up on a thread of its own, and its
// end with the printing resources at exit. Empty state: nothing.
void PrintStartDefaultPrinterProbe();
void PrintReleaseResources();
// What the print module installs behind the four functions above.
struct PrinterRefresh {
    HDC (*refresh)(int reread) = nullptr;
    HDC (*reference)() = nullptr;
    void (*startProbe)() = nullptr;
    void (*release)() = nullptr;
};
void InstallPrinterRefresh(const PrinterRefresh& hooks);
// Ends the help engine's windows of the program (at exit). Empty state:
// nothing. The help module installs it.
void AppQuitHelpEngine();
void InstallHelpQuit(void (*quit)());

}  // namespace app

struct DocumentRecord;
struct TableRecord;
struct FieldRecord;

namespace app {

// The table record of a 1-based table id (0x7FFF calculated fields, 0x7FFE
// variables); null when the document has no such table.
const TableRecord* DocGetTable(const DocumentRecord* document, uint16_t tableId);
// The field record of a FieldId; null when there is none.
const FieldRecord* FldGetById(const DocumentRecord* document, uint32_t fieldId);

}  // namespace app
