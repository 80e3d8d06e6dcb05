// A worksheet under test: records 0..n-1 of a table source, cells reading
// "field:record", the texts a recording (metafile) context received, and a
// "tvu" grid window under the headless backend.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_state.h"
#include "grid_parts.h"
#include "grid_definition.h"
#include "grid_view.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_gdi.h"
#include "platform/win_metafile.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "screen_units.h"

namespace gridview_test {

using namespace gridview;

// Records 0..n-1 in order.
struct TableSource : grid::GridRecordSource {
    int32_t n = 0;
    bool MoveFirst(grid::GridRow* r) override {
        if (n == 0) return false;
        r->record = 0;
        return true;
    }
    // Counts each MoveNext call, failing ones too, and leaves Skip and the other moves out. Tests
    // set it to 0 before a paint and read it after to see how many records the painters walked.
    int nexts = 0;
    bool MoveNext(grid::GridRow* r) override {
        ++nexts;
        // The check comes before the step, so a failed move leaves the row on the last record:
        // with n = 4 and record 3, 3 + 1 >= 4 returns false and the record stays 3.
        if (static_cast<int32_t>(r->record) + 1 >= n) return false;
        ++r->record;
        return true;
    }
    bool MovePrev(grid::GridRow* r) override {
        if (r->record == 0) return false;
        --r->record;
        return true;
    }
    bool MoveLast(grid::GridRow* r) override {
        if (n == 0) return false;
        r->record = static_cast<uint64_t>(n - 1);
        return true;
    }
    // Moves by up to k records in either direction, stops at the ends, and returns the signed
    // number of steps made. With n = 40, k = 5 from record 38 lands on 39 and returns 1; k = -5
    // from record 2 lands on 0 and returns -2.
    int32_t Skip(grid::GridRow* r, int32_t k) override {
        const int64_t to = std::clamp<int64_t>(static_cast<int64_t>(r->record) + k, 0, n - 1);
        const int32_t done = static_cast<int32_t>(to - static_cast<int64_t>(r->record));
        r->record = static_cast<uint64_t>(to);
        return done;
    }
    int CompareMain(const grid::GridRow& later, const grid::GridRow& earlier) override {
        // The record numbers are unsigned, so they are made signed before subtracting; otherwise 2
        // - 5 would wrap instead of giving -3.
        return static_cast<int>(static_cast<int64_t>(later.record) - static_cast<int64_t>(earlier.record));
    }
    bool IsGroupBoundary(const grid::GridRow&, uint32_t) override { return false; }
    int32_t KnownCount() override { return n; }
};

// Field f of record r reads "f:r"; field 3 holds numbers.
struct TableCells : CellTextSource {
    bool CellText(uint32_t field, const grid::GridRow& record, std::string* text) override {
        *text = std::to_string(field) + ":" + std::to_string(record.record);
        return true;
    }
    bool IsNumberField(uint32_t field) override { return field == 3; }
};

struct TextRecord {
    int x, y;
    std::string text;
    // Keeps the sign it was recorded with, so tests compare its absolute value; 0 when no font was
    // created before the text.
    int fontHeight;  // of the font created last before the text
    RECT clip{};     // the rectangle it is clipped to or drawn over, when it has one
};

// The ExtTextOut records of a memory metafile, in order, at their place in
// the picture (the window origin the records moved taken off).
inline std::vector<TextRecord> TextsOf(HMETAFILE mf) {
    // The first call, without a buffer, only asks for the size; the second fills the vector.
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bytes.size()), bytes.data());
    auto word = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    std::vector<TextRecord> texts;
    int originX = 0, originY = 0, fontHeight = 0;
    // The records start after the metafile's 18-byte header. Each begins with a 32-bit size,
    // counted in 16-bit words, and a 16-bit function number.
    size_t at = 18;
    while (at + 6 <= bytes.size()) {
        const uint32_t size = word(at) | static_cast<uint32_t>(word(at + 2)) << 16;
        const uint16_t function = word(at + 4);
        // The size includes those three words, so a smaller one is malformed, and a size of 0
        // would keep the loop on the same record for ever.
        if (size < 3) break;
        if (function == META_SETWINDOWORG || function == 0x020F) {
            // Metafile parameters are stored last argument first, so y comes before x; the casts
            // bring back negative values.
            const int y = static_cast<int16_t>(word(at + 6)), x = static_cast<int16_t>(word(at + 8));
            originX = function == META_SETWINDOWORG ? x : originX + x;  // 0x020F offsets it
            originY = function == META_SETWINDOWORG ? y : originY + y;
        }
        if (function == META_CREATEFONTINDIRECT) fontHeight = static_cast<int16_t>(word(at + 6));
        if (function == META_EXTTEXTOUT) {
            const size_t p = at + 6;
            const int y = static_cast<int16_t>(word(p)), x = static_cast<int16_t>(word(p + 2));
            const uint16_t count = word(p + 4), options = word(p + 6);
            // The four-word rectangle is present only with one of these options, so the characters
            // begin 8 or 16 bytes after the parameters do.
            const size_t text = p + 8 + ((options & (ETO_CLIPPED | ETO_OPAQUE)) ? 8 : 0);
            RECT clip{};
            if (options & (ETO_CLIPPED | ETO_OPAQUE))
                clip = RECT{static_cast<int16_t>(word(p + 8)) - originX, static_cast<int16_t>(word(p + 10)) - originY,
                            static_cast<int16_t>(word(p + 12)) - originX, static_cast<int16_t>(word(p + 14)) - originY};
            // A record without characters, such as one that only fills its rectangle, is not
            // listed. The string is built from its count because no NUL ends it.
            if (count)
                texts.push_back({x - originX, y - originY, std::string(reinterpret_cast<const char*>(&bytes[text]), count),
                                 fontHeight, clip});
        }
        at += size * 2;
    }
    return texts;
}

// Makes one column for each width, in twips: {1500, 900} gives field 1 titled "F1" and field 2
// titled "F2", 100 and 60 pixels wide at the fixture's 15 twips per pixel.
inline std::unique_ptr<grid::GridSpec> Worksheet(TableSource* source, std::vector<uint32_t> widths) {
    std::vector<std::pair<uint32_t, std::string>> columns;
    for (size_t i = 0; i < widths.size(); ++i) columns.emplace_back(static_cast<uint32_t>(i + 1), "F" + std::to_string(i + 1));
    grid::ColumnMeasure measure;
    auto definition = std::make_unique<grid::GridSpec>(columns, measure, source);
    auto* list = static_cast<grid::GridListPart*>(definition->first);
    size_t i = 0;
    // Pairs items with widths by position without a bounds check, so the list must hold no more
    // items than there are widths.
    for (grid::GridItem* item : list->items) item->SetExtent(widths[i++]);
    return definition;
}

// Replaces program-wide state (display backend, twips per pixel, resources) for one test and
// restores the last two afterwards. A derived fixture must call this SetUp first and this TearDown
// last.
class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        savedTwips_ = app::ScreenTwipsPerPixel();
        // Tests count on this scale in their arithmetic, where a 1500-twip column covers 100
        // pixels.
        app::ScreenTwipsPerPixel() = 15;
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "GridViewTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "GridViewTestParent", "grid", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 500,
                                 nullptr, nullptr, nullptr, nullptr);
        source.n = 40;
        // The grids read their preferences by names in the language bundle.
        savedResources_ = app::App().resources;
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        // TearDown runs even when SetUp's assertion has failed, so the bundle may be null here.
        if (app::App().resources) FreeLibrary(app::App().resources);
        app::App().resources = savedResources_;
        // A test's clock may refer to that test's local variables, so it must not outlive the
        // test.
        platform::SetMessageClock(nullptr);
        platform::ResetWindowManager();
        app::ScreenTwipsPerPixel() = savedTwips_;
    }
    // A grid window of the given client size showing `definition`.
    GridView* Host(const grid::GridSpec& definition, int width = 400, int height = 300) {
        GridView* view = GridHostCreate(parent, definition);
        if (!view) return nullptr;
        // Holds only the latest grid window; a test that hosts several in turn destroys each
        // before hosting the next.
        window = view->HostWindow();
        SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
        ShowWindow(window, SW_SHOW);
        platform::PumpPendingMessages();
        return view;
    }
    static RECT R(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

    HWND parent = nullptr, window = nullptr;
    TableSource source;
    int savedTwips_ = 15;
    HINSTANCE savedResources_ = nullptr;
};

}  // namespace gridview_test
