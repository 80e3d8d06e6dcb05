// Printed documents read back by poppler's pdfinfo and pdftotext.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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
    std::string PrintPages(const DEVMODEA& mode, const std::vector<std::string>& lines,
                           const char* printer = platform::kPdfPrinterName) {
        std::string output = root + "/out/doc.pdf";
        HDC dc = CreateDCA("WINSPOOL", printer, nullptr, &mode);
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

DEVMODEA PdfPeerMode(short paper, short orientation) {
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
        {PdfPeerMode(DMPAPER_A4, DMORIENT_PORTRAIT), "595.276 x 841.89 pts"},
        {PdfPeerMode(DMPAPER_LETTER, DMORIENT_LANDSCAPE), "792 x 612 pts"},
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
        // The text's top left corner is one inch (72 points) from the
        // printable area's, which lies a quarter inch (18 points) in.
        std::string words = Output("/usr/bin/pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(words, m, std::regex("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>First<")))
            << words;
        EXPECT_NEAR(std::stod(m[1]), 72.0 + 18, 2.0);
        EXPECT_NEAR(std::stod(m[2]), 72.0 + 18, 6.0);
        std::filesystem::remove(pdf);
    }
}

// A page rendered in grey by pdftoppm.
struct GreyPage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool Dark(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 64; }
};

// The built-in PDF printer's margin round the sheet, in points.
constexpr double kPdfMarginPoints = 18.0;

// The rendered sheet less the border `marginPoints` wide: device pixels
// count from the printable area's corner.
GreyPage Printable(const GreyPage& sheet, int dpi, double marginPoints) {
    const int margin = static_cast<int>(std::lround(marginPoints * dpi / 72.0));
    GreyPage area;
    area.width = std::max(0, sheet.width - margin);
    area.height = std::max(0, sheet.height - margin);
    for (int y = margin; y < sheet.height; ++y)
        area.pixels.insert(area.pixels.end(), sheet.pixels.begin() + static_cast<long>(y) * sheet.width + margin,
                           sheet.pixels.begin() + static_cast<long>(y + 1) * sheet.width);
    return area;
}

// A page of a job on the PDF printer as pdftoppm renders it, from the
// printable area's corner (the whole sheet with `wholeSheet`).
GreyPage RenderPage(const std::string& pdf, const std::string& stem, int page, int dpi, bool wholeSheet = false) {
    std::string number = std::to_string(page);
    Output("/usr/bin/pdftoppm -gray -singlefile -r " + std::to_string(dpi) + " -f " + number + " -l " + number + " '" +
           pdf + "' '" + stem + "'");
    std::ifstream in(stem + ".pgm", std::ios::binary);
    GreyPage grey;
    std::string magic;
    int maximum = 0;
    in >> magic >> grey.width >> grey.height >> maximum;
    in.get();
    grey.pixels.resize(static_cast<size_t>(grey.width) * grey.height);
    in.read(reinterpret_cast<char*>(grey.pixels.data()), static_cast<std::streamsize>(grey.pixels.size()));
    return wholeSheet ? grey : Printable(grey, dpi, kPdfMarginPoints);
}

// The first dark pixel's column and row, from row `top` down, of a page
// rendered at 300 dpi.
POINT FirstDarkPixel(const std::string& pdf, const std::string& stem, int top) {
    GreyPage page = RenderPage(pdf, stem, 1, 300, true);
    POINT first{page.width, page.height};
    for (int y = top; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.Dark(x, y)) {
                first.x = std::min<LONG>(first.x, x);
                first.y = std::min<LONG>(first.y, y);
            }
    return first;
}

TEST_F(PdfPeer, PrinterMarginsMoveTheDrawingOnThePaper) {
    if (access("/usr/bin/pdftoppm", X_OK) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    std::filesystem::create_directory(root + "/cups/ppd");
    std::ofstream(root + "/cups/ppd/office-laser.ppd") << "*ImageableArea Letter/US Letter: \"18 36 594 756\"\n";
    setenv("CUPS_SERVERROOT", (root + "/cups").c_str(), 1);
    InstallFakeCups({"office-laser"});
    std::string pdf = PrintPages(PdfPeerMode(DMPAPER_LETTER, DMORIENT_PORTRAIT), {"Margins"}, "office-laser");
    unsetenv("CUPS_SERVERROOT");
    EXPECT_NE(Output("/usr/bin/pdfinfo '" + pdf + "'").find("612 x 792 pts"), std::string::npos) << "the whole paper";
    // Text one inch from device (0,0): one inch from the printable area.
    std::string words = Output("/usr/bin/pdftotext -bbox '" + pdf + "' -");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(words, m, std::regex("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>Margins<"))) << words;
    EXPECT_NEAR(std::stod(m[1]), 72.0 + 18, 2.0);
    EXPECT_NEAR(std::stod(m[2]), 72.0 + 36, 6.0);
    // The drawing (the rectangle's frame, 2 inches down, below the text)
    // moves with it.
    POINT dark = FirstDarkPixel(pdf, root + "/out/page", 625);
    EXPECT_NEAR(dark.x, 300 + 75, 2);
    EXPECT_NEAR(dark.y, 600 + 150, 2);
}

// A job on the PDF printer writing `pdf`; null when it could not start.
HDC StartPdfJob(const std::string& pdf, const char* name) {
    HDC dc = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    if (!dc) return nullptr;
    DOCINFOA doc{sizeof doc, name, pdf.c_str(), nullptr, 0};
    if (StartDocA(dc, &doc) > 0) return dc;
    DeleteDC(dc);
    return nullptr;
}

// Every page starts blank, though the job draws them all on one raster:
// what one page drew is not on the next, and what the next draws again
// where the last page had it is printed again.
TEST_F(PdfPeer, EachPageShowsOnlyWhatItDrew) {
    if (access("/usr/bin/pdftoppm", X_OK) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    std::string pdf = root + "/out/pages.pdf";
    HDC dc = StartPdfJob(pdf, "Pages");
    ASSERT_NE(dc, nullptr);
    HBRUSH black = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT left{300, 300, 900, 900}, right{1500, 300, 2100, 900};  // device pixels, 300 dpi
    const std::vector<std::vector<RECT>> pages = {{left, right}, {left}, {}};
    for (const auto& boxes : pages) {
        ASSERT_GT(StartPage(dc), 0);
        for (const RECT& box : boxes) FillRect(dc, &box, black);
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
    // At 30 dpi the boxes' middles are at (60,60) and (180,60) of the
    // printable area.
    for (size_t i = 0; i < pages.size(); ++i) {
        GreyPage page = RenderPage(pdf, root + "/out/page", static_cast<int>(i) + 1, 30);
        ASSERT_GT(page.width, 200) << "page " << i + 1;
        EXPECT_EQ(page.Dark(60, 60), i < 2) << "left box, page " << i + 1;
        EXPECT_EQ(page.Dark(180, 60), i == 0) << "right box, page " << i + 1;
    }
}

// Text goes into the PDF as text but is drawn on the job's raster too; the
// next page must not find it there. Inverting the box where it stood gives
// solid black, with no light letters left in it.
TEST_F(PdfPeer, TextOfOnePageIsNotOnTheRasterOfTheNext) {
    if (access("/usr/bin/pdftoppm", X_OK) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    std::string pdf = root + "/out/text.pdf";
    HDC dc = StartPdfJob(pdf, "Text");
    ASSERT_NE(dc, nullptr);
    HFONT font = CreateFontA(-240, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    ASSERT_GT(StartPage(dc), 0);
    TextOutA(dc, 300, 300, "MWMW", 4);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    PatBlt(dc, 200, 200, 1400, 500, DSTINVERT);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_EQ(EndDoc(dc), 1);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    // The inverted box at 75 dpi: (50,50)-(400,175); the letters were in
    // (75,75)-(350,140).
    GreyPage page = RenderPage(pdf, root + "/out/text", 2, 75);
    ASSERT_GT(page.width, 400);
    int light = 0;
    for (int y = 60; y < 165; ++y)
        for (int x = 60; x < 390; ++x) light += page.Dark(x, y) ? 0 : 1;
    EXPECT_EQ(light, 0) << "the first page's letters show through on the second";
}

// Dark pixels of a page rendered at 300 dpi (device pixels) in a box,
// rows `skipTop` to `skipBottom` left out.
int DarkIn(const GreyPage& page, const RECT& box, int skipTop = 0, int skipBottom = 0) {
    int dark = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        if (y >= skipTop && y < skipBottom) continue;
        for (int x = box.left; x < box.right; ++x) dark += page.Dark(x, y) ? 1 : 0;
    }
    return dark;
}

// Drawing and text in either order, a blank page, and a page of more marks
// than the job keeps apart, followed by a page that inverts where they
// were: each page shows what it drew, in the order it drew it, and nothing
// of the last.
TEST_F(PdfPeer, DrawingAndTextInEitherOrderComeOutAsDrawn) {
    if (access("/usr/bin/pdftoppm", X_OK) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    std::string pdf = root + "/out/mixed.pdf";
    HDC dc = StartPdfJob(pdf, "Mixed");
    ASSERT_NE(dc, nullptr);
    HFONT font = CreateFontA(-120, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    HBRUSH white = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    HBRUSH grey = CreateSolidBrush(RGB(160, 160, 160));
    SetBkMode(dc, TRANSPARENT);
    // Drawing after text: a white box covers the text's right half, then a
    // line crosses it all.
    ASSERT_GT(StartPage(dc), 0);
    TextOutA(dc, 300, 300, "MWMWMWMW", 8);
    RECT cover{750, 250, 1400, 500};
    FillRect(dc, &cover, white);
    MoveToEx(dc, 250, 360, nullptr);
    LineTo(dc, 1500, 360);
    ASSERT_GT(EndPage(dc), 0);
    // Text after drawing: on a grey box, and beside a black one.
    ASSERT_GT(StartPage(dc), 0);
    RECT box{200, 200, 1600, 700};
    FillRect(dc, &box, grey);
    TextOutA(dc, 300, 300, "MWMWMWMW", 8);
    PatBlt(dc, 1800, 200, 300, 300, BLACKNESS);
    TextOutA(dc, 300, 1300, "Last", 4);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);  // blank
    ASSERT_GT(EndPage(dc), 0);
    // 700 dots of 3x3 pixels, each flushed by the text after it.
    ASSERT_GT(StartPage(dc), 0);
    for (int i = 0; i < 700; ++i) {
        const int x = 200 + (i % 35) * 60, y = 1600 + (i / 35) * 60;
        for (int dot = 0; dot < 9; ++dot) SetPixel(dc, x + dot % 3, y + dot / 3, RGB(0, 0, 0));
        TextOutA(dc, 200 + (i % 35) * 60, 1450, ".", 1);
    }
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    TextOutA(dc, 300, 300, "After", 5);
    PatBlt(dc, 100, 1400, 2200, 1400, DSTINVERT);  // black, but for marks left on the raster
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_EQ(EndDoc(dc), 1);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(grey);
    DeleteDC(dc);

    const std::string stem = root + "/out/mixed";
    GreyPage first = RenderPage(pdf, stem, 1, 300);
    ASSERT_GT(first.width, 2000);
    const int shown = DarkIn(first, RECT{300, 300, 740, 420}, 355, 366);
    EXPECT_GT(shown, 500) << "the text left of the white box";
    EXPECT_EQ(DarkIn(first, RECT{750, 250, 1400, 500}, 355, 366), 0) << "the white box hides the text";
    EXPECT_GT(DarkIn(first, RECT{260, 355, 1490, 366}), 1200) << "the line over text and box";

    GreyPage second = RenderPage(pdf, stem, 2, 300);
    EXPECT_GT(DarkIn(second, RECT{300, 300, 1100, 420}), 500) << "the text on the grey box";
    EXPECT_NEAR(second.pixels[static_cast<size_t>(250) * second.width + 250], 160, 8) << "the grey box";
    EXPECT_EQ(DarkIn(second, RECT{1810, 210, 2090, 490}), 280 * 280) << "the black box";
    EXPECT_GT(DarkIn(second, RECT{300, 1300, 700, 1420}), 100) << "the text after the black box";

    GreyPage blank = RenderPage(pdf, stem, 3, 300);
    EXPECT_EQ(std::count(blank.pixels.begin(), blank.pixels.end(), 255), static_cast<long>(blank.pixels.size()));

    GreyPage dots = RenderPage(pdf, stem, 4, 300);
    int missing = 0;
    for (int i = 0; i < 700; ++i) {
        const int x = 200 + (i % 35) * 60, y = 1600 + (i / 35) * 60;
        missing += DarkIn(dots, RECT{x, y, x + 3, y + 3}) == 9 ? 0 : 1;
    }
    EXPECT_EQ(missing, 0) << "dots of 700";

    GreyPage after = RenderPage(pdf, stem, 5, 300);
    EXPECT_GT(DarkIn(after, RECT{300, 300, 800, 420}), 100);
    EXPECT_EQ(DarkIn(after, RECT{0, 430, after.width, 1400}), 0) << "marks of the page before";
    EXPECT_EQ(DarkIn(after, RECT{100, 1400, 2300, 2800}), 2200 * 1400) << "marks of the page before";
}

// The darkness summed over a box of a page (255 a black pixel).
long Ink(const GreyPage& page, const RECT& box) {
    long ink = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) ink += 255 - page.pixels[static_cast<size_t>(y) * page.width + x];
    return ink;
}

// Sends what was drawn since the last text to the PDF: every text output
// does, so a space far from the marks keeps each mark apart.
void Flush(HDC dc) { TextOutA(dc, 2400, 3200, " ", 1); }

// Marks of one device pixel, each sent to the PDF on its own, at many
// places on the page: dots, hairlines both ways, and strips of more single
// pixels than go in as rectangles. Every one of them shows.
TEST_F(PdfPeer, SinglePixelMarksAllReachThePdf) {
    if (access("/usr/bin/pdftoppm", X_OK) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    std::string pdf = root + "/out/pixels.pdf";
    HDC dc = StartPdfJob(pdf, "Pixels");
    ASSERT_NE(dc, nullptr);
    SetBkMode(dc, TRANSPARENT);
    ASSERT_GT(StartPage(dc), 0);
    auto dot = [](int i) { return POINT{200 + (i % 35) * 60 + i % 5, 1600 + (i / 35) * 60 + i % 3}; };
    for (int i = 0; i < 700; ++i) {
        SetPixel(dc, dot(i).x, dot(i).y, RGB(0, 0, 0));
        Flush(dc);
    }
    for (int i = 0; i < 60; ++i) {  // across: rows 100 to 513; down: columns 1940 to 2294
        MoveToEx(dc, 100, 100 + i * 7, nullptr);
        LineTo(dc, 1900, 100 + i * 7);
        Flush(dc);
        MoveToEx(dc, 1940 + i * 6, 100, nullptr);
        LineTo(dc, 1940 + i * 6, 1500);
        Flush(dc);
    }
    // Strips two pixels high of alternate pixels, one row offset from the
    // other: no run of a strip goes on in the next row.
    for (int strip = 0; strip < 16; ++strip) {
        const int top = 700 + strip * 37;
        for (int y = top; y < top + 2; ++y)
            for (int x = 100 + (y & 1); x < 2400; x += 2) SetPixel(dc, x, y, RGB(0, 0, 0));
        Flush(dc);
    }
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);

    GreyPage page = RenderPage(pdf, root + "/out/pixels", 1, 300);
    ASSERT_GT(page.width, 2300);
    int dots = 0;
    for (int i = 0; i < 700; ++i) dots += page.Dark(dot(i).x, dot(i).y) ? 0 : 1;
    EXPECT_EQ(dots, 0) << "dots missing of 700";
    int across = 0, down = 0;
    for (int i = 0; i < 60; ++i) {
        across += DarkIn(page, RECT{100, 100 + i * 7, 1900, 101 + i * 7}) == 1800 ? 0 : 1;
        down += DarkIn(page, RECT{1940 + i * 6, 100, 1941 + i * 6, 1500}) == 1400 ? 0 : 1;
    }
    EXPECT_EQ(across, 0) << "lines across missing of 60";
    EXPECT_EQ(down, 0) << "lines down missing of 60";
    // The strips go in as images, which poppler smooths at this size: the
    // ink is there, if not pixel for pixel.
    int strips = 0;
    for (int strip = 0; strip < 16; ++strip) {
        const int top = 700 + strip * 37;
        strips += Ink(page, RECT{99, top - 1, 2402, top + 3}) >= 2300 * 255 / 2 ? 0 : 1;
    }
    EXPECT_EQ(strips, 0) << "strips missing of 16";
}

// Paint over printed text hides all of it, the glyphs' smoothed edges too,
// whether the paint is the colour around the text (white over white, grey
// over grey) or another; drawing beside the text leaves its edges alone.
TEST_F(PdfPeer, PaintOverTextHidesItsEdges) {
    if (access("/usr/bin/pdftoppm", X_OK) != 0) GTEST_SKIP() << "pdftoppm is not installed";
    struct Case {
        COLORREF ground, paint;  // around the text, over it
        int height, weight;      // font, in device pixels
        BYTE italic;
    };
    const Case cases[] = {
        {RGB(255, 255, 255), RGB(255, 255, 255), -50, FW_NORMAL, 0},
        {RGB(255, 255, 255), RGB(255, 255, 255), -120, FW_BOLD, 0},
        {RGB(255, 255, 255), RGB(255, 255, 255), -90, FW_NORMAL, 1},
        {RGB(200, 200, 200), RGB(200, 200, 200), -70, FW_NORMAL, 0},
        {RGB(255, 255, 255), RGB(120, 160, 200), -70, FW_NORMAL, 0},
    };
    std::string pdf = root + "/out/cover.pdf";
    HDC dc = StartPdfJob(pdf, "Cover");
    ASSERT_NE(dc, nullptr);
    SetBkMode(dc, TRANSPARENT);
    const char* text = "WAVY fox & 0123 jumps";
    const int length = static_cast<int>(std::strlen(text));
    ASSERT_GT(StartPage(dc), 0);
    std::vector<RECT> covers;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int top = 200 + static_cast<int>(i) * 300;
        HBRUSH ground = CreateSolidBrush(c.ground), paint = CreateSolidBrush(c.paint);
        RECT band{100, top - 40, 2400, top + 240};
        FillRect(dc, &band, ground);
        HFONT font = CreateFontA(c.height, 0, 0, 0, c.weight, c.italic, 0, 0, 0, 0, 0, 0, 0, "Arial");
        HGDIOBJ old = SelectObject(dc, font);
        // The same line twice: the first half of the second one stays.
        TextOutA(dc, 200, top, text, length);
        TextOutA(dc, 200, top + 120, text, length);
        RECT cover{150, top - 20, 2300, top + 110};
        FillRect(dc, &cover, paint);
        RECT half{1200, top + 100, 2300, top + 230};
        FillRect(dc, &half, paint);
        covers.push_back(cover);
        covers.push_back(half);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteObject(ground);
        DeleteObject(paint);
    }
    ASSERT_GT(EndPage(dc), 0);
    // The same text alone, then with a frame drawn around it: the frame's
    // box takes in the text, its pixels do not.
    HFONT font = CreateFontA(-90, 0, 0, 0, FW_NORMAL, 1, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    for (bool framed : {false, true}) {
        ASSERT_GT(StartPage(dc), 0);
        TextOutA(dc, 200, 200, text, length);
        if (framed) Rectangle(dc, 150, 150, 1500, 340);
        ASSERT_GT(EndPage(dc), 0);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);

    GreyPage alone = RenderPage(pdf, root + "/out/alone", 2, 300);
    GreyPage framed = RenderPage(pdf, root + "/out/framed", 3, 300);
    int differ = 0, edges = 0;
    for (int y = 152; y < 338; ++y)
        for (int x = 152; x < 1498; ++x) {
            const size_t at = static_cast<size_t>(y) * alone.width + x;
            differ += alone.pixels[at] != framed.pixels[at] ? 1 : 0;
            edges += alone.pixels[at] > 0 && alone.pixels[at] < 255 ? 1 : 0;
        }
    EXPECT_GT(edges, 500) << "smoothed edges of the text";
    EXPECT_EQ(differ, 0) << "pixels inside the frame that differ from the text alone";

    GreyPage page = RenderPage(pdf, root + "/out/cover", 1, 300);
    ASSERT_GT(page.width, 2300);
    for (size_t i = 0; i < std::size(cases); ++i) {
        for (int part = 0; part < 2; ++part) {
            const RECT& box = covers[i * 2 + part];
            // The paint's own grey, from the box's right end (past the
            // text), against every pixel of it.
            const int expected =
                page.pixels[static_cast<size_t>((box.top + box.bottom) / 2) * page.width + box.right - 10];
            int left = 0;
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x)
                    left += std::abs(page.pixels[static_cast<size_t>(y) * page.width + x] - expected) > 2 ? 1 : 0;
            EXPECT_EQ(left, 0) << "pixels of the text left under the paint, case " << i << (part ? " (half)" : "");
        }
        // The left half of the second line is still there.
        const int top = 200 + static_cast<int>(i) * 300;
        EXPECT_GT(DarkIn(page, RECT{200, top + 120, 1150, top + 240}), 200) << "case " << i;
    }
}

// A program reading the page back (GetPixel, a blit from the printer DC)
// gets the colours it drew, next to printed text as well: everything drawn
// here is grey, so no pixel read may have a blue of its own.
TEST_F(PdfPeer, PixelsReadBackNearTextAreTheDrawnColours) {
    std::string pdf = root + "/out/readback.pdf";
    HDC dc = StartPdfJob(pdf, "Read back");
    ASSERT_NE(dc, nullptr);
    ASSERT_GT(StartPage(dc), 0);
    HBRUSH grey = CreateSolidBrush(RGB(200, 200, 200));
    RECT band{100, 100, 1300, 400};
    FillRect(dc, &band, grey);
    DeleteObject(grey);
    SetBkMode(dc, TRANSPARENT);
    HFONT font = CreateFontA(-90, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    TextOutA(dc, 200, 200, "Wavy fox", 8);
    const RECT box{150, 150, 1000, 350};
    const int width = box.right - box.left, height = box.bottom - box.top;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP copy = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldCopy = SelectObject(memory, copy);
    ASSERT_TRUE(BitBlt(memory, 0, 0, width, height, dc, box.left, box.top, SRCCOPY));
    int tinted = 0, copiedTinted = 0, dark = 0;
    auto tint = [](COLORREF c) { return GetRValue(c) != GetBValue(c) || GetGValue(c) != GetBValue(c); };
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const COLORREF read = GetPixel(dc, x, y);
            tinted += tint(read) ? 1 : 0;
            dark += GetRValue(read) < 100 ? 1 : 0;
            copiedTinted += tint(GetPixel(memory, x - box.left, y - box.top)) ? 1 : 0;
        }
    EXPECT_GT(dark, 500) << "the text's pixels";
    EXPECT_EQ(tinted, 0) << "pixels read with GetPixel";
    EXPECT_EQ(copiedTinted, 0) << "pixels blitted from the page";
    SelectObject(memory, oldCopy);
    DeleteObject(copy);
    DeleteDC(memory);
    SelectObject(dc, old);
    DeleteObject(font);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_EQ(EndDoc(dc), 1);
    DeleteDC(dc);
}

}  // namespace
