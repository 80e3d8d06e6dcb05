// The check list and the icon list on the headless window system with real
// clicks: a click on an item's text toggles it like a click on its box;
// an icon chosen from the menu or the buddy combo goes to every selected
// item; the refined hit test of owner-drawn rows; the type icons.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "app_state.h"
#include "dialog_kit.h"
#include "icon_lists.h"
#include "platform/afx/afxwin.h"
#include "platform/display.h"
#include "platform/testing/build_bundle.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "VLMRES_ids.h"

namespace {

// A plain window object that hears its children's notifications.
class Host : public CWnd {
public:
    // The notification codes in order of arrival, kept as UINT, although codes such as NM_CLICK
    // are negative numbers.
    std::vector<UINT> notifications;
    // Records the code first and then lets CWnd handle the notification, so listening does not
    // change how the controls behave.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        notifications.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
        return CWnd::OnNotify(wParam, lParam, result);
    }
};

// Queues a left button event for a top-level window. The display expects positions relative to
// that window's corner, so the window's screen origin is subtracted: a screen point of (110, 60)
// on a window at (100, 50) becomes (10, 10). Nothing is handled until Pump runs.
void Inject(platform::display::Event::Kind kind, HWND top, POINT screen) {
    RECT r{};
    GetWindowRect(top, &r);
    platform::display::Event e;
    e.kind = kind;
    e.window = platform::DisplayWindowId(top);
    e.x = screen.x - r.left;
    e.y = screen.y - r.top;
    e.button = 1;
    platform::display::InjectEvent(e);
}

// Dispatches messages until the queue is empty and then returns, so a test can check the result
// right after it.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class IconListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        app::App() = app::AppState{};
        app::App().resources = platform::testing::LoadBuildTreeBundle();
        ASSERT_NE(app::App().resources, nullptr) << "run through ctest";
        // The controls load their bitmaps and menus through the AFX resource handle, so it has to
        // be set before a list is created.
        AfxSetResourceHandle(app::App().resources);
        ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                  nullptr));
    }
    void TearDown() override {
        host.DestroyWindow();
        CWnd::DeleteTempMap();
        platform::ResetWindowManager();
        AfxSetResourceHandle(nullptr);
        FreeLibrary(app::App().resources);
        app::App() = app::AppState{};
        // This hook is static and outlives the test that set it, so it is cleared to keep one
        // test's field types out of the next.
        AIconCtrl::s_fieldType = nullptr;
    }
    // Creates a list of 200 by 200 as a child of the host, in report view without a header, and
    // then adds its columns, which needs the window to exist. A failed assertion here leaves only
    // this helper, not the calling test.
    template <class List>
    void Make(List& list, DWORD style = 0) {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER | style, RECT{10, 10, 210, 210},
                                &host, 100));
        list.InitColumns();
    }
    // Takes a point in the list's client area, converts it to the screen and sends it through the
    // host's window, so the window system itself finds the control under the mouse. Press and
    // release are both queued before pumping, so a handler that waits for the release in its own
    // loop finds it there.
    void Click(HWND list, POINT client) {
        POINT screen = client;
        ClientToScreen(list, &screen);
        Inject(platform::display::Event::ButtonDown, host.m_hWnd, screen);
        Inject(platform::display::Event::ButtonUp, host.m_hWnd, screen);
        Pump();
    }
    Host host;
};

TEST_F(IconListsTest, ClickingAnItemsTextTogglesItLikeItsBox) {
    ACheckList list;
    Make(list);
    ASSERT_NE(list.GetImageList(LVSIL_STATE), nullptr) << "bitmap 27097";
    EXPECT_EQ(list.AppendItem("Alpha", FALSE, 11), 0);
    EXPECT_EQ(list.AppendItem("Beta", TRUE, 12), 1);
    EXPECT_FALSE(list.IsChecked(0));
    EXPECT_TRUE(list.IsChecked(1));
    RECT label{}, box{};
    // The label rectangle gives a point on the text of row 0, while the bounds of row 1 start at
    // its check box. The two clicks therefore test the two ways to toggle.
    ASSERT_TRUE(list.GetItemRect(0, &label, LVIR_LABEL));
    ASSERT_TRUE(list.GetItemRect(1, &box, LVIR_BOUNDS));
    Click(list.m_hWnd, POINT{label.left + 8, (label.top + label.bottom) / 2});  // on the text
    EXPECT_TRUE(list.IsChecked(0));
    Click(list.m_hWnd, POINT{box.left + 4, (box.top + box.bottom) / 2});  // on the box
    EXPECT_FALSE(list.IsChecked(1));
    // The same point a second time must clear the mark again, so a click on the text toggles and
    // does not merely set.
    Click(list.m_hWnd, POINT{label.left + 8, (label.top + label.bottom) / 2});
    EXPECT_FALSE(list.IsChecked(0));
    // Below the items nothing changes, and the parent hears every click.
    Click(list.m_hWnd, POINT{20, 180});
    EXPECT_FALSE(list.IsChecked(0));
    EXPECT_FALSE(list.IsChecked(1));
    // Four clicks were made, including the one below the rows. The cast turns the negative
    // NM_CLICK into the same unsigned value that the host stored.
    EXPECT_GE(std::count(host.notifications.begin(), host.notifications.end(), static_cast<UINT>(NM_CLICK)), 4);
}

TEST_F(IconListsTest, AnIconChosenGoesToEverySelectedItem) {
    AIconCtrl icons;
    Make(icons);
    AIconBuddyCombo buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{220, 10, 380, 200}, &host, 101));
    // The link goes both ways: the combo needs the control to change its icons, and the control
    // needs the combo to show the selection's icon. It is made before SetIconMenu, after which the
    // combo is expected to hold its entries.
    buddy.m_pIconCtrl = &icons;
    icons.SetBuddy(&buddy);
    HIMAGELIST images = ImageList_LoadImageA(app::App().resources, MAKEINTRESOURCE(IDB_FIELD_TYPE_ICONS), 29, 0, 0,
                                             IMAGE_BITMAP, 0);
    ASSERT_NE(images, nullptr);
    HMENU menu = LoadMenuA(app::App().resources, MAKEINTRESOURCE(IDM_TYPE_ICONS_1));
    ASSERT_NE(menu, nullptr);
    // The last argument is the image that belongs to command 1. Command n stands for image 4 + n -
    // 1, so command 3 gives image 6.
    icons.SetIconMenu(images, GetSubMenu(menu, 0), 4);
    // Destroying the menu also destroys the submenu just passed, and the image list goes as well.
    // The control must not depend on either handle after SetIconMenu returns.
    DestroyMenu(menu);
    ImageList_Destroy(images);
    ASSERT_NE(icons.m_pIconMenu, nullptr);
    EXPECT_EQ(static_cast<int>(buddy.SendMessage(CB_GETCOUNT)), 6);  // the separator left out

    // Image 4 is the base, so every item starts with the icon of command 1.
    for (const char* name : {"One", "Two", "Three"}) icons.AppendItem(name, 4, 0);
    icons.SelectItem(0);
    icons.SelectItem(2);
    // The menu's command 3 to the control, as the tracked menu sends it.
    icons.SendMessage(WM_COMMAND, 3, 0);
    // Items 0 and 2 are selected and take image 6; item 1 is not and keeps its 4.
    EXPECT_EQ(std::vector<int>({icons.GetItemImage(0), icons.GetItemImage(1), icons.GetItemImage(2)}),
              std::vector<int>({6, 4, 6}));
    EXPECT_EQ(icons.GetSelectedImage(), 6);
    // The combo's item data is the command number, here 6 - 4 + 1 = 3.
    EXPECT_EQ(buddy.GetSelItemData(), 3);  // the buddy shows the icon of the selection

    // The buddy's choice does the same.
    const int entry = buddy.FindItemData(5);
    ASSERT_GE(entry, 0);
    buddy.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(entry));
    // CB_SETCURSEL sends no notification by itself, so the test sends the one a user's choice
    // would cause. It goes to the parent, from where it has to reach the combo.
    host.SendMessage(WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), reinterpret_cast<LPARAM>(buddy.m_hWnd));
    EXPECT_EQ(std::vector<int>({icons.GetItemImage(0), icons.GetItemImage(1), icons.GetItemImage(2)}),
              std::vector<int>({8, 4, 8}));

    // Items of different icons selected: no single entry; none selected: 0.
    icons.SelectItem(1);
    buddy.SelectFromIcons();
    EXPECT_EQ(buddy.SendMessage(CB_GETCURSEL), CB_ERR);
    icons.ClearSelection();
    EXPECT_TRUE(icons.GetSelectedIndices().empty());
    // With nothing selected there is no image to report, and -1 says so, since 0 is a valid image
    // index.
    EXPECT_EQ(icons.GetSelectedImage(), -1);
    buddy.SelectFromIcons();  // item data 0 is no entry's: the first is shown
    EXPECT_EQ(buddy.SendMessage(CB_GETCURSEL), 0);
}

// Records what the icon menu shows each time it is tracked, then closes it.
class WatchedIcons : public AIconCtrl {
public:
    std::vector<int> checkedWhileShown;  // the checked item's id, 0 for none
protected:
    // While a menu is tracked its modal loop holds the test, and WM_ENTERIDLE is the message its
    // owner gets when that loop runs idle. The handler uses that moment to note the checked item
    // and then calls EndMenu; without it the loop would go on waiting for input. Other messages go
    // to the control unchanged.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
            int checked = 0;
            for (UINT id = 1; id <= 15; ++id) {
                const UINT state = ::GetMenuState(m_pIconMenu->m_hMenu, id, MF_BYCOMMAND);
                // An absent id answers -1, which has every bit set, MF_CHECKED included, so it
                // must be ruled out before the flag is tested.
                if (state != static_cast<UINT>(-1) && (state & MF_CHECKED)) checked = static_cast<int>(id);
            }
            checkedWhileShown.push_back(checked);
            EndMenu();
            return 0;
        }
        return AIconCtrl::WindowProc(message, wParam, lParam);
    }
};

TEST_F(IconListsTest, ClickingAnIconShowsTheMenuWithTheSelectionsIconChecked) {
    WatchedIcons icons;
    Make(icons);
    HIMAGELIST images = ImageList_LoadImageA(app::App().resources, MAKEINTRESOURCE(IDB_FIELD_TYPE_ICONS), 29, 0, 0,
                                             IMAGE_BITMAP, 0);
    HMENU menu = LoadMenuA(app::App().resources, MAKEINTRESOURCE(IDM_TYPE_ICONS_2));
    // With a base of 0, image n belongs to command n + 1, so the image 5 of the second item is
    // command 6.
    icons.SetIconMenu(images, GetSubMenu(menu, 0), 0);
    DestroyMenu(menu);
    ImageList_Destroy(images);
    icons.AppendItem("One", 2, 0);
    icons.AppendItem("Two", 5, 0);
    RECT icon{}, label{};
    // The icon is taken from row 1 and the label from row 0, so the first click also has to move
    // the selection to the clicked row.
    ASSERT_TRUE(icons.GetItemRect(1, &icon, LVIR_ICON));
    ASSERT_TRUE(icons.GetItemRect(0, &label, LVIR_LABEL));
    // A left click on an icon selects its item and shows its icon checked.
    Click(icons.m_hWnd, POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
    // Exactly one menu was shown, with command 6 checked. Nothing was selected before the click,
    // so the item must be selected before the menu is prepared.
    ASSERT_EQ(icons.checkedWhileShown, std::vector<int>({6}));
    EXPECT_EQ(icons.GetMenuState(6) & MF_CHECKED, 0u) << "unchecked again afterwards";
    // A left click on a label shows no menu.
    Click(icons.m_hWnd, POINT{label.left + 10, (label.top + label.bottom) / 2});
    // The count is still 1, so the click on the label opened no second menu.
    EXPECT_EQ(icons.checkedWhileShown.size(), 1u);
    // A right click anywhere on an item does.
    POINT at{label.left + 10, (label.top + label.bottom) / 2};
    ClientToScreen(icons.m_hWnd, &at);
    RECT top{};
    GetWindowRect(host.m_hWnd, &top);
    // Built by hand because Inject sends only the left button; button 3 is the right one. The
    // point is again converted from the list to the screen and then to the host's corner.
    platform::display::Event e;
    e.kind = platform::display::Event::ButtonDown;
    e.window = platform::DisplayWindowId(host.m_hWnd);
    e.x = at.x - top.left;
    e.y = at.y - top.top;
    e.button = 3;
    platform::display::InjectEvent(e);
    e.kind = platform::display::Event::ButtonUp;
    platform::display::InjectEvent(e);
    Pump();
    EXPECT_EQ(icons.checkedWhileShown.size(), 2u);
}

TEST_F(IconListsTest, TypedIconsFollowTheSelectedItemsField) {
    // Stands in for the lookup from a field to its type: field 77 is of type 0, field 78 of type
    // 3, and other fields get 0xFFFF.
    AIconCtrl::s_fieldType = [](uint32_t field) -> uint32_t { return field == 77 ? 0 : field == 78 ? 3 : 0xFFFF; };
    AIconCtrl icons;
    Make(icons);
    icons.SetTypedIcons(TRUE);
    // Each type's icons begin at their own offset in one shared image list; types 4 and 5 both
    // begin at 0.
    const struct {
        uint32_t type;
        int offset;
    } offsets[] = {{0, 16}, {1, 10}, {2, 1}, {3, 7}, {4, 0}, {5, 0}};
    for (const auto& o : offsets) EXPECT_EQ(AIconCtrl::TypeOffset(o.type), o.offset) << o.type;

    // The stored image is the type's offset plus the icon's place within the type. Field 77 is of
    // type 0, giving 16 + 2 = 18; field 78 is of type 3, giving 7 + 1 = 8.
    icons.AppendItem("Amount", 16 + 2, 77);
    icons.AppendItem("When", 7 + 1, 78);
    icons.SelectItem(0);  // selecting shows the type's icons and menu
    ASSERT_NE(icons.m_pIconMenu, nullptr);
    EXPECT_EQ(icons.m_pIconMenu->m_nImageBase, 16);
    // GetItemImage takes off the offset of the item's own type, not that of the menu in use: 18 -
    // 16 = 2 for the first item, and 8 - 7 = 1 for the second, which is not selected.
    EXPECT_EQ(icons.GetItemImage(0), 2);
    EXPECT_EQ(icons.GetItemImage(1), 1);
    icons.SendMessage(WM_COMMAND, 4, 0);
    // Command 4 is the fourth icon of the type, so the raw image becomes 16 + 4 - 1 = 19.
    EXPECT_EQ(icons.GetRawItemImage(0), 16 + 3);
    EXPECT_EQ(icons.GetRawItemImage(1), 8);  // not selected
    icons.ClearSelection();
    icons.SelectItem(1);
    // Selecting the other field switches the menu to type 3, whose images start at 7, so the same
    // command numbers now stand for different icons.
    EXPECT_EQ(icons.m_pIconMenu->m_nImageBase, 7);
}

TEST_F(IconListsTest, OwnerDrawnRowsTellIconStateIconAndLabelApart) {
    AListCtrl list;
    Make(list, LVS_OWNERDRAWFIXED);
    // The differing widths, 20 for the icon and 16 for the state icon, let the probes below tell
    // the two apart.
    HIMAGELIST small = ImageList_Create(20, 16, 0, 1, 1);
    HIMAGELIST states = ImageList_Create(16, 16, 0, 1, 1);
    list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(small));
    list.SendMessage(LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(states));
    ASSERT_EQ(list.AppendItem("A rather long item text", 0, 5), 0);
    RECT row{};
    ASSERT_TRUE(list.GetItemRect(0, &row, LVIR_BOUNDS));
    const int y = (row.top + row.bottom) / 2;
    // The icon comes first in the row, then the state icon, then the label. Offset 3 is within the
    // 20 pixels of the icon, 25 is past them but before 20 + 16 = 36, and 60 is beyond both.
    const struct {
        int x;
        UINT flags;
    } cases[] = {{row.left + 3, LVHT_ONITEMICON}, {row.left + 25, LVHT_ONITEMSTATEICON}, {row.left + 60, LVHT_ONITEMLABEL}};
    for (const auto& c : cases) {
        LVHITTESTINFO hit{};
        hit.pt = POINT{c.x, y};
        // The message returns the row and writes the part that was hit into flags. The flags must
        // match exactly, so an answer that combines several parts fails.
        EXPECT_EQ(list.SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0) << c.x;
        EXPECT_EQ(hit.flags, c.flags) << c.x;
    }
    // Append, select, delete the selection.
    list.AppendItem("Second", 0, 6);
    list.AppendItem("Third", 0, 7);
    list.SelectItem(0);
    list.SelectItem(2);
    EXPECT_EQ(list.GetSelectedIndices(), std::vector<int>({0, 2}));
    // Rows 0 and 2 go together. Removing row 0 moves "Third" from 2 to 1, so the deletion has to
    // allow for shifting indices; that "Second" is the row left over shows that it does.
    EXPECT_EQ(list.DeleteSelected(), -1);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(std::string(list.GetItemText(0, 0)), "Second");  // the list owns its image lists
}

}  // namespace
