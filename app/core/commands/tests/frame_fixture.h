// A main frame on the headless window system with the program's classes
// and language bundle, for tests of the command path and of document
// windows. Header-only so that other folders' tests can share it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app_object.h"
#include "app_state.h"
#include "command_path.h"
#include "main_frame.h"
#include "message_box.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_dialogs.h"
#include "platform/win_mdi.h"
#include "platform/win_resources.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "startup_state.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace commands_test {

// SetUp builds the process-wide program state afresh for each test and TearDown takes it apart
// again. Active, ChildCount and Command read `frame` without a check, so a test calls MakeFrame
// first and uses them only while that frame lives.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so it needs the string's own
        // writable buffer.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/commands-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root + "/config");
        setenv("VELLOMAR_CONFIG_DIR", (root + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        app::App() = app::AppState{};
        app::Startup() = app::StartupState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        AfxSetResourceHandle(app::App().resources);
        app::App().atoms = app::AppAddPropAtoms();
        app::FatalMessageBox(1);
        // Window classes last for the whole process while SetUp runs for each test, so they are
        // registered once. The flag is set only after success, so a failed registration is tried
        // again by the next test.
        static bool registered = false;
        if (!registered) {
            ASSERT_TRUE(app::RegisterProgramWindowClasses("FFchild"));
            registered = true;
        }
    }
    void TearDown() override {
        // The frame goes first, while the atoms, resources and application state set up for it
        // still exist.
        DestroyFrame();
        platform::PumpPendingMessages();
        app::InstallCommandPath(nullptr);
        app::SetMessageObserver(nullptr);
        platform::ClearDialogAnswers();
        app::ViewReleaseCurrent();
        app::CurrentView() = app::CurrentViewContext{};
        // The atoms are deleted before App() is reset below, because the reset would lose their
        // values.
        app::AppDeleteAtoms(app::App().atoms);
        app::AppSettingsClose();
        AfxSetResourceHandle(nullptr);
        app::App() = app::AppState{};
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    app::CFrame* MakeFrame() {
        auto* made = new app::CFrame;
        if (!made->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | FWS_ADDTOTITLE, nullptr, nullptr))
            return nullptr;
        frame = made;
        // The handle is kept apart from the object: once the window is gone the object is deleted
        // too, and m_hWnd could no longer be read from it.
        frameWindow = made->m_hWnd;
        return made;
    }
    // The frame object deletes itself with its window.
    void DestroyFrame() {
        if (frameWindow && IsWindow(frameWindow)) DestroyWindow(frameWindow);
        frameWindow = nullptr;
        frame = nullptr;
    }
    HWND Active() const {
        return reinterpret_cast<HWND>(SendMessageA(frame->m_hWndMDIClient, WM_MDIGETACTIVE, 0, 0));
    }
    int ChildCount() const {
        int n = 0;
        for (HWND c = GetWindow(frame->m_hWndMDIClient, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++n;
        return n;
    }
    LRESULT Command(UINT id, UINT code = 0, LPARAM lParam = 0) {
        // The low word carries the command id and the high word the notification code. The call
        // returns after the frame has handled the command.
        return SendMessageA(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), lParam);
    }

    app::CFrame* frame = nullptr;
    HWND frameWindow = nullptr;
    std::string root;
};

}  // namespace commands_test
