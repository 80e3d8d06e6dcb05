// Printer device contexts and print jobs: a document is a PDF written to the
// job's output file, or to a temporary file handed to `lp` at its end.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "platform/paths.h"
#include "platform/text_edge.h"
#include "platform/win_error.h"
#include "printer_internal.h"

namespace platform::gdi {
namespace {

// Carries a print job from device context to finished PDF. StartDocA opens a spool file, StartPage
// and EndPage bracket each raster page, and EndDoc closes the PDF and then renames it to the
// requested path or hands it to `lp`. Escape offers the same steps through numbered commands, with
// NEXTBAND starting and ending pages by itself. The state lives in the PrintJob held by the DC;
// its docOpen and pageOpen flags enforce the order of calls, and Abandon resets them on success as
// well as on failure.
PrintJob* NeedPrinter(HDC dc, Dc** out = nullptr) {
    Dc* d = FindDc(dc);
    if (!d || !d->printer || d->informationOnly) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (out) *out = d;
    return d->printer.get();
}

std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// "/a/b.pdf" gives "/a", "/b.pdf" gives "/" and a bare "b.pdf" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file, created exclusively, beside the output file or in TMPDIR.
bool CreateSpoolFile(PrintJob& job) {
    // Spooling in the output file's own folder lets EndDoc finish with a rename, which does not
    // work across file systems.
    std::string folder = job.finalPath.empty() ? TempFolder() : FolderOf(job.finalPath);
    std::string pattern = folder + "/.vlmr-print-XXXXXX.pdf";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    // The 4 is the length of ".pdf"; mkstemps needs the six X's directly before that suffix and
    // writes the chosen name back into the buffer.
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        platform::SetLastErrorFromErrno(errno);
        return false;
    }
    // A file the user printed to is theirs, made as any new file (the
    // spool for a printer stays private).
    if (!job.finalPath.empty()) {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022
        // the file gets 0644 instead of the 0600 mkstemps gives.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    job.fd = fd;
    job.pdfPath = name.data();
    return true;
}

// Common clean-up for cancelled, failed and finished documents. Whatever pdfPath still names is
// deleted, so a caller that has dealt with the file must clear the path first. The printer, page
// geometry, copies and abort procedure stay for the next document on this DC.
void Abandon(Dc& dc) {
    PrintJob& job = *dc.printer;
    DropRaster(dc);
    ClosePdf(job);
    if (!job.pdfPath.empty()) unlink(job.pdfPath.c_str());
    job.pdfPath.clear();
    job.finalPath.clear();
    job.docOpen = job.pageOpen = job.bandGiven = job.pageEndedByBand = false;
}

// The spooled PDF goes to the printer; the file is removed either way.
bool SendToPrinter(const PrintJob& job) {
    std::string title = AnsiToUtf8(job.docName.empty() ? std::string("Vellomar") : job.docName);
    // An absolute or "./" path cannot be taken for an option.
    std::string file = job.pdfPath[0] == '/' ? job.pdfPath : "./" + job.pdfPath;
    int status = RunToCompletion({"lp", "-d", job.printer, "-n", std::to_string(job.copies), "-t", title, file});
    unlink(job.pdfPath.c_str());
    return status == 0;
}

// Returns 1 when the page is done. With any other result the whole document has already been
// abandoned, so callers must not go on using it.
int EndPageCore(Dc& dc) {
    PrintJob& job = *dc.printer;
    bool written = FinishPage(dc);
    job.pageOpen = false;
    job.pages++;
    if (!written) {
        Abandon(dc);
        return SP_OUTOFDISK;
    }
    // Between pages the program may stop the job.
    if (job.abortProc && !job.abortProc(job.handle, 0)) {
        Abandon(dc);
        SetLastError(ERROR_PRINT_CANCELLED);
        return SP_APPABORT;
    }
    return 1;
}

std::atomic<int> nextJobId{1};

}  // namespace

HDC CreatePrinterDc(LPCSTR, LPCSTR device, const DEVMODEA* devmode, bool informationOnly) {
    auto name = FindPrinter(device);
    if (!name) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    auto job = std::make_shared<PrintJob>();
    job->printer = *name;
    if (!ResolveDevMode(*name, devmode, job->devmode)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Geometry comes first, since ApplyMargins works on its page size and dpi. Without known
    // margins the page stays as GeometryOf made it.
    job->page = GeometryOf(job->devmode);
    if (auto margins = PrinterMargins(*name, job->devmode))
        ApplyMargins(*margins, job->devmode.dmOrientation == DMORIENT_LANDSCAPE, job->page);
    job->copies = job->page.copies;
    auto d = std::make_shared<Dc>();
    d->type = OBJ_DC;
    d->informationOnly = informationOnly;
    d->printer = job;
    SelectDefaults(*d);
    AddSelections(d->state);
    job->handle = AddDc(d);
    return job->handle;
}

void EndPrinterDc(Dc& dc) {
    if (dc.printer->docOpen) Abandon(dc);
}

int PrinterDeviceCaps(const Dc& dc, int index) {
    const PageGeometry& page = dc.printer->page;
    // For example, 2480 pixels at 300 dpi are 2480 * 25.4 / 300 = 209.97, rounded to 210 mm.
    auto millimetres = [&](int pixels) { return static_cast<int>(std::lround(pixels * 25.4 / page.dpi)); };
    switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZRES: return page.printableWidth;
    case VERTRES: return page.printableHeight;
    case PHYSICALWIDTH: return page.width;
    case PHYSICALHEIGHT: return page.height;
    case PHYSICALOFFSETX: return page.offsetX;
    case PHYSICALOFFSETY: return page.offsetY;
    case HORZSIZE: return millimetres(page.printableWidth);
    case VERTSIZE: return millimetres(page.printableHeight);
    case LOGPIXELSX: case LOGPIXELSY: return page.dpi;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    // GDI's answer for a device with more than 8 bits a pixel.
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    default: return 0;
    }
}

}  // namespace platform::gdi

using namespace platform::gdi;

extern "C" {

PLATFORM_API HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* devmode) {
    // Only printers: the screen's DCs belong to its windows.
    if (!device || !*device || (driver && strcasecmp(driver, "DISPLAY") == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePrinterDc(driver, device, devmode, false);
}

PLATFORM_API int StartDocA(HDC dc, const DOCINFOA* info) {
    Dc* d = nullptr;
    PrintJob* job = NeedPrinter(dc, &d);
    if (!job) return SP_ERROR;
    if (!info || job->docOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    job->docName = info->lpszDocName ? std::string(info->lpszDocName).substr(0, 255) : std::string();
    job->finalPath.clear();
    // "FILE:" names no path and is treated like a missing output: a CUPS printer then spools to
    // `lp`, while the PDF printer is refused.
    if (info->lpszOutput && *info->lpszOutput && strcasecmp(info->lpszOutput, "FILE:") != 0) {
        if (!platform::HostPath(info->lpszOutput, job->finalPath)) return SP_ERROR;
    } else if (IsPdfPrinter(job->printer)) {
        // The PDF printer has nowhere to print but a file.
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    if (!CreateSpoolFile(*job)) return SP_ERROR;
    if (!OpenPdf(*job)) {
        // docOpen is not set yet, but the spool file exists and must go. The error code is set
        // after the clean-up so that nothing in there can overwrite it.
        Abandon(*d);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_OUTOFMEMORY;
    }
    job->docOpen = true;
    job->pages = 0;
    job->pageOpen = job->bandGiven = job->pageEndedByBand = false;
    // Ids start at 1, as callers take zero or less for failure; the atomic counter keeps them
    // distinct between threads.
    return nextJobId++;
}

PLATFORM_API int StartPage(HDC dc) {
    Dc* d = nullptr;
    PrintJob* job = NeedPrinter(dc, &d);
    if (!job) return SP_ERROR;
    if (!job->docOpen || job->pageOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    if (!BeginRasterPage(*d)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_OUTOFMEMORY;
    }
    job->pageOpen = true;
    job->bandGiven = job->pageEndedByBand = false;
    return 1;
}

PLATFORM_API int EndPage(HDC dc) {
    Dc* d = nullptr;
    PrintJob* job = NeedPrinter(dc, &d);
    if (!job) return SP_ERROR;
    if (!job->pageOpen) {
        // The band loop already ended this page.
        if (job->pageEndedByBand) {
            job->pageEndedByBand = false;
            return 1;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    return EndPageCore(*d);
}

PLATFORM_API int EndDoc(HDC dc) {
    Dc* d = nullptr;
    PrintJob* job = NeedPrinter(dc, &d);
    if (!job) return SP_ERROR;
    if (!job->docOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    // A page left open is ended as if EndPage had been called; on failure EndPageCore has already
    // abandoned the document.
    if (job->pageOpen && EndPageCore(*d) <= 0) return SP_ERROR;
    if (!job->docOpen) return SP_ERROR;  // stopped by the abort procedure
    // The PDF has to be closed before it is moved or sent, because only then is it complete and
    // known to be written without error.
    bool ok = ClosePdf(*job);
    if (ok && !job->finalPath.empty()) {
        ok = rename(job->pdfPath.c_str(), job->finalPath.c_str()) == 0;
        if (!ok) platform::SetLastErrorFromErrno(errno);
    } else if (ok) {
        ok = SendToPrinter(*job);
        if (!ok) SetLastError(ERROR_PRINT_CANCELLED);
    }
    // On success the file has been renamed or already removed by SendToPrinter, so the path is
    // cleared to keep Abandon from unlinking it. After a failed rename the path stays, and Abandon
    // deletes the spool.
    if (ok) job->pdfPath.clear();
    Abandon(*d);
    return ok ? 1 : SP_ERROR;
}

PLATFORM_API int AbortDoc(HDC dc) {
    Dc* d = nullptr;
    PrintJob* job = NeedPrinter(dc, &d);
    if (!job) return SP_ERROR;
    if (!job->docOpen) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    Abandon(*d);
    return 1;
}

PLATFORM_API int SetAbortProc(HDC dc, ABORTPROC proc) {
    PrintJob* job = NeedPrinter(dc);
    if (!job) return SP_ERROR;
    // A null procedure turns the check between pages off.
    job->abortProc = proc;
    return 1;
}

// Looks the DC up itself instead of using NeedPrinter, so that information contexts can ask for
// page measures; the commands that print still refuse them.
PLATFORM_API int Escape(HDC dc, int escape, int inSize, LPCSTR in, LPVOID out) {
    Dc* d = FindDc(dc);
    if (!d || !d->printer) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    PrintJob& job = *d->printer;
    switch (escape) {
    case QUERYESCSUPPORT: {
        if (!in || inSize < static_cast<int>(sizeof(int))) return 0;
        int asked;
        // Copied bytewise because `in` is a char pointer with no promise of int alignment.
        std::memcpy(&asked, in, sizeof asked);
        switch (asked) {
        case QUERYESCSUPPORT: case NEXTBAND: case SETCOPYCOUNT: case GETPHYSPAGESIZE: case GETPRINTINGOFFSET:
        case NEWFRAME: case ABORTDOC: case STARTDOC: case ENDDOC: case SETABORTPROC:
            return 1;
        default: return 0;
        }
    }
    case GETPHYSPAGESIZE:
        if (out) *static_cast<POINT*>(out) = POINT{job.page.width, job.page.height};
        return 1;
    case GETPRINTINGOFFSET:
        if (out) *static_cast<POINT*>(out) = POINT{job.page.offsetX, job.page.offsetY};
        return 1;
    case SETCOPYCOUNT: {
        if (!in || inSize < static_cast<int>(sizeof(int))) return SP_ERROR;
        int asked;
        std::memcpy(&asked, in, sizeof asked);
        // A file holds one copy: the program must print the others itself.
        job.copies = IsPdfPrinter(job.printer) ? 1 : std::clamp(asked, 1, 999);
        // Reports the count in force, not the one asked for: on a CUPS printer 5000 gives 999 and
        // 0 gives 1.
        if (out) *static_cast<int*>(out) = job.copies;
        return 1;
    }
    // The program calls this in a loop until it gets an empty rectangle. The first call opens a
    // page if needed and returns all of the printable area, the second returns the empty band and
    // ends the page, and a third would start the next page.
    case NEXTBAND: {
        if (d->informationOnly || !job.docOpen || !out) return SP_ERROR;
        RECT* band = static_cast<RECT*>(out);
        if (!job.pageOpen) {
            int started = StartPage(dc);
            if (started <= 0) return started;
        }
        if (!job.bandGiven) {
            job.bandGiven = true;
            *band = RECT{0, 0, job.page.printableWidth, job.page.printableHeight};
            return 1;
        }
        // The whole page was one band: an empty one ends the page.
        *band = RECT{0, 0, 0, 0};
        int ended = EndPageCore(*d);
        // Remembered only for a page that ended well, for programs that still call EndPage after
        // the loop.
        if (ended > 0) job.pageEndedByBand = true;
        return ended;
    }
    case NEWFRAME: return EndPage(dc);
    case ABORTDOC: return AbortDoc(dc);
    case ENDDOC: return EndDoc(dc);
    // The procedure's address is passed as the input pointer itself, not stored in memory that
    // `in` points to.
    case SETABORTPROC: return SetAbortProc(dc, reinterpret_cast<ABORTPROC>(const_cast<char*>(in)));
    case STARTDOC: {
        // With a positive inSize the name may lack a terminator, so the scan stops at that size.
        // The copy must outlive the StartDocA call, as `info` only points into it.
        std::string name = in ? std::string(in, inSize > 0 ? strnlen(in, static_cast<size_t>(inSize)) : std::strlen(in)) : "";
        DOCINFOA info{static_cast<int>(sizeof(DOCINFOA)), name.c_str(), nullptr, nullptr, 0};
        return StartDocA(dc, &info);
    }
    default: return 0;
    }
}

}  // extern "C"
