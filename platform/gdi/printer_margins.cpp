// Hardware margins of CUPS printers, from the PPD the print server keeps
// for each queue ($CUPS_SERVERROOT/ppd/NAME.ppd). The PPD is read as
// untrusted text: only well-formed, plausible values are used.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "printer_internal.h"

namespace platform::gdi {
namespace {

constexpr std::streamsize kMaxPpdBytes = 4 << 20;

// The name a PPD gives our paper codes.
std::string PpdPaperName(short code) {
    switch (code) {
    case DMPAPER_LETTER: return "Letter";
    case DMPAPER_LEGAL: return "Legal";
    case DMPAPER_EXECUTIVE: return "Executive";
    case DMPAPER_TABLOID: return "Tabloid";
    case DMPAPER_A3: return "A3";
    case DMPAPER_A4: return "A4";
    case DMPAPER_A5: return "A5";
    case DMPAPER_B5: return "B5";
    case DMPAPER_ENV_10: return "Env10";
    case DMPAPER_ENV_DL: return "EnvDL";
    default: return {};
    }
}

std::optional<std::string> ReadPpd(const std::string& printer) {
    const char* root = std::getenv("CUPS_SERVERROOT");
    std::string folder = root && *root ? root : "/etc/cups";
    std::ifstream in(folder + "/ppd/" + printer + ".ppd", std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<size_t>(kMaxPpdBytes), '\0');
    in.read(text.data(), kMaxPpdBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// Exactly `count` numbers separated by blanks.
bool ParseNumbers(const std::string& text, double* out, int count) {
    std::istringstream in(text);
    for (int i = 0; i < count; ++i)
        if (!(in >> out[i]) || !std::isfinite(out[i])) return false;
    std::string rest;
    return !(in >> rest);
}

// The value of "*Keyword Option/Text: value" or "*Keyword: value" lines:
// `option` empty matches lines without one. Quotes around the value go.
std::optional<std::string> PpdValue(const std::string& ppd, const std::string& keyword, const std::string& option) {
    std::istringstream in(ppd);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, keyword.size(), keyword) != 0) continue;
        size_t colon = line.find(':', keyword.size());
        if (colon == std::string::npos) continue;
        std::string head = line.substr(keyword.size(), colon - keyword.size());
        size_t start = head.find_first_not_of(" \t");
        std::string name = start == std::string::npos ? std::string() : head.substr(start);
        name = name.substr(0, name.find('/'));
        if (!option.empty() && (start == 0 || name != option)) continue;
        if (option.empty() && !name.empty()) continue;
        std::string value = line.substr(colon + 1);
        value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        return value;
    }
    return std::nullopt;
}

bool Plausible(const PaperMargins& m, double width, double height) {
    for (double side : {m.left, m.right}) if (side < 0 || side > width / 3) return false;
    for (double side : {m.top, m.bottom}) if (side < 0 || side > height / 3) return false;
    return true;
}

int Pixels(double points, int dpi) { return static_cast<int>(std::lround(points * dpi / 72.0)); }

}  // namespace

std::optional<PaperMargins> MarginsFromPpd(const std::string& ppd, const std::string& ppdPaper, double widthPoints,
                                           double heightPoints) {
    PaperMargins m;
    double v[4];
    if (!ppdPaper.empty()) {
        // Lower left and upper right corners, from the paper's lower left.
        auto area = PpdValue(ppd, "*ImageableArea", ppdPaper);
        if (!area || !ParseNumbers(*area, v, 4)) return std::nullopt;
        m = PaperMargins{v[0], v[1], widthPoints - v[2], heightPoints - v[3]};
        // A rounded corner a little off the paper is no margin.
        m.right = std::max(0.0, m.right);
        m.top = std::max(0.0, m.top);
    } else {
        auto hw = PpdValue(ppd, "*HWMargins", "");
        if (!hw || !ParseNumbers(*hw, v, 4)) return std::nullopt;
        m = PaperMargins{v[0], v[1], v[2], v[3]};
    }
    if (!Plausible(m, widthPoints, heightPoints)) return std::nullopt;
    return m;
}

std::optional<PaperMargins> PrinterMargins(const std::string& printer, const DEVMODEA& devmode) {
    // The built-in PDF printer keeps the quarter inch round the sheet that
    // office printers keep, so what is laid out for it does not start on
    // the paper's very edge and prints alike on paper.
    if (IsPdfPrinter(printer)) return PaperMargins{kPdfMarginPoints, kPdfMarginPoints, kPdfMarginPoints, kPdfMarginPoints};
    if (!PlainPrinterName(printer)) return std::nullopt;
    auto ppd = ReadPpd(printer);
    if (!ppd) return std::nullopt;
    // The paper upright, as the PPD measures it.
    DEVMODEA upright = devmode;
    upright.dmOrientation = DMORIENT_PORTRAIT;
    PageGeometry paper = GeometryOf(upright);
    bool custom = (devmode.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) || !FindPaper(devmode.dmPaperSize);
    return MarginsFromPpd(*ppd, custom ? std::string() : PpdPaperName(devmode.dmPaperSize), paper.widthPoints,
                          paper.heightPoints);
}

void ApplyMargins(const PaperMargins& m, bool landscape, PageGeometry& page) {
    // Landscape turns the paper a quarter counter-clockwise: its bottom
    // edge becomes the left one.
    double left = landscape ? m.bottom : m.left, top = landscape ? m.left : m.top;
    double right = landscape ? m.top : m.right, bottom = landscape ? m.right : m.bottom;
    page.offsetX = Pixels(left, page.dpi);
    page.offsetY = Pixels(top, page.dpi);
    page.printableWidth = std::max(1, page.width - page.offsetX - Pixels(right, page.dpi));
    page.printableHeight = std::max(1, page.height - page.offsetY - Pixels(bottom, page.dpi));
}

}  // namespace platform::gdi
