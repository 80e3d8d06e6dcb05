// Grid columns and headings presented as design objects: which object each
// item becomes, in which format and with which list settings, and what an
// edited object hands back to its column.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "field_column.h"
#include "fields/field_object_data.h"
#include "fields/field_objects.h"
#include "grid_items.h"
#include "grid_parts.h"
#include "app_state.h"
#include "item_objects.h"
#include "objects/obj_slots.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_memory.h"
#include "shapes/install.h"
#include "view_context.h"

using namespace gridtable;

namespace {

// Field 1 number, 2 text, 3 memo, 4 picture.
int FieldType(uint32_t id) {
    switch (id) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 4;
        case 4: return 6;
        default: return -1;
    }
}

class ItemObjects : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        saved_ = app::App().resources;
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        grid::FieldServices().fieldType = FieldType;
        views::InstallFieldObjects();
        views::InstallShapeObjects();
        views::ObjRegisterProc(views::kObjColumnField, objects::FieldColumnObjProc);
    }
    void TearDown() override {
        ReleaseItemObject();
        views::ObjRegisterProc(views::kObjColumnField, nullptr);
        grid::FieldServices() = grid::GridFieldServices();
        app::CurrentView() = app::CurrentViewContext{};
        FreeLibrary(app::App().resources);
        app::App().resources = saved_;
    }
    grid::FieldColumnItem* Column(uint32_t field, const char* title) {
        auto* item = new grid::FieldColumnItem(field, title, 1000);
        part.AddTail(item);
        return item;
    }
    grid::GridListPart part;
    HMODULE saved_ = nullptr;
};

TEST_F(ItemObjects, EachItemBecomesTheObjectOfItsKind) {
    grid::FieldColumnItem* number = Column(1, "Amount");
    grid::FieldColumnItem* text = Column(2, "Name");
    grid::FieldColumnItem* memo = Column(3, "Notes");
    grid::FieldColumnItem* picture = Column(4, "Photo");
    part.bodyFormat.lineColour = 0x00FF00;  // lines drawn: sides 0xC, less the outer ones
    struct Case {
        grid::FieldColumnItem* item;
        bool heading;
        uint16_t type;     // the object type the slot's procedure is that of
        uint16_t answers;  // what it answers OM_GETTYPE (0: a type without a procedure of its own yet)
        uint16_t flags;
    };
    // A new column carries item flags 0x6000: the combo list (0x300).
    const Case cases[] = {
        {number, true, views::kObjText, views::kObjText, 0xFFFF},
        {number, false, views::kObjColumnField, views::kObjField, 0x0300 | 0x8},  // first column: no side 0x4
        {text, false, views::kObjColumnField, views::kObjField, 0x0300 | 0xC},
        {memo, false, views::kObjColumnField, views::kObjField, kColumnObjectMemoFlags | 0x0300 | 0xC},
        {picture, false, views::kObjPictPlus, 0, kColumnObjectPictureFlags | 0x4},  // last: no side 0x8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(**c.item->GetTitle() + (c.heading ? " heading" : " body"));
        views::ObjSlot* object = ItemAsObject(*c.item, part, 3200, c.heading);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object, &GridItemObjectSlot());
        views::ObjSlot probe;
        views::ObjGetProc(c.type, &probe);
        EXPECT_EQ(object->proc, probe.proc);
        if (c.answers) {
            EXPECT_EQ(views::ObjSend(object, views::OM_GETTYPE), c.answers);
        }
        EXPECT_EQ(object->rect.right, 1000 * 16);
        EXPECT_EQ(object->rect.bottom, 3200);
        if (c.flags != 0xFFFF) {
            EXPECT_EQ(object->flags, c.flags);
        }
        const grid::CellFormat& format = c.heading ? part.headingFormat : part.bodyFormat;
        EXPECT_EQ(object->style.fillColour, format.fillColour);
        EXPECT_EQ(object->style.lineColour, format.lineColour);
        EXPECT_EQ(object->font.height, format.fontHeight);
    }
}

TEST_F(ItemObjects, NumbersShowRightAlignedUnlessTheFormatChose) {
    grid::FieldColumnItem* number = Column(1, "Amount");
    views::ObjSlot* object = ItemAsObject(*number, part, 0, false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->rect.bottom, 5000);
    EXPECT_EQ(object->font.style & views::kFontAlignMask, views::kFontRightAligned);
    number->bodyFormat = std::make_unique<grid::CellFormat>();
    number->bodyFormat->fontStyle = 0x20;  // centred, chosen
    number->bodyFormat->flags |= grid::kFormatAlignmentSet;
    object = ItemAsObject(*number, part, 0, false);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->font.style & views::kFontAlignMask, 0x20);
}

TEST_F(ItemObjects, NothingForABodyWithoutField) {
    grid::FieldColumnItem* unbound = Column(grid::kNoField, "Formula");
    EXPECT_EQ(ItemAsObject(*unbound, part, 0, false), nullptr);
    EXPECT_NE(ItemAsObject(*unbound, part, 0, true), nullptr);  // its heading still shows
    grid::GridItem row;
    EXPECT_EQ(ItemAsObject(row, part, 0, true), nullptr);
}

TEST_F(ItemObjects, ListSettingsTravelBothWays) {
    grid::FieldColumnItem* column = Column(2, "Name");
    auto settings = std::make_unique<grid::FieldEditSettings>();
    settings->flags = 0x4;
    settings->ids = {11, 12, 13, 14};
    settings->listBlock = std::vector<uint8_t>{2, 0, 0, 0, 'a', 0, 'b', 0};
    column->editSettings = std::move(settings);

    views::ObjSlot* object = ItemAsObject(*column, part, 0, false);
    ASSERT_NE(object, nullptr);
    views::FldObjData* data = views::FldData(object);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(object->flags32 & views::kFld32DropButton);
    EXPECT_EQ(data->lookup[0], 11u);
    EXPECT_EQ(data->lookup[3], 14u);
    ASSERT_NE(data->valueList, nullptr);
    ASSERT_EQ(GlobalSize(data->valueList), 8u);

    // The user makes it a drop-down list without entry and names another
    // list; the column takes that back.
    object->flags = static_cast<uint16_t>((object->flags & ~views::kFldListMask) | views::kFldListDropDown |
                                          views::kFldNoEntry);
    object->flags32 &= ~views::kFld32DropButton;
    data->lookup[0] = 21;
    ItemFromObject(*column, object, false);
    EXPECT_EQ(column->flags & 0x7000, grid::kItemSummaryValue | grid::kItemTotal);
    ASSERT_NE(column->editSettings, nullptr);
    EXPECT_EQ(column->editSettings->flags, 0x100u);
    EXPECT_EQ(column->editSettings->ids[0], 21u);
    EXPECT_EQ(column->editSettings->ids[1], 12u);
    ASSERT_TRUE(column->editSettings->listBlock);
    EXPECT_EQ(*column->editSettings->listBlock, (std::vector<uint8_t>{2, 0, 0, 0, 'a', 0, 'b', 0}));

    // Kept settings stay as they are; only the presentation bits follow.
    object->flags = static_cast<uint16_t>(object->flags | views::kFldListCombo);
    data->lookup[0] = 31;
    ItemFromObject(*column, object, true);
    EXPECT_EQ(column->flags & 0x7000, grid::kItemSummaryValue | grid::kItemOption2 | grid::kItemTotal);
    EXPECT_EQ(column->editSettings->ids[0], 21u);
}

TEST_F(ItemObjects, ANewObjectDestroysTheOneLeftInTheSlot) {
    grid::FieldColumnItem* column = Column(2, "Name");
    column->editSettings = std::make_unique<grid::FieldEditSettings>();
    column->editSettings->listBlock = std::vector<uint8_t>(16, 1);
    // Three objects in a row, the caller destroying none: the sanitizer
    // build sees a leak if one stayed behind.
    for (int i = 0; i < 3; ++i) ASSERT_NE(ItemAsObject(*column, part, 0, false), nullptr);
    views::ObjSend(&GridItemObjectSlot(), views::OM_DESTROY);  // a caller done with it
    EXPECT_EQ(GridItemObjectSlot().typeData, nullptr);
    ASSERT_NE(ItemAsObject(*column, part, 0, false), nullptr);
}

}  // namespace
