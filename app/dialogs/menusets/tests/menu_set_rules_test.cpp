// The custom menu editor's and the menu sets dialog's rules, with the
// program's language bundle for the kind and command tables and the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "menu_set_rules.h"
#include "message_box.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"

namespace {

// Loads the language bundle into the global application state for the tests that need its tables
// and texts. The tests declared with plain TEST use only values they build themselves and run
// without it.
class MenuSetRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        // Without the bundle the test body is skipped, so a wrong way of starting the tests shows
        // as this one message.
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        // The handle is freed first, since the reset on the next line forgets it.
        FreeLibrary(app::App().resources);
        // The state is global to the process; a fresh AppState keeps this test's handle from
        // reaching the next one.
        app::App() = app::AppState{};
    }
};

// A list of plain items named a, b, c, ... for the row moves.
std::unique_ptr<app::AMenuList> Letters(int n) {
    auto list = std::make_unique<app::AMenuList>();
    // Every item has the same value, 1000, so only the letters tell the rows apart. The list takes
    // the new items.
    for (int i = 0; i < n; ++i) list->AddTail(new app::AMenuCommand(std::string(1, static_cast<char>('a' + i)), 1000));
    return list;
}

std::string Names(const app::AMenuList& list) {
    // The names are joined without a separator, which turns a row order into one short word such
    // as "adbce".
    std::string names;
    for (int i = 0; i < list.Count(); ++i) names += list.At(i)->Name();
    return names;
}

// A status of -1 does not empty the result: the three inputs broken off after their first entry
// still give 858. Bytes behind the end entry are ignored, while input with no end entry at all,
// even an empty one, is an error.
TEST(MenuTable, EntriesUpToTheEndEntryAndNothingPastTheBuffer) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int status;
        std::vector<uint16_t> ids;
    };
    const std::vector<Case> cases = {
        {"two entries", {0x5A, 0x03, 'A', 0, 0xAC, 0x03, 'B', 'c', 0, 0, 0}, 0, {858, 940}},
        {"end entry only", {0, 0, 'x'}, 0, {}},
        {"no end entry", {0x5A, 0x03, 'A', 0}, -1, {858}},
        {"name without terminator", {0x5A, 0x03, 'A', 0, 0xAC, 0x03, 'B'}, -1, {858}},
        {"id cut short", {0x5A, 0x03, 'A', 0, 0xAC}, -1, {858}},
        {"empty", {}, -1, {}},
    };
    for (const Case& c : cases) {
        std::vector<app::MenuTableEntry> entries;
        // A copy of exactly the bytes, so a read past them is caught by the sanitizers.
        std::unique_ptr<uint8_t[]> data(new uint8_t[c.bytes.size() + 1]);
        std::copy(c.bytes.begin(), c.bytes.end(), data.get());
        EXPECT_EQ(app::MenuParseTable(data.get(), c.bytes.size(), &entries), c.status) << c.what;
        std::vector<uint16_t> ids;
        for (const auto& e : entries) ids.push_back(e.id);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
    std::vector<app::MenuTableEntry> entries;
    const uint8_t twoNames[] = {0x5A, 0x03, 'A', 0, 0xAC, 0x03, 'B', 'c', 0, 0, 0};
    ASSERT_EQ(app::MenuParseTable(twoNames, sizeof twoNames, &entries), 0);
    // The cases above compare ids only; this checks that a name longer than one letter arrives
    // whole.
    EXPECT_EQ(entries[1].name, "Bc");
}

TEST_F(MenuSetRulesTest, TheBundlesTablesHoldEveryKindAndTheSeparator) {
    std::vector<app::MenuTableEntry> kinds, commands;
    ASSERT_EQ(app::MenuLoadTable(app::kMenuResKinds, &kinds), 0);
    ASSERT_EQ(app::MenuLoadTable(app::kMenuResCommands, &commands), 0);
    std::vector<uint16_t> kindIds;
    for (const auto& k : kinds) kindIds.push_back(k.id);
    for (uint16_t kind : {858, 799, 851, 867, 869})
        EXPECT_NE(std::find(kindIds.begin(), kindIds.end(), kind), kindIds.end()) << kind;
    // An ASSERT, because the next line reads the first entry.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0].id, app::kCmdSeparator);
    std::vector<app::MenuTableEntry> none;
    // A table that is not in the bundle gives the same -1 as one that is cut short.
    EXPECT_EQ(app::MenuLoadTable(26403, &none), -1) << "a missing table";
}

TEST_F(MenuSetRulesTest, NewMenusAndItemsByValue) {
    std::unique_ptr<app::ASubMenu> selection(app::MenuEditCreateSubMenu(867));
    std::unique_ptr<app::ASubMenu> custom(app::MenuEditCreateSubMenu(858));
    EXPECT_EQ(selection->Name(), app::UtilLoadText(9675));
    EXPECT_EQ(custom->Name(), app::UtilLoadText(9674));
    // Without this, two missing texts would compare as equal and the checks above would pass on
    // empty names.
    EXPECT_FALSE(custom->Name().empty());
    EXPECT_EQ(custom->GetValue(), 858u);
    EXPECT_EQ(custom->List()->Count(), 0);

    struct Case {
        uint32_t value;
        uint16_t recordType;
    };
    // The values sit on both sides of each range's ends: 5700 to 5955 makes macro commands and
    // 4700 to 4800 view commands, while 4699, 4801 and 5956 are plain commands again. The
    // separator's 940 is a case of its own.
    const std::vector<Case> cases = {
        {940, app::kRecMenuSeparator}, {5700, app::kRecMacroCommand}, {5955, app::kRecMacroCommand},
        {5956, app::kRecMenuCommand},  {4699, app::kRecMenuCommand},  {4700, app::kRecViewCommand},
        {4800, app::kRecViewCommand},  {4801, app::kRecMenuCommand},  {1002, app::kRecMenuCommand},
    };
    const std::vector<std::string> views = {"List", "Form"};
    for (const Case& c : cases) {
        std::unique_ptr<app::AMenuItem> item(app::MenuEditCreateItem(c.value, views));
        EXPECT_EQ(item->RecordType(), c.recordType) << c.value;
        // A new item has no name yet; giving it one is left to the caller.
        EXPECT_TRUE(item->Name().empty()) << c.value;
    }
    std::unique_ptr<app::AMenuItem> macro(app::MenuEditCreateItem(5703, views));
    // The macro number is the distance from the start of the range: 5703 - 5700 = 3. The cast
    // relies on the record types checked in the loop.
    EXPECT_EQ(static_cast<app::AMacroCommand*>(macro.get())->Macro(), 3);
    std::unique_ptr<app::AMenuItem> form(app::MenuEditCreateItem(4701, views));
    // 4701 - 4700 = 1, the second name in `views`.
    EXPECT_EQ(static_cast<app::AViewCommand*>(form.get())->View(), "Form");
    std::unique_ptr<app::AMenuItem> gone(app::MenuEditCreateItem(4750, views));
    // 4750 would be index 50 in a list of two names; the item is still made, with an empty view
    // name.
    EXPECT_EQ(static_cast<app::AViewCommand*>(gone.get())->View(), "") << "a view number past the list";
    std::unique_ptr<app::AMenuItem> command(app::MenuEditCreateItem(1002, views));
    EXPECT_EQ(command->GetValue(), 1002u);

    // The combo's view entries are one above the items' values.
    EXPECT_EQ(app::MenuEditItemValue(4701), 4700u);
    EXPECT_EQ(app::MenuEditItemValue(4799), 4798u);
    EXPECT_EQ(app::MenuEditItemValue(4800), 4800u);
    EXPECT_EQ(app::MenuEditItemValue(940), 940u);
}

TEST(MenuEditRules, FixedKindsAndTheRowAfterADelete) {
    for (uint32_t kind : {799u, 851u, 867u, 869u}) EXPECT_TRUE(app::MenuIsFixedKind(kind)) << kind;
    for (uint32_t kind : {858u, 857u, 859u, 0u}) EXPECT_FALSE(app::MenuIsFixedKind(kind)) << kind;
    // The arguments are the deleted row and the number of rows left. With rows 0 to 2 left, row 3
    // is gone and 2 is the last; deleting row 1 keeps 1, where the next row has moved up; with
    // none left the result is -1.
    EXPECT_EQ(app::MenuRowAfterDelete(3, 3), 2) << "the last row deleted: the one above";
    EXPECT_EQ(app::MenuRowAfterDelete(1, 3), 1);
    EXPECT_EQ(app::MenuRowAfterDelete(0, 0), -1);
}

TEST(MenuEditRules, DraggedRowsLandBeforeTheTargetRow) {
    struct Case {
        int first, target, count;
        const char* after;
    };
    // The target is counted before the run is taken out: {0, 3, 1} puts a before d, giving
    // "bcade", and target 5 of five rows means the end. Nothing moves when the target is the run
    // itself or the gap right behind it, when it lies past the end (6), or when the run does
    // (three rows from row 3).
    const std::vector<Case> cases = {
        {3, 1, 1, "adbce"}, {3, 0, 2, "deabc"}, {0, 3, 1, "bcade"}, {0, 5, 2, "cdeab"},
        {1, 4, 2, "adbce"}, {1, 2, 1, "abcde"}, {2, 2, 1, "abcde"}, {4, 6, 1, "abcde"},
        {3, 0, 3, "abcde"},
    };
    for (const Case& c : cases) {
        auto list = Letters(5);
        app::MenuEditMoveRows(list.get(), c.first, c.target, c.count);
        EXPECT_EQ(Names(*list), c.after) << c.first << " to " << c.target << " x" << c.count;
    }
}

TEST(MenuEditRules, TheSetNameCheck) {
    app::MenuMap sets;
    auto* mine = new app::AMenuList;
    mine->SetName("Mine");
    app::MenuMapStore(&sets, mine);
    auto* other = new app::AMenuList;
    other->SetName("Other");
    app::MenuMapStore(&sets, other);
    struct Case {
        const char* text;
        int mode;
        const app::AMenuList* stored;
        int status;
        const char* name;
    };
    // A name is refused only if another set has it: "Mine" passes when the stored set is `mine`
    // itself, while "Other" does not. On a refusal the output name stays empty.
    const std::vector<Case> cases = {
        {"", 1, nullptr, 33450, ""},
        {"    ", 1, nullptr, 33450, ""},
        {"  Fresh", 1, nullptr, 0, "Fresh"},
        {"Mine", 1, nullptr, 33451, ""},
        {"Mine", 2, nullptr, 33451, ""},
        {"Mine", 3, mine, 0, "Mine"},
        {"Other", 3, mine, 33451, ""},
        {"mine", 1, nullptr, 0, "mine"},  // names compare case-sensitively
    };
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(app::MenuEditCheckName(&sets, c.text, c.mode, c.stored, &name), c.status) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
    }
    std::string name;
    // A name that is too long is shortened and accepted, not refused.
    EXPECT_EQ(app::MenuEditCheckName(&sets, std::string(300, 'x'), 1, nullptr, &name), 0);
    EXPECT_EQ(name.size(), app::kMenuSetNameMax) << "a long name is cut";
    for (auto& entry : sets) delete entry.second;
}

TEST(MenuSetRules, DefaultNamesSkipUsedNumbers) {
    app::MenuMap sets;
    EXPECT_EQ(app::MenuSetDefaultName(&sets, "Menus %d"), "Menus 1");
    // Leaving a gap between 1 and 3 shows that the lowest free number is taken, not the one after
    // the highest. Once 2 is used as well, the next is 4.
    for (const char* used : {"Menus 1", "Menus 3"}) {
        auto* set = new app::AMenuList;
        set->SetName(used);
        app::MenuMapStore(&sets, set);
    }
    EXPECT_EQ(app::MenuSetDefaultName(&sets, "Menus %d"), "Menus 2");
    auto* two = new app::AMenuList;
    two->SetName("Menus 2");
    app::MenuMapStore(&sets, two);
    EXPECT_EQ(app::MenuSetDefaultName(&sets, "Menus %d"), "Menus 4");
    // Only %d is replaced. A text without it is kept as it stands and gets a blank and the number
    // at its end.
    EXPECT_EQ(app::MenuSetDefaultName(&sets, "%s Menus"), "%s Menus 1") << "never used as a printf format";
    for (auto& entry : sets) delete entry.second;
}

TEST(MenuSetRules, ANewSetAndTheButtons) {
    std::unique_ptr<app::AMenuList> set(app::MenuSetNewSet());
    ASSERT_EQ(set->Count(), 1);
    EXPECT_EQ(set->At(0)->GetValue(), 858u);
    EXPECT_EQ(set->At(0)->Name(), "0");

    struct Case {
        bool selected;
        const char* name;
        bool copy, edit;
    };
    // The built-in names can be copied but not edited, and they compare case-sensitively, so
    // "standard" counts as a set of the document's own. With nothing selected both buttons are
    // off.
    const std::vector<Case> cases = {
        {true, "Standard", true, false}, {true, "Reduced", true, false}, {true, "Mine", true, true},
        {true, "standard", true, true},  {false, "", false, false},
    };
    for (const Case& c : cases) {
        const app::MenuSetButtons b = app::MenuSetButtonStates(c.selected, c.name, "Standard", "Reduced");
        EXPECT_EQ(b.copy, c.copy) << c.name;
        EXPECT_EQ(b.edit, c.edit) << c.name;
    }
}

}  // namespace
