// The kit's routines lent to other parts of the program: minutes of a
// moment, the table collector of a reference walk, connection entries of a
// combo box, the marks of file-dialog list items, password comparison, the
// line-width samples and the design unlock through the kit.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "app_state.h"
#include "dialog_kit.h"
#include "lent_operations.h"
#include "neighbours.h"
#include "platform/display.h"
#include "platform/win_controls.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "qengine_sql.h"
#include "vlmrexpr.h"

namespace {

// Calls the kit's lent routines one by one and checks their return values and what they leave in
// controls, records and shared state. The fixture gives the tests a popup parent on a headless
// display with a combo box, id 10, and a list box, id 11. Combo entries own allocated blocks,
// which TearDown frees while the combo box still exists. The table collector, the list's property
// and the installed neighbours outlive a single call, so the tests set or restore them themselves.
class LentOperations : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the first window is created, replacing a value from outside, so that the test
        // needs no real display.
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(400, 300));
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 200, 100, parent,
                                reinterpret_cast<HMENU>(10), nullptr, nullptr);
        list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD, 0, 0, 200, 100, parent, reinterpret_cast<HMENU>(11),
                               nullptr, nullptr);
        ASSERT_TRUE(combo && list);
    }
    void TearDown() override {
        // The item data is the only way to the blocks, so they are freed before DestroyWindow
        // takes the entries away.
        for (LRESULT i = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); i < n; ++i)
            ConnComboItemFree(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        DestroyWindow(parent);
        platform::ResetWindowManager();
    }
    HWND parent = nullptr, combo = nullptr, list = nullptr;
};

TEST_F(LentOperations, MinutesDropSecondsAndHundredths) {
    SYSTEMTIME moment{};
    moment.wYear = 2026;
    moment.wMonth = 12;
    moment.wDay = 17;
    moment.wHour = 10;
    moment.wMinute = 30;
    moment.wSecond = 59;
    moment.wMilliseconds = 999;
    const auto day = static_cast<int32_t>(toDate(2026, 12, 17));
    // 10:30 is 10 * 60 + 30 = 630 minutes into the day. The 59.999 seconds are cut off; rounding
    // would give 631.
    EXPECT_EQ(FmtMinutesSerial(moment), day * 1440 + 630);
    moment.wHour = moment.wMinute = moment.wSecond = moment.wMilliseconds = 0;
    EXPECT_EQ(FmtMinutesSerial(moment), day * 1440);
}

TEST_F(LentOperations, TheCollectorNamesOneTableOrNone) {
    struct Case {
        std::vector<uint16_t> tables;
        int32_t want;
    };
    // The collector holds 0 for no reference, the table number while the references agree, and -1
    // once two differ. It stays at -1: in 3, 5, 3 the last reference does not bring the 3 back.
    for (const Case& c : {Case{{3, 3, 3}, 3}, Case{{3, 5}, -1}, Case{{3, 5, 3}, -1}, Case{{}, 0}}) {
        // The collector is shared state reached by reference. Without the reset a case would begin
        // with the table or the -1 of the case before.
        FldRefCollector() = 0;
        for (uint16_t table : c.tables) {
            uint8_t reference[5] = {0x20};
            const uint32_t id = MakeFieldId(table, 2);
            // The field id follows the leading byte, at offset 1 where a 32-bit value is not
            // aligned, so it is copied bytewise.
            std::memcpy(reference + 1, &id, 4);
            EXPECT_EQ(FldRefCollectTable(reference, nullptr), 0);
        }
        EXPECT_EQ(FldRefCollector(), c.want) << c.tables.size() << " references";
    }
}

TEST_F(LentOperations, ConnectionEntriesAreCutAndReused) {
    EngineConnectionRecord connection{};
    const std::string longName(100, 'n');
    std::strcpy(connection.name, longName.c_str());
    connection.typeIndex = 4;
    const int first = ConnComboAddEntry(combo, &connection);
    ASSERT_GE(first, 0);
    char text[200] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(first), reinterpret_cast<LPARAM>(text));
    // The name has 100 characters and the entry keeps the first 80.
    EXPECT_EQ(std::string(text), longName.substr(0, 80));
    const auto* firstItem = reinterpret_cast<ConnComboItem*>(SendMessageA(combo, CB_GETITEMDATA, first, 0));
    ASSERT_NE(firstItem, nullptr);
    // The entry holds the address of the caller's record, not a copy of it.
    EXPECT_EQ(firstItem->connection, &connection);
    // The type index is stored one higher: 4 becomes 5.
    EXPECT_EQ(firstItem->typePlusOne, 5u);
    // Twice: the same item with a new block (the old one freed, which the
    // leak check of the sanitizer build sees).
    EXPECT_EQ(ConnComboAddEntry(combo, &connection), first);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 1);
    // A zeroed record has an empty name; it is refused with -1 and adds no entry.
    EngineConnectionRecord unnamed{};
    EXPECT_EQ(ConnComboAddEntry(combo, &unnamed), -1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 1);
}

TEST_F(LentOperations, ListItemMarksComeFromTheLastCharacter) {
    struct Case {
        std::string text;
        int want;
    };
    // Only the final byte decides: 0xFF gives 2, 0xFE gives 1, and an ordinary last character or
    // an empty text gives 0.
    const Case cases[] = {{"a.dbf\xFF", 2}, {"b.dbf\xFE", 1}, {"c.dbf", 0}, {"", 0}};
    for (const Case& c : cases) {
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
        // The property remembers the item's index. The list is unsorted, so 1 is the text under
        // test, and the entry "first" at 0 shows that the index is honoured.
        SetPropA(list, app::PropName(1), reinterpret_cast<HANDLE>(static_cast<intptr_t>(1)));
        EXPECT_EQ(DlgListItemCheckState(parent, 11), c.want) << c.text.size();
    }
    SetPropA(list, app::PropName(1), reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)));
    EXPECT_EQ(DlgListItemCheckState(parent, 11), 0) << "no remembered item";
    EXPECT_EQ(DlgListItemCheckState(nullptr, 11), 0);
    RemovePropA(list, app::PropName(1));
}

TEST_F(LentOperations, PasswordsMatchOnLengthAndBytes) {
    DocumentRecord doc{};
    doc.passwordLength = 3;
    std::memcpy(doc.password, "abc", 3);
    // The first byte is the length and the characters follow. The longer one begins with the same
    // three letters, so the length alone must reject it.
    const uint8_t same[] = {3, 'a', 'b', 'c'}, longer[] = {4, 'a', 'b', 'c', 0}, other[] = {3, 'a', 'b', 'd'};
    const uint8_t empty[] = {0};
    EXPECT_EQ(DocPasswordMatches(&doc, same), 1);
    EXPECT_EQ(DocPasswordMatches(&doc, longer), 0) << "lengths 3 and 4 never match";
    EXPECT_EQ(DocPasswordMatches(&doc, other), 0);
    EXPECT_EQ(DocPasswordMatches(&doc, empty), 0);
    DocumentRecord none{};
    EXPECT_EQ(DocPasswordMatches(&none, empty), 1) << "two empty passwords";

    // The design unlock asks the kit.
    app::Neighbours saved = app::Neighbour();
    // Installing the kit changes the neighbours for the whole process, so the saved set is put
    // back at the end. The checks between are EXPECT, which do not leave the test early on
    // failure.
    DlgInstallKit();
    EXPECT_TRUE(app::Neighbour().dialogs->PasswordCheckDesign(&doc, same));
    EXPECT_FALSE(app::Neighbour().dialogs->PasswordCheckDesign(&doc, other));
    app::InstallNeighbours(saved);
}

TEST_F(LentOperations, SampleLinesFollowTheWidthTable) {
    EXPECT_EQ(LineWidthPixels(2, 96), 1);
    EXPECT_EQ(LineWidthPixels(6, 96), 16);
    EXPECT_EQ(LineWidthPixels(7, 96), 0);
    MEASUREITEMSTRUCT measure{};
    measure.CtlID = 11;
    // Returns the width and writes the height: 200 and 100 are the size the list box with id 11
    // was created with.
    EXPECT_EQ(LineWidthItemMeasure(parent, &measure), 200);
    EXPECT_EQ(measure.itemHeight, 100u);
}

}  // namespace
