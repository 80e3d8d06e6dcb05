// A headless window manager on a 1600-pixel screen, the program's language
// bundle, a fresh settings folder and a record of every message shown by id.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state.h"
#include "message_box.h"
#include "neighbours.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "view_context.h"

// A message as ShowMessageId received it; text arguments are copied, as the
// reporter's buffers end with the call.
struct ShownMessage {
    int id;
    UINT style;
    std::vector<std::string> args;
    const std::vector<std::string>& ArgTexts() const { return args; }
};

// Base for tests that need the application state. A derived fixture calls this SetUp before its
// own steps and this TearDown after them, so its neighbours are installed over a fresh state.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/appcore-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp writes the unique name into the pattern itself, so the path is taken only after
        // the call.
        root_ = pattern;
        std::filesystem::create_directories(root_ + "/config");
        setenv("VELLOMAR_CONFIG_DIR", (root_ + "/config").c_str(), 1);
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1600, 1200));
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        app::App().atoms = app::AppAddPropAtoms();
        ASSERT_EQ(app::FatalMessageBox(1), 0);
        platform::ClearDialogAnswers();
        // The observer holds a pointer to this fixture, so TearDown removes it before the object
        // goes away.
        app::SetMessageObserver(
            [this](int id, UINT style, const app::MsgArgs& args) {
                std::vector<std::string> texts;
                for (const app::MsgArg& a : args) texts.push_back(a.Describe());
                shown.push_back({id, style, texts});
            });
    }

    void TearDown() override {
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        app::FatalMessageBox(4);
        app::AppDeleteAtoms(app::App().atoms);
        app::AppSettingsClose();
        // The fakes belong to the test and end with it, so they are uninstalled here. The loop
        // below then drains any wait level a test left raised.
        app::InstallNeighbours({});
        while (app::WaitCursorLevel() > 0) app::EndWaitCursor();
        if (app::App().mainWindow) DestroyWindow(app::App().mainWindow);
        FreeLibrary(app::App().resources);
        // Cleared only now, because the steps above still read the atoms, the main window and the
        // resources from it.
        app::App() = app::AppState{};
        std::filesystem::remove_all(root_);
    }

    // A plain top-level window to stand for the main frame.
    HWND MakeMainWindow() {
        // Static, so the class is registered once per process, however many tests ask for a
        // window.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "AppCoreTestFrame";
            RegisterClassA(&wc);
            registered = true;
        }
        HWND w = CreateWindowExA(0, "AppCoreTestFrame", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 600,
                                 nullptr, nullptr, nullptr, nullptr);
        // TearDown destroys the window recorded here. A second call in one test would replace the
        // record, leaving the first window for the test to destroy.
        app::App().mainWindow = w;
        return w;
    }

    std::string root_;
    std::vector<ShownMessage> shown;
};
