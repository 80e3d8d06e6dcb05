// Run-length encoded DIBs: decode tables for RLE8 and RLE4, including
// damaged streams, through every call that accepts a DIB.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

constexpr int kWidth = 4, kHeight = 2;
const COLORREF kColours[] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};

// A header with its colour table directly behind it, the layout BITMAPINFO readers expect. Tests
// change single header fields after construction to make it inconsistent.
struct RleDib {
    BITMAPINFOHEADER header{};
    RGBQUAD colours[4]{};
    RleDib(DWORD compression, const std::vector<uint8_t>& stream, LONG height = kHeight) {
        header.biSize = sizeof header;
        header.biWidth = kWidth;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = compression == BI_RLE8 ? 8 : 4;
        header.biCompression = compression;
        header.biSizeImage = static_cast<DWORD>(stream.size());
        // Must match the size of the colours array: with zero here, an 8-bit DIB would claim 256
        // entries and readers would run past the four that exist.
        header.biClrUsed = 4;
        for (int i = 0; i < 4; ++i)
            colours[i] = RGBQUAD{GetBValue(kColours[i]), GetGValue(kColours[i]), GetRValue(kColours[i]), 0};
    }
    // The cast depends on header being the first member and colours following it, so new members
    // belong after both.
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// The picture as rows of palette indexes, top row first ('?' for a colour
// outside the palette).
std::vector<std::string> Indexes(HDC dc) {
    // Reads the canvas back pixel by pixel, so the comparison covers what was really drawn and not
    // just what the decoder returned.
    std::vector<std::string> rows;
    for (int y = 0; y < kHeight; ++y) {
        std::string row;
        for (int x = 0; x < kWidth; ++x) {
            COLORREF c = GetPixel(dc, x, y);
            char index = '?';
            for (int i = 0; i < 4; ++i)
                if (kColours[i] == c) index = static_cast<char>('0' + i);
            row += index;
        }
        rows.push_back(row);
    }
    return rows;
}

struct RleCase {
    const char* name;
    DWORD compression;
    std::vector<uint8_t> stream;
    std::vector<std::string> expected;  // top row first
};

// Streams run from the bottom row up while expected lists the top row first. In the first case 3,1
// and 1,2 give the bottom row 1112, 0,0 ends the row, 2,3 and 2,1 give 3311 above it, and 0,1 ends
// the picture. Pixels that a stream skips or never reaches count as index 0. In the delta case,
// 0,2,2,1 moves two right and one up, so the 3 lands in the last column of the top row.
const RleCase kCases[] = {
    {"rle8 encoded runs", BI_RLE8, {3, 1, 1, 2, 0, 0, 2, 3, 2, 1, 0, 1}, {"3311", "1112"}},
    {"rle8 absolute runs with padding", BI_RLE8, {0, 4, 1, 2, 3, 1, 0, 0, 0, 3, 3, 2, 1, 0, 0, 1}, {"3210", "1231"}},
    {"rle8 delta skips pixels", BI_RLE8, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1}, {"0003", "1000"}},
    {"rle8 truncated after a run", BI_RLE8, {4, 2, 2}, {"0000", "2222"}},
    {"rle8 absolute run cut short", BI_RLE8, {0, 4, 1, 2}, {"0000", "0000"}},
    {"rle8 run past the right edge", BI_RLE8, {9, 1, 0, 1}, {"0000", "1111"}},
    {"rle8 absolute run past the right edge", BI_RLE8, {0, 6, 1, 1, 1, 1, 1, 1, 0, 1}, {"0000", "1111"}},
    {"rle8 rows past the top", BI_RLE8, {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 200, 3, 0, 1}, {"2222", "1111"}},
    {"rle8 delta far outside", BI_RLE8, {0, 2, 200, 200, 4, 3, 0, 1}, {"0000", "0000"}},
    {"rle8 delta cut short", BI_RLE8, {2, 3, 0, 2, 1}, {"0000", "3300"}},
    {"rle4 runs alternate nibbles", BI_RLE4, {4, 0x12, 0, 0, 3, 0x31, 0, 1}, {"3130", "1212"}},
    {"rle4 absolute runs", BI_RLE4, {0, 3, 0x12, 0x30, 0, 0, 0, 5, 0x12, 0x31, 0x20, 0, 0, 1}, {"1231", "1230"}},
    {"rle4 absolute run cut short", BI_RLE4, {0, 7, 0x12, 0x31}, {"0000", "0000"}},
};

class RleDecode : public ::testing::TestWithParam<RleCase> {};

// The canvas starts in a colour outside the palette, so a pixel the call failed to draw shows up
// as '?' and not as index 0.
TEST_P(RleDecode, StretchDIBitsDrawsTheDecodedPixels) {
    const RleCase& c = GetParam();
    TestCanvas canvas(kWidth, kHeight, RGB(9, 9, 9));
    RleDib dib(c.compression, c.stream);
    EXPECT_EQ(StretchDIBits(canvas.dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, c.stream.data(), dib.Info(),
                            DIB_RGB_COLORS, SRCCOPY),
              kHeight);
    EXPECT_EQ(Indexes(canvas.dc), c.expected);
}

// Runs the same table through the two calls that fill a bitmap: one writes into an existing 32-bit
// bitmap, the other creates a bitmap from the bits.
TEST_P(RleDecode, SetDIBitsAndCreateDIBitmapAgree) {
    const RleCase& c = GetParam();
    RleDib dib(c.compression, c.stream);
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP set = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    ASSERT_EQ(SetDIBits(mem, set, 0, kHeight, c.stream.data(), dib.Info(), DIB_RGB_COLORS), kHeight);
    HGDIOBJ old = SelectObject(mem, set);
    EXPECT_EQ(Indexes(mem), c.expected);
    HBITMAP created = CreateDIBitmap(mem, &dib.header, CBM_INIT, c.stream.data(), dib.Info(), DIB_RGB_COLORS);
    ASSERT_NE(created, nullptr);
    SelectObject(mem, created);
    EXPECT_EQ(Indexes(mem), c.expected);
    // Puts the DC's first bitmap back, so that neither test bitmap is still selected when it is
    // deleted.
    SelectObject(mem, old);
    DeleteObject(set);
    DeleteObject(created);
    DeleteDC(mem);
}

// Test names may hold only letters, digits and underscores, so "rle8 encoded runs" turns into
// rle8_encoded_runs. Case names must stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(Tables, RleDecode, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// Each header breaks one rule: a depth that contradicts the compression, a missing stream length,
// and a negative height.
TEST(RleFormat, InconsistentHeadersAreRefused) {
    const std::vector<uint8_t> stream{4, 1, 0, 1};
    TestCanvas canvas(kWidth, kHeight, RGB(9, 9, 9));
    auto draw = [&](const RleDib& dib) {
        return StretchDIBits(canvas.dc, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, stream.data(), dib.Info(),
                             DIB_RGB_COLORS, SRCCOPY);
    };
    RleDib wrongDepth(BI_RLE8, stream);
    wrongDepth.header.biBitCount = 4;
    EXPECT_EQ(draw(wrongDepth), 0);
    RleDib noLength(BI_RLE4, stream);
    noLength.header.biSizeImage = 0;
    EXPECT_EQ(draw(noLength), 0);
    EXPECT_EQ(draw(RleDib(BI_RLE8, stream, -kHeight)), 0) << "compressed DIBs are bottom-up only";
    // Refused calls must leave the canvas alone, so all eight pixels still have the background
    // colour.
    EXPECT_EQ(canvas.Count(RGB(9, 9, 9)), kWidth * kHeight);
    // The same stream with a consistent header draws, which shows that the refusals came from the
    // headers and not from the data.
    EXPECT_EQ(SetDIBitsToDevice(canvas.dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, stream.data(),
                                RleDib(BI_RLE8, stream).Info(), DIB_RGB_COLORS),
              kHeight);
    EXPECT_EQ(Indexes(canvas.dc), (std::vector<std::string>{"0000", "1111"}));
}

}  // namespace
