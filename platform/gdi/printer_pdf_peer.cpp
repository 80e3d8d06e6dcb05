// Printed documents read back by poppler's pdfinfo and pdftotext.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include "printer_test_support.h"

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

class PdfPeer : public PrinterTest {
protected:
    void SetUp() override {
        if (access("/usr/bin/pdfinfo", X_OK) != 0 || access("/usr/bin/pdftotext", X_OK) != 0)
            GTEST_SKIP() << "poppler-utils is not installed";
        PrinterTest::SetUp();
    }
    // Prints one text line per page, one inch from the top left, in twips.
    std::string PrintPages(const DEVMODEA& mode, const std::vector<std::string>& lines) {
        std::string output = root + "/out/doc.pdf";
        HDC dc = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, &mode);
        EXPECT_NE(dc, nullptr);
        DOCINFOA doc{sizeof doc, "Peer check", output.c_str(), nullptr, 0};
        EXPECT_GT(StartDocA(dc, &doc), 0);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 1440, 1440, nullptr);
        SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
        HFONT font = CreateFontA(-240, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");  // 12 points
        HGDIOBJ old = SelectObject(dc, font);
        HBRUSH grey = CreateSolidBrush(RGB(200, 200, 200));
        for (const std::string& line : lines) {
            EXPECT_GT(StartPage(dc), 0);
            RECT box{720, 720, 8640, 2160};
            FillRect(dc, &box, grey);  // under the text: drawn first, must not hide it
            SetBkMode(dc, TRANSPARENT);
            TextOutA(dc, 1440, 1440, line.c_str(), static_cast<int>(line.size()));
            Rectangle(dc, 1440, 2880, 4320, 4320);
            EXPECT_GT(EndPage(dc), 0);
        }
        EXPECT_EQ(EndDoc(dc), 1);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteObject(grey);
        DeleteDC(dc);
        return output;
    }
};

DEVMODEA Mode(short paper, short orientation) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = paper;
    dm.dmOrientation = orientation;
    return dm;
}

TEST_F(PdfPeer, PagesSizesAndTextAsPopplerReadsThem) {
    struct Case {
        DEVMODEA mode;
        const char* size;  // pdfinfo's "Page size" in points
    };
    const Case cases[] = {
        {Mode(DMPAPER_A4, DMORIENT_PORTRAIT), "595.276 x 841.89 pts"},
        {Mode(DMPAPER_LETTER, DMORIENT_LANDSCAPE), "792 x 612 pts"},
    };
    for (const Case& c : cases) {
        std::string pdf = PrintPages(c.mode, {"First page Caf\xe9", "Second page"});
        std::string info = Output("/usr/bin/pdfinfo '" + pdf + "'");
        EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+2\\n"))) << info;
        EXPECT_NE(info.find(c.size), std::string::npos) << info;
        EXPECT_NE(info.find("Peer check"), std::string::npos) << "the job name is the title\n" << info;
        std::string first = Output("/usr/bin/pdftotext -f 1 -l 1 '" + pdf + "' -");
        std::string second = Output("/usr/bin/pdftotext -f 2 -l 2 '" + pdf + "' -");
        EXPECT_NE(first.find("First page Caf\xc3\xa9"), std::string::npos) << first;
        EXPECT_EQ(first.find("Second"), std::string::npos) << first;
        EXPECT_NE(second.find("Second page"), std::string::npos) << second;
        // The text's top left corner is one inch (72 points) from the page's.
        std::string words = Output("/usr/bin/pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(words, m, std::regex("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>First<")))
            << words;
        EXPECT_NEAR(std::stod(m[1]), 72.0, 2.0);
        EXPECT_NEAR(std::stod(m[2]), 72.0, 6.0);
        std::filesystem::remove(pdf);
    }
}

}  // namespace
