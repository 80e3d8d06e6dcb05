// A formatted text object recorded into a metafile by the text control and
// read by libwmf's wmf2svg: the words are there, in order.
#include "text_object_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "picture_value.h"
#include "platform/win_memory.h"
#include "platform/win_print.h"
#include "printed_pdf_check.h"
#include "text_stream.h"

using namespace text_object_test;

namespace {

// The object paints into a metafile instead of the picture, which is wrapped as a picture value,
// written as a file and converted by a separate program. Finding the words in the SVG shows that
// they were recorded as text.
TEST_F(TextObjectOpsTest, Wmf2SvgReadsTheWordsOfATextObjectRecordedByTheControl) {
    // The skip comes before anything is created, so there is nothing to clean up.
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    UseTheControlLibrary();
    HDC rec = CreateMetaFileA(nullptr);
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    // Gives the recording a space of 400 by 100 units, which holds the object of 380 by 80.
    SetWindowExtEx(rec, 400, 100, nullptr);
    ObjSlot s = Make(kObjText, 0, 0, 380, 80);
    TypeDataFree(s.typeData);
    s.typeData = BlockOf(Stream301("Heavy light page <<#>>", true));
    s.style = Style(kWhite, kWhite);
    app::CurrentView().drawDC = rec;
    ObjSend(&s, OM_PAINT, 0, 0);
    // The picture's own DC is put back before the recording is closed, since closing makes `rec`
    // invalid.
    app::CurrentView().drawDC = dc_;
    ObjSend(&s, OM_DESTROY);
    HMETAFILE mf = CloseMetaFile(rec);
    // The extents are hundredths of a millimetre: 10160 by 2540 is 4 by 1 inches, the same shape
    // as the 400 by 100 window, so the text is not stretched.
    HGLOBAL value = objects::PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 10160, 2540, mf}, false);
    // The value is used after this point, so it must not depend on the metafile deleted here.
    DeleteMetaFile(mf);
    ASSERT_NE(value, nullptr);
    char pattern[] = "/tmp/objects-text-wmf-XXXXXX";
    // mkdtemp writes the final name into the array, which is why it is not a constant and is
    // copied into `dir` only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, wmf = dir + "/text.wmf", svg = dir + "/text.svg";
    ASSERT_EQ(objects::PictWriteFile(wmf.c_str(), value), 0);
    GlobalFree(value);
    const std::string command = "/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    const std::string out = text.str();
    const size_t heavy = out.find("Heavy"), light = out.find("light"), page = out.find("<<Page>>");
    EXPECT_NE(heavy, std::string::npos) << out;
    EXPECT_NE(light, std::string::npos) << out;
    // A missing word gives npos, the largest value, and could pass this comparison as the later
    // one. The two checks above rule that out.
    EXPECT_LT(heavy, light);
    EXPECT_NE(page, std::string::npos) << "the page reference shown by its keyword outside a record\n" << out;
    std::filesystem::remove_all(dir);
}

// A current stream of a bold run, an italic run, a tab and two page
// references (runs cover [0, 6) bold and [6, 11) italic).
Raw BoldItalicStream() {
    // Without its NUL the text has 26 characters: "Sheet " is 0 to 5, " page" 6 to 10, the tab 11,
    // and the two references with " of " between them fill the rest.
    const char text[] = "Sheet  page\t<<#>> of <<#>>";
    Raw b(16, 0);
    b[0] = 1;
    b[2] = 0x32;
    b.insert(b.end(), {0x2D, 0x01});
    const uint32_t n = sizeof text - 1;
    Put32(b, n);
    b.insert(b.end(), text, text + n + 1);
    // Three runs of 20 bytes, one font, one paragraph and the 20-byte rest of the head make 207.
    // This sum must follow any change in the number of runs.
    Put32(b, 3 * 20 + 61 + 66 + 20);
    b.insert(b.end(), {3, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    b.insert(b.end(), 8, 0);
    // The runs must join without gaps and cover the whole text: 6 + 5 + 15 = 26. Attribute 1 is
    // bold, 2 italic and 0 neither.
    const struct {
        uint8_t attributes, start, length;
    } runs[] = {{1, 0, 6}, {2, 6, 5}, {0, 11, static_cast<uint8_t>(n - 11)}};
    for (const auto& r : runs) {
        b.insert(b.end(), {r.attributes, 0, r.start, 0, r.length, 0});
        Put32(b, 0);
        Put32(b, 0);
        b.insert(b.end(), {1, 0, 0, 0, 0, 0});
    }
    Put32(b, 24);
    b.insert(b.end(), 24, 0);
    char face[32] = "Arial";
    b.insert(b.end(), face, face + 32);
    b.push_back(0);
    b.insert(b.end(), 24, 0);
    for (uint32_t i = 1; i <= 14; ++i) b.insert(b.end(), {1, static_cast<uint8_t>(720 * i), static_cast<uint8_t>((720 * i) >> 8)});
    return b;
}

// Printed on the "PDF file" printer for three pages: pdftotext reads each
// page's numbers in order, pdffonts names the bold and italic faces.
TEST_F(TextObjectOpsTest, PrintedPagesReadBackThroughPdftotextAndPdffonts) {
    // Both programs are needed, one for the words and one for the font names, so the test is
    // skipped if either is missing.
    if (access("/usr/bin/pdftotext", X_OK) != 0 || access("/usr/bin/pdffonts", X_OK) != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    UseTheControlLibrary();
    char pattern[] = "/tmp/objects-text-pdf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, pdf = dir + "/text.pdf";
    HDC printer = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    // Logical units are screen pixels (96 to the inch).
    SetMapMode(printer, MM_ANISOTROPIC);
    SetWindowExtEx(printer, 96, 96, nullptr);
    // 96 units are mapped to the printer's dots per inch in both directions, so an object given in
    // screen pixels is printed at its natural size.
    SetViewportExtEx(printer, GetDeviceCaps(printer, LOGPIXELSX), GetDeviceCaps(printer, LOGPIXELSY), nullptr);
    // The PDF is written to the file named here, so no dialog or spooler is involved in finding it
    // again.
    DOCINFOA doc{sizeof doc, "Texts", pdf.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &doc), 0);
    ObjSlot s = Make(kObjText, 20, 20, 500, 80);
    TypeDataFree(s.typeData);
    s.typeData = BlockOf(BoldItalicStream());
    s.style = Style(kWhite, kWhite);
    ViewInstance view;
    app::CurrentView().view = &view;
    app::CurrentView().drawDC = printer;
    PaintFrame frame;
    // Its value does not matter; the frame needs a non-null record for the page reference to show
    // a number and not its keyword.
    int record = 0;
    frame.record = &record;
    for (uint16_t page = 1; page <= 3; ++page) {
        ASSERT_GT(StartPage(printer), 0);
        // The numbers 7 to 9 differ from the sheets 1 to 3, so "7 of 7" can come from nowhere but
        // the view's current page.
        view.currentPage = static_cast<uint16_t>(page + 6);
        ObjSend(&s, OM_PAINT, 0x10 | 0x20, reinterpret_cast<LPARAM>(&frame));
        ASSERT_GT(EndPage(printer), 0);
    }
    // The document must be ended before the PDF is read by the two programs.
    ASSERT_EQ(EndDoc(printer), 1);
    DeleteDC(printer);
    app::CurrentView().drawDC = dc_;
    app::CurrentView().view = nullptr;
    ObjSend(&s, OM_DESTROY);
    printed_pdf::ExpectInOrderWithBoldAndItalic(pdf, {"7 of 7", "8 of 8", "9 of 9"}, "-layout");
    std::filesystem::remove_all(dir);
}


// A vertical text printed to the "PDF file" printer: pdftotext reads its
// words, and their boxes (-bbox) are taller than wide, one below the other.
TEST_F(TextObjectOpsTest, AVerticalTextPrintedToPdfReadsDownwards) {
    if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "poppler-utils is not installed";
    UseTheControlLibrary();
    char pattern[] = "/tmp/objects-text-pdf-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, pdf = dir + "/vertical.pdf";
    HDC printer = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    SetMapMode(printer, MM_ANISOTROPIC);
    SetWindowExtEx(printer, 96, 96, nullptr);
    SetViewportExtEx(printer, GetDeviceCaps(printer, LOGPIXELSX), GetDeviceCaps(printer, LOGPIXELSY), nullptr);
    DOCINFOA doc{sizeof doc, "Vertical", pdf.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &doc), 0);
    // The object is narrow and 500 units high, so both words fit below each other in one column.
    // In a low object the second word might wrap into another column.
    ObjSlot s = Make(kObjText, 100, 20, 160, 500);
    TypeDataFree(s.typeData);
    Raw vertical = Stream301("Northern Meadows", false);
    vertical[2] |= objects::kTextFlagVertical;
    s.typeData = BlockOf(vertical);
    s.style = Style(kWhite, kWhite);
    app::CurrentView().drawDC = printer;
    // The mapping was set before the document began and is used for this page as it stands.
    ASSERT_GT(StartPage(printer), 0);
    ObjSend(&s, OM_PAINT, 0, 0);
    ASSERT_GT(EndPage(printer), 0);
    ASSERT_EQ(EndDoc(printer), 1);
    DeleteDC(printer);
    app::CurrentView().drawDC = dc_;
    ObjSend(&s, OM_DESTROY);
    // The "-" sends the boxes to standard output, so no second file is needed.
    const std::string boxes = printed_pdf::CommandOutput("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    // <word xMin="…" yMin="…" xMax="…" yMax="…">text</word>
    auto box = [&](const std::string& word) {
        // Finds the word by its text, goes back to the start of that element and reads the four
        // attributes from there, so a box of a neighbouring word is not picked up. A word that is
        // not found keeps -1 in all four places.
        const size_t end = boxes.find(">" + word + "</word>");
        const size_t start = end == std::string::npos ? end : boxes.rfind("<word", end);
        std::array<double, 4> v{-1, -1, -1, -1};
        if (start == std::string::npos) return v;
        const char* names[] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\""};
        // atof stops at the closing quote, so the number needs no cutting out. The places are
        // xMin, yMin, xMax, yMax, in the order of the names above.
        for (size_t k = 0; k < 4; ++k) v[k] = std::atof(boxes.c_str() + boxes.find(names[k], start) + std::strlen(names[k]));
        return v;
    };
    const auto northern = box("Northern"), meadows = box("Meadows");
    // Catches the -1 of a missing word before its box is used for the comparisons, and prints the
    // whole output for the search.
    ASSERT_GE(northern[0], 0) << boxes;
    ASSERT_GE(meadows[0], 0) << boxes;
    EXPECT_GT(northern[3] - northern[1], northern[2] - northern[0]) << "taller than wide\n" << boxes;
    // In this output y grows downwards from the top of the page, so a larger yMin means further
    // down.
    EXPECT_GT(meadows[1], northern[1]) << "the second word below the first\n" << boxes;
    EXPECT_NEAR(meadows[0], northern[0], 2) << "in the same column\n" << boxes;
    std::filesystem::remove_all(dir);
}

}  // namespace
