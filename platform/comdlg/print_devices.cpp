// The chosen printer in the callers' device mode and device names blocks.
#include <cstddef>
#include <cstring>

#include "COMDLG_ids.h"
#include "platform/paths.h"
#include "platform/win_memory.h"
#include "print_devices.h"

namespace platform::comdlg {
namespace {

// Finds the installed printer regardless of case and returns the system's own spelling, so later
// comparisons can be exact. An unknown name gives an empty string.
std::string Canonical(const std::string& name) {
    for (const std::string& known : platform::PrinterNames())
        if (platform::NamesEqualNoCase(known, name)) return known;
    return {};
}

// The printer's defaults merged with `given` (null: the defaults alone).
bool ModeFor(const std::string& device, const DEVMODEA* given, DEVMODEA& out) {
    DEVMODEA in{};
    // Copies no more than either structure holds: a shorter mode leaves the rest zero, a longer
    // one loses its tail. dmSize must already fit the block, which ModeFromHandle checks.
    if (given) std::memcpy(&in, given, std::min<size_t>(given->dmSize, sizeof in));
    DWORD mode = DM_OUT_BUFFER | (given ? DM_IN_BUFFER : 0);
    // The result 1 is IDOK; anything else counts as failure, and `out` is then not to be relied
    // on.
    return DocumentPropertiesA(nullptr, nullptr, const_cast<LPSTR>(device.c_str()), &out, given ? &in : nullptr,
                               mode) == 1;
}

// A block the caller owns, resized (or made) to hold `size` bytes.
bool Store(HGLOBAL& handle, const void* data, size_t size) {
    // If GlobalReAlloc fails, the old block stays valid and the caller's handle is left unchanged.
    HGLOBAL h = handle ? GlobalReAlloc(handle, size, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h) return false;
    void* p = GlobalLock(h);
    if (!p) return false;
    std::memcpy(p, data, size);
    GlobalUnlock(h);
    // A resized block can have a new handle, so the caller's copy has to be replaced.
    handle = h;
    return true;
}

// Reads the device name from a block of unchecked size. `valid` tells a malformed block from an
// empty name, which ReadChoice goes on to look up.
std::string NameFromDevNames(HGLOBAL devNames, bool& valid) {
    valid = false;
    SIZE_T size = GlobalSize(devNames);
    auto* p = static_cast<const char*>(GlobalLock(devNames));
    if (!p) return {};
    std::string name;
    if (size >= sizeof(DEVNAMES)) {
        DEVNAMES dn;
        std::memcpy(&dn, p, sizeof dn);
        // The name must start after the header and inside the block.
        if (dn.wDeviceOffset >= sizeof(DEVNAMES) && dn.wDeviceOffset < size) {
            // strnlen stops at the end of the block, so a name without a terminator is cut there.
            name.assign(p + dn.wDeviceOffset, strnlen(p + dn.wDeviceOffset, size - dn.wDeviceOffset));
            valid = true;
        }
    }
    GlobalUnlock(devNames);
    return name;
}

bool ModeFromHandle(HGLOBAL devMode, DEVMODEA& mode) {
    SIZE_T size = GlobalSize(devMode);
    auto* p = static_cast<const DEVMODEA*>(GlobalLock(devMode));
    if (!p) return false;
    // The order counts: the block must be large enough before dmSize is read from it. dmSize must
    // then reach dmCollate and not exceed the block; 200 in a 100-byte block is refused.
    bool ok = size >= offsetof(DEVMODEA, dmCollate) && p->dmSize <= size && p->dmSize >= offsetof(DEVMODEA, dmCollate);
    if (ok) {
        mode = DEVMODEA{};
        std::memcpy(&mode, p, std::min<size_t>(p->dmSize, sizeof mode));
    }
    GlobalUnlock(devMode);
    return ok;
}

}  // namespace

PrinterChoice DefaultChoice() {
    PrinterChoice c;
    c.device = platform::DefaultPrinterName();
    ModeFor(c.device, nullptr, c.mode);
    return c;
}

// Turns the caller's two optional blocks into a choice: neither gives the default printer, either
// one can name the printer, and both must agree. Returns 0 or the error to report; on an error
// `choice` may be half filled and should be dropped.
DWORD ReadChoice(HGLOBAL devMode, HGLOBAL devNames, PrinterChoice& choice) {
    if (!devMode && !devNames) {
        choice = DefaultChoice();
        return 0;
    }
    DEVMODEA given{};
    if (devMode && !ModeFromHandle(devMode, given)) return PDERR_INITFAILURE;
    // The name field may be full with no terminator, so its length is capped at CCHDEVICENAME.
    std::string modeName(reinterpret_cast<const char*>(given.dmDeviceName),
                         strnlen(reinterpret_cast<const char*>(given.dmDeviceName), CCHDEVICENAME));
    std::string wanted = modeName;
    // The device names block has the last word, as it can hold a full name. A 40-character name is
    // compared with the mode by its first 31 characters.
    if (devNames) {
        bool valid;
        wanted = NameFromDevNames(devNames, valid);
        if (!valid) return PDERR_INITFAILURE;
        // The device mode holds at most 31 characters of the name.
        if (devMode && !platform::NamesEqualNoCase(wanted.substr(0, CCHDEVICENAME - 1), modeName))
            return PDERR_DNDMMISMATCH;
    }
    // A device mode made by the program itself may name no printer.
    if (!devNames && wanted.empty()) wanted = platform::DefaultPrinterName();
    // From here on the name has the system's spelling, which the exact comparisons in PortOf and
    // WriteChoice need.
    choice.device = Canonical(wanted);
    if (choice.device.empty()) return PDERR_PRINTERNOTFOUND;
    if (!ModeFor(choice.device, devMode ? &given : nullptr, choice.mode)) return PDERR_GETDEVMODEFAIL;
    return 0;
}

std::string PortOf(const std::string& device) {
    DWORD needed = 0, count = 0;
    // The first call has no buffer and just reports the size needed; the second fills it.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return {};
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (device == info[i].pPrinterName) return info[i].pPortName;
    return {};
}

bool WriteChoice(const PrinterChoice& choice, HGLOBAL& devMode, HGLOBAL& devNames) {
    const std::string driver = "winspool";
    const std::string port = choice.toFile ? "FILE:" : PortOf(choice.device);
    DEVNAMES dn{};
    // Offsets count from the start of the block. With an 8-byte header, "winspool" is at 8, the
    // device at 8 + 9 = 17, and for "PDF file" the port is at 17 + 9 = 26.
    dn.wDriverOffset = sizeof(DEVNAMES);
    dn.wDeviceOffset = static_cast<WORD>(dn.wDriverOffset + driver.size() + 1);
    dn.wOutputOffset = static_cast<WORD>(dn.wDeviceOffset + choice.device.size() + 1);
    dn.wDefault = choice.device == platform::DefaultPrinterName() ? DN_DEFAULTPRN : 0;
    std::vector<char> block(sizeof dn);
    std::memcpy(block.data(), &dn, sizeof dn);
    // Must append in the same order as the offsets above, and the + 1 takes each terminator along.
    for (const std::string* s : {&driver, &choice.device, &port}) block.insert(block.end(), s->c_str(), s->c_str() + s->size() + 1);
    return Store(devMode, &choice.mode, sizeof choice.mode) && Store(devNames, block.data(), block.size());
}

void SwitchPrinter(PrinterChoice& choice, const std::string& device) {
    // The same printer keeps its whole mode, including settings that the mask below would drop.
    if (device == choice.device) return;
    DEVMODEA carried = choice.mode;
    // Page and copy settings move to the new printer; with the other field bits cleared, the rest
    // comes from its own defaults.
    carried.dmFields &= DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_COLLATE;
    choice.device = device;
    ModeFor(device, &carried, choice.mode);
}

PaperList PapersOf(const std::string& device) {
    PaperList list;
    int count = DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
    // An error or an empty list gives no papers; the page dialog then shows no selection and falls
    // back to Letter size.
    if (count <= 0) return list;
    std::vector<WORD> codes(count);
    std::vector<char> names(64 * static_cast<size_t>(count));
    std::vector<POINT> sizes(count);
    DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPSTR>(codes.data()), nullptr);
    DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr);
    DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERSIZE, reinterpret_cast<LPSTR>(sizes.data()), nullptr);
    for (int i = 0; i < count; ++i) {
        // Skips the entry in all three lists at once, so one index still means one paper.
        if (codes[i] == DMPAPER_USER) continue;
        list.codes.push_back(codes[i]);
        // Each name has a fixed slot of 64 bytes and may fill it without a terminator, hence
        // strnlen.
        list.names.emplace_back(&names[64 * static_cast<size_t>(i)], strnlen(&names[64 * static_cast<size_t>(i)], 64));
        list.sizes.push_back(sizes[i]);
    }
    return list;
}

DWORD CheckTemplate(const TemplateChoice& choice) {
    if (!choice.custom) return 0;
    // A handle already holds the template, so it needs neither instance nor name and must be
    // tested before them.
    if (choice.handle) return 0;
    if (!choice.instance) return CDERR_NOHINSTANCE;
    if (!choice.name) return CDERR_NOTEMPLATE;
    return 0;
}

// Runs a template from one of three places: the caller's memory block, the caller's module, or our
// own bundle by `bundleId`. Returns the EndDialog result, or -1 if the template cannot be locked,
// decoded or found.
INT_PTR RunPrintTemplate(const TemplateChoice& choice, int bundleId, HWND owner, DLGPROC proc, LPARAM param,
                         bool& created) {
    created = false;
    if (choice.custom && choice.handle) {
        SIZE_T size = GlobalSize(choice.handle);
        auto* bytes = static_cast<const uint8_t*>(GlobalLock(choice.handle));
        if (!bytes) return -1;
        DialogTemplate decoded;
        bool ok = platform::DecodeDialogTemplate(std::span<const uint8_t>(bytes, size), decoded);
        GlobalUnlock(choice.handle);
        if (!ok) return -1;
        return platform::RunDialogFromTemplate(decoded, choice.instance, owner, proc, param, {});
    }
    if (choice.custom) return DialogBoxParamA(choice.instance, choice.name, owner, proc, param);
    HMODULE bundle = Bundle();
    if (!bundle) return -1;
    return DialogBoxParamA(bundle, MAKEINTRESOURCE(bundleId), owner, proc, param);
}

void FillCombo(HWND dialog, int id, const std::vector<std::string>& items, int selected) {
    // Emptied first, so that ShowPaper can fill the same combo again after a change of printer.
    SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    // A `selected` of -1 clears the selection. The page dialog uses combo positions as list
    // indexes, so the control must keep the order of insertion.
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Gives -1 (CB_ERR) when nothing is selected, so callers must test for it before indexing.
int ComboSelection(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

void SendHelp(const HelpRequest& help, HWND dialog) {
    // Help goes to the owner as the registered help message, with the dialog in wParam and the
    // caller's structure in lParam. Without an owner nothing is sent.
    if (help.shown && help.owner) SendMessageA(help.owner, RegisterWindowMessageA(HELPMSGSTRINGA), reinterpret_cast<WPARAM>(dialog), help.data);
}

void ShowHelpButton(const HelpRequest& help, HWND dialog) {
    // A caller's own template may have no help button, in which case there is nothing to show or
    // hide.
    if (HWND button = GetDlgItem(dialog, IDC_PRINT_HELP)) ShowWindow(button, help.shown ? SW_SHOW : SW_HIDE);
}

}  // namespace platform::comdlg
