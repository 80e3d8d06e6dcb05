/*
 * Reads the default printer from the [windows] "device" entry, keeps its name, state and fonts in
 * one shared record, and builds the reference DC that goes with them. A full refresh sets the
 * name, then the DC, then the fonts, because the faces are enumerated on the new DC. The start-up
 * probe runs the same refresh on its own thread, so refreshing, renaming and releasing take one
 * lock. Release joins the probe before it clears the DC and the record.
 */
#include "printer_state.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "app_state.h"
#include "device_modes.h"
#include "error_report.h"
#include "pending_services.h"
#include "platform/afx/afxobject.h"
#include "platform/win_gdi.h"
#include "platform/win_profile.h"
#include "platform/win_text.h"
#include "spooler_library.h"

namespace app {
namespace {

struct PrinterRecord {
    PrinterName name;
    PrinterState state = kPrinterUnknown;
    PrinterFonts fonts;
};

// Guards the current printer and the reference DC: the start-up probe runs
// beside the main thread.
std::recursive_mutex& PrinterLock() {
    // Recursive, because a refresh that holds the lock calls PrintSetCurrentPrinter, which takes
    // it again.
    static std::recursive_mutex lock;
    return lock;
}

PrinterRecord& Printer() {
    static PrinterRecord record;
    return record;
}

// Never destroyed: a probe still running at exit must not end the program.
std::thread& ProbeThread() {
    static auto* probe = new std::thread;
    return *probe;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string DeviceEntry() {
    char entry[kDeviceEntrySize] = {};
    GetProfileStringA("windows", "device", "", entry, sizeof entry);
    return entry;
}

int CALLBACK CollectFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
    auto* faces = reinterpret_cast<std::vector<std::string>*>(data);
    faces->push_back(font->lfFaceName);
    // Nonzero keeps the enumeration going; 0 would end it after the first face.
    return 1;
}

std::vector<std::string> FacesOf(HDC dc) {
    std::vector<std::string> faces;
    if (dc) EnumFontFamiliesA(dc, nullptr, &CollectFace, reinterpret_cast<LPARAM>(&faces));
    return faces;
}

void ListFonts(HDC reference) {
    PrinterFonts& fonts = Printer().fonts;
    fonts.fromScreen = false;
    fonts.faces = Printer().state == kPrinterText ? std::vector<std::string>{} : FacesOf(reference);
    if (!fonts.faces.empty()) return;
    // A text printer has no faces of its own worth showing: the screen's.
    HDC screen = CreateCompatibleDC(nullptr);
    fonts.faces = FacesOf(screen);
    fonts.fromScreen = true;
    if (screen) DeleteDC(screen);
}

// Deletes the old DC unless the same handle comes back, so a handle fetched earlier must not be
// used after a refresh. The TTY flag is copied from the state, which must be settled before this
// call.
void ReplaceReferenceDC(HDC dc) {
    AppState& app = App();
    if (app.printerDC && app.printerDC != dc) DeleteDC(app.printerDC);
    app.printerDC = dc;
    app.printerIsTty = Printer().state == kPrinterText;
}

HDC ReferenceOnly() {
    std::lock_guard guard(PrinterLock());
    if (App().printerDC) return App().printerDC;
    // An unknown state makes the refresh read the entry first; otherwise the printer already set
    // is kept and only its DC and fonts are made.
    return PrintRefreshPrinterNow(Printer().state == kPrinterUnknown ? 1 : 0);
}

HDC RefreshHook(int reread) { return PrintRefreshPrinterNow(reread); }

}  // namespace

// For example, "Office, winspool ,Ne01:" gives device "Office", driver "winspool" and port
// "Ne01:". A third comma stays in the port, and a null entry gives three empty texts.
PrinterName SplitDeviceEntry(const char* entry) {
    PrinterName name;
    const std::string text = entry ? std::string(entry).substr(0, kPrinterBufferSize - 1) : std::string();
    const size_t first = text.find(',');
    name.device = Trimmed(text.substr(0, first));
    if (first == std::string::npos) return name;
    const size_t second = text.find(',', first + 1);
    name.driver = Trimmed(text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
    if (second != std::string::npos) name.port = Trimmed(text.substr(second + 1));
    return name;
}

const PrinterName& CurrentPrinter() { return Printer().name; }
PrinterState PrintGetState() { return Printer().state; }
void PrintSetState(PrinterState state) { Printer().state = state; }

void PrintSetCurrentPrinter(const PrinterName& name) {
    std::lock_guard guard(PrinterLock());
    PrinterName& current = Printer().name;
    // The three texts share one buffer of 160 characters.
    current.device = name.device.substr(0, kPrinterBufferSize - 3);
    // Each text gets what the earlier ones leave of 157: a device of 150 leaves 7 for the driver,
    // and a driver of 7 leaves none for the port. The remainder cannot fall below zero, since each
    // text was cut to it.
    current.driver = name.driver.substr(0, kPrinterBufferSize - 3 - current.device.size());
    current.port = name.port.substr(0, kPrinterBufferSize - 3 - current.device.size() - current.driver.size());
    if (current.device.empty() || current.driver.empty()) current.device.clear();
}

HDC PrintRefreshPrinterNow(int reread) {
    std::lock_guard guard(PrinterLock());
    try {
        Spooler();
    } catch (CException* e) {
        e->Delete();
        Printer().state = kPrinterNoDevMode;
    }
    if (reread) {
        Printer().state = kPrinterUnknown;
        PrintSetCurrentPrinter(SplitDeviceEntry(DeviceEntry().c_str()));
    }
    HDC reference = PrintCreateDefaultDC(nullptr, false);
    ReplaceReferenceDC(reference);
    ListFonts(reference);
    return reference;
}

void PrintStartProbe() {
    std::lock_guard guard(PrinterLock());
    // A finished probe stays joinable until PrintEndProbe takes it, so a second start does
    // nothing. The new thread's refresh waits for the lock held here until its handle is stored.
    if (ProbeThread().joinable()) return;
    ProbeThread() = std::thread([] { PrintRefreshPrinterNow(1); });
}

bool PrintOnMainThread() { return std::this_thread::get_id() != ProbeThread().get_id(); }

void PrintEndProbe() {
    std::thread probe;
    {
        std::lock_guard guard(PrinterLock());
        probe.swap(ProbeThread());
    }
    // Joined outside the lock: the probe needs that lock to finish, so waiting while holding it
    // would deadlock.
    if (probe.joinable()) probe.join();
}

void PrintReleaseReferenceDC() {
    PrintEndProbe();
    std::lock_guard guard(PrinterLock());
    ReplaceReferenceDC(nullptr);
    Printer() = PrinterRecord{};
}

int PrintCheckDefaultPrinter() {
    const std::string entry = DeviceEntry();
    const PrinterName name = SplitDeviceEntry(entry.c_str());
    // The port may be missing. The length is that of the entry as read, blanks included:
    // "Office,winspool,Ne01:" gives 21.
    if (!name.device.empty() && !name.driver.empty()) return static_cast<int>(entry.size());
    ErrorReportRecord record;
    record.status = -900;
    record.subCode = 4107;  // no printer found
    record.messageId = 33105;
    ReportError(&record);
    return 0;
}

int PrintDefaultPrinterChanged() {
    const PrinterName entry = SplitDeviceEntry(DeviceEntry().c_str());
    std::lock_guard guard(PrinterLock());
    const PrinterName& current = Printer().name;
    // Case is ignored, and a change of port alone does not count.
    return lstrcmpiA(entry.device.c_str(), current.device.c_str()) != 0 ||
           lstrcmpiA(entry.driver.c_str(), current.driver.c_str()) != 0;
}

const PrinterFonts& PrintFontList() { return Printer().fonts; }

void PrintInstallRefresh() {
    InstallPrinterRefresh(PrinterRefresh{&RefreshHook, &ReferenceOnly, &PrintStartProbe, &PrintReleaseReferenceDC});
}

}  // namespace app
