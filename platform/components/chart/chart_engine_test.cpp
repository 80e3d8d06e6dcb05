// The chart engine loaded as the program loads it, fed by a recording fake
// of the program's data callback: a bar chart and a pie painted into a
// metafile that libwmf's wmf2svg reads back (one bar per category, heights
// in the values' ratios, a sector per category), and a pie painted into a
// bitmap whose sectors' pixels take the values' shares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qrtlsn32.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_module.h"

namespace {

// The program's side as the engine sees it: three regions, one series.
struct FakeProgram {
    // Regions and sums pair up by index, so both lists need the same length; the checks further
    // down rest on 30, 10 and 20.
    std::vector<std::string> regions{"East", "North", "West"};
    std::vector<double> sums{30, 10, 20};
    std::vector<uint16_t> requests;
    struct Cursor {
        uint16_t id;
        size_t at = 0;
    };
    // Cursors handed to the engine and not yet read to their end. Reading past the last row
    // removes one, and TearDown deletes what is left.
    std::vector<Cursor*> live;
    // Storage for the value a read reply points to. It lives here because the engine reads it
    // after the callback has returned; the next numeric read overwrites it.
    double number = 0;
    int freedCursors = 0;
};
// The callback is a plain function with no pointer to the fixture, so it finds its state here.
// SetUp sets it and TearDown clears it, and the engine may only run in between.
FakeProgram* program = nullptr;

intptr_t Callback(intptr_t, ChartEngineChart*, uint32_t request, void* p1, uintptr_t p2) {
    FakeProgram& p = *program;
    // The low 16 bits alone name the request.
    const uint16_t code = static_cast<uint16_t>(request);
    p.requests.push_back(code);
    switch (code) {
    case kChartReqHasLink: return (p2 & 0xFFFF) == 255;
    case kChartReqQueryData:
        // The list ends at an entry whose property is 0. Property 1 is answered with 3, matching
        // the three regions, and other properties with 1.
        for (auto* q = static_cast<ChartQueryProperty*>(p1); q->property; ++q) {
            q->status = 2;
            q->value = q->property == 1 ? 3 : 1;
        }
        return 1;
    case kChartReqDefine:
    case kChartReqRange:
    case kChartReqFreeData: return 1;
    case kChartReqLocate: {
        // The cursor's address is the handle: the engine passes it back in p2 with each read.
        auto* cursor = new FakeProgram::Cursor{static_cast<uint16_t>(p2)};
        p.live.push_back(cursor);
        return reinterpret_cast<intptr_t>(cursor);
    }
    case kChartReqRead: {
        auto* cursor = reinterpret_cast<FakeProgram::Cursor*>(p2);
        auto* reply = static_cast<ChartReadReply*>(p1);
        // Id 2 yields the single series name; other ids yield one row per region.
        const size_t n = cursor->id == 2 ? 1 : 3;
        // The read after the last row returns 0 and frees the cursor, so its handle is dead from
        // then on. A cursor with id 1 answers 1 three times and then 0 on the fourth read.
        if (cursor->at >= n) {
            p.live.erase(std::find(p.live.begin(), p.live.end(), cursor));
            delete cursor;
            ++p.freedCursors;
            return 0;
        }
        const size_t i = cursor->at++;
        // Kind 1 replies point to text, kind 2 replies to a double. The region strings stay put
        // while the fake lives, so their c_str() pointers outlast the call.
        if (cursor->id == 1 || cursor->id == 2) {
            reply->kind = 1;
            reply->value = cursor->id == 1 ? p.regions[i].c_str() : "Sum of Amount";
        } else {
            p.number = p.sums[i];
            reply->kind = 2;
            reply->value = &p.number;
        }
        return 1;
    }
    default: return 0;
    }
}

template <class F>
F Entry(HMODULE module, int ordinal) {
    // The lookup result is cast unchecked. SetUp has already asserted that the ordinals PaintInto
    // asks for exist, so a new ordinal belongs in that list too.
    return reinterpret_cast<F>(GetProcAddress(module, ChartEngineEntryName(ordinal)));
}

// Makes a chart of `type`, paints it into `dc` over `box` and ends it.
void PaintInto(HMODULE module, int type, HDC dc, const RECT& box) {
    auto start = Entry<ChartStartFn>(module, 10);
    auto end = Entry<ChartEndFn>(module, 11);
    auto classByName = Entry<ChartClassByNameFn>(module, 61);
    auto create = Entry<ChartCreateFn>(module, 13);
    auto realize = Entry<ChartRealizeFn>(module, 17);
    auto paint = Entry<ChartPaintFn>(module, 18);
    auto setAttribute = Entry<ChartSetAttributeFn>(module, 19);
    auto setValue = Entry<ChartSetValueFn>(module, 50);
    auto destroy = Entry<ChartDestroyFn>(module, 38);
    ChartEngineInstance* instance = start(Callback, "Vellomar", 1);
    ChartEngineChart* chart = create(instance, classByName(instance, "QuarnChart"));
    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void
    // and draws into a DC its caller owns.
    ASSERT_TRUE(chart);
    // The type is set before the chart is realized, and the drawing DC only after that, just ahead
    // of painting.
    ChartAttribute kind{kChartAttrType, 0, 0, type};
    setAttribute(chart, &kind);
    EXPECT_EQ(realize(chart), 1);
    setValue(chart, kChartIdDrawingDc, reinterpret_cast<intptr_t>(dc));
    for (int phase = 0; phase < 3; ++phase) EXPECT_EQ(paint(chart, &box, phase, 0), 1);
    destroy(chart);
    end(instance);
}

std::string PaintToSvg(HMODULE module, int type, const std::string& dir) {
    HDC meta = CreateMetaFile(nullptr);
    // The window extent equals the box, so one logical unit of the metafile is one unit of the
    // placeable header's bounds.
    SetMapMode(meta, MM_ANISOTROPIC);
    SetWindowOrgEx(meta, 0, 0, nullptr);
    SetWindowExtEx(meta, 400, 300, nullptr);
    const RECT box{0, 0, 400, 300};
    PaintInto(module, type, meta, box);
    HMETAFILE mf = CloseMetaFile(meta);

    // A bare metafile carries no bounds. The 22-byte placeable header put in front supplies them
    // for the converter, and the metafile's own bytes follow at offset 22.
    std::vector<uint8_t> file = platform::PlaceableHeader(box, 96);
    // With a null buffer the call only reports the size needed.
    const UINT size = GetMetaFileBitsEx(mf, 0, nullptr);
    file.resize(22 + size);
    GetMetaFileBitsEx(mf, size, file.data() + 22);
    DeleteMetaFile(mf);
    const std::string wmf = dir + "/chart.wmf", svg = dir + "/chart.svg";
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before wmf2svg opens it.
    std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
    const std::string command = "/usr/bin/wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::stringstream text;
    text << std::ifstream(svg).rdbuf();
    return text.str();
}

class ChartEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here applies to the whole fixture, the bitmap test included. TearDown still runs
        // afterwards, so it tests dir_ and module_ before using them.
        if (access("/usr/bin/wmf2svg", X_OK) != 0) GTEST_SKIP() << "wmf2svg (libwmf-bin) is not installed";
        module_ = LoadLibraryA("qrtlsn32.dll");
        ASSERT_NE(module_, nullptr);
        for (int ordinal : {10, 11, 13, 17, 18, 19, 20, 38, 50, 51, 61, 72, 94})
            ASSERT_NE(GetProcAddress(module_, ChartEngineEntryName(ordinal)), nullptr) << ordinal;
        program = &fake_;
        // mkdtemp writes the final name over the X characters, so the pattern must be a writable
        // array.
        char pattern[] = "/tmp/vlmr-chart-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        for (auto* cursor : fake_.live) delete cursor;
        program = nullptr;
        if (module_) FreeLibrary(module_);
    }
    HMODULE module_ = nullptr;
    FakeProgram fake_;
    std::string dir_;
};

// wmf2svg names the palette colours: steelblue, darkorange, forestgreen.
// The numbers of every match of a pattern's first group.
std::vector<double> Numbers(const std::string& text, const std::regex& pattern) {
    std::vector<double> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.push_back(std::atof((*it)[1].str().c_str()));
    return out;
}

TEST_F(ChartEngine, ABarChartHasOneBarPerCategoryInTheValuesRatios) {
    const std::string svg = PaintToSvg(module_, 10, dir_);
    // Matching on the fill leaves out rectangles of other colours, such as a background. The
    // heights come in document order, which the checks below take to be the order of the regions.
    const std::vector<double> heights = Numbers(svg, std::regex("<rect[^>]*height=\"([0-9.]+)\"[^>]*fill:steelblue;"));
    ASSERT_EQ(heights.size(), 3u) << svg;
    // The sums 30, 10 and 20 give 30/10 = 3 and 20/10 = 2. The tolerance absorbs rounding to the
    // metafile's whole units.
    EXPECT_NEAR(heights[0] / heights[1], 3.0, 0.05);
    EXPECT_NEAR(heights[2] / heights[1], 2.0, 0.05);
    for (const char* region : {"East", "North", "West"}) EXPECT_NE(svg.find(region), std::string::npos) << region;
    // Every cursor the engine opened was read to its end (and so freed).
    EXPECT_TRUE(fake_.live.empty());
    EXPECT_EQ(fake_.freedCursors, 3);
}

// Painted into a bitmap, each sector's pixels are in its value's share.
TEST_F(ChartEngine, PieSectorsTakeTheValuesShares) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 300;
    // A negative height makes the bitmap top-down. At 32 bits a pixel the rows have no padding, so
    // the bits can be walked as one flat array of 300 * 300 values.
    info.bmiHeader.biHeight = -300;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bitmap && bits);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT box{0, 0, 300, 300};
    // White matches none of the counted colours, so the background stays out of the totals.
    FillRect(dc, &box, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PaintInto(module_, 13, dc, box);
    // GDI may batch drawing calls; they must be finished before the bits are read directly.
    GdiFlush();
    // The first three palette colours, as the bitmap holds them (BGRA).
    const uint32_t colours[] = {0x1f77b4, 0xff7f0e, 0x2ca02c};
    double counts[3] = {};
    const auto* pixel = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < 300 * 300; ++i)
        for (int c = 0; c < 3; ++c)
            if ((pixel[i] & 0xFFFFFF) == colours[c]) ++counts[c];
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    const double total = counts[0] + counts[1] + counts[2];
    ASSERT_GT(total, 0);
    // Shares are taken of the counted pixels only, so outlines and background don't shift them. 60
    // is the sum of the values: the sectors expect 0.5, about 0.167 and about 0.333.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(counts[c] / total, fake_.sums[static_cast<size_t>(c)] / 60.0, 0.01) << c;
}

TEST_F(ChartEngine, APieHasOneSectorPerCategory) {
    const std::string svg = PaintToSvg(module_, 13, dir_);
    size_t sectors = 0;
    // Adds one for each colour that occurs at all, so a colour used several times still counts
    // once.
    for (const char* colour : {"fill:steelblue", "fill:darkorange", "fill:forestgreen"}) sectors += svg.find(colour) != std::string::npos;
    EXPECT_EQ(sectors, 3u) << svg;
    EXPECT_EQ(svg.find("East"), std::string::npos);  // pies carry no axis labels
}

}  // namespace
