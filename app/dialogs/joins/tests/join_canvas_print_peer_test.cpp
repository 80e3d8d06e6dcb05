// A join diagram wider than a page printed on the "PDF file" printer
// (message 1224), read back by poppler: pdfinfo counts a page per tile,
// pdftotext finds each table's name on the page of its tile, left to
// right, then the next row.
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "join_canvas_fixture.h"
#include "platform/win_print.h"

namespace jctest {
namespace {

std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    return out;
}

bool HavePoppler() { return std::system("pdfinfo -v > /dev/null 2>&1") == 0; }

int Pages(const std::string& file) {
    const std::string info = Run("pdfinfo '" + file + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PageText(const std::string& file, int page) {
    const std::string n = std::to_string(page);
    return Run("pdftotext -f " + n + " -l " + n + " '" + file + "' - 2>/dev/null");
}

class JoinCanvasPrint : public JoinCanvasTest {};

TEST_F(JoinCanvasPrint, AWideDiagramPrintsOnePagePerTile) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo is missing";
    // Twelve tables in a row: Tbl01 - Tbl02 - ... each joined to the next,
    // and a second row under the main table once a chain branches.
    std::vector<std::string> names;
    for (int k = 1; k <= 12; ++k) names.push_back("Tbl" + std::string(k < 10 ? "0" : "") + std::to_string(k));
    Tables(names);
    for (uint16_t k = 1; k < 12; ++k) Join(k, 1, static_cast<uint16_t>(k + 1), 1);
    MakeCanvas();
    char dir[] = "/tmp/jcprintXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/joins.pdf";
    HDC printer = CreateDCA(nullptr, platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    int across = 0, down = 0;
    JoinCanvasPrintTiles(canvas, printer, &across, &down);
    EXPECT_GE(across, 2) << "the diagram is wider than a page";
    EXPECT_GE(down, 1);
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = "joins";
    info.lpszOutput = file.c_str();
    ASSERT_GT(StartDocA(printer, &info), 0);
    EXPECT_EQ(SendMessageA(canvas, kJcPrint, reinterpret_cast<WPARAM>(printer), 0), across * down);
    EndDoc(printer);
    DeleteDC(printer);
    ASSERT_EQ(Pages(file), across * down);
    // Each name on exactly one page; along the chain the pages never go back.
    int last = 1;
    for (const std::string& name : names) {
        int page = 0;
        for (int p = 1; p <= across * down; ++p)
            if (PageText(file, p).find(name) != std::string::npos) {
                EXPECT_EQ(page, 0) << name << " is on two pages";
                page = p;
            }
        ASSERT_GT(page, 0) << name;
        EXPECT_GE(page, last) << name;
        last = page;
    }
    EXPECT_EQ(last, across) << "the last table of the row is on the row's last tile";
    std::remove(file.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace jctest
