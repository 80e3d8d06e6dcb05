// A long field value printed over two pages: the first page takes the whole
// lines that fit below the value box's top, the next page's body the rest,
// nothing lost or repeated, nothing in the footer and header between.
#include "fields_fixture.h"

#include "fields/field_paint.h"
#include "fields/print_continued.h"
#include "pane/draw_state.h"
#include "pane/shared_drawing.h"
#include "pane/view_paint.h"

namespace fieldtest {
namespace {

constexpr int kWidth = 320, kHeight = 420;

class PrintContinuedTest : public FieldsTest {
protected:
    void SetUp() override {
        FieldsTest::SetUp();
        if (HasFatalFailure()) return;
        // Pages of 200 pixels: header 20, body 160, footer 20.
        LayoutRecord* l = Layout();
        l->page = LRect{0, 0, Px(300), Px(200)};
        l->areas[0] = LRect{0, 0, Px(300), Px(20)};
        l->areas[1] = LRect{0, Px(180), Px(300), Px(200)};
        for (int i = 0; i < 10; ++i) text_ += "row 0" + std::to_string(i) + (i < 9 ? "\n" : "");
        records_.values[kNotes] = text_;
        slot_ = Slot(AddField(kNotes, Px(20), Px(120), 0));
        ASSERT_NE(slot_, nullptr);
        slot_->flags32 |= kFld32PrintContinues;
        slot_->style.fillColour = kColourNone;
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
        ReleaseDC(nullptr, screen);
        SelectObject(dc_, bitmap_);
    }
    void TearDown() override {
        app::CurrentView().drawDC = nullptr;
        if (dc_) DeleteDC(dc_);
        if (bitmap_) DeleteObject(bitmap_);
        FieldsTest::TearDown();
    }
    // Prints the object on white paper in twips (15 to a pixel).
    void Print() {
        SetMapMode(dc_, MM_TEXT);
        const RECT all{0, 0, kWidth, kHeight};
        FillRect(dc_, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        MapTwips();
        app::CurrentView().drawDC = dc_;
        PaintFrame frame;
        frame.record = &row_;
        frame.panel = Layout()->root;
        ObjSend(slot_, OM_PAINT, 0x30, reinterpret_cast<LPARAM>(&frame));
        SetMapMode(dc_, MM_TEXT);
    }
    void MapTwips() {
        SetMapMode(dc_, MM_ANISOTROPIC);
        SetWindowExtEx(dc_, 1440, 1440, nullptr);
        SetViewportExtEx(dc_, 96, 96, nullptr);
    }
    // Runs of pixel rows with ink between y0 and y1 (one per text line).
    int InkRuns(int y0, int y1) {
        int runs = 0;
        bool inRun = false;
        for (int y = y0; y < y1; ++y) {
            bool ink = false;
            for (int x = 0; x < kWidth && !ink; ++x) ink = GetPixel(dc_, x, y) != 0xFFFFFF;
            if (ink && !inRun) ++runs;
            inRun = ink;
        }
        return runs;
    }

    std::string text_;
    ObjSlot* slot_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
};

TEST_F(PrintContinuedTest, PageBandsComeFromTheAreasOrTheFramesPage) {
    const FldPageBands first = FldPrintPageBands(Layout(), nullptr, Px(120));
    EXPECT_EQ(first.top, Px(20));
    EXPECT_EQ(first.bottom, Px(180));
    EXPECT_EQ(first.step, Px(200));
    const FldPageBands third = FldPrintPageBands(Layout(), nullptr, Px(450));
    EXPECT_EQ(third.top, Px(420)) << "a row on the third page";
    EXPECT_EQ(third.bottom, Px(580));
    PaintFrame page;
    page.partCode = kPartPage;
    page.rect = LRect{0, Px(30), Px(300), Px(170)};
    const FldPageBands given = FldPrintPageBands(Layout(), &page, Px(120));
    EXPECT_EQ(given.top, Px(30));
    EXPECT_EQ(given.bottom, Px(170));
}

TEST_F(PrintContinuedTest, ALongValueContinuesOnTheNextPageWhereTheFirstEnds) {
    // The parts as the paint lays them out, in the printer DC's units.
    MapTwips();
    app::CurrentView().drawDC = dc_;
    DrawSelectObjectPens(StyleOfSlot(slot_), 1);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    const int32_t line = tm.tmHeight;   // twips
    ASSERT_GT(line, 0);
    const RECT box{20 * 15, 120 * 15, 200 * 15, 140 * 15};
    const FldPageBands bands{20 * 15, 180 * 15, 200 * 15};
    const auto parts = FldPrintParts(dc_, text_.c_str(), box, bands, line, 16 * 20, kTextLeft, false);
    DrawResetGdiCache();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].first, 0u);
    EXPECT_EQ(parts[0].top, box.top);
    EXPECT_EQ(parts[0].lines, (bands.bottom - box.top) / line) << "the whole lines left on the first page";
    EXPECT_LE(parts[0].top + parts[0].lines * line, bands.bottom);
    EXPECT_EQ(parts[1].first, parts[0].end) << "the second part starts where the first stopped";
    EXPECT_EQ(parts[1].top, bands.top + bands.step) << "at the top of the next page's body";
    EXPECT_EQ(parts[1].end, text_.size());
    EXPECT_EQ(parts[0].lines + parts[1].lines, 10);
    const std::string head = text_.substr(0, parts[0].end), tail = text_.substr(parts[1].first);
    const int split = parts[0].lines;
    EXPECT_EQ(head.substr(head.size() - 7), "row " + std::string(split - 1 < 10 ? "0" : "") + std::to_string(split - 1) + "\n");
    EXPECT_EQ(tail.substr(0, 6), "row " + std::string(split < 10 ? "0" : "") + std::to_string(split));

    // Printed: one ink run per line on each page, none in the footer and
    // header between them.
    Print();
    EXPECT_EQ(InkRuns(120, 180), parts[0].lines);
    EXPECT_EQ(InkRuns(180, 220), 0) << "footer and next header stay empty";
    EXPECT_EQ(InkRuns(220, kHeight), parts[1].lines);

    // The printed extent reaches down to the last line on the second page.
    LRect extent{};
    ASSERT_EQ(ObjSend(slot_, kFldMsgPrintedExtent, 0, reinterpret_cast<LPARAM>(&extent)), 1);
    EXPECT_EQ(extent.top, Px(120));
    EXPECT_GE(extent.bottom, Px(220));
}

TEST_F(PrintContinuedTest, WithoutTheContinueBitOnlyTheBoxIsPrinted) {
    slot_->flags32 &= ~kFld32PrintContinues;
    Print();
    EXPECT_GT(InkRuns(120, 180), 0);
    EXPECT_EQ(InkRuns(180, kHeight), 0) << "nothing on the next page";
}

// Ink in one column of pixels between two rows.
int ColumnInk(HDC dc, int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += GetPixel(dc, x, y) != 0xFFFFFF;
    return n;
}

TEST_F(PrintContinuedTest, AFramedValueIsFramedDownToItsPrintedEnd) {
    // A black frame three pixels wide round the value box.
    slot_->flags |= 0xF;
    slot_->style.lineColour = 0;
    slot_->style.lineWidth = 3 * 15 * 16;
    slot_->style.lineKind = 0;
    LRect box{}, framed{};
    ObjSend(slot_, OM_GETRECT, 2, reinterpret_cast<LPARAM>(&box));
    ObjSend(slot_, OM_GETRECT, 0x20, reinterpret_cast<LPARAM>(&framed));
    const int left = ToPx(framed.left) + 1, boxBottom = ToPx(box.bottom);
    ASSERT_LT(boxBottom + 4, 176);
    Print();
    EXPECT_GT(ColumnInk(dc_, left, boxBottom + 4, 176), 150 - boxBottom) << "the left side goes on down the page";
    EXPECT_EQ(ColumnInk(dc_, left, 181, 219), 0) << "not into the footer and the next header";
    // Neither continuing nor sizing: the frame keeps the box.
    slot_->flags32 &= ~kFld32PrintContinues;
    Print();
    EXPECT_EQ(ColumnInk(dc_, left, boxBottom + 4, 176), 0);
}

TEST_F(PrintContinuedTest, ABandTooSmallForALineEndsTheParts) {
    MapTwips();
    app::CurrentView().drawDC = dc_;
    DrawSelectObjectPens(StyleOfSlot(slot_), 1);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    const RECT box{0, 0, 3000, 300};
    // Bands lower than one line: nothing is placed, and the walk ends.
    const auto none = FldPrintParts(dc_, text_.c_str(), box, FldPageBands{0, tm.tmHeight - 1, 3000}, tm.tmHeight,
                                    1, kTextLeft, false);
    EXPECT_TRUE(none.empty());
    // Less than the minimum band left below the box: the text starts on the
    // next page.
    const auto moved = FldPrintParts(dc_, "one\ntwo", RECT{0, 2900, 3000, 3000}, FldPageBands{0, 3000, 4000},
                                     tm.tmHeight, 320, kTextLeft, false);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].top, 4000);
    EXPECT_EQ(moved[0].lines, 2);
    DrawResetGdiCache();
}

}  // namespace
}  // namespace fieldtest
