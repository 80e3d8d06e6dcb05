// The application's name maps, the country list from the bundle, and the
// recent-file list.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app_state.h"
#include "message_box.h"
#include "name_maps.h"
#include "platform/display.h"
#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "VLMRES_ids.h"
#include "platform/testing/build_bundle.h"

namespace {

namespace fs = std::filesystem;

// Exercises the path set, the named values, the country list and the recent-file list, which live
// in application-wide state rather than in the fixture. SetUp points the settings at a fresh
// temporary folder and loads the resource bundle. TearDown empties the maps, closes the settings
// and then deletes the folder. The iterating calls share one protocol: a position of 0 starts, and
// a returned 0 marks the last entry.
class NameMaps : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "name-maps-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        app::AppClearPathSet();
        app::AppClearNamedValues();
        app::AppClearCountries();
        platform::ClearDialogAnswers();
        app::AppSettingsClose();
        app::App() = app::AppState{};
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string root_;
};

TEST_F(NameMaps, PathSetIgnoresCaseAndIteratesToTheEnd) {
    // A non-zero start shows that the call itself resets the position when there is nothing to
    // return.
    uintptr_t position = 7;
    std::string key;
    void* record = nullptr;
    app::AppNextPathName(position, key, record);
    EXPECT_EQ(position, 0u) << "an empty set";
    EXPECT_EQ(record, nullptr);
    char a[260] = "/data/Orders.VLM";
    char b[260] = "/DATA/orders.vlm";
    EXPECT_EQ(app::AppAddNamedValue(a), 1);
    // 0 means the path was already present: it differs from the first one only in case, so no
    // second record is made.
    EXPECT_EQ(app::AppAddNamedValue(b), 0);
    char c[260] = "/data/other.vlm";
    EXPECT_EQ(app::AppAddNamedValue(c), 1);
    EXPECT_TRUE(app::AppHasPathName("/Data/Orders.vlm"));
    ASSERT_NE(app::AppGetPathRecord("/data/orders.VLM"), nullptr);
    int seen = 0;
    position = 0;
    // The last entry arrives together with position 0, so the test must come after the body; a
    // plain while loop would never start.
    do {
        app::AppNextPathName(position, key, record);
        ++seen;
        EXPECT_NE(record, nullptr);
    } while (position != 0);
    EXPECT_EQ(seen, 2);
}

TEST(NameMapLookup, FindsANameWhateverItsCaseAndStoresItsValue) {
    // Keys go in through NameMapKey because the lookup matches that folded form; a raw "Orders"
    // key could be missed.
    const std::map<std::string, int> map = {{app::NameMapKey("Orders"), 7}, {app::NameMapKey("line items"), 9}};
    struct Case { const char* name; int found; int value; };
    // A miss must leave the output at -1. "Order" shows that a prefix is no match, and empty and
    // null names are plain misses.
    const Case cases[] = {{"ORDERS", 1, 7}, {"orders", 1, 7}, {"Line Items", 1, 9}, {"Order", 0, -1}, {"", 0, -1},
                          {nullptr, 0, -1}};
    for (const Case& c : cases) {
        int value = -1;
        EXPECT_EQ(app::NameMapLookup(map, c.name, &value), c.found) << (c.name ? c.name : "(null)");
        EXPECT_EQ(value, c.value) << (c.name ? c.name : "(null)");
    }
    // The output pointer may be null. The type is spelled out because a bare nullptr gives
    // template deduction nothing to work with.
    EXPECT_EQ(app::NameMapLookup<int>(map, "oRdErS", nullptr), 1);
}

TEST_F(NameMaps, DescriptionsAndCountries) {
    EXPECT_EQ(app::AppAddDescription("Orders"), 1);
    EXPECT_EQ(app::AppAddDescription("ORDERS"), 0);
    ASSERT_NE(app::AppGetNamedValue("orders"), nullptr);
    app::AppDropNamedValue("Orders");
    EXPECT_FALSE(app::AppHasNamedValue("orders"));
    // False because the drop above removed the last entry; clearing the filled country list
    // further down answers true.
    EXPECT_FALSE(app::AppClearNamedValues());

    EXPECT_GT(app::AppBuildCountryList(), 20);
    const app::NamedTexts* pseudo = app::AppGetCountry(0xEFFD);
    ASSERT_NE(pseudo, nullptr);
    EXPECT_STREQ(pseudo->first, "Custom");
    ASSERT_NE(app::AppGetCountry(1033), nullptr);
    // No two entries keep the same name.
    uintptr_t position = 0;
    std::vector<std::string> names;
    do {
        uint16_t id = 0;
        app::NamedTexts* texts = nullptr;
        app::AppNextCountry(position, id, texts);
        ASSERT_NE(texts, nullptr);
        ASSERT_NE(texts->first, nullptr);
        for (const std::string& n : names) EXPECT_NE(n, texts->first);
        names.push_back(texts->first);
    } while (position != 0);
    EXPECT_TRUE(app::AppClearCountries());
}

TEST_F(NameMaps, RecentFilesDropFillAndAskForAMissingOne) {
    const std::string kept = root_ + "/A&B.vlm";
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // list is used.
    std::ofstream(kept) << "x";
    app::PrefSetString(IDS_PREF_RECENT_1, "/gone/first.vlm");
    app::PrefSetString(IDS_PREF_RECENT_1 + 1, "/gone/second.vlm");
    app::PrefSetString(IDS_PREF_RECENT_1 + 2, kept.c_str());
    // Command 1050 stands for the first slot, so 1051 drops "/gone/second.vlm" and the third entry
    // moves up into the second slot.
    app::FileDropRecent(1051);
    char text[261] = {};
    app::PrefGetString(IDS_PREF_RECENT_1 + 1, "", text, sizeof text);
    EXPECT_EQ(std::string(text), kept);
    // The default differs from the expected text, so a slot that fell back to it would fail here.
    app::PrefGetString(IDS_PREF_RECENT_1 + 2, "<none>", text, sizeof text);
    EXPECT_STREQ(text, "");

    HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    app::FileFillRecentList(list, true);
    // Three rows: one leading item with command 1002, then the two remaining files.
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    char item[128] = {};
    SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(item));
    // The row shows the slot number and the name without its folder. The ampersand is doubled so
    // that it is drawn and not taken as a shortcut mark.
    EXPECT_STREQ(item, "2 A&&B.vlm");
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), 1002);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 2, 0), 1051);
    DestroyWindow(list);

    // A missing entry: No keeps it, Yes drops it.
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDNO)});
    app::FileOpenRecent(1050);
    app::PrefGetString(IDS_PREF_RECENT_1, "", text, sizeof text);
    EXPECT_STREQ(text, "/gone/first.vlm");
    platform::AnswerDialog(IDD_MSGBOX_YESNO, {platform::DialogStep::Press(IDYES)});
    // The file does not exist, so the question is asked again; Yes removes the entry and the kept
    // file moves from the second slot to the first.
    app::FileOpenRecent(1050);
    app::PrefGetString(IDS_PREF_RECENT_1, "", text, sizeof text);
    EXPECT_EQ(std::string(text), kept);
}

}  // namespace
