// Metafiles: recorded, stored as bytes, replayed and compared with drawing
// the same calls directly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win_metafile.h"
#include "test_support.h"

namespace {
// Draws one fixed scene through whatever DC it is given, so the same calls can go to a canvas or
// into a metafile. The tests record it, pass it through bytes and compare the replay with direct
// drawing. Others rewrite records during enumeration and check the placeable prefix and refused
// input.
void DrawScene(HDC dc) {
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 120, 0));
    HFONT font = CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush), oldFont = SelectObject(dc, font);
    Rectangle(dc, 5, 5, 60, 40);
    // The ellipse gets no outline, and the pen then comes back, so a recording has to select an
    // object it has used before.
    SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 70, 10, 110, 50);
    SelectObject(dc, pen);
    POINT tri[3] = {{10, 90}, {50, 50}, {90, 90}};
    Polygon(dc, tri, 3);
    MoveToEx(dc, 0, 99, nullptr);
    LineTo(dc, 119, 60);
    SetTextColor(dc, RGB(0, 0, 160));
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 60, 70, "WMF", 3);
    PatBlt(dc, 100, 80, 15, 15, DSTINVERT);
    // A small 24-bit image drawn through a DIB.
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Each row is 6 bytes of blue, green, red triples padded to 8. The bottom row comes first:
    // blue, green; then the top row: red, white.
    uint8_t bits[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    StretchDIBits(dc, 2, 100 - 12, 8, 8, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    // The old objects go back in before the deletes, because GDI objects must not be deleted while
    // selected in a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldFont);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
}

// Reads row by row, so two canvases of the same size can be compared as plain vectors.
std::vector<COLORREF> Pixels(const TestCanvas& c) {
    std::vector<COLORREF> out;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) out.push_back(GetPixel(c.dc, x, y));
    return out;
}

// Without a file name the metafile stays in memory. The caller owns the returned handle and must
// delete it.
HMETAFILE RecordScene() {
    HDC meta = CreateMetaFile(nullptr);
    EXPECT_EQ(GetObjectType(meta), static_cast<DWORD>(OBJ_METADC));
    DrawScene(meta);
    return CloseMetaFile(meta);
}

TEST(Metafile, ReplayMatchesDirectDrawingAfterARoundTripThroughBytes) {
    HMETAFILE recorded = RecordScene();
    ASSERT_NE(recorded, nullptr);
    UINT size = GetMetaFileBitsEx(recorded, 0, nullptr);
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(GetMetaFileBitsEx(recorded, size, bytes.data()), size);
    // Deleted before loading, so the replay can draw on the byte copy alone.
    DeleteMetaFile(recorded);
    // The header: memory type, 9-word header, version 3.0, size in words.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[2], 9);
    EXPECT_EQ(bytes[4] | (bytes[5] << 8), 0x0300);
    uint32_t words = bytes[6] | (bytes[7] << 8) | (bytes[8] << 16) | (bytes[9] << 24);
    EXPECT_EQ(words * 2, size);
    // The last record is the 3-word end record.
    EXPECT_EQ(bytes[size - 6], 3);
    EXPECT_EQ(bytes[size - 2] | bytes[size - 1], 0);

    HMETAFILE loaded = SetMetaFileBitsEx(size, bytes.data());
    ASSERT_NE(loaded, nullptr);
    TestCanvas direct(120, 100), played(120, 100);
    DrawScene(direct.dc);
    ASSERT_TRUE(PlayMetaFile(played.dc, loaded));
    EXPECT_EQ(Pixels(direct), Pixels(played));
    // Guards against a match between two blank canvases.
    EXPECT_GT(played.Count(RGB(200, 0, 0)), 100);
    // Playing leaves the DC's own state as it was.
    EXPECT_EQ(GetBkMode(played.dc), OPAQUE);
    DeleteMetaFile(loaded);
}

TEST(Metafile, EnumerationSeesRecordsAndCanRewriteThem) {
    HDC meta = CreateMetaFile(nullptr);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    Rectangle(meta, 0, 0, 10, 10);
    HMETAFILE mf = CloseMetaFile(meta);
    // The playback moves the picture by rewriting the window origin record.
    auto rewrite = [](HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM) -> int {
        if (record->rdFunction == META_SETWINDOWORG) {
            // The record stores y before x. An origin of (-20, -5) moves logical (0, 0) to device
            // (20, 5), where the rectangle's black corner is checked below.
            record->rdParm[0] = static_cast<WORD>(-5);  // y
            record->rdParm[1] = static_cast<WORD>(-20);  // x
        }
        return PlayMetaFileRecord(dc, table, record, static_cast<UINT>(objects)) ? 1 : 0;
    };
    TestCanvas c(40, 20);
    ASSERT_TRUE(EnumMetaFile(c.dc, mf, rewrite, 0));
    EXPECT_EQ(GetPixel(c.dc, 20, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(255, 255, 255));
    // A callback returning 0 stops the enumeration.
    int seen = 0;
    auto stop = [](HDC, HANDLETABLE*, METARECORD*, int, LPARAM data) -> int {
        // The lambda has no captures, as a plain callback pointer requires, so the counter arrives
        // by address through the LPARAM.
        ++*reinterpret_cast<int*>(data);
        return 0;
    };
    // Stopping early makes the whole call return FALSE, after one record out of several.
    EXPECT_FALSE(EnumMetaFile(c.dc, mf, stop, reinterpret_cast<LPARAM>(&seen)));
    EXPECT_EQ(seen, 1);
    DeleteMetaFile(mf);
}

TEST(Metafile, PlaceableHeaderAndBadBytes) {
    HMETAFILE mf = RecordScene();
    std::vector<uint8_t> file = platform::PlaceableHeader(RECT{0, 0, 120, 100}, 96);
    ASSERT_EQ(file.size(), 22u);
    UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    // Puts the metafile straight after the 22-byte prefix, as in a placeable file.
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    RECT box;
    WORD inch;
    HMETAFILE read = platform::MetaFileFromBytes(file.data(), file.size(), &box, &inch);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(box.right, 120);
    EXPECT_EQ(inch, 96);
    uint16_t checksum = 0;
    // Recomputes the XOR of the first ten words from the bytes, to compare with the stored word at
    // bytes 20 and 21.
    for (int i = 0; i < 10; ++i) checksum ^= static_cast<uint16_t>(file[i * 2] | (file[i * 2 + 1] << 8));
    EXPECT_EQ(file[20] | (file[21] << 8), checksum);
    // The same size as before shows that the prefix is not kept in the loaded metafile.
    EXPECT_EQ(GetMetaFileBitsEx(read, 0, nullptr), size);
    // At 30 bytes this passes the minimum length; its type word reads 0x0707, neither 1 nor 2, so
    // the header check refuses it.
    uint8_t junk[30] = {7, 7, 7};
    EXPECT_EQ(SetMetaFileBitsEx(sizeof junk, junk), nullptr);
    // A truncated metafile is refused, not read past its end.
    EXPECT_EQ(SetMetaFileBitsEx(size / 2, file.data() + 22), nullptr);
    DeleteMetaFile(mf);
    DeleteMetaFile(read);
}
}  // namespace
