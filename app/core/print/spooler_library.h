// The print spooler ("winspool.drv") bound at run time by entry name.
#pragma once

#include "platform/win_module.h"
#include "platform/win_print.h"

namespace app {

struct SpoolerLibrary {
    HMODULE module = nullptr;
    decltype(&GetPrinterDriverA) getPrinterDriver = nullptr;
    decltype(&ClosePrinter) closePrinter = nullptr;
    decltype(&DocumentPropertiesA) documentProperties = nullptr;
    decltype(&OpenPrinterA) openPrinter = nullptr;
    decltype(&DeviceCapabilitiesA) deviceCapabilities = nullptr;
    decltype(&EnumPrintersA) enumPrinters = nullptr;

    // Loads the library and binds its entries; throws the class library's
    // file exception when it is missing or lacks one of them.
    SpoolerLibrary();
    ~SpoolerLibrary();
    SpoolerLibrary(const SpoolerLibrary&) = delete;
    SpoolerLibrary& operator=(const SpoolerLibrary&) = delete;
};

// The program's spooler binding, made on first use (may throw as above).
SpoolerLibrary& Spooler();

// The three thin entries the rest of the program calls.
BOOL PrintOpenPrinter(const char* name, HANDLE* printer);
BOOL PrintClosePrinter(HANDLE printer);
LONG PrintDocumentProperties(HWND owner, HANDLE printer, const char* device, DEVMODEA* out, DEVMODEA* in,
                             DWORD mode);

}  // namespace app
