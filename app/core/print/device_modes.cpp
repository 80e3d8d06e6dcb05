/*
 * Turns the current printer's driver, device and port names into device modes, device contexts,
 * page sizes and device names blocks. Building a default device mode also records the printer
 * state, and creating a DC reads that state straight afterwards, so the refresh must come first.
 * Device modes and names travel as moveable global blocks: they are locked for access and unlocked
 * before being freed or handed on. Orientation and paper functions work on such device modes,
 * converting between the driver's tenths of a millimetre and layout units where lengths are
 * involved.
 */
#include "device_modes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "app_state.h"
#include "platform/win_memory.h"
#include "platform/win_text.h"
#include "platform/win_user.h"
#include "print_layout.h"
#include "spooler_library.h"
#include "view_context.h"

namespace app {
namespace {

// The name field may fill all its bytes without a terminator, so it is copied into a zeroed buffer
// one byte longer. Only the first 31 characters of the printer's name are compared, as many as
// NameDevice stores; a 40-character name therefore still matches its shortened form. An empty
// device matches nothing.
bool NamesDevice(const DEVMODEA& dm, const std::string& device) {
    char name[CCHDEVICENAME + 1] = {};
    std::memcpy(name, dm.dmDeviceName, CCHDEVICENAME);
    return !device.empty() && lstrcmpiA(name, device.substr(0, CCHDEVICENAME - 1).c_str()) == 0;
}

// Clearing first and copying at most 31 characters keeps the last byte zero, so the stored name is
// terminated.
void NameDevice(DEVMODEA& dm, const std::string& device) {
    std::memset(dm.dmDeviceName, 0, CCHDEVICENAME);
    std::strncpy(reinterpret_cast<char*>(dm.dmDeviceName), device.c_str(), CCHDEVICENAME - 1);
}

// The driver the spooler names for an open printer (level 2, the buffer
// grown when the first one is too small).
std::string SpoolerDriverName(HANDLE printer) {
    std::vector<BYTE> buffer(24);
    DWORD needed = 0;
    SpoolerLibrary& spooler = Spooler();
    if (!spooler.getPrinterDriver(printer, nullptr, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
        // A failure that does not ask for more than the 24 bytes offered has another cause than
        // the buffer size, so a second try would not help.
        if (needed <= buffer.size()) return {};
        buffer.resize(needed);
        if (!spooler.getPrinterDriver(printer, nullptr, 2, buffer.data(), needed, &needed)) return {};
    }
    const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
    // pName points into the buffer; the returned string is a copy made before the buffer goes.
    return info->pName ? info->pName : "";
}

// A device mode as the printer gives it by default, in a moveable block.
HGLOBAL DefaultDevModeBlock(const PrinterName& current) {
    HANDLE printer = nullptr;
    if (current.device.empty() || !PrintOpenPrinter(current.device.c_str(), &printer)) {
        PrintSetState(kPrinterNoDevMode);
        return nullptr;
    }
    const std::string driver = SpoolerDriverName(printer);
    // The probe runs beside the main thread: windows are the main thread's.
    HWND owner = PrintOnMainThread() ? GetActiveWindow() : nullptr;
    // With no output buffer and mode 0 the call returns the bytes needed, which include the
    // driver's private data and so can exceed sizeof(DEVMODEA).
    const LONG size = PrintDocumentProperties(owner, printer, current.device.c_str(), nullptr, nullptr, 0);
    HGLOBAL block = nullptr;
    if (size <= 0) {
        PrintSetState(kPrinterNoDevMode);
    } else {
        // Either name is enough to make it a text printer: the one the spooler reports or the one
        // stored with the current printer.
        const bool text = lstrcmpiA(driver.c_str(), "TTY") == 0 || lstrcmpiA(current.driver.c_str(), "TTY") == 0;
        PrintSetState(text ? kPrinterText : kPrinterUsable);
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(size));
        auto* dm = block ? static_cast<DEVMODEA*>(GlobalLock(block)) : nullptr;
        const bool filled =
            dm && PrintDocumentProperties(owner, printer, current.device.c_str(), dm, nullptr, DM_OUT_BUFFER) >= 0;
        if (dm) GlobalUnlock(block);
        // GlobalFree returns null on success, so the caller gets null instead of a block the
        // driver did not fill.
        if (!filled && block) block = GlobalFree(block);
    }
    PrintClosePrinter(printer);
    return block;
}

// Adding half the divisor rounds to the nearest unit: 2970 tenths give 68428800 / 254 = 269404.72,
// stored as 269405. The product is taken in 64 bits because it leaves the 32-bit range above 93206
// tenths.
int32_t LayoutUnitsFromTenthMm(int32_t tenths) {
    return static_cast<int32_t>((int64_t{tenths} * kLayoutUnitsPerInch + kTenthMmPerInch / 2) / kTenthMmPerInch);
}

// The current layout's device mode when none is given.
HGLOBAL LayoutDevMode(HGLOBAL given) {
    // The handle is borrowed, from the caller or from the layout, and must not be freed by the
    // functions that use it.
    if (given) return given;
    const LayoutPrintInfo info = CurrentLayoutPrint();
    return info.devMode ? *info.devMode : nullptr;
}

}  // namespace

// The inverse of LayoutUnitsFromTenthMm, also rounded: 269405 units give 2970 tenths again.
int32_t TenthMmFromLayoutUnits(int32_t units) {
    return static_cast<int32_t>((int64_t{units} * kTenthMmPerInch + kLayoutUnitsPerInch / 2) / kLayoutUnitsPerInch);
}

HGLOBAL PrintGetDefaultDevMode(HGLOBAL* devMode) {
    const PrinterName current = CurrentPrinter();
    // Built even if the given block turns out to be kept, because this call also brings the
    // printer state up to date. If it fails, the given block is left alone.
    HGLOBAL fresh = DefaultDevModeBlock(current);
    if (!fresh || !devMode || !*devMode) return fresh;
    auto* given = static_cast<DEVMODEA*>(GlobalLock(*devMode));
    // The block must reach through dmFields, 44 bytes, before its name and flags can be used. A
    // shorter one is replaced without carrying anything over.
    if (!given || GlobalSize(*devMode) < offsetof(DEVMODEA, dmFields) + sizeof(DWORD)) {
        if (given) GlobalUnlock(*devMode);
        GlobalFree(*devMode);
        *devMode = fresh;
        return fresh;
    }
    if (NamesDevice(*given, current.device)) {
        GlobalUnlock(*devMode);
        GlobalFree(fresh);
        return nullptr;
    }
    auto* made = static_cast<DEVMODEA*>(GlobalLock(fresh));
    // dmOrientation lies just after dmFields, so a block of 44 bytes passes the earlier test
    // without containing it; the new block then keeps the printer's own orientation.
    if (GlobalSize(*devMode) >= offsetof(DEVMODEA, dmOrientation) + sizeof(short)) {
        made->dmOrientation = given->dmOrientation;
        made->dmFields |= DM_ORIENTATION;
    }
    GlobalUnlock(fresh);
    GlobalUnlock(*devMode);
    // From here the new block is both the result and *devMode: one handle that must be freed once.
    GlobalFree(*devMode);
    *devMode = fresh;
    return fresh;
}

void PrintMapTwips(HDC dc) {
    // Extents can be set freely only in a mode such as this one, which also lets the axes differ.
    // At 600 x 300 pixels per inch, 720 units become 300 pixels across and 150 down.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
}

HDC PrintCreateDefaultDC(HGLOBAL* devMode, bool createDC) {
    HGLOBAL temporary = nullptr;
    HGLOBAL* mode = devMode ? devMode : &temporary;
    PrintGetDefaultDevMode(mode);
    const PrinterName current = CurrentPrinter();
    HDC dc = nullptr;
    // PrintGetDefaultDevMode has just set this state, so it describes the current printer and not
    // an earlier one.
    if (!current.device.empty() && PrintGetState() != kPrinterNoDevMode) {
        const auto* dm = *mode ? static_cast<const DEVMODEA*>(GlobalLock(*mode)) : nullptr;
        dc = createDC ? CreateDCA(current.driver.c_str(), current.device.c_str(), current.port.c_str(), dm)
                      : CreateICA(current.driver.c_str(), current.device.c_str(), current.port.c_str(), dm);
        if (dm) GlobalUnlock(*mode);
    }
    if (temporary) GlobalFree(temporary);
    // No printer: layout still works in twips, against the screen.
    if (!dc) dc = CreateCompatibleDC(nullptr);
    if (dc) PrintMapTwips(dc);
    return dc;
}

int PrintIsLandscape(bool* hasOrientation, HGLOBAL devMode) {
    // Set before anything can fail, so the caller reads false when there is no device mode. A
    // result of 0 alone does not tell portrait from an unknown orientation.
    if (hasOrientation) *hasOrientation = false;
    HGLOBAL h = LayoutDevMode(devMode);
    const auto* dm = h ? static_cast<const DEVMODEA*>(GlobalLock(h)) : nullptr;
    if (!dm) return 0;
    const bool has = (dm->dmFields & DM_ORIENTATION) != 0;
    const bool landscape = has && dm->dmOrientation == DMORIENT_LANDSCAPE;
    GlobalUnlock(h);
    if (hasOrientation) *hasOrientation = has;
    return landscape ? 1 : 0;
}

int PrintSetLandscape(bool landscape, HGLOBAL devMode, bool repaint) {
    HGLOBAL h = LayoutDevMode(devMode);
    auto* dm = h ? static_cast<DEVMODEA*>(GlobalLock(h)) : nullptr;
    if (!dm) return 0;
    const short wanted = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // A device mode that does not mark its orientation as valid is left unchanged, and the result
    // is 0, as it is when the orientation is already the wanted one.
    const bool change = (dm->dmFields & DM_ORIENTATION) && dm->dmOrientation != wanted;
    if (change) dm->dmOrientation = wanted;
    // Unlocked before the page setup is applied, so that code does not run while the block is held
    // here.
    GlobalUnlock(h);
    if (change && repaint && CurrentView().window) PrintLayouts().ApplyPageSetup(CurrentView().window, CurrentView().layout, nullptr);
    return change ? 1 : 0;
}

int PrintSetPaperSize(HGLOBAL devMode, int paperCode, int32_t width, int32_t height) {
    auto* dm = devMode ? static_cast<DEVMODEA*>(GlobalLock(devMode)) : nullptr;
    if (!dm) return 0;
    const PrinterName current = CurrentPrinter();
    SpoolerLibrary& spooler = Spooler();
    const char* device = current.device.c_str();
    const char* port = current.port.c_str();
    const int fields = spooler.deviceCapabilities(device, port, DC_FIELDS, nullptr, dm);
    bool found = false, custom = false;
    // A failed query returns -1, which has every bit set and would pass the flag test alone.
    if (fields > 0 && (fields & DM_PAPERSIZE)) {
        // The call without a buffer returns the number of papers; the second one fills an array of
        // that size.
        const int count = spooler.deviceCapabilities(device, port, DC_PAPERS, nullptr, dm);
        std::vector<WORD> papers(count > 0 ? static_cast<size_t>(count) : 0);
        if (count > 0) spooler.deviceCapabilities(device, port, DC_PAPERS, reinterpret_cast<LPSTR>(papers.data()), dm);
        for (size_t i = papers.size(); i-- > 0;) {
            if (papers[i] == paperCode) found = true;
            if (papers[i] == DMPAPER_USER) custom = true;
        }
    }
    int result = 0;
    // The codes 0 and DMPAPER_USER are never taken as listed papers; they go on to the custom
    // size, which needs the driver to list a user paper and support all three fields.
    if (found && paperCode != 0 && paperCode != DMPAPER_USER) {
        dm->dmPaperSize = static_cast<short>(paperCode);
        dm->dmFields |= DM_PAPERSIZE;
        result = 1;
    } else if (custom && (fields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH)) ==
                             (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH)) {
        dm->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        dm->dmPaperSize = DMPAPER_USER;
        // The device mode holds tenths of a millimetre: a height of 253440 layout units, 11
        // inches, becomes 2794.
        dm->dmPaperLength = static_cast<short>(TenthMmFromLayoutUnits(height));
        dm->dmPaperWidth = static_cast<short>(TenthMmFromLayoutUnits(width));
        result = 1;
    }
    GlobalUnlock(devMode);
    return result;
}

int PrintGetPaperSize(const DEVMODEA* dm, RECT* page, bool landscape) {
    if (!dm || !page) return 0;
    const bool lengthSet = (dm->dmFields & DM_PAPERLENGTH) && dm->dmPaperLength > 0;
    const bool widthSet = (dm->dmFields & DM_PAPERWIDTH) && dm->dmPaperWidth > 0;
    // Nothing is looked up for a custom paper or when both sides are given explicitly; the page is
    // left as it was.
    if (dm->dmPaperSize == DMPAPER_USER || (lengthSet && widthSet)) return 0;
    const PrinterName current = CurrentPrinter();
    SpoolerLibrary& spooler = Spooler();
    const char* device = current.device.c_str();
    const char* port = current.port.c_str();
    const int count = spooler.deviceCapabilities(device, port, DC_PAPERS, nullptr, dm);
    if (count <= 0) return 0;
    std::vector<WORD> papers(static_cast<size_t>(count));
    std::vector<POINT> sizes(static_cast<size_t>(count));
    spooler.deviceCapabilities(device, port, DC_PAPERS, reinterpret_cast<LPSTR>(papers.data()), dm);
    // Codes and sizes are parallel arrays matched by index, so a differing number of sizes makes
    // the pairs unusable.
    if (spooler.deviceCapabilities(device, port, DC_PAPERSIZE, reinterpret_cast<LPSTR>(sizes.data()), dm) != count)
        return 0;
    for (int i = 0; i < count; ++i) {
        if (papers[i] != static_cast<WORD>(dm->dmPaperSize)) continue;
        LONG width = sizes[i].x, height = sizes[i].y;
        // A landscape device mode lists the paper as it lies: the smaller
        // side is taken as its width.
        if ((dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE && width > height)
            std::swap(width, height);
        // For Letter, 2159 x 2794, a landscape device mode listing 2794 x 2159 is first turned
        // upright; a landscape page then swaps it back, giving 253440 units across and 195840
        // down. A side set explicitly in the device mode is not written to the page.
        if (landscape) std::swap(width, height);
        if (!widthSet) page->right = page->left + LayoutUnitsFromTenthMm(width);
        if (!lengthSet) page->bottom = page->top + LayoutUnitsFromTenthMm(height);
        return 1;
    }
    return 0;
}

std::string PrintGetPrinterPort(const char* printerName) {
    if (!printerName || !*printerName) return {};
    SpoolerLibrary& spooler = Spooler();
    DWORD needed = 0, count = 0;
    // Called without a buffer only to learn the size, so its result is ignored; zero bytes needed
    // means there is nothing to list.
    spooler.enumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    if (!needed) return {};
    std::vector<BYTE> buffer(needed);
    if (!spooler.enumPrinters(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return {};
    const auto* printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (printers[i].pPrinterName && lstrcmpiA(printers[i].pPrinterName, printerName) == 0)
            return printers[i].pPortName ? printers[i].pPortName : "";
    return {};
}

HGLOBAL PrintMakeDevNames(const PrinterName& name) {
    // The texts follow the header, each with its terminator, and the offsets count from the
    // block's start. With an 8-byte header, "winspool" starts at 8, a 6-character device at 17 and
    // the port at 24.
    const size_t driverAt = sizeof(DEVNAMES);
    const size_t deviceAt = driverAt + name.driver.size() + 1;
    const size_t portAt = deviceAt + name.device.size() + 1;
    const size_t size = portAt + name.port.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* bytes = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!bytes) return block;
    const DEVNAMES header{static_cast<WORD>(driverAt), static_cast<WORD>(deviceAt), static_cast<WORD>(portAt), 0};
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + driverAt, name.driver.c_str(), name.driver.size() + 1);
    std::memcpy(bytes + deviceAt, name.device.c_str(), name.device.size() + 1);
    std::memcpy(bytes + portAt, name.port.c_str(), name.port.size() + 1);
    GlobalUnlock(block);
    return block;
}

PrinterName PrintReadDevNames(HGLOBAL devNames) {
    PrinterName name;
    const SIZE_T size = devNames ? GlobalSize(devNames) : 0;
    const auto* bytes = size >= sizeof(DEVNAMES) ? static_cast<const char*>(GlobalLock(devNames)) : nullptr;
    if (!bytes) return name;
    DEVNAMES header;
    std::memcpy(&header, bytes, sizeof header);
    // Each text must start inside the block and end in it.
    auto text = [&](WORD at) -> std::string {
        // A bad offset empties only its own text; the others are still read. Offsets below the
        // header's size would read the header itself as text.
        if (at < sizeof(DEVNAMES) || at >= size) return {};
        const void* end = std::memchr(bytes + at, 0, size - at);
        return end ? std::string(bytes + at) : std::string();
    };
    name.driver = text(header.wDriverOffset);
    name.device = text(header.wDeviceOffset);
    name.port = text(header.wOutputOffset);
    GlobalUnlock(devNames);
    return name;
}

void PrintCopyDefaultDevNames(PRINTDLGA* record) {
    if (!record) return;
    // The record owns its names block, so the old one is freed before the handle is overwritten.
    if (record->hDevNames) GlobalFree(record->hDevNames);
    const PrinterName current = CurrentPrinter();
    record->hDevNames = PrintMakeDevNames(current);
    if (!record->hDevMode) {
        // Only a missing device mode is created. It is zeroed, so dmFields claims no settings and
        // the block carries little more than its version, size and device name.
        record->hDevMode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kOwnDevModeSize);
        if (auto* dm = record->hDevMode ? static_cast<DEVMODEA*>(GlobalLock(record->hDevMode)) : nullptr) {
            dm->dmSpecVersion = DM_SPECVERSION;
            dm->dmSize = kOwnDevModeSize;
            GlobalUnlock(record->hDevMode);
        }
    }
    // The name field must fit in the block, since NamesDevice reads all of it and NameDevice
    // writes all of it.
    auto* dm = record->hDevMode && GlobalSize(record->hDevMode) >= CCHDEVICENAME
                   ? static_cast<DEVMODEA*>(GlobalLock(record->hDevMode))
                   : nullptr;
    if (!dm) return;
    // Only the name is replaced, the other settings stay. Without a current printer the device is
    // empty, NamesDevice returns false and the name is cleared.
    if (!NamesDevice(*dm, current.device)) NameDevice(*dm, current.device);
    GlobalUnlock(record->hDevMode);
}

}  // namespace app
