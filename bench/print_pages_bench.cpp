// Printing: a 20-page document (Letter at 300 dpi, a report-like page of a
// shaded heading, ruled lines and 40 lines of text) printed through a
// printer DC to the "PDF file" printer, beside cairo drawing the same pages
// straight into a PDF surface in this process. Min and median over several
// runs, their ratios, and per printed page: C++ allocations and the fresh
// memory the process touched (minor page faults, 4 KiB each). --small
// prints 5 pages (CI).
#include <cairo-pdf.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_runs.h"
#include "platform/win_print.h"

BENCH_COUNT_ALLOCATIONS

namespace {

constexpr int kLines = 40;

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Our side: the pages through the printer DC, in twips from the top left.
double PrintThroughDc(const std::string& output, int pages) {
    const auto start = std::chrono::steady_clock::now();
    HDC dc = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    if (!dc) return -1;
    DOCINFOA doc{sizeof doc, "Bench", output.c_str(), nullptr, 0};
    if (StartDocA(dc, &doc) <= 0) return -1;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    HFONT font = CreateFontA(-200, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    HBRUSH grey = CreateSolidBrush(RGB(220, 220, 220));
    SetBkMode(dc, TRANSPARENT);
    bool ok = true;
    for (int page = 0; page < pages && ok; ++page) {
        ok = StartPage(dc) > 0;
        RECT heading{720, 720, 11520, 1080};
        FillRect(dc, &heading, grey);
        TextOutA(dc, 720, 760, "Customers by city", 17);
        for (int line = 0; line < kLines; ++line) {
            const int y = 1200 + line * 300;
            std::string text = "Record " + std::to_string(page * kLines + line) + "  Main Street  Springfield";
            TextOutA(dc, 720, y, text.c_str(), static_cast<int>(text.size()));
            MoveToEx(dc, 720, y + 280, nullptr);
            LineTo(dc, 11520, y + 280);
        }
        Rectangle(dc, 720, 13500, 11520, 14000);
        ok = ok && EndPage(dc) > 0;
    }
    ok = EndDoc(dc) == 1 && ok;
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(grey);
    DeleteDC(dc);
    return ok ? bench::Seconds(start) : -1;
}

// The peer: cairo drawing the same pages as vectors, in points.
double PrintWithCairo(const std::string& output, int pages) {
    const auto start = std::chrono::steady_clock::now();
    cairo_surface_t* pdf = cairo_pdf_surface_create(output.c_str(), 612, 792);
    cairo_t* cr = cairo_create(pdf);
    cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    cairo_set_line_width(cr, 0.24);
    for (int page = 0; page < pages; ++page) {
        cairo_set_source_rgb(cr, 220 / 255.0, 220 / 255.0, 220 / 255.0);
        cairo_rectangle(cr, 36, 36, 540, 18);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 36, 46);
        cairo_show_text(cr, "Customers by city");
        for (int line = 0; line < kLines; ++line) {
            const double y = 60 + line * 15;
            std::string text = "Record " + std::to_string(page * kLines + line) + "  Main Street  Springfield";
            cairo_move_to(cr, 36, y + 10);
            cairo_show_text(cr, text.c_str());
            cairo_move_to(cr, 36, y + 14);
            cairo_line_to(cr, 576, y + 14);
            cairo_stroke(cr);
        }
        cairo_rectangle(cr, 36, 675, 540, 25);
        cairo_stroke(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(pdf);
    const bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    return ok ? bench::Seconds(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options(argc, argv);
    const int pages = options.small ? 5 : 20;
    std::string folder = (std::filesystem::temp_directory_path() / "vlmr-print-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    std::filesystem::create_directory(folder + "/config");
    setenv("VELLOMAR_CONFIG_DIR", (folder + "/config").c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    setenv("LC_ALL", "C", 1);  // Letter paper
    const std::string ours = folder + "/ours.pdf", theirs = folder + "/cairo.pdf";

    // One counted run first, so that fonts and caches are warm for the
    // figures per page as for the timed runs.
    if (PrintThroughDc(ours, 1) < 0) return 1;
    const uint64_t allocations = bench::g_allocations;
    const long faults = MinorFaults();
    if (PrintThroughDc(ours, pages) < 0) return 1;
    const double newPerPage = double(bench::g_allocations - allocations) / pages;
    const double faultsPerPage = double(MinorFaults() - faults) / pages;

    const auto [dc, cairo] = bench::RepeatInTurn(options.runs, [&] { return PrintThroughDc(ours, pages); },
                                                 [&] { return PrintWithCairo(theirs, pages); });
    std::filesystem::remove_all(folder);
    if (!dc.ok() || !cairo.ok()) return 1;
    char what[64];
    std::snprintf(what, sizeof what, "printer DC, %d pages", pages);
    bench::PrintLine(what, dc, "cairo PDF, same pages", cairo);
    std::printf("per printed page: %.1f C++ allocations, %.0f minor page faults (%.1f MiB of fresh memory touched)\n",
                newPerPage, faultsPerPage, faultsPerPage * 4096 / (1024.0 * 1024.0));
    return 0;
}
