// A layout record as printing reads it: the print kind of each view kind,
// pages, margins and paper; and the page set-up taken again from the
// layout's printer settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "layout_printing.h"
#include "model/view_records.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"
#include "print_dialogs.h"

namespace {

// Form-like kinds are the ones whose page count matters: the same form gives one page kind with 1
// page and page ranges with 3.
TEST(LayoutPrinting, EachViewKindPrintsWithItsKind) {
    struct Case {
        uint16_t kind;
        uint16_t pages;
        int printKind;
    } cases[] = {
        {views::kKindForm, 1, app::kPrintKindOnePage},
        {views::kKindForm, 3, app::kPrintKindPageRanges},
        {views::kKindFormLetter, 1, app::kPrintKindFormLetter},
        {views::kKindReport, 1, app::kPrintKindSixteen},
        {views::kKindLabels, 1, app::kPrintKindSixteen},
        {views::kKindEnvelope, 1, app::kPrintKindOnePage},
        {views::kKindWorksheet, 1, app::kPrintKindPlain},
        {views::kKindCrosstab, 1, app::kPrintKindPlain},
        {views::kKindChart, 1, app::kPrintKindPlain},
    };
    for (const Case& c : cases) {
        views::LayoutRecord l;
        l.kind = c.kind;
        l.pageCount = c.pages;
        EXPECT_EQ(app::LayoutPrintInfoOf(&l).printKind, c.printKind) << c.kind << " " << c.pages;
    }
}

// The page starts at 960, not 0, so the width check passes only if the width is taken as right
// minus left.
TEST(LayoutPrinting, PagesMarginsAndPaperComeFromTheLayout) {
    views::LayoutRecord l;
    l.kind = views::kKindEnvelope;
    l.paperCode = DMPAPER_ENV_10;
    l.pageCount = 2;
    l.currentPage = 2;
    l.page = views::LRect{960, 0, 960 + 23040 * 9, 23040 * 4};
    l.printable = views::LRect{960 + 2304, 2304, 960 + 23040 * 9 - 2304, 23040 * 4 - 2304};
    const app::LayoutPrintInfo info = app::LayoutPrintInfoOf(&l);
    EXPECT_EQ(info.devMode, &l.printerSettings);
    EXPECT_EQ(info.pageCount, 2);
    EXPECT_EQ(info.currentPage, 2);
    EXPECT_EQ(info.paper, app::kLayoutPaperCode);
    EXPECT_EQ(info.paperCode, DMPAPER_ENV_10);
    EXPECT_EQ(info.pageWidth, 23040 * 9);
    EXPECT_EQ(info.pageHeight, 23040 * 4);
    EXPECT_EQ(info.printable.left - info.page.left, 2304);

    // The paper code is still set here, which shows that the custom size is tested first.
    l.kind = views::kKindLabels | views::kKindPageGiven;
    EXPECT_EQ(app::LayoutPrintInfoOf(&l).paper, app::kLayoutPaperCustom);
    // A stored code alone is not enough: without the kind's bits the printer's paper is used.
    l.kind = views::kKindReport;
    EXPECT_EQ(app::LayoutPrintInfoOf(&l).paper, app::kLayoutPaperPrinters);
}

TEST(LayoutPrinting, ThePageSetupIsTakenAgainFromThePrinterSettings) {
    const std::string config = std::filesystem::temp_directory_path().string() + "/layout-printing-XXXXXX";
    // mkdtemp writes the folder's name over the six X characters, so it needs a string it may
    // change.
    std::string folder = config;
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // Set before the page set-up call, so that whatever reads the variable there finds the
    // temporary folder.
    setenv("VELLOMAR_CONFIG_DIR", folder.c_str(), 1);
    views::LayoutRecord l;
    l.kind = views::kKindForm;
    l.printerSettings = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(l.printerSettings));
    std::strcpy(reinterpret_cast<char*>(dm->dmDeviceName), platform::kPdfPrinterName);
    dm->dmSize = sizeof *dm;
    // A device mode's members count only when their bit is set in dmFields, so paper and
    // orientation are both marked.
    dm->dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm->dmPaperSize = DMPAPER_LETTER;
    dm->dmOrientation = DMORIENT_LANDSCAPE;
    GlobalUnlock(l.printerSettings);
    app::LayoutPrinting printing;
    // No window is given: the set-up is still applied and only the repaint is skipped.
    printing.ApplyPageSetup(nullptr, &l, nullptr);
    // Landscape Letter: 11 inches wide, 8.5 high.
    EXPECT_EQ(l.page.right - l.page.left, 23040 * 11);
    // Letter is 8.5 by 11 inches and landscape swaps the sides; 23040 * 17 / 2 is 195840 units, or
    // 8.5 inches.
    EXPECT_EQ(l.page.bottom - l.page.top, 23040 * 17 / 2);
    // The test allocated the settings, so it frees them itself.
    GlobalFree(l.printerSettings);
    std::free(l.partTable);  // recomputed with the page
    std::filesystem::remove_all(folder);
}

}  // namespace
