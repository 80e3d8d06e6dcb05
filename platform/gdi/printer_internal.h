// Printers behind the spooler functions and printer DCs: the printer list,
// paper geometry from device modes, and the print job a printer DC carries.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "font_cache.h"
#include "gdi_dc.h"
#include "platform/win_print.h"

namespace platform::gdi {

// --- outside programs (printer_command.cpp) ---
// Runs `argv` (searched on PATH, no shell) and returns its standard output,
// or nothing when it cannot be started, fails or runs longer than a few
// seconds.
std::optional<std::string> RunForOutput(const std::vector<std::string>& argv);
// Runs `argv` and returns its exit status (-1: could not be run).
int RunToCompletion(const std::vector<std::string>& argv);

// --- the printer list (printer_list.cpp) ---
// A CUPS destination name safe to hand to `lp` as an argument.
bool PlainPrinterName(const std::string& name);
// The printer's name as listed (matched ignoring case), or nothing.
std::optional<std::string> FindPrinter(const std::string& name);
bool IsPdfPrinter(const std::string& name);
std::string PrinterPort(const std::string& name);
std::string PrinterDriver(const std::string& name);

// --- paper and device modes (printer_paper.cpp) ---
struct Paper {
    short code;
    const char* name;
    int width, height;  // tenths of a millimetre, portrait
};
const std::vector<Paper>& Papers();
const Paper* FindPaper(short code);
// Letter where the locale measures in inches, else A4.
short DefaultPaperCode();
DEVMODEA DefaultDevMode(const std::string& printer);
// Fields of `in` that the printer supports, set in `in`, replace defaults.
void MergeDevMode(DEVMODEA& target, const DEVMODEA& in);
constexpr DWORD kSupportedFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE |
                                   DM_COPIES | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_COLLATE |
                                   DM_DUPLEX;
constexpr int kDefaultDpi = 300;

// The page a device mode describes, in device pixels at `dpi`.
struct PageGeometry {
    int dpi = kDefaultDpi;
    int width = 0, height = 0;  // pixels, with the orientation applied
    double widthPoints = 0, heightPoints = 0;
    // The part of the paper the printer can mark: device (0,0) is its top
    // left corner, `offsetX/Y` pixels in from the paper's.
    int offsetX = 0, offsetY = 0;
    int printableWidth = 0, printableHeight = 0;
    int copies = 1;
};
PageGeometry GeometryOf(const DEVMODEA& devmode);

// --- hardware margins (printer_margins.cpp) ---
// Margins of the paper, in points, as a PPD gives them.
struct PaperMargins {
    double left = 0, bottom = 0, right = 0, top = 0;
};
// The margins the printer's PPD (in CUPS's folder) states for the device
// mode's paper (the PDF printer's own margin for it); nothing for a missing
// or unreadable PPD, or values that make no sense.
// The built-in PDF printer's margin on every side, in points.
inline constexpr double kPdfMarginPoints = 18.0;
std::optional<PaperMargins> PrinterMargins(const std::string& printer, const DEVMODEA& devmode);
// The PPD's margins for `ppdPaper` ("A4", "Letter"; empty: a custom size),
// on paper of the given size in points.
std::optional<PaperMargins> MarginsFromPpd(const std::string& ppd, const std::string& ppdPaper, double widthPoints,
                                           double heightPoints);
// The page with the margins taken off, turned with the orientation.
void ApplyMargins(const PaperMargins& margins, bool landscape, PageGeometry& page);

// --- the print job of a printer DC (printer_dc.cpp, printer_page.cpp) ---
// The page as the PDF shows it, one RGB24 pixel each, stored XOR white so
// that a fresh (zeroed) block is a white page: the system hands out zeroed
// pages on first touch, so a job pays only for what it marks.
class ShownPixels {
public:
    ShownPixels() = default;
    ShownPixels(const ShownPixels&) = delete;
    ShownPixels& operator=(const ShownPixels&) = delete;
    ~ShownPixels() { Free(); }
    bool Empty() const { return !pixels_; }
    // A white page of `count` pixels; false when out of memory.
    bool Allocate(size_t count);
    void Free();
    uint32_t* Data() const { return pixels_; }

private:
    uint32_t* pixels_ = nullptr;
    size_t bytes_ = 0;
};

struct PrintJob {
    std::string printer;
    HDC handle = nullptr;       // the DC, for the abort procedure
    DEVMODEA devmode{};
    PageGeometry page;
    ABORTPROC abortProc = nullptr;
    int copies = 1;             // SETCOPYCOUNT, else the device mode's
    // The open document.
    bool docOpen = false;
    bool pageOpen = false;
    bool bandGiven = false;     // NEXTBAND has handed out this page
    bool pageEndedByBand = false;
    int pages = 0;
    std::string docName;
    std::string pdfPath;        // host path written while the job runs
    int fd = -1;                // open on pdfPath
    bool writeFailed = false;
    std::string finalPath;      // host path the PDF ends at (empty: spooled to lp)
    cairo_surface_t* pdf = nullptr;
    cairo_t* cr = nullptr;
    // The page raster every drawing call paints into. Before each text
    // output and at the end of the page, the pixels that changed since the
    // last time (`shown` holds the raster as the PDF shows it) go to the
    // PDF as rectangles or an image; only the box drawn on since (`drawn`,
    // target pixels, possibly beyond the raster) is compared. The raster and
    // `shown` are made at the job's first page and cleared for each later
    // one; `raster` is the raster's handle while a page is open, and
    // `shownMarks` holds boxes that cover every pixel of `shown` that may
    // not be white.
    std::shared_ptr<Bitmap> pageBitmap;
    HBITMAP raster = nullptr;
    RECT drawn{};
    ShownPixels shown;
    std::vector<RECT> shownMarks;
    // The open page's images, kept until the page is shown: cairo copies an
    // image it still has to write when its owner lets go of it.
    std::vector<cairo_surface_t*> pageImages;
};

// A printer DC or information context for a listed printer; NULL with
// ERROR_INVALID_PRINTER_NAME for an unknown one.
HDC CreatePrinterDc(LPCSTR driver, LPCSTR device, const DEVMODEA* devmode, bool informationOnly);
// Abandons the open job of a printer DC being deleted.
void EndPrinterDc(Dc& dc);
int PrinterDeviceCaps(const Dc& dc, int index);
// The device mode given to a printer function, completed from the
// printer's defaults; false when `given` is too short to be one.
bool ResolveDevMode(const std::string& printer, const DEVMODEA* given, DEVMODEA& out);

// Starts, ends and abandons pages and documents on the PDF surface.
bool OpenPdf(PrintJob& job);
bool BeginRasterPage(Dc& dc);
// Widens the box of the raster drawn on since the last flush.
void NoteRasterDrawn(PrintJob& job, const RECT& box);
// A box taking in the whole raster, for drawing that cannot tell its box.
constexpr RECT kWholeRaster{0, 0, 32767, 32767};
void FlushRaster(PrintJob& job);
bool FinishPage(Dc& dc);
// Closes the PDF; false when it could not be written completely.
bool ClosePdf(PrintJob& job);
// Ends the page's use of the raster (kept for the next page); DropRaster
// also frees it, when the job ends or is abandoned.
void EndRasterPage(Dc& dc);
void DropRaster(Dc& dc);

// Text on a printer DC: glyphs go into the PDF as text (so that the document
// can be searched), over what was drawn before them. They are drawn into
// the raster too, and KeepPrintedText then counts those pixels as shown and
// marks the pixels around them, so that later drawing over the text covers
// it in the PDF as well, the PDF glyphs' smoothed edges too.
// `toTextSpace` turns target space into the line's text space, where the
// baseline runs along x from (left, baseline).
void PrintGlyphs(Dc& dc, const DeviceFont& font, const char* text, const std::vector<int>& advances,
                 const std::function<void(cairo_t*)>& toTextSpace, int left, int baseline, const RECT* clip);
void KeepPrintedText(Dc& dc, const RECT& box);
// The colour the program drew at (x, y) of `raster`, whose pixel there is
// `pixel`: KeepPrintedText's marks around printed text are left out, so
// that reading the page back (GetPixel, a blit from the printer DC) gives
// what was drawn.
uint32_t DrawnColour(const PrintJob& job, const Bitmap& raster, int x, int y, uint32_t pixel);

}  // namespace platform::gdi
