// Metafile records written from their published layout (not by our
// recorder) played into a canvas: window scale and offset, regions,
// palettes, escapes, old bitmap blits, DIBs to the device, and records the
// player does not know or that lie about their size.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/win_metafile.h"
#include "test_support.h"

namespace {

// A metafile of records given as (function, parameter words).
class Wmf {
public:
    Wmf& Record(uint16_t function, std::initializer_list<uint16_t> words) {
        return Record(function, std::vector<uint16_t>(words));
    }
    Wmf& Record(uint16_t function, const std::vector<uint16_t>& words) {
        const uint32_t size = static_cast<uint32_t>(3 + words.size());
        Put16(static_cast<uint16_t>(size)), Put16(static_cast<uint16_t>(size >> 16)), Put16(function);
        for (uint16_t w : words) Put16(w);
        return *this;
    }
    // The metafile's bytes: the 18-byte header, the records and the end record.
    std::vector<uint8_t> Bytes(uint16_t objects) const {
        std::vector<uint8_t> out;
        auto put = [&out](uint16_t w) { out.push_back(static_cast<uint8_t>(w)), out.push_back(static_cast<uint8_t>(w >> 8)); };
        const uint32_t words = static_cast<uint32_t>(9 + body_.size() / 2 + 3);
        for (uint16_t w : {uint16_t(1), uint16_t(9), uint16_t(0x300), uint16_t(words), uint16_t(words >> 16), objects,
                           uint16_t(64), uint16_t(0), uint16_t(0)})
            put(w);
        out.insert(out.end(), body_.begin(), body_.end());
        for (uint16_t w : {uint16_t(3), uint16_t(0), uint16_t(0)}) put(w);
        return out;
    }

private:
    void Put16(uint16_t w) { body_.push_back(static_cast<uint8_t>(w)), body_.push_back(static_cast<uint8_t>(w >> 8)); }
    std::vector<uint8_t> body_;
};

void Play(const std::vector<uint8_t>& bytes, TestCanvas& canvas) {
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(mf, nullptr);
    PlayMetaFile(canvas.dc, mf);
    DeleteMetaFile(mf);
}

// A solid brush of a colour (object created next).
Wmf& RedBrush(Wmf& w) { return w.Record(0x02FC, {0 /* BS_SOLID */, 0x00FF, 0x0000, 0}); }

// A region of one scan: the rectangle left..right x top..bottom.
Wmf& RectRegion(Wmf& w, int16_t l, int16_t t, int16_t r, int16_t b) {
    return w.Record(0x06FF, {0, 6, 0, 0, 0, 1, 1, uint16_t(l), uint16_t(t), uint16_t(r), uint16_t(b),
                             2, uint16_t(t), uint16_t(b), uint16_t(l), uint16_t(r), 2});
}

constexpr COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

TEST(MetafilePlayRecords, RegionsClipAndFill) {
    Wmf clip;
    RectRegion(clip, 10, 10, 20, 20);            // object 0
    RedBrush(clip);                              // object 1
    clip.Record(0x012C, {0})                     // select the region as the clip
        .Record(0x012D, {1})                     // select the brush
        .Record(0x061D, {0x0021, 0x00F0, 32, 32, 0, 0});   // PATBLT PATCOPY over everything
    TestCanvas a(32, 32);
    Play(clip.Bytes(2), a);
    EXPECT_EQ(a.Count(kRed), 100) << "only the region's 10 x 10 pixels";
    EXPECT_EQ(GetPixel(a.dc, 15, 15), kRed);
    EXPECT_EQ(GetPixel(a.dc, 5, 5), kWhite);

    Wmf fill;
    RectRegion(fill, 2, 4, 6, 12);
    RedBrush(fill);
    fill.Record(0x0228, {0, 1});                  // FILLREGION region 0 with brush 1
    TestCanvas b(32, 32);
    Play(fill.Bytes(2), b);
    EXPECT_EQ(b.Count(kRed), 4 * 8);
}

TEST(MetafilePlayRecords, WindowScaleAndOffsetMoveTheDrawing) {
    Wmf w;
    RedBrush(w);
    w.Record(0x0103, {8})                         // MM_ANISOTROPIC
        .Record(0x020C, {16, 16})                 // window 16 x 16
        .Record(0x020E, {32, 32})                 // viewport 32 x 32: twice
        .Record(0x0410, {1, 2, 1, 2})             // window extent doubled: now 1:1
        .Record(0x020F, {4, 4})                   // window origin moved by (4, 4)
        .Record(0x012D, {0})
        .Record(0x0626, {15, 0})                  // an escape: nothing drawn
        .Record(0x0999, {1, 2, 3})                // a record no player knows: skipped by its size
        .Record(0x061D, {0x0021, 0x00F0, 4, 4, 8, 8});   // 4 x 4 at (8, 8) in the window
    TestCanvas c(32, 32);
    Play(w.Bytes(1), c);
    EXPECT_EQ(c.Count(kRed), 16);
    EXPECT_EQ(GetPixel(c.dc, 4, 4), kRed) << "(8, 8) less the origin (4, 4), at one pixel a unit";
    EXPECT_EQ(GetPixel(c.dc, 7, 7), kRed);
    EXPECT_EQ(GetPixel(c.dc, 8, 8), kWhite);
}

TEST(MetafilePlayRecords, OldBitmapBlitsAndDibsToTheDevice) {
    // BITBLT of a 16 x 2 one-bit bitmap: the first row black, the second white.
    Wmf blt;
    blt.Record(0x0922, {0x0020, 0x00CC /* SRCCOPY */, 0, 0, 2, 16, 3, 5,
                        0, 16, 2, 2 /* bytes a row */, 0x0101 /* planes 1, one bit */, 0x0000, 0xFFFF});
    TestCanvas a(32, 32);
    Play(blt.Bytes(0), a);
    EXPECT_EQ(GetPixel(a.dc, 5, 3), kBlack);
    EXPECT_EQ(GetPixel(a.dc, 20, 3), kBlack);
    EXPECT_EQ(GetPixel(a.dc, 5, 4), kWhite);
    EXPECT_EQ(a.Count(kBlack), 16);

    // STRETCHBLT of a 1 x 1 24-bit bitmap (red) onto 8 x 8.
    Wmf stretch;
    stretch.Record(0x0B23, {0x0020, 0x00CC, 1, 1, 0, 0, 8, 8, 10, 10,
                            0, 1, 1, 4, 0x1801 /* planes 1, 24 bits */, 0x0000 /* blue, green */, 0x00FF /* red */});
    TestCanvas b(32, 32);
    Play(stretch.Bytes(0), b);
    EXPECT_EQ(b.Count(kRed), 64);
    EXPECT_EQ(GetPixel(b.dc, 10, 10), kRed);

    // SETDIBTODEV of a 2 x 1 24-bit DIB: red, then black, at (1, 2).
    std::vector<uint16_t> dib{0 /* RGB colours */, 1, 0, 0, 0, 1, 2, 2, 1,
                              40, 0, 2, 0, 1, 0, 1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0x0000, 0x00FF, 0x0000, 0x0000};
    Wmf toDevice;
    toDevice.Record(0x0D33, dib);
    TestCanvas c(8, 8);
    Play(toDevice.Bytes(0), c);
    EXPECT_EQ(GetPixel(c.dc, 1, 2), kRed);
    EXPECT_EQ(GetPixel(c.dc, 2, 2), kBlack);
    EXPECT_EQ(c.Count(kRed), 1);
}

TEST(MetafilePlayRecords, PalettesAreMadeSelectedAndRealised) {
    Wmf w;
    w.Record(0x00F7, {0x0300, 2, 0x00FF, 0x0000, 0xFF00, 0x0000})   // two entries: red, green
        .Record(0x0234, {0})
        .Record(0x0035, {});
    RedBrush(w);
    w.Record(0x012D, {1}).Record(0x061D, {0x0021, 0x00F0, 2, 2, 0, 0});
    TestCanvas c(8, 8);
    Play(w.Bytes(2), c);
    EXPECT_EQ(c.Count(kRed), 4) << "the palette took object 0; the brush is object 1";
}

TEST(MetafilePlayRecords, RecordsThatLieAboutTheirSizeEndThePlay) {
    for (uint32_t lie : {0u, 2u, 0x7FFFFFFFu}) {
        Wmf w;
        RedBrush(w);
        w.Record(0x012D, {0}).Record(0x061D, {0x0021, 0x00F0, 2, 2, 0, 0});
        std::vector<uint8_t> bytes = w.Bytes(1);
        // The PATBLT record's size word.
        const size_t at = 18 + (3 + 4) * 2 + (3 + 1) * 2;
        bytes[at] = static_cast<uint8_t>(lie), bytes[at + 1] = static_cast<uint8_t>(lie >> 8);
        bytes[at + 2] = static_cast<uint8_t>(lie >> 16), bytes[at + 3] = static_cast<uint8_t>(lie >> 24);
        TestCanvas c(8, 8);
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
        if (mf) {
            PlayMetaFile(c.dc, mf);
            DeleteMetaFile(mf);
        }
        EXPECT_EQ(c.Count(kRed), 0) << lie;
    }
}

}  // namespace

namespace {

TEST(MetafilePlayRecords, FixedSeedDamageNeverReadsPastTheRecords) {
    Wmf w;
    RectRegion(w, 2, 2, 20, 20);
    RedBrush(w);
    w.Record(0x00F7, {0x0300, 2, 0x00FF, 0x0000, 0xFF00, 0x0000})
        .Record(0x012C, {0})
        .Record(0x012D, {1})
        .Record(0x0410, {1, 2, 1, 2})
        .Record(0x0922, {0x0020, 0x00CC, 0, 0, 2, 16, 3, 5, 0, 16, 2, 2, 0x0101, 0x0000, 0xFFFF})
        .Record(0x0B23, {0x0020, 0x00CC, 1, 1, 0, 0, 8, 8, 10, 10, 0, 1, 1, 4, 0x1801, 0x0000, 0x00FF})
        .Record(0x0D33, {0, 1, 0, 0, 0, 1, 2, 2, 1, 40, 0, 2, 0, 1, 0, 1, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         0x0000, 0x00FF, 0x0000, 0x0000})
        .Record(0x0228, {0, 1})
        .Record(0x0429, {0, 1, 2, 2});
    const std::vector<uint8_t> sound = w.Bytes(3);
    uint32_t state = 100;
    auto next = [&state]() { return state = state * 1103515245u + 12345u, (state >> 8) & 0xFFFF; };
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = sound;
        for (int k = 0; k < 6; ++k) bytes[18 + next() % (bytes.size() - 18)] = static_cast<uint8_t>(next());
        if (round % 4 == 0) bytes.resize(18 + next() % (bytes.size() - 18));
        TestCanvas c(24, 24);
        if (HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data())) {
            PlayMetaFile(c.dc, mf);
            DeleteMetaFile(mf);
        }
    }
}

}  // namespace
