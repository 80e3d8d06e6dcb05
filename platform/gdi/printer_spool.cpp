// The spooler functions: the printer list, printer handles, drivers, device
// modes and device capabilities.
#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win_error.h"
#include "printer_internal.h"

using namespace platform::gdi;

namespace {

// DocumentPropertiesA returns this for success, with -1 for failure. A call with mode 0 returns a
// byte count instead.
constexpr LONG kDone = 1;  // IDOK

// Writes structures at the start of a caller's buffer and their strings and
// device modes after them; a first pass without a buffer measures.
class Packer {
public:
    // A null base selects measuring. The cursor starts past the fixed structures, so text and
    // device modes can't overlap them.
    Packer(LPBYTE base, size_t structBytes) : base_(base), cursor_(structBytes) {}
    LPSTR Text(const std::string& s) {
        size_t at = cursor_;
        // The cursor moves before the null check, so the measuring pass counts exactly the bytes
        // the writing pass will use, terminator included.
        cursor_ += s.size() + 1;
        if (!base_) return nullptr;
        std::memcpy(base_ + at, s.c_str(), s.size() + 1);
        return reinterpret_cast<LPSTR>(base_ + at);
    }
    LPDEVMODEA DevMode(const DEVMODEA& dm) {
        // Rounds the offset up to a multiple of 8, since text of odd length may precede it: 61
        // becomes 64, and 64 stays 64. The alignment is relative to the buffer's start.
        cursor_ = (cursor_ + 7) & ~size_t{7};
        size_t at = cursor_;
        cursor_ += sizeof dm;
        if (!base_) return nullptr;
        std::memcpy(base_ + at, &dm, sizeof dm);
        return reinterpret_cast<LPDEVMODEA>(base_ + at);
    }
    size_t Size() const { return cursor_; }

private:
    LPBYTE base_;
    size_t cursor_;
};

// Runs fill twice, first with a null base to measure, then with the real buffer. Fill must make
// the same Packer calls in both passes, or the size checked here won't match what gets written.
template <class Fill>
BOOL PackInto(LPBYTE buffer, DWORD size, LPDWORD needed, size_t structBytes, Fill fill) {
    Packer measure(nullptr, structBytes);
    fill(measure, nullptr);
    size_t total = measure.Size();
    // The required size is reported on success as well as on failure, so a caller can probe with a
    // null buffer, allocate and call again.
    if (needed) *needed = static_cast<DWORD>(total);
    if (!buffer || size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // Only the structure area is cleared. Text and device modes are copied whole, but alignment
    // gaps between them keep their old contents.
    std::memset(buffer, 0, structBytes);
    Packer packer(buffer, structBytes);
    fill(packer, buffer);
    return TRUE;
}

DWORD Attributes(const std::string& name, const std::string& defaultName) {
    DWORD a = PRINTER_ATTRIBUTE_LOCAL;
    if (name == defaultName) a |= PRINTER_ATTRIBUTE_DEFAULT;
    return a;
}

void FillLevel1(Packer& p, PRINTER_INFO_1A* info, const std::string& name) {
    std::string description = name + "," + PrinterDriver(name) + "," + PrinterPort(name);
    // Braced initializers are evaluated left to right, so the text order in the buffer is fixed.
    // While measuring, the pointers are null and the structure is dropped.
    PRINTER_INFO_1A v{PRINTER_ENUM_ICON8, p.Text(description), p.Text(name), p.Text("")};
    if (info) *info = v;
}

void FillLevel2(Packer& p, PRINTER_INFO_2A* info, const std::string& name, DWORD attributes) {
    PRINTER_INFO_2A v{};
    v.pServerName = nullptr;
    v.pPrinterName = p.Text(name);
    v.pShareName = p.Text("");
    v.pPortName = p.Text(PrinterPort(name));
    v.pDriverName = p.Text(PrinterDriver(name));
    v.pComment = p.Text(IsPdfPrinter(name) ? "Writes a PDF file" : "");
    v.pLocation = p.Text("");
    v.pDevMode = p.DevMode(DefaultDevMode(name));
    v.pSepFile = p.Text("");
    v.pPrintProcessor = p.Text("");
    v.pDatatype = p.Text("RAW");
    v.pParameters = p.Text("");
    v.Attributes = attributes;
    v.Priority = v.DefaultPriority = 1;
    if (info) *info = v;
}

void FillLevel4(Packer& p, PRINTER_INFO_4A* info, const std::string& name, DWORD attributes) {
    PRINTER_INFO_4A v{p.Text(name), nullptr, attributes};
    if (info) *info = v;
}

// Open printer handles: small numbers naming a printer.
struct Handles {
    // Guards both the map and the next counter.
    std::mutex lock;
    std::map<uintptr_t, std::string> printers;
    // The counter only grows, so a closed handle's number isn't given to a later printer, and a
    // stale handle fails its lookup.
    uintptr_t next = 0x7000;
};
Handles& OpenPrinters() {
    static Handles h;
    return h;
}

// Returns a copy of the name, which stays valid after the lock is released even if another thread
// closes the handle.
std::optional<std::string> PrinterOfHandle(HANDLE handle) {
    Handles& h = OpenPrinters();
    std::lock_guard guard(h.lock);
    auto found = h.printers.find(reinterpret_cast<uintptr_t>(handle));
    if (found == h.printers.end()) return std::nullopt;
    return found->second;
}

// With a null output only the count is returned. Otherwise the caller must already have room for
// that many elements, because no buffer size is passed in.
template <class T>
int GiveList(LPSTR output, const std::vector<T>& values) {
    if (output) std::memcpy(output, values.data(), values.size() * sizeof(T));
    return static_cast<int>(values.size());
}

}  // namespace

extern "C" {

PLATFORM_API BOOL EnumPrintersA(DWORD flags, LPSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                                LPDWORD returned) {
    // Cleared first so that every failure path reports zero entries.
    if (returned) *returned = 0;
    if (level != 1 && level != 2 && level != 4) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::string defaultName = platform::DefaultPrinterName();
    std::vector<std::string> names;
    if (flags & PRINTER_ENUM_DEFAULT)
        names.push_back(defaultName);
    else
        names = platform::PrinterNames();
    size_t one = level == 1 ? sizeof(PRINTER_INFO_1A) : level == 2 ? sizeof(PRINTER_INFO_2A) : sizeof(PRINTER_INFO_4A);
    // Structures form an array at the front, with entry i at base + i * one. The text and device
    // modes of all printers share the space after the last structure.
    BOOL ok = PackInto(buffer, size, needed, one * names.size(), [&](Packer& p, LPBYTE base) {
        for (size_t i = 0; i < names.size(); ++i) {
            DWORD attributes = Attributes(names[i], defaultName);
            LPBYTE at = base ? base + i * one : nullptr;
            if (level == 1) FillLevel1(p, reinterpret_cast<PRINTER_INFO_1A*>(at), names[i]);
            if (level == 2) FillLevel2(p, reinterpret_cast<PRINTER_INFO_2A*>(at), names[i], attributes);
            if (level == 4) FillLevel4(p, reinterpret_cast<PRINTER_INFO_4A*>(at), names[i], attributes);
        }
    });
    if (ok && returned) *returned = static_cast<DWORD>(names.size());
    return ok;
}

PLATFORM_API BOOL OpenPrinterA(LPSTR name, LPHANDLE printer, LPPRINTER_DEFAULTSA) {
    if (!printer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = nullptr;
    auto found = name ? FindPrinter(name) : std::nullopt;
    if (!found) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    Handles& h = OpenPrinters();
    std::lock_guard guard(h.lock);
    // Stores the name FindPrinter returned rather than the caller's string, so the handle doesn't
    // depend on the caller's memory.
    uintptr_t id = h.next++;
    h.printers[id] = *found;
    *printer = reinterpret_cast<HANDLE>(id);
    return TRUE;
}

PLATFORM_API BOOL ClosePrinter(HANDLE printer) {
    Handles& h = OpenPrinters();
    std::lock_guard guard(h.lock);
    // Erase returns the number of entries removed, so an unknown handle or a second close gives 0
    // and fails.
    if (h.printers.erase(reinterpret_cast<uintptr_t>(printer)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

PLATFORM_API BOOL GetPrinterDriverA(HANDLE printer, LPSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    auto name = PrinterOfHandle(printer);
    if (!name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    return PackInto(buffer, size, needed, sizeof(DRIVER_INFO_2A), [&](Packer& p, LPBYTE base) {
        DRIVER_INFO_2A v{3, p.Text(PrinterDriver(*name)), p.Text("Linux x86_64"), p.Text(""), p.Text(""), p.Text("")};
        if (base) *reinterpret_cast<DRIVER_INFO_2A*>(base) = v;
    });
}

PLATFORM_API LONG DocumentPropertiesA(HWND, HANDLE printer, LPSTR device, LPDEVMODEA out, LPDEVMODEA in,
                                      DWORD mode) {
    // A non-empty device name takes precedence over the handle. If that name is unknown the call
    // fails without trying the handle.
    auto name = device && *device ? FindPrinter(device) : PrinterOfHandle(printer);
    if (!name) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    // Mode 0 asks for the size to allocate. Other modes lacking DM_OUT_BUFFER succeed without
    // touching out.
    if (!(mode & DM_OUT_BUFFER)) return mode == 0 ? static_cast<LONG>(sizeof(DEVMODEA)) : kDone;
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    DEVMODEA result;
    // The caller's input counts only when DM_IN_BUFFER is set. Resolving into a local leaves out
    // unchanged on failure and lets in and out be the same buffer.
    if (!ResolveDevMode(*name, (mode & DM_IN_BUFFER) ? in : nullptr, result)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::memcpy(out, &result, sizeof result);
    return kDone;
}

PLATFORM_API int DeviceCapabilitiesA(LPCSTR device, LPCSTR, WORD capability, LPSTR output, const DEVMODEA*) {
    if (!device || !FindPrinter(device)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return -1;
    }
    // Codes, sizes and names are all built by walking this list in order, so index i means the
    // same paper in each result.
    const auto& papers = Papers();
    switch (capability) {
    case DC_FIELDS: return static_cast<int>(kSupportedFields);
    case DC_PAPERS: {
        std::vector<WORD> codes;
        for (const Paper& p : papers) codes.push_back(static_cast<WORD>(p.code));
        return GiveList(output, codes);
    }
    case DC_PAPERSIZE: {
        std::vector<POINT> sizes;
        for (const Paper& p : papers) sizes.push_back(POINT{p.width, p.height});
        return GiveList(output, sizes);
    }
    case DC_PAPERNAMES: {
        std::vector<std::array<char, 64>> names(papers.size());
        // Entries start zeroed and at most 63 characters are copied, so byte 64 remains the
        // terminator; a 70-character name keeps its first 63.
        for (size_t i = 0; i < papers.size(); ++i) std::strncpy(names[i].data(), papers[i].name, 63);
        return GiveList(output, names);
    }
    // Six values are copied but they form x and y pairs, so the returned count is 3.
    case DC_ENUMRESOLUTIONS: return GiveList(output, std::vector<LONG>{150, 150, 300, 300, 600, 600}) / 2;
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return 999;
    case DC_COLLATE: return 1;
    case DC_MINEXTENT: return static_cast<int>(MAKELONG(100, 100));
    // Width sits in the low word and height in the high word. With 32767 in both, the result stays
    // positive and can't be mistaken for the -1 error.
    case DC_MAXEXTENT: return static_cast<int>(MAKELONG(32767, 32767));
    default: SetLastError(ERROR_NOT_SUPPORTED); return -1;
    }
}

PLATFORM_API BOOL GetDefaultPrinterA(LPSTR buffer, LPDWORD size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name = platform::DefaultPrinterName();
    // Counts the terminator, so a six-character name needs 7. The size argument receives this
    // value on success and when the buffer is missing or too small.
    DWORD want = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < want) {
        *size = want;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), want);
    *size = want;
    return TRUE;
}

}  // extern "C"
