// The page of a layout against poppler's pdfinfo: an empty page printed
// through the "PDF file" printer with a layout's printer settings has the
// size of the layout's page rectangle, within one twip. The layout is
// measured at 600 dpi (a pixel is 2.4 twips); the page is printed with the
// same paper and orientation at 150 dpi, since a PDF page's size does not
// depend on the resolution and a blank page raster at 600 dpi is a quarter
// of a gigabyte to fill.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "layout/page_metrics.h"
#include "platform/win_gdi.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"

using namespace views;

namespace {

HGLOBAL Settings(short paper, short orientation, short dpi) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(h));
    std::snprintf(reinterpret_cast<char*>(dm->dmDeviceName), sizeof dm->dmDeviceName, "%s", platform::kPdfPrinterName);
    dm->dmSize = sizeof *dm;
    dm->dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY;
    dm->dmPaperSize = paper;
    dm->dmOrientation = orientation;
    dm->dmPrintQuality = dpi;
    GlobalUnlock(h);
    return h;
}

// The page size pdfinfo reports, in points.
bool PdfPageSize(const std::string& file, double* width, double* height) {
    const std::string command = "pdfinfo '" + file + "' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[512];
    bool found = false;
    while (fgets(line, sizeof line, p))
        if (std::sscanf(line, "Page size: %lf x %lf pts", width, height) == 2) found = true;
    pclose(p);
    return found;
}

}  // namespace

TEST(LayoutPagePeer, AnEmptyPagePrintedWithTheLayoutsSettingsHasItsSize) {
    if (std::system("pdfinfo -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "pdfinfo is missing";
    std::string pattern = std::filesystem::temp_directory_path().string() + "/views-peer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern;
    setenv("VELLOMAR_CONFIG_DIR", root.c_str(), 1);
    struct Case {
        const char* what;
        short paper, orientation;
    } cases[] = {{"A4 portrait", DMPAPER_A4, DMORIENT_PORTRAIT},
                 {"A4 landscape", DMPAPER_A4, DMORIENT_LANDSCAPE},
                 {"Letter portrait", DMPAPER_LETTER, DMORIENT_PORTRAIT},
                 {"Letter landscape", DMPAPER_LETTER, DMORIENT_LANDSCAPE}};
    int n = 0;
    for (const Case& c : cases) {
        HGLOBAL layoutSettings = Settings(c.paper, c.orientation, 600);
        PageMetrics m;
        PrintGetPageMetrics(kKindForm, layoutSettings, 96, 96, &m);
        GlobalFree(layoutSettings);
        HGLOBAL settings = Settings(c.paper, c.orientation, 150);
        const auto* mode = static_cast<const DEVMODEA*>(GlobalLock(settings));
        HDC dc = CreateDCA(nullptr, platform::kPdfPrinterName, nullptr, mode);
        GlobalUnlock(settings);
        ASSERT_NE(dc, nullptr) << c.what;
        const std::string file = root + "/page" + std::to_string(n++) + ".pdf";
        DOCINFOA doc{sizeof doc, "page", file.c_str(), nullptr, 0};
        ASSERT_GT(StartDocA(dc, &doc), 0) << c.what;
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        GlobalFree(settings);
        double w = 0, h = 0;
        ASSERT_TRUE(PdfPageSize(file, &w, &h)) << c.what;
        const double pageWidthTwips = (m.page.right - m.page.left) / 16.0;
        const double pageHeightTwips = (m.page.bottom - m.page.top) / 16.0;
        EXPECT_NEAR(pageWidthTwips, w * 20, 1.0) << c.what;
        EXPECT_NEAR(pageHeightTwips, h * 20, 1.0) << c.what;
        EXPECT_EQ(m.resolution[0], 600) << c.what;
    }
    std::filesystem::remove_all(root);
}
