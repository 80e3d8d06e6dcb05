// The program's sound events: registered under "AppEvents" with their
// labels, or in the "Sounds" profile section on older shells (an entry the
// user set is kept); none plays until a file is set.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "app_state.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_profile.h"
#include "platform/win_registry.h"
#include "platform/win_resources.h"
#include "platform/win_sound.h"
#include "sounds.h"
#include "VLMRES_ids.h"

namespace {

namespace fs = std::filesystem;

// Checks that the program's sound events are registered in the form each kind of shell reads.
// Every test gets its own temporary settings directory, a dummy audio driver and the resource
// bundle. Registering with true is checked through registry keys, and with false through the
// profile section.
class Sounds : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sounds-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("VELLOMAR_CONFIG_DIR", root_.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
    }
    void TearDown() override {
        app::App() = app::AppState{};
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string DefaultValue(const std::string& path) {
        HKEY key = nullptr;
        // The marker keeps an absent key apart from one whose default value is empty, a difference
        // the scheme test relies on.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<missing>";
        char text[128] = {};
        // One byte is held back so that the zeroed buffer always ends in a null, even when the
        // value fills the other 127.
        DWORD size = sizeof text - 1, type = 0;
        RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return text;
    }
    std::string root_;
};

TEST_F(Sounds, ApplicationSchemeKeysCarryTheLabels) {
    app::AppSoundsRegister(true);
    EXPECT_EQ(DefaultValue("AppEvents\\Schemes\\Apps\\Vellomar"), "Quarn Vellomar");
    EXPECT_EQ(DefaultValue("AppEvents\\EventLabels\\VellomarStart"), "Start Vellomar");
    EXPECT_EQ(DefaultValue("AppEvents\\EventLabels\\VellomarExit"), "Exit Vellomar");
    EXPECT_EQ(DefaultValue("AppEvents\\EventLabels\\VellomarAlert"), "Vellomar alert");
    // Empty and not "<missing>": the event's key exists but names no file yet.
    EXPECT_EQ(DefaultValue("AppEvents\\Schemes\\Apps\\Vellomar\\VellomarStart"), "");
    EXPECT_EQ(app::AppPlaySound(IDS_SOUND_START, true), FALSE) << "no file set: nothing plays";
}

TEST_F(Sounds, OlderShellsGetProfileEntriesAndAUsersEntryStays) {
    // The user's entry has to be there before registering, or there would be nothing to keep.
    WriteProfileStringA("Sounds", "VellomarExit", "bye.wav,Exit Vellomar");
    app::AppSoundsRegister(false);
    char text[128] = {};
    GetProfileStringA("Sounds", "VellomarStart", "", text, sizeof text);
    // An entry is the file, a comma and the label; with no file set it begins with the comma.
    EXPECT_STREQ(text, ",Start Vellomar");
    GetProfileStringA("Sounds", "VellomarExit", "", text, sizeof text);
    EXPECT_STREQ(text, "bye.wav,Exit Vellomar");
}

}  // namespace
