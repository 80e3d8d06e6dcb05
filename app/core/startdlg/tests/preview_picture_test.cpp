// Where a recent document's picture goes in the preview, and the picture
// rendered into its bitmap, damaged pictures included.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "preview_picture.h"

namespace {

struct Placement {
    int width, height, pictureWidth, pictureHeight;
    RECT place;
};

TEST(PreviewPlace, FitsNinetyPercentOfTheLimitingSideCentred) {
    const Placement cases[] = {
        {200, 200, 2000, 1000, {10, 55, 190, 145}},   // twice as wide as high in a square
        {200, 200, 1000, 2000, {55, 10, 145, 190}},   // twice as high as wide
        {400, 100, 1000, 1000, {155, 5, 245, 95}},    // control wider than the picture
        {200, 200, 500, 500, {10, 10, 190, 190}},     // same ratio: the width decides
        {0, 200, 500, 500, {0, 0, 0, 0}},             // nothing to fit into
        {200, 200, 0, 500, {0, 0, 0, 0}},             // no picture extent
    };
    for (const Placement& c : cases) {
        const RECT r = startdlg::PreviewPlace(c.width, c.height, c.pictureWidth, c.pictureHeight);
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                  std::vector<LONG>({c.place.left, c.place.top, c.place.right, c.place.bottom}))
            << c.width << "x" << c.height << " picture " << c.pictureWidth << "x" << c.pictureHeight;
    }
    const RECT frame = startdlg::PreviewFrame(RECT{10, 55, 190, 145}, 200);
    EXPECT_EQ(std::vector<LONG>({frame.left, frame.top, frame.right, frame.bottom}),
              std::vector<LONG>({5, 50, 195, 150}));
}

COLORREF Pixel(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

// A picture 100 × 50 units: black box over its left half, drawn after a
// window origin that the preview ignores.
HMETAFILE HalfBlackPicture() {
    HDC meta = CreateMetaFileA(nullptr);
    SetWindowOrgEx(meta, 40, 20, nullptr);
    SelectObject(meta, GetStockObject(BLACK_BRUSH));
    Rectangle(meta, 0, 0, 50, 50);
    return CloseMetaFile(meta);
}

TEST(RenderPreview, ScalesThePictureWithItsOriginAtZero) {
    HMETAFILE picture = HalfBlackPicture();
    ASSERT_NE(picture, nullptr);
    HBITMAP bitmap = startdlg::RenderPreview(picture, 100, 50, SIZE{200, 100});
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(Pixel(bitmap, 50, 50), RGB(0, 0, 0));        // inside the box, scaled twice
    EXPECT_EQ(Pixel(bitmap, 150, 50), RGB(255, 255, 255));  // the white page beside it
    DeleteObject(bitmap);
    DeleteMetaFile(picture);
    EXPECT_EQ(startdlg::RenderPreview(nullptr, 100, 50, SIZE{200, 100}), nullptr);
    EXPECT_EQ(startdlg::RenderPreview(picture, 0, 50, SIZE{200, 100}), nullptr);
}

TEST(RenderPreview, ADamagedPictureStopsAtItsBadRecordWithoutHarm) {
    HMETAFILE good = HalfBlackPicture();
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(good, 0, nullptr));
    GetMetaFileBitsEx(good, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteMetaFile(good);
    // Damages: a record claiming far more words than the file holds, a
    // record of size 0, the last record cut off.
    const size_t firstRecord = 18;
    for (uint32_t words : {0x7FFFFFFFu, 0u, 2u}) {
        std::vector<uint8_t> damaged = bytes;
        for (int i = 0; i < 4; ++i) damaged[firstRecord + i] = static_cast<uint8_t>(words >> (8 * i));
        HMETAFILE picture = SetMetaFileBitsEx(static_cast<UINT>(damaged.size()), damaged.data());
        if (!picture) continue;  // refused outright is as good
        HBITMAP bitmap = startdlg::RenderPreview(picture, 100, 50, SIZE{100, 50});
        ASSERT_NE(bitmap, nullptr) << words;
        EXPECT_EQ(Pixel(bitmap, 75, 25), RGB(255, 255, 255)) << words;
        DeleteObject(bitmap);
        DeleteMetaFile(picture);
    }
}

}  // namespace
