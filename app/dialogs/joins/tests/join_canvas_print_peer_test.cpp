// A join diagram wider than a page printed on the "PDF file" printer
// (message 1224), read back by poppler: pdfinfo counts a page per tile,
// pdftotext finds each table's name on the page of its tile, left to
// right, then the next row.
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "join_canvas_fixture.h"
#include "join_dialog.h"
#include "print_view.h"
#include "pending_services.h"
#include "printer_state.h"
#include "platform/win_commdlg.h"
#include "platform/win_profile.h"
#include "platform/testing/command_output.h"
#include "platform/win_print.h"

namespace jctest {
namespace {

using test_pictures::CommandOutput;

bool HavePoppler() { return std::system("pdfinfo -v > /dev/null 2>&1") == 0; }

int Pages(const std::string& file) {
    const std::string info = CommandOutput("pdfinfo '" + file + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const std::string& file, int page) {
    const std::string n = std::to_string(page);
    return CommandOutput("pdftotext -f " + n + " -l " + n + " '" + file + "' - 2>/dev/null");
}

class JoinCanvasPrint : public JoinCanvasTest {};

// The first table of a page: the name found on it, or 0.
int PageOf(const std::string& file, int pages, const std::string& name, int* times) {
    int page = 0;
    *times = 0;
    for (int p = 1; p <= pages; ++p)
        if (PageText(file, p).find(name) != std::string::npos) {
            ++*times;
            if (!page) page = p;
        }
    return page;
}

TEST_F(JoinCanvasPrint, AWideAndTallDiagramPrintsOnePagePerTile) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo is missing";
    // A chain Tbl01 - Tbl02 - ... - Tbl12 runs along the top; ten leaves
    // joined to Tbl01 stand below Tbl02, one under the other.
    std::vector<std::string> chain, leaves;
    for (int k = 1; k <= 12; ++k) chain.push_back("Tbl" + std::string(k < 10 ? "0" : "") + std::to_string(k));
    for (int k = 1; k <= 10; ++k) leaves.push_back("Leaf" + std::string(k < 10 ? "0" : "") + std::to_string(k));
    std::vector<std::string> names = chain;
    names.insert(names.end(), leaves.begin(), leaves.end());
    Tables(names);
    for (uint16_t k = 1; k < 12; ++k) Join(k, 1, static_cast<uint16_t>(k + 1), 1);
    for (uint16_t k = 13; k <= 22; ++k) Join(1, 2, k, 1);
    MakeCanvas();
    char dir[] = "/tmp/jcprintXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/joins.pdf";
    HDC printer = CreateDCA(nullptr, platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    int across = 0, down = 0;
    JoinCanvasPrintTiles(canvas, printer, &across, &down);
    EXPECT_GE(across, 2) << "the diagram is wider than a page";
    EXPECT_GE(down, 2) << "and taller";
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = "joins";
    info.lpszOutput = file.c_str();
    ASSERT_GT(StartDocA(printer, &info), 0);
    EXPECT_EQ(SendMessageA(canvas, kJcPrint, reinterpret_cast<WPARAM>(printer), 0), across * down);
    EndDoc(printer);
    DeleteDC(printer);
    const int pages = across * down;
    ASSERT_EQ(Pages(file), pages);
    // Every name is printed; along the chain (the top row of tiles) the
    // pages run left to right and never go back.
    int last = 1, times = 0;
    for (const std::string& name : names) {
        EXPECT_GT(PageOf(file, pages, name, &times), 0) << name;
        EXPECT_EQ(times, 1) << name;
    }
    for (size_t k = 1; k < chain.size(); ++k) {
        const int page = PageOf(file, pages, chain[k], &times);
        EXPECT_GE(page, last) << chain[k];
        EXPECT_LE(page, across) << chain[k] << " is in the top row of tiles";
        last = page;
    }
    EXPECT_EQ(last, across) << "the chain's end is on the top row's last tile";
    // The leaves stand in the first column of tiles, the last one on the
    // last row: page (down - 1) * across + 1.
    EXPECT_EQ(PageOf(file, pages, leaves.front(), &times), 1);
    EXPECT_EQ(PageOf(file, pages, leaves.back(), &times), (down - 1) * across + 1);
    std::remove(file.c_str());
    rmdir(dir);
}

// The join dialog's Print button: the print dialog, the output file, and
// the diagram's pages through the print job.
TEST_F(JoinCanvasPrint, TheDialogsPrintButtonPrintsTheDiagramThroughThePrintJob) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo is missing";
    std::vector<std::string> names;
    for (int k = 1; k <= 12; ++k) names.push_back("Chain" + std::string(k < 10 ? "0" : "") + std::to_string(k));
    Tables(names);
    for (uint16_t k = 1; k < 12; ++k) Join(k, 1, static_cast<uint16_t>(k + 1), 1);
    char dir[] = "/tmp/jcdialogXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/diagram.pdf";
    // A settings folder of its own names the "PDF file" printer the default.
    const char* settingsBefore = getenv("VELLOMAR_CONFIG_DIR");
    const std::string keptSettings = settingsBefore ? settingsBefore : "";
    setenv("VELLOMAR_CONFIG_DIR", dir, 1);
    ASSERT_TRUE(WriteProfileStringA("windows", "device", "PDF file,winspool,FILE:"));
    app::PrintInstallRefresh();
    app::PrintRefreshDefaultPrinter(1);
    using platform::DialogStep;
    for (int t : {app::kPrintTemplate, app::kPrintTemplateOld, app::kPrintTemplateOnePage, app::kPrintTemplateRanges,
                  app::kPrintTemplateRangesOld})
        platform::AnswerDialog(t, {DialogStep::Press(IDOK)});
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(1152, file), DialogStep::Press(IDOK)});
    int across = 0, down = 0;
    platform::AnswerDialog(IDD_JOIN_DIALOG, {DialogStep::Run([&](HWND d) {
                                                 HDC printer = CreateDCA(nullptr, platform::kPdfPrinterName, nullptr,
                                                                         nullptr);
                                                 JoinCanvasPrintTiles(GetDlgItem(d, kJoinDlgCanvas), printer, &across,
                                                                      &down);
                                                 DeleteDC(printer);
                                             }),
                                             DialogStep::Press(kJoinDlgPrint), DialogStep::Press(IDCANCEL)});
    EXPECT_EQ(JoinDialogRun(doc, 1), 0);
    if (keptSettings.empty()) unsetenv("VELLOMAR_CONFIG_DIR");
    else setenv("VELLOMAR_CONFIG_DIR", keptSettings.c_str(), 1);
    ASSERT_GE(across, 2) << "the chain is wider than a page";
    EXPECT_EQ(Pages(file), across * down) << ::testing::PrintToString(shown) << " "
                                          << ::testing::PrintToString(platform::DialogsShown());
    int times = 0;
    EXPECT_EQ(PageOf(file, across * down, "Chain01", &times), 1);
    EXPECT_EQ(PageOf(file, across * down, "Chain12", &times), across);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace jctest
