// The filter manager: streams, the format table, statuses, decoding limits,
// damaged files and fixed-seed damage to a picture of each format.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters_internal.h"
#include "image_filters.h"
#include "platform/win_memory.h"
#include "platform/win_user.h"
#include "seed_images.h"

namespace imgfilt {
namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Lowest byte first, as bitmap files store their numbers: 54 becomes 54, 0, 0, 0.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit bitmap file of w x h whose pixel (x, y) is (x, y, x + y) in
// red, green, blue; with `withBits` false only the headers (padded to 100).
std::vector<uint8_t> Bmp24(uint32_t w, uint32_t h, bool withBits = true) {
    // Rows are padded to four bytes: a width of 40 gives (960 + 31) / 32 = 30 words, or 120 bytes.
    const size_t row = ((w * 24 + 31) / 32) * 4;
    // The two headers take 14 + 40 = 54 bytes. Padding by 46 reaches the 100 bytes ImgOpen probes,
    // so a file without pixels can still be opened.
    std::vector<uint8_t> b(54 + (withBits ? row * h : 46));
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, w);
    Put32(b, 22, h);
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    if (withBits)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // The file is stored bottom-up, so y = 0 lands in the last row. Values are cut to
                // eight bits, so in larger pictures the colours repeat every 256 pixels.
                uint8_t* p = &b[54 + (h - 1 - y) * row + 3 * x];
                p[0] = static_cast<uint8_t>(x + y), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x);
            }
    return b;
}

// A stream over `bytes` named like a file of `extension`.
ImgStream StreamOver(const std::vector<uint8_t>& bytes, const char* extension = "") {
    // The stream only points into `bytes`, so the vector must stay alive and unchanged while an
    // image over it is in use. An empty extension gives the name "Picture.", which leaves the
    // choice of filter to the recognisers.
    ImgStream s;
    s.data = bytes.data();
    s.length = static_cast<uint32_t>(bytes.size());
    std::snprintf(s.name, sizeof s.name, "Picture.%s", extension);
    return s;
}

// The pixel (x, y) from the top of a packed 24-bit bitmap: red, green, blue.
std::vector<int> PixelOf(HGLOBAL dib, uint32_t x, uint32_t y) {
    const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    const size_t row = Rows24Bytes(static_cast<uint32_t>(h.biWidth));
    // Turns y from the top into a stored row, counted from the bottom. The bytes are blue, green,
    // red, so they are read backwards below.
    const uint8_t* px = p + sizeof h + (static_cast<uint32_t>(h.biHeight) - 1 - y) * row + 3 * x;
    std::vector<int> rgb{px[2], px[1], px[0]};
    GlobalUnlock(dib);
    return rgb;
}

class FiltersTest : public ::testing::Test {
protected:
    // The format table is shared by the whole process, so without a reset the formats one test
    // registers would be seen by the next.
    void SetUp() override { ResetFilters(); }
    void TearDown() override { ResetFilters(); }
};

TEST_F(FiltersTest, StreamReadsToItsEndAndRefusesSeeksPastEitherEnd) {
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
    ImgStream s = StreamOver(bytes);
    uint8_t out[8] = {};
    EXPECT_EQ(StreamRead(&s, out, 3), 3);
    // Only bytes 4 and 5 are left of the five, so out[1] becomes 5 and the position reaches the
    // end.
    EXPECT_EQ(StreamRead(&s, out, 8), 2) << "fewer at the end";
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(StreamRead(&s, out, 1), -1) << "at the end";
    EXPECT_EQ(StreamSeek(&s, 1, 2), -1);
    EXPECT_EQ(s.position, 5u) << "a refused seek does not move";
    // The position is still 5 after the refused seek, so two back from it gives 3.
    EXPECT_EQ(StreamSeek(&s, -2, 1), 3);
    EXPECT_EQ(StreamSeek(&s, -1, 0), -1);
}

TEST_F(FiltersTest, BuiltInFormatsAreRegisteredOnceAndTheFirstOfATagKeepsIt) {
    // This call also registers the built-in formats. It has to come before RegisterFilter below,
    // or the second PCX filter would find its tag free.
    EXPECT_EQ(FilterCount(), 6);
    for (const char* tag : BuiltInTags()) EXPECT_TRUE(TagImportable(tag)) << tag;
    EXPECT_TRUE(TagImportable("pcx")) << "tags compare without case";
    EXPECT_FALSE(TagImportable("WMF")) << "metafiles are not a filter's";
    FilterDef second = PcxFilter();
    second.description = "another PCX";
    EXPECT_EQ(RegisterFilter(second), 0) << "a tag already registered keeps its first filter";
    FilterDef extra{"XYZ", "test", [](const uint8_t*, size_t) { return false; }, nullptr, nullptr};
    EXPECT_EQ(RegisterFilter(extra), 7);
    // Seven entries are in use, so Q0 to Q21 fill the remaining 22 and the other 18 registrations
    // are refused.
    for (int i = 0; i < 40; ++i) {
        const std::string tag = "Q" + std::to_string(i);
        // The string dies at the end of each round; the table compares its own copy of the tag.
        extra.tag = tag.c_str();
        RegisterFilter(extra);
    }
    EXPECT_EQ(FilterCount(), kMaxFilters) << "the table holds 29 formats";
}

TEST_F(FiltersTest, AValueTaggedTifThatIsAPcxFileOpensThroughThePcxFilter) {
    // The TIFF entry matches the tag but not the content, so FindFilter goes on to its second pass
    // and settles on PCX.
    ImgStream s = StreamOver(seeds::kPcx, "TIF");
    HIMG image = ImgOpen("TIF", &s, 0);
    ASSERT_NE(image, nullptr) << ImgErrorText();
    HGLOBAL dib = ImgGetDIB(image, false, nullptr);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(PixelOf(dib, 3, 2), (std::vector<int>{90, 80, 75}));
    EXPECT_EQ(ImgClose(image), 1);
    // Bytes no filter recognises: status 2.
    std::vector<uint8_t> junk(200, 0x55);
    // At 200 bytes the junk passes the length check, so the failure comes from the recognisers and
    // not from a short read.
    ImgStream j = StreamOver(junk);
    EXPECT_EQ(ImgOpen("TIF", &j, 0), nullptr);
    EXPECT_EQ(ImgStatus(), kNoFilter);
    // Fewer than 100 bytes: status 3.
    std::vector<uint8_t> shortFile(seeds::kPcx.begin(), seeds::kPcx.begin() + 99);
    // One byte under kProbeSize, so the right tag and a genuine PCX header do not help.
    ImgStream t = StreamOver(shortFile);
    EXPECT_EQ(ImgOpen("PCX", &t, 0), nullptr);
    EXPECT_EQ(ImgStatus(), kShortRead);
}

TEST_F(FiltersTest, DecodingStopsAboveTheSizeLimitAndOutsideTheImage) {
    struct Case {
        uint32_t width, height;
        int status;
    } cases[] = {
        {3000, 2000, kTooLarge},     // 18,000,000 bytes of rows
        {65536, 21846, kTooLarge},   // 2^32 + 131,072 bytes: 131,072 in 32 bits
        {2000, 2000, kOk},           // 12,000,000 bytes
    };
    for (const Case& c : cases) {
        // The refused sizes get headers only: Decode checks the limit before it calls the filter,
        // so their pixels are never needed and the test need not build gigabytes.
        const std::vector<uint8_t> file = Bmp24(c.width, c.height, c.status == kOk);
        ImgStream s = StreamOver(file, "BMP");
        HIMG image = ImgOpen(nullptr, &s, 0);
        ASSERT_NE(image, nullptr) << c.width;
        BITMAPINFOHEADER info;
        ASSERT_NE(ImgGetInfo(image, &info), nullptr);
        EXPECT_EQ(info.biWidth, static_cast<LONG>(c.width));
        HGLOBAL dib = ImgGetDIB(image, false, nullptr);
        // Opening succeeds for all three sizes, because the limit applies to decoding and not to
        // ImgOpen.
        EXPECT_EQ(dib != nullptr, c.status == kOk) << c.width;
        EXPECT_EQ(ImgStatus(), c.status) << c.width;
        if (c.status != kOk) {
            EXPECT_NE(std::string(ImgErrorText()).find("too large"), std::string::npos);
        }
        // The result is not checked, since ImgClose repeats the last status and gives 0 after a
        // refused decode.
        ImgClose(image);
    }
    const std::vector<uint8_t> file = Bmp24(40, 30);
    ImgStream s = StreamOver(file, "BMP");
    HIMG image = ImgOpen(nullptr, &s, 0);
    ASSERT_NE(image, nullptr);
    // Edges are inclusive, so in a picture 40 wide column 40 is the first one outside.
    const RECT pastRight{0, 0, 40, 29};
    EXPECT_EQ(ImgGetDIB(image, true, &pastRight), nullptr);
    EXPECT_EQ(ImgStatus(), kSourceOutside);
    // Covers 30 x 25 pixels, so the part's last pixel (29, 24) is the image's (39, 29), with blue
    // 39 + 29 = 68.
    const RECT inside{10, 5, 39, 29};
    HGLOBAL part = ImgGetDIB(image, true, &inside);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(PixelOf(part, 0, 0), (std::vector<int>{10, 5, 15})) << "the part's top-left is the image's (10, 5)";
    EXPECT_EQ(PixelOf(part, 29, 24), (std::vector<int>{39, 29, 68}));
    // A sub-rectangle is a separate block that belongs to the caller; ImgClose frees only the
    // bitmap the image keeps.
    GlobalFree(part);
    EXPECT_EQ(ImgClose(image), 1);
    // The null output pointer is never written, because the handle is refused first.
    EXPECT_EQ(ImgGetInfo(image, nullptr), nullptr) << "a closed image is not an open image";
    EXPECT_EQ(ImgStatus(), kNotOpen);
}

TEST_F(FiltersTest, DrawingStretchesTheInclusiveSourceOntoTheInclusiveDestination) {
    const std::vector<uint8_t> file = Bmp24(8, 4);
    ImgStream s = StreamOver(file, "BMP");
    HIMG image = ImgOpen(nullptr, &s, 0);
    ASSERT_NE(image, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 20, 20);
    HGDIOBJ old = SelectObject(dc, target);
    // The source's 4 x 2 pixels from (2, 1) doubled into an 8 x 4 destination at (12, 10).
    const RECT source{2, 1, 5, 2};
    ASSERT_EQ(ImgDraw(image, dc, RECT{12, 10, 19, 13}, &source), 1);
    EXPECT_EQ(GetPixel(dc, 12, 10), RGB(2, 1, 3));
    // Each source pixel covers 2 x 2 destination pixels, so (13, 11) still shows the source's (2,
    // 1), while the far corner (19, 13) shows (5, 2).
    EXPECT_EQ(GetPixel(dc, 13, 11), RGB(2, 1, 3));
    EXPECT_EQ(GetPixel(dc, 19, 13), RGB(5, 2, 7));
    // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    ImgClose(image);
}

TEST_F(FiltersTest, LyingFilesGiveAStatusAndNoReadPastTheirBytes) {
    std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
    std::vector<uint8_t> bmp = Bmp24(40, 30);
    // The header still promises 30 rows of 120 bytes, 3,600 in all, but only 3,500 follow it.
    bmp.resize(bmp.size() - 100);   // rows cut short
    files.push_back({"BMP", bmp});
    std::vector<uint8_t> offset = Bmp24(40, 30);
    Put32(offset, 10, 0xFFFFFFF0);  // rows said to start far past the end
    files.push_back({"BMP", offset});
    std::vector<uint8_t> palette = Bmp24(40, 30);
    Put16(palette, 28, 8);          // eight bits, a colour table past the end
    Put32(palette, 46, 256);
    Put32(palette, 14, 0x7FFFFF00);
    files.push_back({"BMP", palette});
    std::vector<uint8_t> pcx = seeds::kPcx;
    // A PCX header takes 128 bytes, which leaves two bytes of runs for the whole picture.
    pcx.resize(130);                // runs cut short
    files.push_back({"PCX", pcx});
    for (const auto* seed : {&seeds::kPng, &seeds::kJpg, &seeds::kTif, &seeds::kGif}) {
        // Exactly kProbeSize bytes, so ImgOpen's length check passes and the filter itself has to
        // notice the cut.
        std::vector<uint8_t> cut(seed->begin(), seed->begin() + 100);
        files.push_back({"", cut});
    }
    for (auto& [tag, bytes] : files) {
        ImgStream s = StreamOver(bytes);
        HIMG image = ImgOpen(tag, &s, 0);
        if (!image) continue;   // refused at once is fine
        EXPECT_EQ(ImgGetDIB(image, false, nullptr), nullptr) << tag << " " << bytes.size();
        // A file that opens must fail as damaged; another status, such as one for memory or size,
        // would fail the test.
        EXPECT_EQ(ImgStatus(), kBadImage);
        EXPECT_LT(std::strlen(ImgErrorText()), kErrorTextSize);
        ImgClose(image);
    }
}

TEST_F(FiltersTest, EachDecoderSurvivesFixedSeedDamage) {
    // A fixed seed makes mt19937 give the same sequence on each run, so a failing round can be
    // repeated. Adding or removing a draw changes the damage in the rounds after it.
    std::mt19937 random(100);
    for (const auto* seed : {&seeds::kBmp, &seeds::kPcx, &seeds::kPng, &seeds::kJpg, &seeds::kTif, &seeds::kGif}) {
        // The undamaged picture has to open and decode first; otherwise the rounds below could
        // pass with a filter that refuses everything.
        ImgStream first = StreamOver(*seed);
        HIMG whole = ImgOpen(nullptr, &first, 0);
        ASSERT_NE(whole, nullptr) << seed->size();
        EXPECT_NE(ImgGetDIB(whole, false, nullptr), nullptr) << ImgErrorText();
        ImgClose(whole);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bytes = *seed;
            const int changes = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < changes; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            // Every third round also shortens the file, to a length from 100 bytes up to its full
            // size. Keeping at least 100 lets the damage get past the probe and reach the filters.
            if (round % 3 == 0) bytes.resize(100 + random() % (bytes.size() - 99));
            ImgStream s = StreamOver(bytes);
            HIMG image = ImgOpen(nullptr, &s, 0);
            if (!image) continue;
            // The result is ignored, since damaged pixels may still decode. The round asks only
            // that the calls return and the image can be closed.
            ImgGetDIB(image, false, nullptr);
            ImgClose(image);
        }
    }
}

}  // namespace
}  // namespace imgfilt
