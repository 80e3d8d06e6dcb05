// Round trips through other programs' writers: run-length encoded bitmaps
// from ImageMagick and icons from Pillow, read back with LoadImage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/debian_python.h"
#include "platform/win_error.h"
#include "platform/win_user.h"

namespace {

// Each test has an external tool write an image file into a temporary directory, loads the result
// with LoadImageA and compares pixels with colours fixed beforehand. The fixture makes that
// directory before a test and removes it afterwards. A test skips when its tool is not installed,
// but fails when the tool runs and returns an error. Canvas puts a bitmap into a memory DC, so
// that GetPixel can read it and icons can be drawn on it.
constexpr COLORREF kBackdrop = RGB(10, 100, 10);

class PeerImages : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        // An empty TMPDIR counts as unset; otherwise the directory would be made at the root of
        // the file system.
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/vlmr-images-XXXXXX";
        std::vector<char> buffer(templ.begin(), templ.end());
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // copy from the string left out the terminating zero.
        buffer.push_back(0);
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        dir = buffer.data();
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Path(const char* name) const { return dir + "/" + name; }
    static bool Have(const char* program) { return std::ifstream(program).good(); }
    std::string dir;
};

// Takes ownership of the bitmap: the destructor deletes it, so callers must not. It first selects
// the old object back, because a bitmap can't be deleted while a DC holds it.
struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ old;
    Canvas(HBITMAP b) : bitmap(b) { old = SelectObject(dc, bitmap); }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

TEST_F(PeerImages, ImageMagickRunLengthBitmapsDecode) {
    const char* convert = "/usr/bin/convert";
    if (!Have(convert)) GTEST_SKIP() << "imagemagick is not installed";
    // Long runs and single pixels in a palette picture, 9 x 3.
    const COLORREF rows[3][9] = {
        {RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0), RGB(255, 0, 0),
         RGB(0, 0, 255), RGB(0, 255, 0), RGB(255, 255, 255)},
        {RGB(0, 0, 255), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 255, 0),
         RGB(0, 0, 255), RGB(0, 255, 0), RGB(0, 0, 255)},
        {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
         RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 0, 0)},
    };
    {
        std::ofstream ppm(Path("in.ppm"));
        ppm << "P3\n9 3\n255\n";
        // The casts to int matter: the channel values are bytes, which the stream would otherwise
        // write as characters.
        for (const auto& row : rows)
            for (COLORREF c : row) ppm << int(GetRValue(c)) << ' ' << int(GetGValue(c)) << ' ' << int(GetBValue(c)) << '\n';
    }
    const std::string command = std::string(convert) + " '" + Path("in.ppm") + "' -type Palette -compress RLE 'BMP3:" +
                                Path("out.bmp") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(Path("out.bmp"), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    // The file header takes 14 bytes and the info header 40. The compression field starts 16 bytes
    // into the latter, so its low byte is at 14 + 16 = 30.
    ASSERT_GT(bytes.size(), 54u);
    ASSERT_EQ(bytes[30], BI_RLE8) << "ImageMagick wrote an uncompressed bitmap";

    HBITMAP loaded = static_cast<HBITMAP>(LoadImageA(nullptr, Path("out.bmp").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(loaded, nullptr);
    Canvas c(loaded);
    // The expected rows are listed top first, while run-length bitmaps store the bottom row first.
    // A missed flip would swap the first and last rows.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(GetPixel(c.dc, x, y), rows[y][x]) << x << "," << y;
}

TEST_F(PeerImages, PillowIconsLoadWithTheirSizesAndTransparency) {
    const char* python = debian_python::kPython;
    if (!Have(python) || !debian_python::PythonModuleAvailable("PIL"))
        GTEST_SKIP() << "python3-pil is not installed";
    // 32 x 32: opaque red left half, opaque blue bottom-right, clear top-right.
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.new('RGBA', (32, 32), (0, 0, 0, 0))\n"
        "for y in range(32):\n"
        "    for x in range(32):\n"
        "        if x < 16: im.putpixel((x, y), (255, 0, 0, 255))\n"
        "        elif y >= 16: im.putpixel((x, y), (0, 0, 255, 255))\n"
        "im.save(sys.argv[1], sizes=[(16, 16), (32, 32)], bitmap_format='bmp')\n"
        "im.save(sys.argv[2], sizes=[(32, 32)])\n";
    {
        // The unnamed stream closes at the end of this statement, so the script is on disk before
        // Python starts.
        std::ofstream(Path("make.py")) << script;
    }
    const std::string command = std::string(python) + " '" + Path("make.py") + "' '" + Path("bmp.ico") + "' '" +
                                Path("png.ico") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (int side : {16, 32}) {
        HICON icon = static_cast<HICON>(LoadImageA(nullptr, Path("bmp.ico").c_str(), IMAGE_ICON, side, side, LR_LOADFROMFILE));
        ASSERT_NE(icon, nullptr) << side;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectA(info.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, side);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        Canvas c(CreateBitmap(side, side, 1, 32, nullptr));
        HBRUSH brush = CreateSolidBrush(kBackdrop);
        RECT r{0, 0, side, side};
        FillRect(c.dc, &r, brush);
        DeleteObject(brush);
        ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
        // Samples quadrant centres, away from edges that scaling may blend. For side 16, q is 4:
        // (4, 4) is red, (12, 12) blue and (12, 4) clear, so the backdrop shows.
        const int q = side / 4;
        EXPECT_EQ(GetPixel(c.dc, q, q), RGB(255, 0, 0)) << side;
        EXPECT_EQ(GetPixel(c.dc, 3 * q, 3 * q), RGB(0, 0, 255)) << side;
        EXPECT_EQ(GetPixel(c.dc, 3 * q, q), kBackdrop) << side;
        DestroyIcon(icon);
    }
    // PNG-compressed images are not read: refused, not misdrawn.
    SetLastError(0);
    // The script gave no bitmap_format for this file, and Pillow then stores PNG data.
    EXPECT_EQ(LoadImageA(nullptr, Path("png.ico").c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

}  // namespace
