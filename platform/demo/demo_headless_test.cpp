// The demo program's own windows, headless: its menu and accelerators drive
// the dialog of every control kind (answered as a user would) and the MDI
// children, and the frame's image shows the menu bar and the children.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PDEMO_ids.h"
#include "demo_choices.h"
#include "demo_frame.h"
#include "platform/display.h"
#include "platform/win_commctrl.h"
#include "platform/win_commdlg.h"
#include "platform/win_dialogs.h"
#include "platform/win_listview.h"
#include "platform/win_mdi.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogStep;

LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

// A left click at a control's client point.
void Click(HWND control, int x, int y) {
    // Both messages are sent, not posted, so the control has dealt with the whole click on return.
    // MK_LBUTTON is set for the press and gone for the release, as with a real mouse.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
    SendMessageA(control, WM_LBUTTONUP, 0, Point(x, y));
}

// The point is worked out when the step runs, because the control does not exist while the list of
// answers is being built. For the same reason `id` and `where` are captured by value: the step
// outlives this call.
DialogStep ClickAt(int id, std::function<POINT(HWND control)> where) {
    return DialogStep::Run([id, where](HWND d) {
        HWND control = GetDlgItem(d, id);
        POINT p = where(control);
        Click(control, p.x, p.y);
    });
}

POINT CentreOf(RECT r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

DialogStep ClickListItem(int index) {
    return ClickAt(IDC_DEMO_LIST, [index](HWND list) {
        RECT r{};
        // The rectangle is in the list's client coordinates, the same ones that the mouse messages
        // use.
        SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return CentreOf(r);
    });
}

DialogStep ClickTab(int index) {
    return ClickAt(IDC_DEMO_TAB, [index](HWND tab) {
        RECT r{};
        SendMessageA(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return CentreOf(r);
    });
}

DialogStep ClickListViewRow(int index) {
    return ClickAt(IDC_DEMO_LISTVIEW, [index](HWND view) {
        RECT r{};
        // LVM_GETITEMRECT reads r.left as the part wanted and then overwrites r with that part's
        // rectangle. The label is used so that the click lands on the row's text.
        r.left = LVIR_LABEL;
        SendMessageA(view, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return CentreOf(r);
    });
}

// The right arrow of the horizontal scroll bar, the upper half of the up-down.
POINT RightEnd(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    // Three pixels in from the right edge is inside the arrow button, so one click is one
    // SB_LINERIGHT.
    return POINT{r.right - 3, r.bottom / 2};
}
POINT UpperHalf(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    // A quarter of the way down is the middle of the upper arrow, the one that counts up.
    return POINT{r.right / 2, r.bottom / 4};
}

DialogStep FocusOn(int id) {
    // With TRUE as the last argument, the first one is the handle of the control to focus. Going
    // through the dialog instead of SetFocus keeps its default button in step with the focus.
    return DialogStep::Run([id](HWND d) { SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(d, id)), TRUE); });
}

// Starts a fresh headless demo for each test and takes it down again. Keys drives it through the
// display's event queue, so a key goes through the message loop and the accelerators as in real
// use.
class DemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("VLMR_BUILD_DIR");
        // A failed ASSERT here skips the test body but not TearDown, which therefore has to cope
        // with a demo that never started.
        ASSERT_NE(build, nullptr) << "run through ctest";
        // Static, so later tests in the same process keep the first answer; otherwise each would
        // get the previous test's folder as its base.
        static const fs::path base = fs::temp_directory_path();  // before TMPDIR points at our own folder
        // The process id keeps tests that run side by side in separate processes out of each
        // other's folders.
        temp = base / ("vlmr-demo-" + std::to_string(getpid()));
        fs::create_directories(temp);
        setenv("VELLOMAR_CONFIG_DIR", temp.c_str(), 1);
        setenv("TMPDIR", temp.c_str(), 1);
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        // Chosen before any window is created. The 1024 by 768 screen has room for the whole 640
        // by 480 frame that StartDemo makes.
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(1024, 768));
        InitCommonControls();
        platform::RegisterListViewClasses();
        platform::ClearDialogAnswers();
        bundle = platform::LoadLanguageBundle((std::string(build) + "/lib/vellomar").c_str(), "PDEMO", "EN");
        ASSERT_NE(bundle, nullptr);
        // Takes a copy of `options`, so a derived fixture has to fill them in before calling this
        // SetUp.
        frame = demo::StartDemo(bundle, options);
        ASSERT_NE(frame, nullptr);
        client = demo::DemoClient();
        // Handles what the creation left in the queue, so each test begins with a settled and
        // presented frame.
        ASSERT_TRUE(demo::PumpDemo());
    }
    void TearDown() override {
        // The demo goes first: StopDemo still destroys windows and the accelerator table that were
        // made from the bundle freed below.
        demo::StopDemo();
        platform::ClearDialogAnswers();
        platform::ResetWindowManager();
        if (bundle) FreeLibrary(bundle);
        // With an error code remove_all does not throw, so a leftover file cannot fail a test that
        // passed.
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }
    // A key pressed and released on the frame with modifiers held, each
    // transition handled before the next comes, as typed by a person.
    bool Keys(std::vector<int> modifiers, int key) {
        bool running = true;
        auto send = [&](int vk, bool down) {
            platform::display::Event e;
            e.kind = down ? platform::display::Event::KeyDown : platform::display::Event::KeyUp;
            e.virtualKey = vk;
            e.window = platform::DisplayWindowId(frame);
            platform::display::InjectEvent(e);
            // PumpDemo stands on the left of && so that it runs for each key even after the quit
            // message; `running` stays false once it has become false.
            running = demo::PumpDemo() && running;
        };
        for (int m : modifiers) send(m, true);
        // When the key opens a dialog, the whole modal dialog runs inside the pump of this one
        // press. Keys returns after it has closed, so the answers must be queued before Keys is
        // called.
        send(key, true);
        send(key, false);
        // Released in reverse order, as nested keys are: the modifier pressed last comes up first.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) send(*it, false);
        return running;
    }
    HWND Active() { return reinterpret_cast<HWND>(SendMessageA(client, WM_MDIGETACTIVE, 0, 0)); }
    // Lists the MDI children from the top of the z-order down, so back() is the lowest one. The
    // style test leaves out other windows that the client may own.
    std::vector<HWND> Children() {
        std::vector<HWND> out;
        for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_MDICHILD) out.push_back(c);
        return out;
    }
    RECT InClient(HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        // A RECT has the layout of two POINTs, so a count of 2 converts both corners from screen
        // to client coordinates in one call.
        MapWindowPoints(nullptr, client, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    fs::path temp;
    HMODULE bundle = nullptr;
    HWND frame = nullptr, client = nullptr;
    demo::Options options;  // what StartDemo is given
};

// Each answer moves its control away from the default, so a value that Collect failed to read
// would show up in the report.
TEST_F(DemoTest, AcceleratorRunsTheDialogAndEveryControlReportsBack) {
    // Some values build up over several steps. The list clicks on 1, 4, 3 and 4 toggle, so item 4
    // goes off again and {1, 3} is left. Two presses take the 3-state box from 0 through 1 to 2.
    // Two arrow clicks move the scroll bar from 0 to 2, three keys take the trackbar from 0 to 3,
    // and two clicks raise the count from its initial 1 to 3.
    platform::AnswerDialog(IDD_PDEMO_CONTROLS, {
        DialogStep::SetText(IDC_DEMO_NAME, "Ada \"the\" Countess"),
        DialogStep::SetText(IDC_DEMO_NOTES, "first\r\nsecond"),
        DialogStep::Press(IDC_DEMO_CHECK),
        DialogStep::Press(IDC_DEMO_THREE_STATE), DialogStep::Press(IDC_DEMO_THREE_STATE),
        DialogStep::Press(IDC_DEMO_RADIO_TWO),
        DialogStep::Press(IDC_DEMO_PUSH), DialogStep::Press(IDC_DEMO_PUSH),
        DialogStep::Press(IDC_DEMO_SWATCH),
        ClickListItem(1), ClickListItem(4), ClickListItem(3), ClickListItem(4),
        DialogStep::Select(IDC_DEMO_SIMPLE, 2),
        DialogStep::SetText(IDC_DEMO_DROPDOWN, "Purple"),
        DialogStep::Select(IDC_DEMO_DROPLIST, 2),
        ClickAt(IDC_DEMO_SCROLL, RightEnd), ClickAt(IDC_DEMO_SCROLL, RightEnd),
        ClickTab(2),
        ClickListViewRow(1),
        FocusOn(IDC_DEMO_TRACKBAR), DialogStep::Key(VK_RIGHT), DialogStep::Key(VK_RIGHT), DialogStep::Key(VK_RIGHT),
        ClickAt(IDC_DEMO_UPDOWN, UpperHalf), ClickAt(IDC_DEMO_UPDOWN, UpperHalf),
        DialogStep::Press(IDOK),
    });
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'D'));
    // Exactly one dialog was opened, so the accelerator was not handled twice.
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"#200"});

    // Run through the same Describe as the real report, so this test checks the collected values;
    // the wording of the line is spelled out in the test of the defaults.
    demo::Choices expected;
    expected.name = "Ada \"the\" Countess";
    expected.notes = "first\r\nsecond";
    expected.check = BST_CHECKED;
    expected.threeState = BST_INDETERMINATE;
    expected.radio = 2;
    expected.pushes = 2;
    expected.swatch = 1;
    expected.fruit = {1, 3};
    // Item 2 of the simple combo, so selecting an item must also put its text into the edit part,
    // which ItemText reads.
    expected.kind = "Form";
    expected.colour = "Purple";
    expected.size = "Large";
    expected.scroll = 2;
    expected.tab = 2;
    expected.field = 1;
    expected.trackbar = 3;
    // Follows from the trackbar: 3 * 10.
    expected.progress = 30;
    expected.count = 3;
    EXPECT_EQ(demo::LastReport(), "dialog ok: " + demo::Describe(expected));
    EXPECT_EQ(demo::ChildText(Active()), demo::Describe(expected));
    // A modal dialog disables its owner while it runs; the frame has to be enabled again
    // afterwards.
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_EQ(FindWindowA(DIALOG_CLASS_NAME, nullptr), nullptr);
}

// Every control kind the dialog is meant to show, as the window class and
// the style bits that make the kind.
TEST_F(DemoTest, DialogHoldsEveryControlKind) {
    // A control matches when its style bits under `mask` equal `style`. A mask of 0 accepts any
    // style and leaves the class name as the only test. Combo boxes use the mask 3 because their
    // three kinds are the values 1 to 3 of the same two bits.
    struct Kind {
        const char* className;
        DWORD mask, style;
        int id;
    } kinds[] = {
        {"BUTTON", BS_TYPEMASK, BS_PUSHBUTTON, IDC_DEMO_PUSH},
        {"BUTTON", BS_TYPEMASK, BS_DEFPUSHBUTTON, IDOK},
        {"BUTTON", BS_TYPEMASK, BS_PUSHBUTTON, IDCANCEL},
        {"BUTTON", BS_TYPEMASK, BS_AUTOCHECKBOX, IDC_DEMO_CHECK},
        {"BUTTON", BS_TYPEMASK, BS_AUTO3STATE, IDC_DEMO_THREE_STATE},
        {"BUTTON", BS_TYPEMASK, BS_AUTORADIOBUTTON, IDC_DEMO_RADIO_ONE},
        {"BUTTON", BS_TYPEMASK, BS_GROUPBOX, IDC_DEMO_BUTTONS_GROUP},
        {"BUTTON", BS_TYPEMASK, BS_OWNERDRAW, IDC_DEMO_SWATCH},
        {"STATIC", SS_TYPEMASK, SS_LEFT, IDC_DEMO_NAME_LABEL},
        {"STATIC", SS_TYPEMASK, SS_ICON, IDC_DEMO_ICON},
        {"STATIC", SS_TYPEMASK, SS_ETCHEDFRAME, IDC_DEMO_FRAME},
        {"EDIT", ES_MULTILINE, 0, IDC_DEMO_NAME},
        {"EDIT", ES_MULTILINE, ES_MULTILINE, IDC_DEMO_NOTES},
        {"LISTBOX", LBS_MULTIPLESEL, LBS_MULTIPLESEL, IDC_DEMO_LIST},
        {"COMBOBOX", 3, CBS_SIMPLE, IDC_DEMO_SIMPLE},
        {"COMBOBOX", 3, CBS_DROPDOWN, IDC_DEMO_DROPDOWN},
        {"COMBOBOX", 3, CBS_DROPDOWNLIST, IDC_DEMO_DROPLIST},
        {"SCROLLBAR", SBS_VERT, SBS_HORZ, IDC_DEMO_SCROLL},
        {WC_TABCONTROLA, 0, 0, IDC_DEMO_TAB},
        {WC_LISTVIEWA, LVS_TYPEMASK, LVS_REPORT, IDC_DEMO_LISTVIEW},
        {PROGRESS_CLASSA, 0, 0, IDC_DEMO_PROGRESS},
        {TRACKBAR_CLASSA, 0, 0, IDC_DEMO_TRACKBAR},
        {UPDOWN_CLASSA, UDS_SETBUDDYINT, UDS_SETBUDDYINT, IDC_DEMO_UPDOWN},
    };
    // Shows that the step below really ran; without it, a dialog that never opened would pass with
    // nothing checked.
    bool inspected = false;
    platform::AnswerDialog(IDD_PDEMO_CONTROLS, {DialogStep::Run([&](HWND d) {
        // Capturing by reference works because the dialog runs inside the Keys call below, while
        // these locals are alive.
        for (const Kind& k : kinds) {
            HWND control = GetDlgItem(d, k.id);
            // A failing ASSERT leaves only this lambda, so the dialog still goes on to the
            // IDCANCEL step and closes.
            ASSERT_NE(control, nullptr) << k.id;
            char name[64] = {};
            GetClassNameA(control, name, sizeof name);
            // Window class names do not depend on case, so the comparison ignores it.
            EXPECT_STRCASEEQ(name, k.className) << k.id;
            EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) & k.mask, k.style) << k.id;
        }
        // UDS_SETBUDDYINT has an effect only with a buddy, and the count is read from that edit,
        // so the pairing is checked too.
        EXPECT_EQ(reinterpret_cast<HWND>(SendDlgItemMessageA(d, IDC_DEMO_UPDOWN, UDM_GETBUDDY, 0, 0)),
                  GetDlgItem(d, IDC_DEMO_COUNT));
        inspected = true;
    }), DialogStep::Press(IDCANCEL)});
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'D'));
    EXPECT_TRUE(inspected);
}

TEST_F(DemoTest, UntouchedDialogReportsItsDefaultsAndCancelIsReported) {
    // Enter on an untouched dialog must act as OK through the default button.
    platform::AnswerDialog(IDD_PDEMO_CONTROLS, {DialogStep::Key(VK_RETURN)});
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'D'));
    // Written out in full to pin the format and the starting values. InitControls sets radio=1 and
    // count=1; the dash stands for no selected list items, and field=-1 for no selected row.
    EXPECT_EQ(demo::LastReport(),
              "dialog ok: name=\"\" notes=\"\" check=0 three=0 radio=1 pushes=0 swatch=0 fruit=- kind=\"\" "
              "colour=\"\" size=\"\" scroll=0 tab=0 field=-1 progress=0 trackbar=0 count=1");
    // Text typed before Escape must show up neither in the report nor in the child.
    platform::AnswerDialog(IDD_PDEMO_CONTROLS, {DialogStep::SetText(IDC_DEMO_NAME, "x"), DialogStep::Key(VK_ESCAPE)});
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'D'));
    EXPECT_EQ(demo::LastReport(), "dialog cancelled");
    EXPECT_EQ(demo::ChildText(Active()), "Dialog cancelled");
}

TEST_F(DemoTest, MenuItemsCarryTheirCommands) {
    HMENU bar = GetMenu(frame);
    // CreateClient takes popup 1 as the Window menu, so the number and order of the popups matter
    // beyond their looks.
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    // `popup` and `position` count from 0, and separators take up a position too. `text` includes
    // the tab and the shortcut shown after it.
    struct Item {
        int popup, position;
        const char* text;
        UINT id;
    } items[] = {
        {0, 0, "&New child\tCtrl+N", ID_FILE_NEW_CHILD},   {0, 1, "Open &dialog...\tCtrl+D", ID_FILE_OPEN_DIALOG},
        {0, 2, "&Open file...\tCtrl+O", ID_FILE_OPEN_FILE}, {0, 4, "E&xit\tCtrl+Q", ID_FILE_EXIT},
        {1, 0, "&Cascade\tShift+F5", ID_WINDOW_CASCADE},   {1, 1, "&Tile\tShift+F4", ID_WINDOW_TILE},
        {1, 2, "&Arrange icons", ID_WINDOW_ARRANGE},
    };
    for (const Item& item : items) {
        HMENU popup = GetSubMenu(bar, item.popup);
        char text[64] = {};
        // MF_BYPOSITION is needed because the position would otherwise be taken for a command id.
        GetMenuStringA(popup, static_cast<UINT>(item.position), text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, item.text);
        EXPECT_EQ(GetMenuItemID(popup, item.position), item.id) << item.text;
    }
    // The dialog item of the menu opens the dialog.
    platform::AnswerDialog(IDD_PDEMO_CONTROLS, {DialogStep::Press(IDCANCEL)});
    // Sent as the menu itself would send it, with 0 in the high word. The call returns only after
    // the dialog has been answered and closed.
    SendMessageA(frame, WM_COMMAND, GetMenuItemID(GetSubMenu(bar, 0), 1), 0);
    EXPECT_EQ(platform::DialogsShown(), std::vector<std::string>{"#200"});
    EXPECT_EQ(demo::LastReport(), "dialog cancelled");
}

TEST_F(DemoTest, OpenFileReportsTheChosenPath) {
    fs::path file = temp / "notes.txt";
    // The file has to exist, because the dialog is opened with OFN_FILEMUSTEXIST and would turn
    // down a missing name. The temporary stream closes it at once.
    std::ofstream(file) << "x";
    platform::AnswerDialog(FILEOPENORD, {DialogStep::SetText(1152, file.string()), DialogStep::Press(IDOK)});
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'O'));
    EXPECT_EQ(demo::LastReport(), "file: " + file.string());
    EXPECT_EQ(demo::ChildText(Active()), "File: " + file.string());
    // The second run checks that a cancel replaces the earlier report.
    platform::AnswerDialog(FILEOPENORD, {DialogStep::Press(IDCANCEL)});
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'O'));
    EXPECT_EQ(demo::LastReport(), "file cancelled");
}

TEST_F(DemoTest, ChildrenAreMadeCascadedTiledListedAndClosed) {
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'N'));
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'N'));
    // Two made by the accelerator, and the first one by StartDemo.
    ASSERT_EQ(Children().size(), 3u);
    HMENU windowMenu = GetSubMenu(GetMenu(frame), 1);
    std::vector<std::string> listed;
    for (int i = 0; i < GetMenuItemCount(windowMenu); ++i) {
        // Lower ids are the menu's own commands and separators; the client numbers the children
        // from ID_WINDOW_FIRST_CHILD.
        if (GetMenuItemID(windowMenu, i) < ID_WINDOW_FIRST_CHILD) continue;
        char text[64] = {};
        GetMenuStringA(windowMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        listed.push_back(text);
    }
    // The client puts the digit and its '&' in front of each title, so the digit works as a menu
    // key. The list is in order of creation, not in z-order.
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Child 1", "&2 Child 2", "&3 Child 3"}));

    // Tiled: side by side, no overlap, the whole client covered in width.
    ASSERT_TRUE(Keys({VK_LSHIFT}, VK_F4));
    RECT area;
    GetClientRect(client, &area);
    std::vector<RECT> tiles;
    for (HWND c : Children()) tiles.push_back(InClient(c));
    // Children come in z-order, so they are sorted by place; `top` settles equal left edges.
    std::sort(tiles.begin(), tiles.end(), [](const RECT& a, const RECT& b) { return a.left < b.left || (a.left == b.left && a.top < b.top); });
    LONG covered = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        RECT overlap;
        for (size_t j = i + 1; j < tiles.size(); ++j)
            EXPECT_FALSE(IntersectRect(&overlap, &tiles[i], &tiles[j])) << i << " overlaps " << j;
        // Taller than half the client rules out tiles stacked in two rows.
        EXPECT_GT(tiles[i].bottom - tiles[i].top, area.bottom / 2);
        covered += tiles[i].right - tiles[i].left;
    }
    // As no two tiles overlap and none is above another, widths that add up to the client's width
    // mean there is no gap between them.
    EXPECT_EQ(covered, area.right);

    // Cascaded: the same size, each one a step down and right of the last.
    ASSERT_TRUE(Keys({VK_LSHIFT}, VK_F5));
    std::vector<RECT> cascade;
    for (HWND c : Children()) cascade.push_back(InClient(c));
    // In a cascade the lower window lies further up, so sorting by `top` gives the order in which
    // the steps run.
    std::sort(cascade.begin(), cascade.end(), [](const RECT& a, const RECT& b) { return a.top < b.top; });
    for (size_t i = 1; i < cascade.size(); ++i) {
        EXPECT_GT(cascade[i].left, cascade[i - 1].left);
        // Each step is compared with the first one instead of a fixed number, since its size
        // depends on the system's metrics.
        EXPECT_EQ(cascade[i].left - cascade[i - 1].left, cascade[1].left - cascade[0].left);
        EXPECT_EQ(cascade[i].top - cascade[i - 1].top, cascade[1].top - cascade[0].top);
        EXPECT_EQ(cascade[i].right - cascade[i].left, cascade[0].right - cascade[0].left);
    }

    // A minimized child goes to the bottom edge when icons are arranged.
    HWND first = Children().back();
    ShowWindow(first, SW_MINIMIZE);
    // Sent to the frame, because the menu table above lists no shortcut for arranging icons.
    SendMessageA(frame, WM_COMMAND, ID_WINDOW_ARRANGE, 0);
    ASSERT_TRUE(demo::PumpDemo());
    EXPECT_TRUE(IsIconic(first));
    // `area` was read before the tiling, and still holds because the frame has not been resized
    // since.
    EXPECT_EQ(InClient(first).bottom, area.bottom);

    // Ctrl+F4 closes the active child, and the list follows.
    HWND active = Active();
    // The demo's menu has no such shortcut: TranslateMDISysAccel turns the key into a close of the
    // active child.
    ASSERT_TRUE(Keys({VK_LCONTROL}, VK_F4));
    EXPECT_FALSE(IsWindow(active));
    EXPECT_EQ(Children().size(), 2u);
    // The handle is stale by now, and an empty text shows that WM_NCDESTROY took the child out of
    // the map.
    EXPECT_EQ(demo::ChildText(active), "");
}

TEST_F(DemoTest, ExitAcceleratorEndsTheLoop) {
    // The press of Q closes the frame, which posts the quit message, and the same pump picks it
    // up. The key releases that follow find no frame, and Keys still returns false.
    EXPECT_FALSE(Keys({VK_LCONTROL}, 'Q'));
    EXPECT_FALSE(IsWindow(frame));
}

// Pixels of a colour inside a rectangle of the image (0x00RRGGBB words).
int CountColour(const std::vector<uint32_t>& pixels, int width, RECT r, COLORREF colour) {
    // A COLORREF keeps red in its lowest byte while the image keeps blue there, so the bytes are
    // put in the other order: RGB(192, 0, 0) becomes 0xC00000.
    const uint32_t rgb = static_cast<uint32_t>(GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour));
    int n = 0;
    // There is no bounds check: r has to lie within the image, and `width` has to be the image's
    // own row length. The mask drops the top byte, which is not part of the colour.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if ((pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF) == rgb) ++n;
    return n;
}

TEST_F(DemoTest, FrameImageShowsTheMenuBarAndTheChildren) {
    ASSERT_TRUE(Keys({VK_LCONTROL}, 'N'));
    // Tiled, so that neither child hides the other's ellipse.
    ASSERT_TRUE(Keys({VK_LSHIFT}, VK_F4));
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(platform::GetWindowImage(frame, pixels, width, height));
    RECT window;
    GetWindowRect(frame, &window);
    POINT origin{0, 0};
    ClientToScreen(frame, &origin);
    // The image begins at the window's outer corner, not at its client area, so screen positions
    // become image positions by subtracting the window's corner.
    int clientTop = origin.y - window.top, clientLeft = origin.x - window.left;
    // The menu bar is the band above the client: dark text on the face colour.
    RECT bar{clientLeft, clientTop - GetSystemMetrics(SM_CYMENU), clientLeft + 120, clientTop};
    // Text edges are smoothed: only the letters' cores are the pure ink colour.
    EXPECT_GT(CountColour(pixels, width, bar, GetSysColor(COLOR_MENUTEXT)), 10) << "no menu text";
    EXPECT_GT(CountColour(pixels, width, bar, GetSysColor(COLOR_MENU)), 200) << "no menu bar";
    // Each child draws an ellipse in the colour of its number: 1 red, 2 green.
    RECT all{0, 0, width, height};
    // An ellipse of the full 80 by 60 pixels covers about 3,770, so 500 leaves room for its
    // outline and still rules out stray pixels.
    EXPECT_GT(CountColour(pixels, width, all, RGB(192, 0, 0)), 500) << "child 1 not drawn";
    EXPECT_GT(CountColour(pixels, width, all, RGB(0, 144, 0)), 500) << "child 2 not drawn";
}

}  // namespace

namespace {

// What the screen showed of the frame when "frame ready" went out: the red
// pixels of child 1's shape in the frame's last presented image.
struct Announcement {
    // Collects all that was written, since a line may arrive in several pieces and "frame ready"
    // could be split between them.
    std::string text;
    // -1 means that no image was read; 0 would mean that the image was read and had no red in it.
    int redAtReady = -1;
};

// The stream's write callback. It runs inside the demo's own write to the layout stream, so the
// image it reads is what the screen held at the moment of the announcement and not what was
// painted later.
ssize_t WatchLayout(void* cookie, const char* data, size_t size) {
    auto* seen = static_cast<Announcement*>(cookie);
    seen->text.append(data, size);
    // Counts once: after a successful read the value is no longer negative, and later lines leave
    // it alone.
    if (seen->redAtReady < 0 && seen->text.find("frame ready") != std::string::npos) {
        // The client's parent is the frame. The fixture's own `frame` is out of reach here, as the
        // callback is given only the Announcement.
        const uint32_t frame = platform::DisplayWindowId(GetParent(demo::DemoClient()));
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (platform::display::CurrentBackend().ReadImage(frame, pixels, width, height))
            seen->redAtReady = CountColour(pixels, width, RECT{0, 0, width, height}, RGB(192, 0, 0));
    }
    // Reports all bytes as taken; a smaller number would count as a write error on the stream.
    return static_cast<ssize_t>(size);
}

// The demo writing its layout lines into an Announcement.
class AnnouncedDemo : public DemoTest {
protected:
    void SetUp() override {
        // The order is read, write, seek and close. Only writing is needed, and with no close
        // function the Announcement is left as it is.
        cookie_io_functions_t io{nullptr, WatchLayout, nullptr, nullptr};
        layout = fopencookie(&seen, "w", io);
        ASSERT_NE(layout, nullptr);
        // Without a buffer each write reaches WatchLayout directly, not at some later flush.
        setvbuf(layout, nullptr, _IONBF, 0);
        // Must be set before the base SetUp, which hands the options to StartDemo; the focus hook
        // and the announcement depend on it.
        options.layout = layout;
        DemoTest::SetUp();
    }
    void TearDown() override {
        // The demo is stopped before the stream is closed, because windows being destroyed can
        // still cause layout lines.
        DemoTest::TearDown();
        if (layout) fclose(layout);
    }
    Announcement seen;
    FILE* layout = nullptr;
};

// A driver reads the screen once the frame is announced: by then the frame
// and its first child are drawn on it, not what lay under the window.
TEST_F(AnnouncedDemo, TheFrameIsAnnouncedOnceItIsOnTheScreen) {
    // No key is needed: the announcement was posted by StartDemo and handled by the PumpDemo call
    // at the end of the base SetUp.
    ASSERT_NE(seen.text.find("frame ready"), std::string::npos) << seen.text;
    EXPECT_GT(seen.redAtReady, 500) << "the frame was announced before child 1 was on the screen";
}

}  // namespace
