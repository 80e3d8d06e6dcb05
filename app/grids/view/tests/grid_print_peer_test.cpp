// A worksheet printed as a form's object to the "PDF file" printer and read
// back by poppler's pdftotext: its titles, then each record that fits the
// object's height, row by row, in the order the grid walks them; no record
// past the object's bottom.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "grid_view_fixture.h"
#include "platform/win_print.h"

using namespace gridview;
using namespace gridview_test;

namespace {

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::vector<std::vector<std::string>> WordsByLine(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> found;
        for (std::string w; words >> w;) found.push_back(w);
        if (!found.empty()) lines.push_back(found);
    }
    return lines;
}

TEST_F(GridViewTest, APrintedWorksheetShowsItsRecordsRowByRowAsPdftotextReadsThem) {
    if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "poppler-utils is not installed";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vlmr-grid-print-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "config");
    setenv("VELLOMAR_CONFIG_DIR", (folder / "config").c_str(), 1);
    const std::string pdf = (folder / "sheet.pdf").string();

    auto definition = Worksheet(&source, {1500, 900, 1200});
    GridView* view = Host(*definition);
    ASSERT_NE(view, nullptr);
    TableCells cells;
    view->SetCellTextSource(&cells);

    HDC dc = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOA doc{sizeof doc, "Worksheet", pdf.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    // As a table object prints: the grid window sized to the object in the
    // printer's pixels (4 x 2 inches), painted with twips from the object's
    // corner (one inch in).
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    SetWindowPos(window, nullptr, 0, 0, 4 * dpiX, 2 * dpiY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    view->Layout();
    const int saved = SaveDC(dc);
    SetTwipsMapping(dc);
    SetViewportOrgEx(dc, dpiX, dpiY, nullptr);
    view->PaintAsObject(dc);
    RestoreDC(dc, saved);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);

    // The records that fit below the titles: whole rows only.
    const int rowTwips = static_cast<int>(view->RowAxis()->ItemAt(*view->Header(kRowHeader0)->FirstVisible())->GetExtent());
    const RECT body = view->PaneAt(kBodyTopLeft)->Rect();
    const int bodyTwips = (body.bottom - body.top) * 1440 / dpiY;
    ASSERT_GT(rowTwips, 0);
    const int fit = bodyTwips / rowTwips;
    ASSERT_GT(fit, 3);
    ASSERT_LT(fit, source.n);

    const std::vector<std::vector<std::string>> lines = WordsByLine(Output("pdftotext -layout '" + pdf + "' - 2>/dev/null"));
    ASSERT_FALSE(lines.empty()) << "pdftotext read nothing";
    EXPECT_EQ(lines.front(), (std::vector<std::string>{"F1", "F2", "F3"})) << "the titles first";
    std::vector<std::vector<std::string>> records(lines.begin() + 1, lines.end());
    ASSERT_EQ(records.size(), static_cast<size_t>(fit)) << "whole rows that fit the object";
    for (int r = 0; r < fit; ++r) {
        const std::string n = std::to_string(r);
        EXPECT_EQ(records[static_cast<size_t>(r)], (std::vector<std::string>{"1:" + n, "2:" + n, "3:" + n}))
            << "row " << r;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
