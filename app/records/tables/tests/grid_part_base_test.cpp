// The grid part accessors: lengths on whole pixels outside preview, cut in
// grid layouts, and the blocks and rows a part reaches.
#include <gtest/gtest.h>

#include <cstdint>

#include "grid_part_base.h"
#include "neighbours.h"
#include "screen_units.h"
#include "view_context.h"
#include "view_modes.h"

namespace {

struct FakeViews : app::ViewsServices {
    uint32_t mode = 0;
    const app::ObjSlotData* keeper = nullptr;
    app::RecPosBufferData* kept = nullptr;
    uint32_t ViewModeWord(const void*) override { return mode; }
    app::RecPosBufferData* ObjKeptRow(const app::ObjSlotData* object) override {
        return object == keeper ? kept : nullptr;
    }
};

class GridPart : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = app::Neighbour();
        app::Neighbours n = saved_;
        n.views = &views_;
        app::InstallNeighbours(n);
        savedContext_ = app::CurrentView();
        savedTwips_ = app::ScreenTwipsPerPixel();
        app::CurrentView().view = &viewStandIn_;
    }
    void TearDown() override {
        app::ScreenTwipsPerPixel() = savedTwips_;
        app::CurrentView() = savedContext_;
        app::InstallNeighbours(saved_);
    }
    FakeViews views_;

private:
    app::Neighbours saved_;
    app::CurrentViewContext savedContext_;
    int savedTwips_ = 15;
    int viewStandIn_ = 0;
};

TEST_F(GridPart, LengthFollowsPixelsPreviewAndGridLayout) {
    struct Case {
        int twipsPerPixel;
        uint32_t length;
        uint32_t mode;
        uint32_t expected;
    } cases[] = {
        {10, 14, 0, 10},                                     // 1.4 pixels -> 1 pixel
        {10, 15, 0, 20},                                     // 1.5 pixels -> 2 pixels
        {15, 22, 0, 15},                                     // just under half a pixel over
        {15, 23, 0, 30},                                     // just over half a pixel over
        {15, 22, app::kModePreview, 22},                     // preview: as stored
        {15, 20000, app::kModeGrid, 15000},                  // grid layout: at most 15000
        {15, 20000, app::kModeGrid | app::kModePreview, 15000},
        {15, 20000, 0, 19995},                               // no cut outside grid layouts
        {15, 0, 0, 0},
    };
    for (const Case& c : cases) {
        app::ScreenTwipsPerPixel() = c.twipsPerPixel;
        views_.mode = c.mode;
        GridPartBase part;
        part.lengthTwips = c.length;
        EXPECT_EQ(part.GridPartPixelLength(), c.expected)
            << c.length << " twips at " << c.twipsPerPixel << " per pixel, mode " << c.mode;
    }
}

TEST_F(GridPart, BlocksKindAndRow) {
    uint8_t parent[16] = {};
    int attached = 0, objectStandIn = 0, rowStandIn = 0;
    GridPartBase part;
    part.kind = 0x1234;
    EXPECT_EQ(part.GridPartKindWord(99), 0x1234);
    // Without a block of its own the part answers the one inside its parent.
    EXPECT_EQ(part.GridPartBlockOrParent(parent, 0), parent + 4);
    EXPECT_EQ(part.GridPartBlockOrParent(nullptr, 0), nullptr);
    part.block = &attached;
    EXPECT_EQ(part.GridPartBlock(), &attached);
    EXPECT_EQ(part.GridPartBlockOrParent(parent, 0), &attached);

    EXPECT_EQ(part.GridPartRecordPos(), nullptr);
    auto* object = reinterpret_cast<app::ObjSlotData*>(&objectStandIn);
    views_.keeper = object;
    views_.kept = reinterpret_cast<app::RecPosBufferData*>(&rowStandIn);
    part.owner = object;
    EXPECT_EQ(part.GridPartRecordPos(), views_.kept);
}

}  // namespace
