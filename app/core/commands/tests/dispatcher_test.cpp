// The dispatcher, command enabling and the document child window on the
// headless window system, with recording doubles of the views, the custom
// menus, the macro recorder and the other subsystems the commands reach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "child_window.h"
#include "command_enabling.h"
#include "dispatcher.h"
#include "document_records.h"
#include "frame_fixture.h"
#include "neighbours.h"
#include "platform/vlmrsup.h"
#include "platform/win_help.h"
#include "platform/win_memory.h"

namespace {

using commands_test::FrameFixture;

// A view state block: the mode word is its first word.
struct FakeView {
    uint32_t mode;
};

class FakeViews : public app::ViewsServices {
public:
    HWND pane = nullptr;
    HGLOBAL state = nullptr;
    HGLOBAL layout = nullptr;
    DocumentRecord* document = nullptr;
    uint32_t kind = 16;

    void Attach(HWND child, uint32_t mode) {
        pane = GetDlgItem(child, app::kViewPaneId);
        state = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FakeView));
        layout = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
        SetMode(mode);
    }
    void SetMode(uint32_t mode) {
        static_cast<FakeView*>(GlobalLock(state))->mode = mode;
        GlobalUnlock(state);
    }
    void Free() {
        app::ViewReleaseCurrent();
        if (state) GlobalFree(state);
        if (layout) GlobalFree(layout);
        state = layout = nullptr;
    }
    HGLOBAL ViewGetWindowState(HWND w) override { return w && w == pane ? state : nullptr; }
    DocumentRecord* ViewDocument(const void*) override { return document; }
    HGLOBAL ViewLayoutHandle(const void*) override { return layout; }
    DocumentRecord* LayoutDocument(const void*) override { return document; }
    uint32_t ViewModeWord(const void* view) override { return static_cast<const FakeView*>(view)->mode; }
    uint32_t LayoutKindWord(const void*) override { return kind; }
};

class FakeMenus : public app::MenuFilterServices {
public:
    const char* menu = "Custom";
    bool design = true;
    std::vector<uint32_t> list{4001};
    bool haveList = true;
    const char* LayoutMenuName(const void*) override { return menu; }
    bool DesignAccess(const void*) override { return design; }
    int MenuListContains(const void*, uint32_t id) override {
        if (!haveList) return -1;
        return std::find(list.begin(), list.end(), id) != list.end() ? 1 : 0;
    }
};

class RecordingServices : public app::CommandServices {
public:
    std::vector<std::pair<UINT, uintptr_t>> help;
    std::vector<int> events;
    std::vector<std::string> abouts;
    bool engine = true;
    void AppShowHelp(UINT command, uintptr_t data) override { help.push_back({command, data}); }
    bool ScriptEngineRunning() override { return engine; }
    void ScrRaiseObjectEvent(HWND, int event) override { events.push_back(event); }
};

class RecordingMacros : public app::MacroServices {
public:
    bool recording = true;
    std::vector<std::pair<int, int>> steps;
    bool MacRecorderIsRecording() override { return recording; }
    void MacRecorderAddStep(int kind, const void* value, const char*) override {
        steps.push_back({kind, value ? *static_cast<const int*>(value) : -1});
    }
};

class ChildCommands : public app::ChildViewServices {
public:
    std::vector<UINT> commands;
    std::vector<HWND> windows;
    LRESULT answer = 0;
    bool ViewWndHandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT* result) override {
        if (message != WM_COMMAND) return false;
        commands.push_back(LOWORD(wParam));
        windows.push_back(window);
        *result = answer;
        return true;
    }
};

HWND NoOpener(const char*, UINT) { return nullptr; }

class DispatchTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        app::InstallCommandPath(&path);
        app::InstallCommandServices(&services);
        app::InstallMenuFilter(&menus);
        app::InstallChildViews(&childViews);
        app::Neighbours n{};
        n.views = &views;
        n.macros = &macros;
        app::InstallNeighbours(n);
        app::PendingScriptEvents() = 0;
        ASSERT_TRUE(MakeFrame());
    }
    void TearDown() override {
        views.Free();
        DestroyFrame();
        app::InstallCommandServices(nullptr);
        app::InstallMenuFilter(nullptr);
        app::InstallChildViews(nullptr);
        app::InstallNeighbours(app::Neighbours{});
        FrameFixture::TearDown();
    }
    HWND MakeViewChild(uint32_t mode) {
        auto* child = new app::CChild;
        if (!child->CreateInFrame(frame, true)) return nullptr;
        views.Attach(child->m_hWnd, mode);
        views.document = &document;
        return child->m_hWnd;
    }

    app::ProgramCommandPath path{&NoOpener};
    RecordingServices services;
    FakeMenus menus;
    FakeViews views;
    RecordingMacros macros;
    ChildCommands childViews;
    DocumentRecord document{};
};

TEST_F(DispatchTest, EnablingOutsideTheTableAndWithoutAChild) {
    // No child: ids outside 800..8000 are enabled without the table, the
    // filtered ones when available, macro commands are unavailable.
    struct Case {
        uint32_t id;
        int enabled;
    } cases[] = {{799, 1}, {9000, 1}, {4202, 1}, {1014, 1}, {5700, 0}, {6999, 0}, {5958, 1}, {0xFF00, 1}};
    for (const Case& c : cases) EXPECT_EQ(app::IsCommandEnabled(c.id), c.enabled) << c.id;
    EXPECT_EQ(app::IsCommandAvailable(5800), 0);
}

TEST_F(DispatchTest, TheCustomMenuFilterFollowsModeMenuAndDesignAccess) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    struct Case {
        const char* what;
        uint32_t mode;
        const char* menu;
        bool design;
        bool haveList;
        uint32_t id;
        int enabled;
    } cases[] = {
        {"browse, custom menu without the command", app::kModeData, "Custom", true, true, 4202, 0},
        {"browse, custom menu with the command", app::kModeData, "Custom", true, true, 4001, 1},
        {"an unfiltered command", app::kModeData, "Custom", true, true, 4100, 1},
        {"design mode without bits 0x08 and 0x20", app::kModeDesign | app::kModeData, "Custom", true, true, 4202, 1},
        {"tab-order design", app::kModeDesign | app::kModeTabOrder, "Custom", true, true, 4202, 0},
        {"blocked mode", app::kModeData | app::kModeBlocked, "Custom", true, true, 4202, 1},
        {"standard menu with design access", app::kModeData, "Standard", true, true, 4202, 1},
        {"standard menu without design access", app::kModeData, "Standard", false, true, 4202, 0},
        {"no menu list", app::kModeData, "Custom", true, false, 4202, 1},
        {"4341 while the grid layout shows", app::kModeData | app::kModeGrid, "Custom", true, true, 4341, 1},
        {"4341 otherwise", app::kModeData, "Custom", true, true, 4341, 0},
    };
    for (const Case& c : cases) {
        views.SetMode(c.mode);
        menus.menu = c.menu;
        menus.design = c.design;
        menus.haveList = c.haveList;
        EXPECT_EQ(app::IsCommandEnabled(c.id), c.enabled) << c.what;
    }
    // Macro commands: only outside find and design mode.
    views.SetMode(app::kModeData);
    EXPECT_EQ(app::IsCommandAvailable(5701), 1);
    views.SetMode(app::kModeData | app::kModeFind);
    EXPECT_EQ(app::IsCommandAvailable(5701), 0);
    EXPECT_EQ(app::IsCommandAvailable(0xFF01), 0) << "window list in find mode";
}

TEST_F(DispatchTest, DisabledCommandIsDroppedButThePendingScriptEventStillFires) {
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    app::ViewMakeCurrent(child);
    app::CurrentView().document = &document;
    app::PendingScriptEvents() = app::kPendingEventAfterCommand;
    Command(4202);  // as a macro sends it
    EXPECT_TRUE(childViews.commands.empty()) << "the disabled command reached the child";
    EXPECT_EQ(services.events, std::vector<int>{app::kEventAfterCommand});
    EXPECT_EQ(app::PendingScriptEvents() & app::kPendingEventAfterCommand, 0u);
    Command(4202);
    EXPECT_EQ(services.events.size(), 1u) << "the bit is cleared after one event";
}

TEST_F(DispatchTest, ViewCommandsAreRecordedAndForwardedToTheChild) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    menus.haveList = false;
    childViews.answer = 7;
    EXPECT_EQ(Command(4327), 7) << "the child's answer comes back";
    EXPECT_EQ(Command(4203), 7);
    Command(14000);
    EXPECT_EQ(childViews.commands, (std::vector<UINT>{4327, 4203, 14000}));
    EXPECT_EQ(macros.steps, (std::vector<std::pair<int, int>>{{20, 4327}, {6, 1}})) << "13701..15700 is not recorded";
}

TEST_F(DispatchTest, ViewCommandsGoToTheFormDialogsViewWhileItRuns) {
    HWND dialogView = MakeViewChild(app::kModeData);
    HWND active = MakeViewChild(app::kModeData);
    ASSERT_TRUE(dialogView && active);
    menus.haveList = false;
    app::FormDialogViewWindow() = dialogView;
    app::FormDialogFlag() = 2;
    Command(4327);
    Command(14000);  // not a view command: the active child
    app::FormDialogFlag() = 0;
    Command(4203);
    app::FormDialogViewWindow() = nullptr;
    EXPECT_EQ(childViews.commands, (std::vector<UINT>{4327, 14000, 4203}));
    EXPECT_EQ(childViews.windows, (std::vector<HWND>{dialogView, active, active}));
}

TEST_F(DispatchTest, WithoutAChildCommandsFallBackAndHelpKeyShowsContextHelp) {
    // 13800 goes to the frame's default procedure, not to the dispatcher's table.
    LRESULT result = 0;
    EXPECT_FALSE(path.DispatchCommand(frame->m_hWnd, 13800, 0, &result));
    EXPECT_TRUE(path.DispatchCommand(frame->m_hWnd, app::kCmdHelpKey, 0, &result));
    ASSERT_EQ(services.help.size(), 1u);
    EXPECT_EQ(services.help[0].first, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(macros.steps, (std::vector<std::pair<int, int>>{{24, 112}}));
    // With a child that answers, no help is shown.
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    childViews.answer = 1;
    Command(app::kCmdHelpKey);
    EXPECT_EQ(services.help.size(), 1u);
}

TEST_F(DispatchTest, ADisabledCommandReachingTheChildOnlyReportsToTheSupportLibrary) {
    HWND child = MakeViewChild(app::kModeData);
    ASSERT_TRUE(child);
    const unsigned long before = platform::InternalErrorCount();
    SendMessageA(child, WM_COMMAND, 4202, 0);
    EXPECT_EQ(platform::InternalErrorCount(), before + 1);
    EXPECT_TRUE(childViews.commands.empty());
}

TEST_F(DispatchTest, RecentFilesOpenByNumberAndAMissingOneIsAskedAbout) {
    std::vector<std::string> files;
    for (const char* name : {"a.vlm", "b.vlm", "c.vlm"}) {
        files.push_back(root + "/" + name);
        FILE* f = fopen(files.back().c_str(), "w");
        ASSERT_TRUE(f);
        fclose(f);
        app::AppAddRecentFile(files.back().c_str());
    }
    // Most recent first: 1052 is the third entry, the first file added.
    static std::vector<std::string> opened;
    opened.clear();
    app::ProgramCommandPath recording{[](const char* p, UINT) -> HWND {
        opened.push_back(p);
        return nullptr;
    }};
    app::InstallCommandPath(&recording);
    Command(1052);
    EXPECT_EQ(opened, std::vector<std::string>{files[0]});
    std::remove(files[0].c_str());
    std::vector<int> asked;
    app::SetMessageObserver([&](int id, UINT, const app::MsgArgs&) { asked.push_back(id); });
    Command(1052);
    EXPECT_EQ(asked, std::vector<int>{IDS_MSG_RECENT_MISSING});
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(DispatchTest, TheAboutBoxShowsTheVersion) {
    std::string line;
    platform::AnswerDialog(IDD_ABOUT, {platform::DialogStep::Run([&](HWND dialog) {
                                            char text[100] = {};
                                            GetDlgItemTextA(dialog, IDC_ABOUT_VERSION, text, sizeof text);
                                            line = text;
                                            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_ABOUT_PICTURE)));
                                        }),
                                        platform::DialogStep::Press(IDOK)});
    app::CommandServices plain;
    app::InstallCommandServices(&plain);
    Command(app::kCmdAbout);
    EXPECT_EQ(line, "Version 9.50");
    EXPECT_EQ(app::AboutVersionText(true), "9.50.1");
}

TEST_F(DispatchTest, ExitClosesTheFrameAndCloseViewClosesTheActiveChild) {
    ASSERT_TRUE(MakeViewChild(app::kModeData));
    menus.haveList = false;
    ASSERT_EQ(ChildCount(), 1);
    Command(app::kCmdCloseView);
    platform::PumpPendingMessages();
    EXPECT_EQ(ChildCount(), 0);
    views.Free();
    HWND closing = frame->m_hWnd;
    Command(app::kCmdExit);
    platform::PumpPendingMessages();
    EXPECT_FALSE(IsWindow(closing));
    frame = nullptr;
}

}  // namespace
