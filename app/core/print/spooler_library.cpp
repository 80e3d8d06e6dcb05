/*
 * Loads the print spooler the first time something asks for it and routes calls through the entry
 * points found there. Since the thin wrappers go through the same binding, any of them can be the
 * call that loads the library, and so can throw.
 */
#include "spooler_library.h"

#include "library_binding.h"

namespace app {
namespace {

// Entry is deduced from the member passed in, so each pointer keeps the type of its own function.
template <class Entry>
void Bind(HMODULE module, const char* name, Entry* entry) {
    BindLibraryEntry(module, name, entry, CFileException::fileNotFound);
}

}  // namespace

SpoolerLibrary::SpoolerLibrary() {
    module = LoadLibraryA("winspool.drv");
    if (!module) AfxThrowFileException(CFileException::fileNotFound, -1, "winspool.drv");
    Bind(module, "GetPrinterDriverA", &getPrinterDriver);
    Bind(module, "ClosePrinter", &closePrinter);
    Bind(module, "DocumentPropertiesA", &documentProperties);
    Bind(module, "OpenPrinterA", &openPrinter);
    Bind(module, "DeviceCapabilitiesA", &deviceCapabilities);
    Bind(module, "EnumPrintersA", &enumPrinters);
}

SpoolerLibrary::~SpoolerLibrary() {
    if (module) FreeLibrary(module);
}

SpoolerLibrary& Spooler() { return LibraryBoundOnFirstUse<SpoolerLibrary>(); }

BOOL PrintOpenPrinter(const char* name, HANDLE* printer) {
    // The cast only satisfies the LPSTR parameter; the null last argument asks for the default
    // data type, device mode and access.
    return Spooler().openPrinter(const_cast<LPSTR>(name), printer, nullptr);
}

BOOL PrintClosePrinter(HANDLE printer) { return Spooler().closePrinter(printer); }

LONG PrintDocumentProperties(HWND owner, HANDLE printer, const char* device, DEVMODEA* out, DEVMODEA* in,
                             DWORD mode) {
    return Spooler().documentProperties(owner, printer, const_cast<LPSTR>(device), out, in, mode);
}

}  // namespace app
