// Paper sizes and device modes: the defaults a printer starts from, merging
// a caller's device mode, and the page a device mode describes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/win_profile.h"
#include "printer_internal.h"

namespace platform::gdi {

// Builds a complete device mode for a printer and turns a device mode into page measurements.
// ResolveDevMode starts from DefaultDevMode and lets MergeDevMode lay the caller's accepted fields
// over it; GeometryOf then reads a device mode on its own, checking the flags in dmFields before
// it uses a value. Paper sizes are portrait, in tenths of a millimetre, and come from one table
// built on first use, so pointers into it stay valid afterwards.
const std::vector<Paper>& Papers() {
    static const std::vector<Paper> papers = {
        {DMPAPER_LETTER, "Letter", 2159, 2794},      {DMPAPER_LEGAL, "Legal", 2159, 3556},
        {DMPAPER_EXECUTIVE, "Executive", 1841, 2667}, {DMPAPER_TABLOID, "Tabloid", 2794, 4318},
        {DMPAPER_A3, "A3", 2970, 4200},               {DMPAPER_A4, "A4", 2100, 2970},
        {DMPAPER_A5, "A5", 1480, 2100},               {DMPAPER_B5, "B5 (JIS)", 1820, 2570},
        {DMPAPER_ENV_10, "Envelope #10", 1048, 2413}, {DMPAPER_ENV_DL, "Envelope DL", 1100, 2200},
        {DMPAPER_USER, "Custom size", 0, 0},
    };
    return papers;
}

// The custom entry has no size of its own, so the width test makes DMPAPER_USER return null just
// like an unknown code; callers that accept custom paper must check for it separately.
const Paper* FindPaper(short code) {
    for (const Paper& p : Papers())
        if (p.code == code && p.width > 0) return &p;
    return nullptr;
}

// The buffer starts empty, so a failed locale query ends in Letter. Both possible results are in
// the table with a size, which GeometryOf relies on.
short DefaultPaperCode() {
    char measure[8] = "";
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure);
    return measure[0] == '0' ? DMPAPER_A4 : DMPAPER_LETTER;
}

DEVMODEA DefaultDevMode(const std::string& printer) {
    DEVMODEA dm{};
    // strncpy adds no terminator when it fills its limit; stopping one byte short in the zeroed
    // structure keeps a cut name terminated.
    std::strncpy(reinterpret_cast<char*>(dm.dmDeviceName), printer.c_str(), CCHDEVICENAME - 1);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmDriverVersion = 0x0100;
    dm.dmSize = sizeof(DEVMODEA);
    dm.dmDriverExtra = 0;
    // Paper length and width are not set: the paper code decides the size.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_PRINTQUALITY | DM_COLOR |
                  DM_YRESOLUTION | DM_COLLATE | DM_DUPLEX;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DefaultPaperCode();
    dm.dmScale = 100;
    dm.dmCopies = 1;
    dm.dmPrintQuality = kDefaultDpi;
    dm.dmYResolution = kDefaultDpi;
    dm.dmColor = DMCOLOR_COLOR;
    dm.dmDuplex = DMDUP_SIMPLEX;
    dm.dmCollate = DMCOLLATE_TRUE;
    if (const Paper* paper = FindPaper(dm.dmPaperSize))
        std::strncpy(reinterpret_cast<char*>(dm.dmFormName), paper->name, CCHFORMNAME - 1);
    return dm;
}

// Values that fail a check leave the target as it was. Those copied by `take` are not checked
// here: a print quality of -4 (DMRES_HIGH) is stored, and GeometryOf later passes over it for the
// resolution.
void MergeDevMode(DEVMODEA& target, const DEVMODEA& in) {
    DWORD fields = in.dmFields & kSupportedFields;
    auto take = [&](DWORD bit, short DEVMODEA::*member) {
        if (fields & bit) target.*member = in.*member;
    };
    if ((fields & DM_ORIENTATION) &&
        (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
        target.dmOrientation = in.dmOrientation;
    if ((fields & DM_PAPERSIZE) && (FindPaper(in.dmPaperSize) || in.dmPaperSize == DMPAPER_USER)) {
        target.dmPaperSize = in.dmPaperSize;
        const Paper* paper = FindPaper(in.dmPaperSize);
        // Clears the old name first, so that the last byte, which strncpy never reaches, is zero.
        std::memset(target.dmFormName, 0, CCHFORMNAME);
        std::strncpy(reinterpret_cast<char*>(target.dmFormName), paper ? paper->name : "Custom size", CCHFORMNAME - 1);
    }
    take(DM_PAPERLENGTH, &DEVMODEA::dmPaperLength);
    take(DM_PAPERWIDTH, &DEVMODEA::dmPaperWidth);
    take(DM_SCALE, &DEVMODEA::dmScale);
    take(DM_PRINTQUALITY, &DEVMODEA::dmPrintQuality);
    take(DM_COLOR, &DEVMODEA::dmColor);
    take(DM_YRESOLUTION, &DEVMODEA::dmYResolution);
    take(DM_COLLATE, &DEVMODEA::dmCollate);
    take(DM_DUPLEX, &DEVMODEA::dmDuplex);
    if ((fields & DM_COPIES) && in.dmCopies >= 1) target.dmCopies = std::min<short>(in.dmCopies, 999);
    // Only these two flags can be new, as the defaults already set the others. Without them
    // GeometryOf would ignore a custom size.
    target.dmFields |= fields & (DM_PAPERLENGTH | DM_PAPERWIDTH);
}

PageGeometry GeometryOf(const DEVMODEA& dm) {
    PageGeometry g;
    // Supported resolutions: 150 to 600 dots per inch; others take 300.
    if ((dm.dmFields & DM_PRINTQUALITY) && dm.dmPrintQuality >= 150 && dm.dmPrintQuality <= 600)
        g.dpi = dm.dmPrintQuality;
    const Paper* paper = FindPaper((dm.dmFields & DM_PAPERSIZE) ? dm.dmPaperSize : DefaultPaperCode());
    // Custom or unknown paper falls back to the locale's default, which also supplies whichever
    // dimension the device mode leaves unset.
    if (!paper) paper = FindPaper(DefaultPaperCode());
    int width = paper->width, height = paper->height;
    // A set length or width (tenths of a millimetre) overrides the paper's.
    if ((dm.dmFields & DM_PAPERWIDTH) && dm.dmPaperWidth > 0) width = dm.dmPaperWidth;
    if ((dm.dmFields & DM_PAPERLENGTH) && dm.dmPaperLength > 0) height = dm.dmPaperLength;
    // Swapping after the overrides turns custom sizes too.
    if ((dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(width, height);
    g.widthPoints = width * 72.0 / 254.0;
    g.heightPoints = height * 72.0 / 254.0;
    // A4 at 300 dpi: 2100 * 300 / 254 = 2480.3 gives 2480 pixels across, and 2970 gives 3508 down.
    g.width = static_cast<int>(std::lround(width * g.dpi / 254.0));
    g.height = static_cast<int>(std::lround(height * g.dpi / 254.0));
    g.printableWidth = g.width;
    g.printableHeight = g.height;
    g.copies = (dm.dmFields & DM_COPIES) && dm.dmCopies > 1 ? dm.dmCopies : 1;
    return g;
}

}  // namespace platform::gdi

namespace platform::gdi {

// On false, `out` already holds the defaults.
bool ResolveDevMode(const std::string& printer, const DEVMODEA* given, DEVMODEA& out) {
    out = DefaultDevMode(printer);
    if (!given) return true;
    // The oldest device modes end after dmTTOption (68 bytes).
    constexpr WORD kShortest = offsetof(DEVMODEA, dmCollate);
    if (given->dmSize < kShortest) return false;
    DEVMODEA in{};
    // Copies no more than the caller's structure claims to hold; members past its end stay zero,
    // and a longer one is cut to the members known here.
    std::memcpy(&in, given, std::min<size_t>(given->dmSize, sizeof in));
    MergeDevMode(out, in);
    return true;
}

}  // namespace platform::gdi
