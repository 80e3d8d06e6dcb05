// The printer list: the "PDF file" printer, then the CUPS destinations.
#include <sstream>

#include "platform/paths.h"
#include "platform/profile_defaults.h"
#include "printer_internal.h"

namespace platform::gdi {
namespace {

// Finds printers by running `lpstat` and parsing its text, with the built-in PDF printer placed
// ahead of the CUPS queues. Names from that output pass PlainPrinterName before they are used.
// FindPrinter turns a requested name into its listed spelling, and the default printer is chosen
// through it. Nothing is cached, so a lookup of a CUPS name runs the program again. A static
// object at the end registers the default device entry for the profile functions.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives an empty string for a blank line, which PlainPrinterName then rejects; a trailing carriage
// return is cut off too.
std::string FirstWord(const std::string& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    size_t end = line.find_first_of(" \t\r", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> CupsDestinations() {
    // "lpstat -e" lists one name a line; older servers only know "-a",
    // whose lines begin with the name.
    auto listed = RunForOutput({"lpstat", "-e"});
    if (!listed) listed = RunForOutput({"lpstat", "-a"});
    std::vector<std::string> names;
    if (!listed) return names;
    for (const std::string& line : Lines(*listed)) {
        std::string name = FirstWord(line);
        if (PlainPrinterName(name)) names.push_back(name);
    }
    return names;
}

std::string CupsDefault() {
    auto out = RunForOutput({"lpstat", "-d"});
    if (!out) return {};
    // "system default destination: NAME"
    for (const std::string& line : Lines(*out)) {
        // Only what follows the last colon counts, not the wording before it; a line without a
        // colon names no printer and is skipped.
        size_t colon = line.rfind(':');
        if (colon == std::string::npos) continue;
        std::string name = FirstWord(line.substr(colon + 1));
        if (PlainPrinterName(name)) return name;
    }
    return {};
}

}  // namespace

bool PlainPrinterName(const std::string& name) {
    // A leading '-' would make `lp` read the name as an option.
    if (name.empty() || name.size() > 127 || name[0] == '-') return false;
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '.' || c == '@' || c == '+' || c == '-';
        if (!plain) return false;
    }
    return true;
}

bool IsPdfPrinter(const std::string& name) { return NamesEqualNoCase(name, kPdfPrinterName); }

// The PDF printer is answered first, without starting a program, so it is found even where CUPS is
// not installed.
std::optional<std::string> FindPrinter(const std::string& name) {
    if (IsPdfPrinter(name)) return std::string(kPdfPrinterName);
    if (!PlainPrinterName(name)) return std::nullopt;
    for (const std::string& listed : CupsDestinations())
        if (NamesEqualNoCase(listed, name)) return listed;
    return std::nullopt;
}

std::string PrinterPort(const std::string& name) { return IsPdfPrinter(name) ? "FILE:" : "CUPS:" + name; }

std::string PrinterDriver(const std::string& name) { return IsPdfPrinter(name) ? "PDF" : "CUPS"; }

}  // namespace platform::gdi

namespace platform {

PLATFORM_API std::vector<std::string> PrinterNames() {
    std::vector<std::string> names{kPdfPrinterName};
    for (const std::string& n : gdi::CupsDestinations()) names.push_back(n);
    return names;
}

// Tries the stored entry, then the CUPS default, then falls back to the PDF printer, so the result
// is never empty-handed when a stored printer has since been removed.
PLATFORM_API std::string DefaultPrinterName() {
    // The stored entry only: the computed one is made from this function.
    std::string device = StoredProfileString("windows", "device").value_or("");
    // "Office,winspool,CUPS:Office" becomes "Office"; without a comma the whole text is kept.
    device = device.substr(0, device.find(','));
    if (!device.empty())
        if (auto found = gdi::FindPrinter(device)) return *found;
    std::string cups = gdi::CupsDefault();
    if (!cups.empty())
        if (auto found = gdi::FindPrinter(cups)) return *found;
    return kPdfPrinterName;
}

}  // namespace platform

namespace {

// WIN.INI [windows] device= names the default printer; on a machine where
// nobody chose one it is answered from the printer list.
struct DefaultDeviceEntry {
    DefaultDeviceEntry() {
        platform::SetProfileDefault("windows", "device", []() -> std::optional<std::string> {
            std::string name = platform::DefaultPrinterName();
            // Builds the form that DefaultPrinterName cuts at the first comma: name, driver, port.
            return name + ",winspool," + platform::gdi::PrinterPort(name);
        });
    }
    // Takes the function back when the static object is destroyed, so the registration does not
    // outlast it.
    ~DefaultDeviceEntry() { platform::SetProfileDefault("windows", "device", nullptr); }
};
const DefaultDeviceEntry defaultDeviceEntry;

}  // namespace
