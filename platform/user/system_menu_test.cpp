// Window system menus: the ways they open and the messages they bring, item
// states, the keyboard move and size loop, items the program adds; menu bars
// that wrap onto several lines, and the hover delay of cascades.
#include <algorithm>
#include <string>

#include "menu_test_support.h"
#include "platform/win_mdi.h"
#include "platform/win_sysmenu.h"

namespace {

// A menu message with the detail that tells its instances apart, and who got it.
struct SysNote {
    HWND window;
    UINT message;
    // A command id, a popup's position or an item id, depending on the message; kSystem may be
    // added, and 0 stands for messages without a detail.
    UINT detail;
    // Lets a whole log be compared with an expected vector in one EXPECT_EQ.
    bool operator==(const SysNote&) const = default;
};

// Used by the test library to print logs that differ. std::hex stays set on the stream, so the
// detail comes out in hex as well.
std::ostream& operator<<(std::ostream& out, const SysNote& n) {
    return out << n.window << ":" << std::hex << n.message << ":" << n.detail;
}

constexpr UINT kSysClosed = 0xFFFF;
// Lies above the low 16 bits, so it can be joined to an item id or position without changing it.
constexpr UINT kSystem = 0x10000;  // WM_INITMENUPOPUP and WM_MENUSELECT: a system menu

// Shared by every window of the test classes. SetUp, Window and TearDown empty it.
std::vector<SysNote>& SysNotes() {
    static std::vector<SysNote> notes;
    return notes;
}

// Keeps paint, focus and similar traffic out of the log, so that the tests can compare it exactly.
bool SysMenuMessage(UINT m) {
    switch (m) {
    case WM_SYSCOMMAND: case WM_ENTERMENULOOP: case WM_EXITMENULOOP: case WM_INITMENU: case WM_INITMENUPOPUP:
    case WM_MENUSELECT: case WM_COMMAND: case WM_CLOSE:
        return true;
    default: return false;
    }
}

UINT SysDetail(UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    // The low four bits of a system command are reserved for the system, so they are masked off
    // before comparing.
    case WM_SYSCOMMAND: return static_cast<UINT>(wp & 0xFFF0);
    // The low word is the popup's position and the high word tells whether it is a system menu; a
    // window's own system menu at position 0 gives just kSystem.
    case WM_INITMENUPOPUP: return LOWORD(lp) | (HIWORD(lp) ? kSystem : 0);
    case WM_MENUSELECT:
        // Has to come before the general case: flags of 0xFFFF also contain MF_SYSMENU, so a
        // closing menu would otherwise be logged as a system menu item.
        if (HIWORD(wp) == 0xFFFF && !lp) return kSysClosed;
        return LOWORD(wp) | ((HIWORD(wp) & MF_SYSMENU) ? kSystem : 0);
    case WM_COMMAND: return LOWORD(wp);
    default: return 0;
    }
}

// Null except in the document tests, where it tells NoteProc which window is the frame.
HWND gSysClient = nullptr;

// Script steps come first, and a message they consume is neither logged nor handled. The rest is
// noted before default handling, so a command precedes the messages it causes. The default
// procedure depends on the window's role: document, frame that owns gSysClient, or plain window.
LRESULT CALLBACK NoteProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (RunMenuScript(m, wp)) return 0;
    if (SysMenuMessage(m)) SysNotes().push_back(SysNote{w, m, SysDetail(m, wp, lp)});
    if (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_MDICHILD) return DefMDIChildProcA(w, m, wp, lp);
    if (gSysClient && GetParent(gSysClient) == w) return DefFrameProcA(w, gSysClient, m, wp, lp);
    return DefWindowProcA(w, m, wp, lp);
}

class SystemMenuTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = NoteProc;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "SysMenuTest";
        ASSERT_NE(RegisterClassA(&wc), 0);
        // The second class differs only in its name and in CS_NOCLOSE, which is what greys Close.
        wc.style |= CS_NOCLOSE;
        wc.lpszClassName = "SysMenuNoClose";
        ASSERT_NE(RegisterClassA(&wc), 0);
        SysNotes().clear();
    }
    void TearDown() override {
        // Steps a failed test left unplayed would otherwise run in the next test's menus.
        MenuScript().clear();
        SysNotes().clear();
        // The next test's windows must not be checked against a client window that is gone.
        gSysClient = nullptr;
        WindowTest::TearDown();
    }
    // Pumps the messages of creation and activation and then empties the log, so it starts with
    // what the test does next. Creating a second window also discards notes made since the first.
    HWND Window(DWORD style = WS_OVERLAPPEDWINDOW, const char* cls = "SysMenuTest", HMENU menu = nullptr, int cx = 300) {
        HWND w = CreateWindowExA(0, cls, "Sys", style | WS_VISIBLE, 40, 30, cx, 200, nullptr, menu, nullptr, nullptr);
        SetActiveWindow(w);
        SetFocus(w);
        platform::PumpPendingMessages();
        SysNotes().clear();
        return w;
    }
    // kText plus a character: that character typed as text.
    static constexpr int kText = 0x10000;
    void Script(std::initializer_list<std::vector<int>> steps) {
        // Each inner list becomes one step. It copies its keys because it runs later, when the
        // initializer list no longer exists.
        for (const std::vector<int>& keys : steps)
            MenuScript().push_back([keys] {
                for (int vk : keys) {
                    // Values below kText are virtual keys; kText + 'c' has kText subtracted again
                    // and is sent as the text "c".
                    if (vk < kText) {
                        QueuePress(vk);
                        continue;
                    }
                    platform::display::Event e;
                    e.kind = platform::display::Event::Text;
                    e.window = platform::DisplayWindowId(GetActiveWindow());
                    e.text = std::string(1, static_cast<char>(vk - kText));
                    platform::display::InjectEvent(e);
                }
            });
    }
    // Separators have id 0 and are skipped. The result follows the menu's order, so expected lists
    // must be written in that order.
    static std::vector<UINT> Grayed(HMENU menu) {
        std::vector<UINT> out;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            UINT id = GetMenuItemID(menu, i);
            if (id && (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED)) out.push_back(id);
        }
        return out;
    }
};

SysNote Sys(HWND w, UINT command) { return {w, WM_SYSCOMMAND, command}; }
// The loop starts and the system menu opens; `then` follows.
std::vector<SysNote> Opened(HWND w, std::vector<SysNote> then) {
    // This prefix is the same for mouse and keyboard; only the command before it and the
    // selections after it differ.
    std::vector<SysNote> out{{w, WM_ENTERMENULOOP, 0}, {w, WM_INITMENU, 0}, {w, WM_INITMENUPOPUP, kSystem}};
    out.insert(out.end(), then.begin(), then.end());
    return out;
}
// The closing selection comes before the end of the loop.
std::vector<SysNote> Closed(HWND w) { return {{w, WM_MENUSELECT, kSysClosed}, {w, WM_EXITMENULOOP, 0}}; }
std::vector<SysNote> Join(std::initializer_list<std::vector<SysNote>> parts) {
    std::vector<SysNote> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(SystemMenuTest, OpensFromTheKeyboardAndTheCaptionIcon) {
    struct Case {
        const char* name;
        bool click;
        std::initializer_list<std::vector<int>> steps;
        bool closes;  // the chosen item closes the window
    } cases[] = {
        {"Alt+Space, Esc", false, {{VK_ESCAPE}}, false},
        {"Alt+Space, C", false, {{kText + 'c'}}, true},
        {"icon click, Up to Close, Enter", true, {{VK_UP, VK_RETURN}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = Window();
        Script(c.steps);
        if (c.click) {
            RECT frame;
            GetWindowRect(w, &frame);
            POINT at{frame.left + 10, frame.top + 12};
            // Checks first that the point really lies on the icon, so that a layout change fails
            // here and not as a confusing log.
            ASSERT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), HTSYSMENU);
            QueueMouse(platform::display::Event::ButtonDown, at);
            QueueMouse(platform::display::Event::ButtonUp, at);
            platform::PumpPendingMessages();
        } else {
            // Sent directly, this is the command that Alt+Space produces, with the space as its
            // key.
            SendMessageA(w, WM_SYSCOMMAND, SC_KEYMENU, ' ');
            platform::PumpPendingMessages();
        }
        std::vector<SysNote> opening = c.click ? std::vector<SysNote>{Sys(w, SC_MOUSEMENU)} : std::vector<SysNote>{Sys(w, SC_KEYMENU)};
        // From the keyboard the first item is selected at once.
        std::vector<SysNote> selected;
        if (!c.click) selected.push_back({w, WM_MENUSELECT, SC_RESTORE | kSystem});
        // Opened with the mouse, the menu has no selection yet, so Up goes straight to the last
        // item, Close, and Restore never appears in the log.
        if (c.click) selected.push_back({w, WM_MENUSELECT, SC_CLOSE | kSystem});
        // Typing the letter selects Close before choosing it, which adds a second selection after
        // Restore.
        if (!c.click && c.closes) selected.push_back({w, WM_MENUSELECT, SC_CLOSE | kSystem});
        std::vector<SysNote> expected = Join({opening, Opened(w, selected), Closed(w)});
        if (c.closes) {
            // The command arrives after the loop has ended, and its default handling then sends
            // WM_CLOSE.
            expected.push_back(Sys(w, SC_CLOSE));
            expected.push_back({w, WM_CLOSE, 0});
        }
        EXPECT_EQ(SysNotes(), expected);
        EXPECT_EQ(IsWindow(w), !c.closes);
        if (IsWindow(w)) DestroyWindow(w);
        SysNotes().clear();
    }
}

TEST_F(SystemMenuTest, DoubleClickOnTheIconCloses) {
    HWND w = Window();
    RECT frame;
    GetWindowRect(w, &frame);
    // The whole log is compared below, so the double click must close the window without starting
    // a menu loop.
    SendMessageA(w, WM_NCLBUTTONDBLCLK, HTSYSMENU, MAKELPARAM(frame.left + 10, frame.top + 12));
    EXPECT_EQ(SysNotes(), (std::vector<SysNote>{Sys(w, SC_CLOSE), {w, WM_CLOSE, 0}}));
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(SystemMenuTest, ItemsFollowTheWindowsStateAndStyle) {
    const std::vector<UINT> kAll{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE};
    struct Case {
        const char* name;
        DWORD style;
        const char* cls;
        int show;
        // Listed in menu order, as Grayed returns them.
        std::vector<UINT> grayed;
    } cases[] = {
        {"normal", WS_OVERLAPPEDWINDOW, "SysMenuTest", SW_SHOW, {SC_RESTORE}},
        {"maximised", WS_OVERLAPPEDWINDOW, "SysMenuTest", SW_MAXIMIZE, {SC_MOVE, SC_SIZE, SC_MAXIMIZE}},
        {"minimised", WS_OVERLAPPEDWINDOW, "SysMenuTest", SW_MINIMIZE, {SC_SIZE, SC_MINIMIZE}},
        {"fixed frame, no boxes", WS_CAPTION | WS_SYSMENU, "SysMenuTest", SW_SHOW,
         {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}},
        {"no close", WS_OVERLAPPEDWINDOW, "SysMenuNoClose", SW_SHOW, {SC_RESTORE, SC_CLOSE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = Window(c.style, c.cls);
        ShowWindow(w, c.show);
        HMENU menu = GetSystemMenu(w, FALSE);
        ASSERT_NE(menu, nullptr);
        std::vector<UINT> ids;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
        // Separators report id 0; with them removed, the commands can be compared with kAll.
        ids.erase(std::remove(ids.begin(), ids.end(), 0u), ids.end());
        EXPECT_EQ(ids, kAll);
        // The state is set when the menu opens.
        Script({{VK_ESCAPE}});
        // Fetching the menu does not update its items, so it is opened once and left with Esc. The
        // handle stays valid, because the window keeps the same copy.
        SendMessageA(w, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        EXPECT_EQ(Grayed(menu), c.grayed);
        DestroyWindow(w);
    }
}

TEST_F(SystemMenuTest, ACopyPerWindowThatRevertsAndGoesWithTheWindow) {
    // The third window has no WS_SYSMENU style and therefore no system menu.
    HWND a = Window(), b = Window(), plain = Window(WS_POPUP);
    HMENU menuA = GetSystemMenu(a, FALSE);
    EXPECT_EQ(GetSystemMenu(a, FALSE), menuA);
    EXPECT_NE(GetSystemMenu(b, FALSE), menuA);
    EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr);
    // Marks this copy, so that its replacement after the revert can be told from it.
    AppendMenuA(menuA, MF_STRING, 0x120, "&About");
    EXPECT_EQ(GetSystemMenu(a, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(menuA));
    HMENU fresh = GetSystemMenu(a, FALSE);
    // GetMenuState answers -1 for an item that does not exist, so the fresh menu holds only the
    // standard items.
    EXPECT_EQ(GetMenuState(fresh, 0x120, MF_BYCOMMAND), static_cast<UINT>(-1));
    DestroyWindow(a);
    // Asking for another window's menu is what clears out the copy of the destroyed window; its
    // result is not needed.
    GetSystemMenu(b, FALSE);
    EXPECT_FALSE(IsMenu(fresh));
    EXPECT_EQ(GetSystemMenu(a, FALSE), nullptr);
}

TEST_F(SystemMenuTest, AnAddedItemArrivesAsASystemCommand) {
    HWND w = Window();
    HMENU menu = GetSystemMenu(w, FALSE);
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // The id's low four bits are zero, so the mask in SysDetail leaves 0x120 intact.
    AppendMenuA(menu, MF_STRING, 0x120, "&About");
    Script({{kText + 'a'}});
    SendMessageA(w, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    platform::PumpPendingMessages();
    // The choice must come as WM_SYSCOMMAND. A WM_COMMAND would be logged too and break the
    // comparison.
    EXPECT_EQ(SysNotes(), Join({{Sys(w, SC_KEYMENU)},
                             Opened(w, {{w, WM_MENUSELECT, SC_RESTORE | kSystem}, {w, WM_MENUSELECT, 0x120 | kSystem}}),
                             Closed(w),
                             {Sys(w, 0x120)}}));
}

TEST_F(SystemMenuTest, KeyboardMoveAndSize) {
    struct Case {
        const char* name;
        UINT command;
        std::vector<int> keys;
        RECT delta;  // change of left, top, right, bottom
    } cases[] = {
        {"move right and down, Enter", SC_MOVE, {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, {16, 8, 16, 8}},
        {"move, Esc puts it back", SC_MOVE, {VK_LEFT, VK_UP, VK_ESCAPE}, {0, 0, 0, 0}},
        {"size: Right picks the right edge", SC_SIZE, {VK_RIGHT, VK_RIGHT, VK_LEFT, VK_RETURN}, {0, 0, 8, 0}},
        {"size: Up picks the top edge", SC_SIZE, {VK_UP, VK_UP, VK_RETURN}, {0, -16, 0, 0}},
        {"size, Esc puts it back", SC_SIZE, {VK_DOWN, VK_ESCAPE}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = Window();
        RECT before, after;
        GetWindowRect(w, &before);
        // The keys are queued beforehand because the command below runs the modal loop and returns
        // only after Enter or Esc has ended it.
        for (int vk : c.keys) QueuePress(vk);
        SendMessageA(w, WM_SYSCOMMAND, c.command, 0);
        GetWindowRect(w, &after);
        // At 8 pixels a press, two Rights and a Down shift all four edges by 16 or 8, while sizing
        // with two Ups changes the top alone, by -16.
        EXPECT_EQ(after.left - before.left, c.delta.left);
        EXPECT_EQ(after.top - before.top, c.delta.top);
        EXPECT_EQ(after.right - before.right, c.delta.right);
        EXPECT_EQ(after.bottom - before.bottom, c.delta.bottom);
        DestroyWindow(w);
    }
}

TEST_F(SystemMenuTest, CaptionShowsTheClassIcon) {
    HWND w = Window();
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetWindowImage(w, pixels, width, height));
    RECT frame;
    GetWindowRect(w, &frame);
    POINT at{frame.left + 10, frame.top + 12};  // inside the icon
    ASSERT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), HTSYSMENU);
    // One pixel well to the right of the icon serves as the caption's colour; the mask drops the
    // top byte, which is not colour.
    uint32_t caption = pixels[static_cast<size_t>(12 * width + 120)] & 0xFFFFFF;
    int differing = 0;
    for (int y = 5; y < 20; ++y)
        for (int x = 5; x < 20; ++x) differing += (pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF) != caption;
    // Of the 15 by 15 = 225 pixels compared, more than 20 must differ, which shows a picture
    // without depending on its exact look.
    EXPECT_GT(differing, 20);
}

class MdiSystemMenuTest : public SystemMenuTest {
protected:
    void SetUp() override {
        SystemMenuTest::SetUp();
        HMENU bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 100, "&New");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        // The frame is made while gSysClient is still null, so its creation messages go to
        // DefWindowProcA.
        frame = Window(WS_OVERLAPPEDWINDOW, "SysMenuTest", bar, 640);
        // No window menu is given for the list of documents, and child ids start at 0xFF00.
        CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
        // gSysClient is set only once creation returns; from then on NoteProc hands the frame's
        // messages to DefFrameProcA.
        gSysClient = CreateWindowExA(0, MDICLIENT_CLASS_NAME, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, frame,
                                  nullptr, nullptr, &ccs);
        ASSERT_NE(gSysClient, nullptr);
        doc = CreateMDIWindowA("SysMenuTest", "Doc", 0, 10, 10, 200, 150, gSysClient, nullptr, 0);
        ASSERT_NE(doc, nullptr);
        platform::PumpPendingMessages();
        // Drops the notes from creating the client and the document, which came after Window had
        // emptied the log.
        SysNotes().clear();
    }
    HWND frame = nullptr, doc = nullptr;
};

TEST_F(MdiSystemMenuTest, AltMinusOpensTheDocumentsMenu) {
    HMENU menu = GetSystemMenu(doc, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu, GetSystemMenu(frame, FALSE));
    // The Next item is found only in a document's version of the menu.
    EXPECT_NE(GetMenuState(menu, SC_NEXTWINDOW, MF_BYCOMMAND), static_cast<UINT>(-1));
    Script({{kText + 'c'}});
    SendMessageA(doc, WM_SYSCOMMAND, SC_KEYMENU, '-');
    platform::PumpPendingMessages();
    // The entries name the document, not the frame, so the document runs its own menu loop and
    // receives the command.
    EXPECT_EQ(SysNotes(), Join({{Sys(doc, SC_KEYMENU)},
                             Opened(doc, {{doc, WM_MENUSELECT, SC_RESTORE | kSystem}, {doc, WM_MENUSELECT, SC_CLOSE | kSystem}}),
                             Closed(doc),
                             {Sys(doc, SC_CLOSE), {doc, WM_CLOSE, 0}}}));
    EXPECT_FALSE(IsWindow(doc));
}

TEST_F(MdiSystemMenuTest, AltMinusOnAMaximisedDocumentOpensItsBarMenu) {
    SendMessageA(gSysClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(doc), 0);
    platform::PumpPendingMessages();
    SysNotes().clear();
    // Two presses, because the popup is open inside the bar's own loop: one closes the popup and
    // the other leaves the bar.
    Script({{VK_ESCAPE, VK_ESCAPE}});
    SendMessageA(doc, WM_SYSCOMMAND, SC_KEYMENU, '-');
    platform::PumpPendingMessages();
    // The frame runs its bar with the document's menu open; the menu's
    // commands go to the document.
    std::vector<SysNote> expected{Sys(doc, SC_KEYMENU), {frame, WM_ENTERMENULOOP, 0}, {frame, WM_INITMENU, 0},
                               {frame, WM_MENUSELECT, 0}, {frame, WM_INITMENUPOPUP, kSystem}};
    // Stops the test if the log is too short, since the iterator range below would run past its
    // end.
    ASSERT_GE(SysNotes().size(), expected.size());
    // Only the opening is fixed exactly; the notes between it and the final loop exit are left
    // open.
    EXPECT_EQ(std::vector<SysNote>(SysNotes().begin(), SysNotes().begin() + static_cast<long>(expected.size())), expected);
    EXPECT_EQ(SysNotes().back(), (SysNote{frame, WM_EXITMENULOOP, 0}));
}

}  // namespace
