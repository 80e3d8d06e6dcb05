// The unit word, kept window positions, option bits and folder checks, with
// the program's language bundle and a private settings folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app_state.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_user.h"
#include "prop_atoms.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "pref_values.h"
#include "preferences.h"

namespace {

namespace fs = std::filesystem;

// Checks the rules that turn preference dialog choices into stored numbers, option bits, posted
// commands and folder verdicts. Each test starts with its own temporary settings folder and the
// language bundle, because the code under test reads both through process-wide state in app::App()
// and the environment. Tests call an apply or conversion function, then read the result back
// through Pref, the option word, the window property or the message queue. The tests share that
// global state, so TearDown closes the store and resets App() before the next one runs.
class PrefValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "prefs-values-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
        // only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Set before a test touches a preference, so the store opens in the private folder and not
        // in the user's own settings.
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    // A main window for the posted commands and the window property.
    HWND MakeMainWindow() {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(640, 480));
        app::App().mainWindow = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                                nullptr);
        return app::App().mainWindow;
    }
    // Counts the queued WM_COMMAND messages whose wParam equals command exactly. PM_REMOVE takes
    // the other commands off the queue too, so a second call sees only what was posted since the
    // first.
    static int TakePosted(HWND w, WPARAM command) {
        int n = 0;
        MSG msg;
        while (PeekMessageA(&msg, w, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            n += msg.wParam == command;
        return n;
    }
    // Gives a table-driven test an empty store for its next row. The store is closed before its
    // folder goes, and the folder is made again because remove_all deletes root_ itself.
    void ResetStore() {
        app::AppSettingsClose();
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        if (app::App().mainWindow) {
            DestroyWindow(app::App().mainWindow);
            platform::ResetWindowManager();
        }
        app::AppSettingsClose();
        // The bundle must be freed before App() is overwritten, as the assignment drops the only
        // handle to it.
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root_, ignored);
    }
    // 12345 is the fallback for an absent preference, so a test that expects it asserts that
    // nothing was written. The cast brings negative values such as -9999 back from their unsigned
    // form.
    static int32_t Pref(int id) { return static_cast<int32_t>(app::GetPreference(id, 12345)); }
    std::string root_;
};

TEST_F(PrefValuesTest, UnitWordsRoundTripThroughBothSystems) {
    // The third code of string 293 with bit 0x1000 selects system 280's third unit.
    const uint16_t pica = 0x1000 + 'p';
    app::UnitChoice c = app::UnitChoiceFromWord(pica);
    EXPECT_EQ(c.systemId, app::kUnitSystemA);
    EXPECT_EQ(c.unitIndex, 2);
    EXPECT_EQ(app::UnitNameId(c.systemId, c.unitIndex), 284);
    for (int system : {app::kUnitSystemA, app::kUnitSystemB}) {
        // The round trip also requires distinct codes within a system: two units sharing a code
        // would give the same word, and that word could not decode to both indices.
        for (int i = 0; i < app::kUnitsPerSystem; ++i) {
            const uint16_t word = app::UnitWordFromChoice(system, i);
            EXPECT_EQ((word & 0x1000) != 0, system == app::kUnitSystemA) << system << " " << i;
            const app::UnitChoice back = app::UnitChoiceFromWord(word);
            EXPECT_EQ(back.systemId, system);
            EXPECT_EQ(back.unitIndex, i) << system << " " << i;
        }
    }
    EXPECT_EQ(app::UnitNameId(app::kUnitSystemB, 0), 287);
}

TEST_F(PrefValuesTest, UnknownUnitCodesSelectTheFirstUnit) {
    // The last two words set bits between the code byte and 0x1000. 0x1F00 + 'c' is 0x1F63 and
    // still belongs to system A, while 0x0100 + 'n' is 0x016E and belongs to system B.
    const uint16_t words[] = {0x1000 + 'z', 'c', 0, 0x1000, 0x1F00 + 'c', 0x0100 + 'n'};
    for (uint16_t w : words) {
        const app::UnitChoice c = app::UnitChoiceFromWord(w);
        EXPECT_EQ(c.unitIndex, 0) << std::hex << w;
        EXPECT_EQ(c.systemId, (w & 0x1000) ? app::kUnitSystemA : app::kUnitSystemB) << std::hex << w;
    }
    // An index past the code string keeps only the system bit.
    EXPECT_EQ(app::UnitWordFromChoice(app::kUnitSystemA, 7), 0x1000);
    // A negative index is treated like one past the end; with no system bit to keep, the word is
    // plain 0.
    EXPECT_EQ(app::UnitWordFromChoice(app::kUnitSystemB, -1), 0);
}

TEST_F(PrefValuesTest, KeptPositionsDefaultNegativesAndClearWhenUnchecked) {
    // Unset: both become 100.
    app::ApplyKeptPosition(true, 369, 370);
    EXPECT_EQ(Pref(369), 100);
    EXPECT_EQ(Pref(370), 100);
    // A kept position stays; a negative one (not only -9999) is replaced.
    app::PrefSetInt(371, 250);
    // Stored as 0xFFFFFFD8, which has to be read as signed to count as negative. Its partner 371
    // keeps 250, so the two coordinates are defaulted independently.
    app::PrefSetInt(372, static_cast<DWORD>(-40));
    app::ApplyKeptPosition(true, 371, 372);
    EXPECT_EQ(Pref(371), 250);
    EXPECT_EQ(Pref(372), 100);
    // Clearing writes -9999 over the 100s from the first call; had the entries been removed, Pref
    // would return 12345.
    app::ApplyKeptPosition(false, 369, 370);
    EXPECT_EQ(Pref(369), -9999);
    EXPECT_EQ(Pref(370), -9999);
}

TEST_F(PrefValuesTest, GeneralOptionsGoToTheWordWithAViewAndPreferencesOtherwise) {
    struct Case {
        bool c41, c50, c80, view;
        int command;
        uint16_t word;        // option word after the apply, from 0
        int32_t p353, p354, p839;  // 12345: not written
    };
    // With a view, command 1 changes only the word, while 16661 changes the word and the
    // preferences. Without a view the word stays 0 and the preferences take the values.
    const Case cases[] = {
        {false, false, false, true, 1, 0x8001, 12345, 12345, 12345},
        {true, true, true, true, 1, 0x0402, 12345, 12345, 12345},
        {false, false, false, true, 16661, 0x8001, 1, 1, 0},
        {true, true, true, false, 1, 0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        // Preferences outlive a row, so without the reset a row expecting 12345 would depend on
        // its place in the table.
        ResetStore();
        uint16_t word = 0;
        app::ApplyGeneralOptions({c.c41, c.c50, c.c80}, &word, c.view, c.command);
        // The row number comes from pointer distance, which works only while c is a reference into
        // cases.
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(word, c.word) << row;
        EXPECT_EQ(Pref(353), c.p353) << row;
        EXPECT_EQ(Pref(354), c.p354) << row;
        EXPECT_EQ(Pref(839), c.p839) << row;
    }
}

TEST_F(PrefValuesTest, DisplayPreferencesDefaultsAndRoundTrip) {
    const app::DisplayChecks fresh = app::DisplayChecksFromPreferences();
    EXPECT_TRUE(fresh.c35 && fresh.c23 && fresh.c33 && fresh.c32 && fresh.c34 && fresh.c36);
    EXPECT_FALSE(fresh.c63 || fresh.c62 || fresh.c22 || fresh.c21 || fresh.c20 || fresh.c31);
    // Every box flipped, written without a view, reads back flipped.
    app::DisplayChecks flipped{true, true, false, true, true, true, true, false, false, false, false, true};
    app::ApplyDisplayPreferences(flipped, 1, false, false);
    const app::DisplayChecks back = app::DisplayChecksFromPreferences();
    const bool want[] = {true, true, false, true, true, true, true, false, false, false, false, true};
    const bool got[] = {back.c63, back.c62, back.c35, back.c22, back.c21, back.c20,
                        back.c31, back.c23, back.c33, back.c32, back.c34, back.c36};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << i;
    // Reads one preference by number, since a round trip alone would also pass if writer and
    // reader agreed on a wrong id.
    EXPECT_EQ(Pref(581), 1);
}

TEST_F(PrefValuesTest, DisplayApplyWithAViewKeepsViewBoundPreferences) {
    app::DisplayChecks c;
    c.c63 = c.c22 = true;
    c.c35 = c.c34 = false;
    app::ApplyDisplayPreferences(c, 1, true, true);
    EXPECT_EQ(Pref(585), 12345);
    EXPECT_EQ(Pref(584), 12345);
    EXPECT_EQ(Pref(583), 12345);
    EXPECT_EQ(Pref(582), 0);  // always written
    // Same boxes and same view; only the command differs, so 16661 alone accounts for the three
    // preferences now being written.
    app::ApplyDisplayPreferences(c, 16661, true, true);
    EXPECT_EQ(Pref(585), 1);
    EXPECT_EQ(Pref(584), 1);
    EXPECT_EQ(Pref(583), 0);
}

TEST_F(PrefValuesTest, StatusBarToggleAndDisplayProperty) {
    HWND main = MakeMainWindow();
    ASSERT_NE(main, nullptr);
    app::DisplayChecks c;
    c.c33 = false;
    // Without a view, OK with 33 cleared while the bar is shown posts 1529 once.
    app::ApplyDisplayPreferences(c, 1, false, true);
    // Besides counting, this empties the queue, so the zero expected below covers only the next
    // three calls.
    EXPECT_EQ(TakePosted(main, 1529), 1);
    // Same visibility, save as defaults, or with a view: nothing posted.
    app::ApplyDisplayPreferences(c, 1, false, false);
    app::ApplyDisplayPreferences(c, 16661, false, true);
    app::ApplyDisplayPreferences(c, 1, true, true);
    EXPECT_EQ(TakePosted(main, 1529), 0);
    // 36 reaches preference 840 and the property only when it changed.
    SetPropA(main, app::PropName(13), app::PropValue(7));
    // The property holds 7, neither 0 nor 1, so a write of either state would show.
    app::ApplyDisplayPreferences(c, 1, true, true);
    EXPECT_EQ(GetPropA(main, app::PropName(13)), app::PropValue(7));
    c.c36 = false;
    app::ApplyDisplayPreferences(c, 1, true, true);
    EXPECT_EQ(Pref(840), 0);
    EXPECT_EQ(GetPropA(main, app::PropName(13)), app::PropValue(0));
}

TEST_F(PrefValuesTest, UnitWordReachesPreferenceOnlyWithoutAViewOrAsDefaults) {
    struct Case {
        int command;
        bool view;
        int32_t stored;
    };
    const uint16_t word = app::UnitWordFromChoice(app::kUnitSystemA, 1);
    const Case cases[] = {{1, true, 12345}, {1, false, word}, {16661, true, word}};
    for (const Case& c : cases) {
        ResetStore();
        // Starts at 0 so that the match with word proves the record was written, which is expected
        // in all three rows.
        uint16_t record = 0;
        app::ApplyUnitWord(word, c.command, c.view, &record);
        EXPECT_EQ(record, word);
        EXPECT_EQ(Pref(352), c.stored) << c.command << c.view;
    }
}

TEST_F(PrefValuesTest, FolderChecks) {
    const std::string existing = root_ + "/work";
    fs::create_directories(existing);
    struct Case {
        std::string text;
        bool cancelling;
        int result;
        std::string checked;
        int message;
    };
    // A trailing slash is cut from the caller's text before the lookup, so "/missing/" is reported
    // as "/missing". Empty text is accepted without having to name a folder, and cancelling yields
    // kFolderAccepted, not kFolderExists, with no message.
    const Case cases[] = {
        {"", false, app::kFolderAccepted, "", 0},
        {existing, false, app::kFolderExists, existing, 0},
        {existing + "/", false, app::kFolderExists, existing, 0},
        // A drive root keeps its slash and is accepted.
        {"/", false, app::kFolderAccepted, "/", 0},
        {root_ + "/missing/", false, app::kFolderError, root_ + "/missing", -9846},
        // Looked up as written: a wildcard matches nothing.
        {root_ + "/wo*", false, app::kFolderError, root_ + "/wo*", -9846},
        // A plain file is not a folder.
        {root_ + "/file", false, app::kFolderError, root_ + "/file", -9846},
        // Cancelling accepts anything.
        {root_ + "/missing", true, app::kFolderAccepted, root_ + "/missing", 0},
    };
    // Created before the loop; otherwise the "/file" row would fail merely as a missing path and
    // not test the folder requirement.
    FILE* f = fopen((root_ + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    for (const Case& c : cases) {
        // A copy, because CheckFolderText edits its argument and the table is const.
        std::string text = c.text;
        app::ErrorReportRecord report;
        EXPECT_EQ(app::CheckFolderText(text, c.cancelling, &report), c.result) << c.text;
        EXPECT_EQ(text, c.checked) << c.text;
        EXPECT_EQ(report.messageId, c.message) << c.text;
        if (c.message) {
            // The kind is asserted before text is read from the argument. The message must carry
            // the trimmed path, not the text as typed.
            ASSERT_EQ(report.msgArg1.kind, app::MsgArg::kText);
            EXPECT_EQ(std::string(report.msgArg1.text), text);
        }
    }
}

}  // namespace
