// The printer and metafile roads read back by other programs: the value
// drawn on the "PDF file" printer's DC is read by pdftotext with its words
// in order, and the value recorded into a metafile is converted by wmf2svg
// with its words in the SVG.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win_metafile.h"
#include "platform/win_print.h"
#include "renderer_host.h"

namespace {

using namespace rtext_host;
namespace fs = std::filesystem;

// Returns what the command wrote, up to the end of its output. A command that cannot be started
// gives an empty string, which the caller's searches then report as missing words.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Each test gets its own value and a folder named after the process id, so parallel runs do not
// share files, while the windows are made once and kept for the suite. TearDown puts the host's
// device contexts back, since Values() is shared by the whole process and a failed assertion can
// leave a test early.
class RendererPeer : public ::testing::Test {
protected:
    static void TearDownTestSuite() { ReleaseWindows(); }
    void SetUp() override {
        ASSERT_TRUE(BindRenderer());
        dir_ = fs::temp_directory_path() / ("rtext-peer-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        Prepare(object_);
        value_ = MakeValue(BoldAndPlainRecords());
        S().instance.scale = 16;
        S().instance.mode = views::kViewModeData;
    }
    void TearDown() override {
        Values().currentDC = Values().viewDC;
        Values().printerDC = nullptr;
        Values().referenceDC = nullptr;
        GlobalFree(value_);
        CurrentObject() = nullptr;
        fs::remove_all(dir_);
    }
    fs::path dir_;
    TestObject object_;
    HGLOBAL value_ = nullptr;
};

TEST_F(RendererPeer, PrintedValueReadsBackThroughPdftotext) {
    if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string pdf = (dir_ / "value.pdf").string();
    HDC printer = CreateDCA("WINSPOOL", platform::kPdfPrinterName, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    DOCINFOA doc{sizeof doc, "Rich text", pdf.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &doc), 0);
    ASSERT_GT(StartPage(printer), 0);
    Values().printerDC = printer;
    Values().currentDC = printer;
    Values().referenceDC = Values().viewDC;  // the host keeps the screen's while it prints
    S().entries.draw(&object_.slot, value_, 0x21, nullptr);
    EXPECT_EQ(Values().drawingFlag, 0);
    // The page and the document are finished first, so that pdftotext reads a complete file.
    ASSERT_GT(EndPage(printer), 0);
    ASSERT_EQ(EndDoc(printer), 1);
    DeleteDC(printer);
    const std::string text = CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null");
    const size_t heavy = text.find("Heavy"), light = text.find("light");
    // Both words must be found before their places are compared: npos is the largest size_t, so a
    // missing "light" would pass the order test.
    ASSERT_NE(heavy, std::string::npos) << text;
    ASSERT_NE(light, std::string::npos) << text;
    EXPECT_LT(heavy, light);
}

TEST_F(RendererPeer, RecordedValueReadsBackThroughWmf2svg) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    // The picture: the view's logical units, 1100 x 400 of them.
    HDC meta = CreateMetaFile(nullptr);
    ASSERT_NE(meta, nullptr);
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    SetWindowExtEx(meta, 1100, 400, nullptr);
    // The host is told the same 1100 x 400 extent as the metafile's window. The object's layout
    // rectangle divided by 16 is (100, 100, 1000, 300), which fits inside it.
    Values().metafileExtent[0] = 1100;
    Values().metafileExtent[1] = 400;
    Values().currentDC = meta;
    Values().referenceDC = Values().viewDC;
    S().entries.draw(&object_.slot, value_, 0x1, nullptr);
    // CloseMetaFile ends the life of this DC, so the host goes back to the view's first.
    Values().currentDC = Values().viewDC;
    HMETAFILE mf = CloseMetaFile(meta);
    ASSERT_NE(mf, nullptr);
    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, 1100, 400}, 96);
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    // The placeable header takes the first 22 bytes and the metafile's own bits follow it;
    // resizing keeps the header and makes room for them.
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);
    const std::string in = (dir_ / "value.wmf").string(), out = (dir_ / "value.svg").string();
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // wmf2svg opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(std::system(("/usr/bin/wmf2svg -o '" + out + "' '" + in + "' 2>/dev/null").c_str()), 0);
    std::stringstream svg;
    svg << std::ifstream(out).rdbuf();
    const std::string text = svg.str();
    const size_t heavy = text.find("Heavy"), light = text.find("light");
    ASSERT_NE(heavy, std::string::npos) << text;
    ASSERT_NE(light, std::string::npos) << text;
    EXPECT_LT(heavy, light);
}

}  // namespace
