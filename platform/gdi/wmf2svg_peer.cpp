// A recorded metafile read by libwmf's wmf2svg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/win_metafile.h"

namespace {
// Records a small drawing as a metafile, saves it to a temporary directory and has the external
// wmf2svg program convert it, as a check that another reader understands the records. The test
// then looks for the shapes, text and colour in the SVG and compares proportions. It is skipped
// where the program is not installed.
std::string TempDir() {
    char pattern[] = "/tmp/vlmr-wmf-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

TEST(Wmf2Svg, ReadsOurMetafile) {
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    HDC meta = CreateMetaFile(nullptr);
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    SetWindowExtEx(meta, 200, 100, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(meta, brush);
    Rectangle(meta, 10, 10, 90, 60);
    Ellipse(meta, 100, 10, 190, 90);
    HFONT font = CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(meta, font);
    TextOut(meta, 20, 70, "Peer", 4);
    SelectObject(meta, old);
    HMETAFILE mf = CloseMetaFile(meta);
    DeleteObject(brush);
    DeleteObject(font);

    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, 200, 100}, 96);
    // The first call, with no buffer, only returns the size; the second copies the bits in behind
    // the 22-byte placeable header.
    UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);

    std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    std::string wmf = dir + "/picture.wmf", svg = dir + "/picture.svg";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    std::string command = "/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>'" + dir + "/errors.txt'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    std::string out = text.str();
    EXPECT_NE(out.find("<svg"), std::string::npos);
    EXPECT_NE(out.find("Peer"), std::string::npos);
    EXPECT_NE(out.find("ellipse"), std::string::npos);
    EXPECT_NE(out.find("fill:blue"), std::string::npos) << out;
    // wmf2svg fits the drawing to its picture; along one axis proportions
    // stay: the rectangle is 80 wide, the ellipse 90.
    double width = 0, height = 0, cx = 0, cy = 0, rx = 0;
    size_t rect = out.find("<rect"), ellipse = out.find("<ellipse");
    ASSERT_NE(rect, std::string::npos);
    ASSERT_NE(ellipse, std::string::npos);
    // The search starts at the rectangle so that it does not pick up the width of the svg element
    // itself.
    std::sscanf(out.c_str() + out.find("width=", rect), "width=\"%lf\" height=\"%lf\"", &width, &height);
    std::sscanf(out.c_str() + ellipse, "<ellipse cx=\"%lf\" cy=\"%lf\" rx=\"%lf\"", &cx, &cy, &rx);
    ASSERT_GT(rx, 0);
    // Dividing two widths cancels the converter's scale; rx is half the ellipse's width, hence the
    // 2, and the target is about 0.889.
    EXPECT_NEAR(width / (2 * rx), 80.0 / 90.0, 0.02);
    std::remove(wmf.c_str());
    std::remove(svg.c_str());
    std::remove((dir + "/errors.txt").c_str());
    // Removes only an empty directory, so the three files have to go first.
    rmdir(dir.c_str());
}
}  // namespace
