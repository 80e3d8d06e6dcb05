// The unit word, kept window positions, option bits and folder checks, with
// the program's language bundle and a private settings folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app_state.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "pref_values.h"
#include "preferences.h"

namespace {

namespace fs = std::filesystem;

class PrefValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "prefs-values-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        app::AppSettingsClose();
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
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
    const uint16_t words[] = {0x1000 + 'z', 'c', 0, 0x1000, 0x1F00 + 'c', 0x0100 + 'n'};
    for (uint16_t w : words) {
        const app::UnitChoice c = app::UnitChoiceFromWord(w);
        EXPECT_EQ(c.unitIndex, 0) << std::hex << w;
        EXPECT_EQ(c.systemId, (w & 0x1000) ? app::kUnitSystemA : app::kUnitSystemB) << std::hex << w;
    }
    // An index past the code string keeps only the system bit.
    EXPECT_EQ(app::UnitWordFromChoice(app::kUnitSystemA, 7), 0x1000);
    EXPECT_EQ(app::UnitWordFromChoice(app::kUnitSystemB, -1), 0);
}

TEST_F(PrefValuesTest, KeptPositionsDefaultNegativesAndClearWhenUnchecked) {
    // Unset: both become 100.
    app::ApplyKeptPosition(true, 369, 370);
    EXPECT_EQ(Pref(369), 100);
    EXPECT_EQ(Pref(370), 100);
    // A kept position stays; a negative one (not only -9999) is replaced.
    app::PrefSetInt(371, 250);
    app::PrefSetInt(372, static_cast<DWORD>(-40));
    app::ApplyKeptPosition(true, 371, 372);
    EXPECT_EQ(Pref(371), 250);
    EXPECT_EQ(Pref(372), 100);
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
    const Case cases[] = {
        {false, false, false, true, 1, 0x8001, 12345, 12345, 12345},
        {true, true, true, true, 1, 0x0402, 12345, 12345, 12345},
        {false, false, false, true, 16661, 0x8001, 1, 1, 0},
        {true, true, true, false, 1, 0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        app::AppSettingsClose();
        fs::remove_all(root_);
        fs::create_directories(root_);
        uint16_t word = 0;
        app::ApplyGeneralOptions({c.c41, c.c50, c.c80}, &word, c.view, c.command);
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(word, c.word) << row;
        EXPECT_EQ(Pref(353), c.p353) << row;
        EXPECT_EQ(Pref(354), c.p354) << row;
        EXPECT_EQ(Pref(839), c.p839) << row;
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
    FILE* f = fopen((root_ + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    for (const Case& c : cases) {
        std::string text = c.text;
        app::ErrorReportRecord report;
        EXPECT_EQ(app::CheckFolderText(text, c.cancelling, &report), c.result) << c.text;
        EXPECT_EQ(text, c.checked) << c.text;
        EXPECT_EQ(report.messageId, c.message) << c.text;
        if (c.message) {
            ASSERT_EQ(report.msgArg1.kind, app::MsgArg::kText);
            EXPECT_EQ(std::string(report.msgArg1.text), text);
        }
    }
}

}  // namespace
