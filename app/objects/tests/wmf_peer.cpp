// A metafile picture value written to a file with its placeable header and
// read by libwmf's wmf2svg: the picture's box and its shapes survive.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "picture_value.h"
#include "platform/win_memory.h"

namespace objects {
namespace {

// Takes the number from the opening svg tag by a regular expression. The match stops at the first
// character that is no digit or dot, so a unit such as "px" is left off; a missing attribute gives
// 0.
double Attribute(const std::string& svg, const char* name) {
    std::smatch m;
    const std::regex pattern(std::string("<svg[^>]*\\b") + name + "=\"([0-9.]+)");
    return std::regex_search(svg, m, pattern) ? std::atof(m[1].str().c_str()) : 0;
}

TEST(PictureWmfPeer, Wmf2SvgReadsTheBoxAndShapesOfAWrittenValue) {
    // A machine without the converter skips the test instead of failing it.
    if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
    HDC rec = CreateMetaFileA(nullptr);
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowOrgEx(rec, 0, 0, nullptr);
    SetWindowExtEx(rec, 200, 100, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(rec, brush);
    Rectangle(rec, 10, 10, 90, 60);
    Ellipse(rec, 100, 10, 190, 90);
    // The old brush goes back in before the new one is deleted, as GDI objects should not be
    // deleted while selected.
    SelectObject(rec, old);
    DeleteObject(brush);
    HMETAFILE mf = CloseMetaFile(rec);
    // Two inches by one, in HIMETRIC.
    HGLOBAL value = PictFromMetafile(METAFILEPICT{MM_ANISOTROPIC, 5080, 2540, mf}, false);
    // The value is still written out below, so the test relies on it no longer needing mf.
    DeleteMetaFile(mf);
    ASSERT_NE(value, nullptr);
    char pattern[] = "/tmp/objects-wmf-XXXXXX";
    // mkdtemp puts the directory's real name over the X's, so the pattern has to be a writable
    // array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern, wmf = dir + "/picture.wmf", svg = dir + "/picture.svg";
    ASSERT_EQ(PictWriteFile(wmf.c_str(), value), 0);
    GlobalFree(value);
    const std::string command = "/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    const std::string out = text.str();
    EXPECT_NE(out.find("ellipse"), std::string::npos) << out;
    EXPECT_NE(out.find("fill:blue"), std::string::npos) << out;
    const double width = Attribute(out, "width"), height = Attribute(out, "height");
    // Attribute gives 0 for a missing height, so this has to stop the test before the division.
    ASSERT_GT(height, 0) << out;
    // Only the ratio is compared, 2880 / 1440 = 2, so the pixel size wmf2svg picks does not
    // matter; the tolerance takes up rounding.
    EXPECT_NEAR(width / height, 2.0, 0.05) << "the placeable box is 2880 x 1440 twips";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace objects
