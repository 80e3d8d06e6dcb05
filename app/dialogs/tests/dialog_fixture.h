// A headless window manager, the program's language bundle as the resource
// module, the kit's window classes, and the test templates' bundle.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "app_state.h"
#include "dialog_kit.h"
#include "neighbours.h"
#include "platform/afx/afxstr.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/testing/test_paths.h"
#include "platform/win_dialogs.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "view_context.h"

// Counts the modal-state bracket's entries and exits.
class BracketCounter : public app::ScriptHostServices {
public:
    // Keeps only the template id, so a test can tell which dialog was bracketed; the state record
    // passed in is left untouched.
    void ModalStateSave(app::ModalState*, int templateId, HWND) override {
        ++entered;
        lastTemplate = templateId;
    }
    void ModalStateRestore(app::ModalState*) override { ++left; }
    // Equal entered and left counts mean a balanced bracket; lastTemplate stays -1 until the first
    // save.
    int entered = 0, left = 0, lastTemplate = -1;
};

class DialogKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 1 overwrites a value inherited from the environment, so the tests run headless
        // wherever they are started.
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        app::App() = app::AppState{};
        // Loaded after the state is reset, because assigning a fresh AppState afterwards would
        // lose this handle.
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        tests = platform::LoadLanguageBundle(test_paths::Path("DLGKIT_TESTDATA_DIR").c_str(), "DLGKIT", "EN");
        ASSERT_NE(tests, nullptr);
        // AFX resource lookups now go to the test templates, while the program's own bundle stays
        // reachable through app::App().resources.
        AfxSetResourceHandle(tests);
        ASSERT_TRUE(DlgRegisterClasses(nullptr));
        // Starts from a copy of the installed set, so only the script host is replaced. The set
        // points into this fixture, hence TearDown must install an empty one before bracket is
        // destroyed.
        app::Neighbours n = app::Neighbour();
        n.script = &bracket;
        app::InstallNeighbours(n);
        platform::ClearDialogAnswers();
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        app::InstallNeighbours({});
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
        // The handle is cleared before its module is freed. The application state is reset last,
        // since the call before it still reads the resources handle.
        AfxSetResourceHandle(nullptr);
        FreeLibrary(tests);
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
    }
    // Holds or releases a modifier as the desktop would report it.
    void Modifier(int key, bool down, HWND top) {
        platform::display::Event e{};
        e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
        e.virtualKey = key;
        e.window = platform::DisplayWindowId(top);
        platform::display::InjectEvent(e);
        MSG msg;
        // The key state that GetKeyState reports changes as key messages leave the queue, so the
        // loop removes them. They are not dispatched, so no window procedure sees the key.
        while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {}
    }
    HMODULE tests = nullptr;
    BracketCounter bracket;
};
