// The tables of the language bundle read through their resource classes:
// the cursors over the program's own tables, and damaged tables that must
// read as ended, never past their bytes.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "locale_settings.h"
#include "platform/testing/test_paths.h"
#include "resource_tables.h"

namespace {

using app::AAssistantRes;
using app::AEnvelopeDescriptionRes;
using app::AMailAssistantRes;
using app::ASmartButtBarRes;

// Resource id of the toolbar layout whose exact entries the cursor test below expects; changing
// that table in the bundle means changing those numbers.
constexpr int kBrowseLayout = 26980;

class ResourceTables : public CoreTest {};

TEST_F(ResourceTables, ToolBarLayoutCursorStopsAtBothEnds) {
    ASmartButtBarRes layout(kBrowseLayout);
    EXPECT_TRUE(layout.HasEndEntry());
    EXPECT_EQ(layout.EntryCount(), 9);
    EXPECT_EQ(layout.ButtonCount(), 5);
    EXPECT_EQ(layout.Command(), 4321);
    // Steps are relative to the current entry, so this goes from the first entry to the third.
    layout.StepForward(2);
    EXPECT_EQ(layout.Command(), 4401);
    EXPECT_EQ(layout.Kind(), 0);
    EXPECT_EQ(layout.HasImage(), 1);
    // A step that is too long stops on the end entry, whose command is -1. One step back from
    // there must therefore land on the last real entry.
    layout.StepForward(100);
    EXPECT_TRUE(layout.IsEnd());
    EXPECT_EQ(layout.Command(), -1);
    layout.StepBack(1);
    EXPECT_EQ(layout.Kind(), 4) << "the find combo's slot";
    layout.StepBack(100);
    EXPECT_EQ(layout.Command(), 4321);
    // Moves off the first entry, as Rewind would otherwise have nothing to undo.
    layout.StepForward(1);
    layout.Rewind();
    EXPECT_EQ(layout.Command(), 4321);
}

TEST_F(ResourceTables, MissingResourceThrowsTheResourceException) {
    // The exception is thrown as a pointer, so a handler has to catch the pointer type to match
    // it.
    EXPECT_THROW(ASmartButtBarRes(4242), app::AResourceException*);
}

TEST_F(ResourceTables, EnvelopeTemplatesWalkToTheirEndRecord) {
    AAssistantRes templates;
    ASSERT_FALSE(templates.IsEnd());
    EXPECT_EQ(templates.GetName(), "With return address");
    EXPECT_EQ(templates.GetFlag3(), 1);
    EXPECT_EQ(templates.GetArrangementCode(), 0);
    EXPECT_EQ(templates.GetScreenFitFlag(), 0);
    const RECT r = templates.GetRect();
    // The rectangle is in thousandths of an inch: 9500 by 4125 is 9 1/2 by 4 1/8 inches, the same
    // as the #10 row in the envelope size test.
    EXPECT_EQ(r.right, 9500);
    EXPECT_EQ(r.bottom, 4125);
    ASSERT_EQ(templates.EntryCount(), 4);
    app::TemplateEntry e{};
    // Entries count from 0, so 3 is the last of four, and asking for 4 returns false.
    ASSERT_TRUE(templates.GetEntry(3, e));
    EXPECT_EQ(e.partCode, 15);
    EXPECT_EQ(e.rect.left, 3750);
    EXPECT_EQ(e.rect.bottom, 3500);
    EXPECT_FALSE(templates.GetEntry(4, e));

    templates.SeekRecord(1);
    EXPECT_EQ(templates.GetName(), "Without return address");
    EXPECT_EQ(templates.GetFlag3(), 0);
    EXPECT_EQ(templates.EntryCount(), 3);
    // The move is relative and larger than what is left of the table, so it ends on the end
    // record, where the name reads as empty.
    templates.SeekRecord(5);
    EXPECT_TRUE(templates.IsEnd());
    EXPECT_EQ(templates.GetName(), "");
    templates.Rewind();
    EXPECT_EQ(templates.GetName(), "With return address");
}

TEST_F(ResourceTables, EnvelopeSizesGiveSidesInTheirUnitsAndTheUsersUnitForCustom) {
    AEnvelopeDescriptionRes sizes;
    struct Row {
        const char* name;
        uint16_t unit;
        int32_t a, b;
        uint16_t code;
    };
    // Amounts are whole numbers in the unit of the row. With unit 5, 4 1/8 inches become 4125;
    // with unit 2, 110 mm become 1100.
    const Row rows[] = {{"Envelope #10 (4 1/8 x 9 1/2 in)", 5, 4125, 9500, 20},
                        {"Envelope #9 (3 7/8 x 8 7/8 in)", 5, 3875, 8875, 19},
                        {"Monarch (3 7/8 x 7 1/2 in)", 5, 3875, 7500, 37},
                        {"Envelope DL (110 x 220 mm)", 2, 1100, 2200, 27},
                        {"Envelope C5 (162 x 229 mm)", 2, 1620, 2290, 28},
                        {"Envelope C6 (114 x 162 mm)", 2, 1140, 1620, 31}};
    for (const Row& row : rows) {
        ASSERT_FALSE(sizes.IsEnd()) << row.name;
        EXPECT_EQ(sizes.GetName(), row.name);
        EXPECT_EQ(sizes.GetSideA().unit, row.unit) << row.name;
        EXPECT_EQ(sizes.GetSideA().amount, row.a) << row.name;
        EXPECT_EQ(sizes.GetSideB().amount, row.b) << row.name;
        EXPECT_EQ(sizes.GetSizeCode(), row.code) << row.name;
        // Moves on by one record each time, so after the six rows the cursor stands on the
        // seventh, the custom size.
        sizes.SeekRecord(1);
    }
    EXPECT_EQ(sizes.GetSizeCode(), AEnvelopeDescriptionRes::kCustomSize);
    // The object already exists when the setting changes, so the unit of the custom size is looked
    // up at each call and not fixed at construction.
    app::Locale().measurement = 1;
    EXPECT_EQ(sizes.GetSideA().unit, 5) << "U.S. system: thousandths of an inch";
    app::Locale().measurement = 0;
    EXPECT_EQ(sizes.GetSideB().unit, 2) << "metric: hundredths of a centimetre";
    sizes.SeekRecord(3);
    EXPECT_TRUE(sizes.IsEnd());
    EXPECT_EQ(sizes.GetSizeCode(), 0);
    EXPECT_EQ(sizes.GetName(), "");
}

TEST_F(ResourceTables, AddressLayoutsGiveItemsTextsAndTheFilledSlotWalk) {
    AMailAssistantRes layouts;
    ASSERT_EQ(layouts.GetName(), "Name, street, town");
    ASSERT_EQ(layouts.ItemCount(), 5u);
    EXPECT_EQ(layouts.ItemSlot(1), 1);
    EXPECT_EQ(layouts.ItemLine(3), 2);
    EXPECT_EQ(layouts.ItemPrefix(1), " ");
    EXPECT_EQ(layouts.ItemSuffix(1), "") << "no suffix flag";
    EXPECT_EQ(layouts.ItemSuffix(3), ",");
    EXPECT_EQ(layouts.ItemPrefix(3), "");
    EXPECT_EQ(layouts.ItemRect(4).left, 640);
    EXPECT_EQ(layouts.ItemSlot(5), -1);

    int item = -1;
    EXPECT_EQ(layouts.NextFilledSlot(&item), 0u) << "no slot filled";
    // Item 1 holds slot 1 in this layout, as checked above.
    layouts.SetItemField(1, 0x00010002);
    layouts.SetItemField(3, 0x00010005);
    EXPECT_EQ(layouts.FilledCount(), 2);
    EXPECT_EQ(layouts.NextFilledSlot(&item), 0x00010002u);
    EXPECT_EQ(item, 1);
    // The walk carries on behind the item it returned last, so it goes from item 1 past the empty
    // item 2 to item 3.
    EXPECT_EQ(layouts.NextFilledSlot(&item), 0x00010005u);
    EXPECT_EQ(item, 3);
    EXPECT_EQ(layouts.NextFilledSlot(&item), 0x00010002u) << "wraps round";
    // After wrapping round, the walk stands on item 1 and would give item 3 next. Getting item 1
    // again proves that the reset took effect.
    layouts.ResetCursor();
    layouts.NextFilledSlot(&item);
    EXPECT_EQ(item, 1);

    // Three slots are now filled. Fields belong to slots and outlive the change of layout, but the
    // count covers only slots that the current layout contains, so it drops to 1.
    layouts.SetItemField(2, 7);
    layouts.Advance(1);
    EXPECT_EQ(layouts.GetName(), "Company and name");
    EXPECT_EQ(layouts.ItemPrefix(1), "Attn: ");
    EXPECT_EQ(layouts.ItemField(2), 7u) << "slot 2 keeps its field";
    EXPECT_EQ(layouts.FilledCount(), 1) << "slots 1 and 3 are not in this layout";
    layouts.Advance(9);
    EXPECT_TRUE(layouts.IsEnd());
    EXPECT_EQ(layouts.ItemCount(), 0u);
    EXPECT_EQ(layouts.NextFilledSlot(&item), 0u);
}

// A bundle whose tables each run out before their end mark.
class DamagedTables : public CoreTest {
protected:
    // The damaged bundle takes the place of the program's own in the application state, because
    // the resource classes are given no module. The original handle is kept for TearDown.
    void SetUp() override {
        CoreTest::SetUp();
        damaged_ = platform::LoadLanguageBundle(test_paths::Path("RESTABLES_DIR").c_str(), "RESTABLES", "EN");
        ASSERT_NE(damaged_, nullptr);
        program_ = app::App().resources;
        app::App().resources = damaged_;
    }
    void TearDown() override {
        // The program's bundle goes back before the damaged one is freed, so the application state
        // never holds a freed module and the base TearDown runs with the right one.
        app::App().resources = program_;
        FreeLibrary(damaged_);
        CoreTest::TearDown();
    }
    HMODULE damaged_ = nullptr, program_ = nullptr;
};

TEST_F(DamagedTables, ReadAsEndedInsideTheirBytes) {
    ASmartButtBarRes layout(27000);
    EXPECT_FALSE(layout.HasEndEntry());
    EXPECT_EQ(layout.EntryCount(), 2);
    layout.StepForward(5);
    EXPECT_TRUE(layout.IsEnd());
    // This table has no end entry to read -1 from, so the command past its bytes is 0.
    EXPECT_EQ(layout.Command(), 0) << "nothing read past the bytes";

    AAssistantRes templates;
    EXPECT_TRUE(templates.IsEnd());
    EXPECT_EQ(templates.EntryCount(), 0);

    AEnvelopeDescriptionRes sizes;
    // The first record is complete and stays readable. The cursor counts as ended only when it
    // moves to the one that is cut short.
    EXPECT_EQ(sizes.GetName(), "Whole");
    sizes.SeekRecord(1);
    EXPECT_TRUE(sizes.IsEnd());
    EXPECT_EQ(sizes.GetName(), "");

    AMailAssistantRes layouts;
    // Here even the first record is incomplete, so the cursor is at its end from the start and the
    // getters give empty values.
    EXPECT_TRUE(layouts.IsEnd());
    EXPECT_EQ(layouts.ItemCount(), 0u);
    EXPECT_EQ(layouts.ItemPrefix(0), "");
}

}  // namespace
