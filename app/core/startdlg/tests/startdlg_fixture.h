// A headless window manager with the program's language bundle and the
// dialog kit's classes, settings in a fresh folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app_state.h"
#include "dialog_kit.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "preferences.h"

// Gives each test its own folder, settings, headless display and resource bundle, and takes them
// down again afterwards. Dialog answers are cleared at both ends, so none carry over from one test
// to the next. Windows go before the bundle is freed, and the folder goes last, once the settings
// are closed.
class StartdlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests running side by side out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() / ("vlmr-startdlg-" + std::to_string(getpid()) + "-" +
                                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        setenv("VELLOMAR_CONFIG_DIR", folder.c_str(), 1);
        app::AppSettingsClose();
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        platform::ClearDialogAnswers();
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
        AfxSetResourceHandle(nullptr);
        // Must come before the state is reset, which would lose the handle.
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        app::AppSettingsClose();
        std::error_code ignored;
        // With an error code, a failed removal does not throw out of the teardown.
        std::filesystem::remove_all(folder, ignored);
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};
