// A frame with the program tool bar docked at its top, on the headless
// window system with the program's bundle; the frame records the commands
// and prompts the bar sends it. Header-only, one test binary each.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "app_state.h"
#include "bar_test_bundle.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "preferences.h"
#include "smart_butt_bar.h"
#include "view_context.h"

namespace bars_test {

// Stands in for the program's main frame as the bar's command owner. Ids from 1000 to 4999 are
// enabled and recorded in the order they arrive. The bar posts its button commands, so a test must
// let the queue run before it looks for them in the list.
class DockFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    std::vector<WPARAM> prompts;
    void OnAny(UINT id) { commands.push_back(id); }
    void OnUpdate(CCmdUI* ui) { ui->Enable(TRUE); }
    LRESULT OnPrompt(WPARAM id, LPARAM) {
        prompts.push_back(id);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DockFrame, CFrameWnd)
    ON_COMMAND_RANGE(1000, 4999, OnAny)
    ON_UPDATE_COMMAND_UI_RANGE(1000, 4999, OnUpdate)
    ON_MESSAGE(0x0362, OnPrompt)
END_MESSAGE_MAP()

class BarFixture : public ::testing::Test {
protected:
    // Virtual, so a derived fixture can create the bar with other styles; the two tip styles here
    // are what make the bar feed its messages to the tip tracker.
    virtual DWORD BarStyle() const { return WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY; }
    void SetUp() override {
        bundle = StartWithProgramBundle();
        ASSERT_NE(bundle, nullptr) << "run through ctest";
        // The resources must be in place before the windows, since strips, layouts and strings are
        // loaded from this bundle.
        app::App().resources = bundle;
        frame = new DockFrame;
        ASSERT_TRUE(frame->Create(nullptr, "Bars", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 480)));
        app::App().mainWindow = frame->m_hWnd;
        // Frame and bar must both allow docking before DockControlBar is called.
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(bar.Create(frame, BarStyle(), 0xE800));
        bar.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBar(&bar);
        ::SetForegroundWindow(frame->m_hWnd);
    }
    // The frame is destroyed while the resources are still set, and the shared program state is
    // emptied after it, so the next test starts afresh. The frame object is not deleted here,
    // because a CFrameWnd deletes itself when its window is destroyed.
    void TearDown() override {
        app::CurrentView() = app::CurrentViewContext{};
        if (frame && frame->m_hWnd) frame->DestroyWindow();
        AfxSetResourceHandle(nullptr);
        app::AppSettingsClose();
        app::App() = app::AppState{};
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
    }
    // Strip first, then layout, as in SelectForMode. A failed assertion leaves only this helper,
    // not the test that called it.
    void Load(uint32_t mode) {
        ASSERT_TRUE(bar.LoadBitmap(app::ToolBarBitmapForMode(mode)));
        ASSERT_TRUE(bar.LoadLayout(static_cast<int>(app::ToolBarLayoutForMode(mode))));
    }
    // Gives the entry's place in the bar, counting separators, or -1 when the layout lacks the
    // command.
    int IndexOf(UINT id) {
        for (int i = 0; i < bar.GetCount(); ++i) {
            UINT command, style;
            int image;
            bar.GetButtonInfo(i, command, style, image);
            if (command == id && !(style & app::kToolSeparator)) return i;
        }
        return -1;
    }
    CPoint Centre(int index) {
        CRect r;
        bar.GetItemRect(index, r);
        return r.CenterPoint();
    }
    // The centre of a button in screen coordinates.
    POINT ScreenCentre(UINT id) {
        CRect r;
        bar.GetItemRect(IndexOf(id), r);
        POINT p = r.CenterPoint();
        ::ClientToScreen(bar.m_hWnd, &p);
        return p;
    }

    HMODULE bundle = nullptr;
    DockFrame* frame = nullptr;
    // A member and not on the heap: its window goes with the frame in TearDown, while the object
    // lives until the fixture itself is destroyed.
    app::ASmartButtBar bar;
};

}  // namespace bars_test
