// The list and combo controls: item-data selection, exact matches, the
// long-name listing, and the owner-draw painter's fonts, colours and focus.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VLMRES_ids.h"
#include "bitmap_controls.h"
#include "dialog_classes.h"
#include "dialog_formats.h"
#include "dialog_fixture.h"
#include "gas_gauge.h"
#include "dlgkit_ids.h"
#include "sup_combo.h"
#include "list_controls.h"
#include "platform/win_gdi.h"
#include "platform/win_listview.h"

namespace {

// Drives the dialog kit's list, combo, painter, bitmap and gauge code through real windows and
// checks what comes back. The tests that use the fixture's window build their controls beneath it,
// act through window messages or direct helper calls, then read the result by message, member or
// pixel. Painting is checked on an off-screen surface pre-filled with a marker colour, so an
// untouched pixel can be told from a painted one. Modal behaviour is scripted before the dialog
// runs, and its results are gathered in locals for checking afterwards. Controls made by the
// shared helper have the same id, so lookups by id need the earlier control destroyed first.
class ControlsTest : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        top = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                              nullptr);
    }
    // For a child window the menu argument carries the control id, here 50. The data exchange
    // tests pass that same 50 to find the control under top.
    HWND Control(const char* cls, DWORD style) {
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 150, top,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(50)), nullptr, nullptr);
    }
    // The data goes to the index the add message returned, not to the loop position, because a
    // sorted control may insert the text elsewhere.
    void Fill(HWND control, bool combo, const std::vector<std::pair<const char*, LPARAM>>& items) {
        for (const auto& [text, data] : items) {
            const LRESULT at = SendMessageA(control, combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                                            reinterpret_cast<LPARAM>(text));
            SendMessageA(control, combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at), data);
        }
    }
    // Parent of the controls made by Control, and also the window handed to the exchange functions
    // and the painter in the role of the dialog.
    HWND top = nullptr;
};

// A macro's name in the macro combos: added, renamed in place of its old
// entry, left alone when unchanged; the chosen entry stays chosen.
TEST_F(ControlsTest, ComboSetItemTextAddsOrRenamesByData) {
    // Sorting matters here: a renamed entry may have to move, so indexes shift and only the item
    // data identifies an entry throughout.
    HWND combo = Control("COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT);
    Fill(combo, true, {{"Beta", 2}, {"Delta", 4}});
    SendMessageA(combo, CB_SETCURSEL, 1, 0);  // Delta
    // Reads the entries in display order as text and data pairs, so one comparison checks the
    // sorting and that each text kept its own data. CB_GETLBTEXT takes no buffer size, so test
    // names must stay under 64 characters.
    const auto items = [combo] {
        std::vector<std::pair<std::string, LPARAM>> all;
        const int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = {};
            SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            all.emplace_back(text, SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
        }
        return all;
    };
    // Reports the selection by data, since its index moves: Delta starts at 1 and is at 2 once
    // Alpha is inserted before it. No selection gives -1.
    const auto chosen = [combo] {
        const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
        return at < 0 ? LPARAM(-1) : SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
    };
    // The cases run in order on one combo, each starting from the list the previous one left. Data
    // 1 is unknown and gets added; data 2 turns Beta into Zeta, which moves to the end and shifts
    // Delta from 2 back to 1; the last case renames the chosen entry itself.
    struct Case {
        LPARAM data;
        const char* text;
        std::vector<std::pair<std::string, LPARAM>> after;
    } const cases[] = {
        {1, "Alpha", {{"Alpha", 1}, {"Beta", 2}, {"Delta", 4}}},
        {2, "Zeta", {{"Alpha", 1}, {"Delta", 4}, {"Zeta", 2}}},
        {4, "Delta", {{"Alpha", 1}, {"Delta", 4}, {"Zeta", 2}}},
        {4, "Omega", {{"Alpha", 1}, {"Omega", 4}, {"Zeta", 2}}},
    };
    for (const Case& c : cases) {
        ComboSetItemText(combo, c.data, c.text);
        EXPECT_EQ(items(), c.after) << c.text;
        EXPECT_EQ(chosen(), 4) << c.text << ": the chosen entry stays chosen";
    }
    // Index -1 clears the selection, so the following add shows that a new entry does not become
    // chosen by itself.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    ComboSetItemText(combo, 3, "Gamma");
    EXPECT_EQ(chosen(), -1) << "no choice stays no choice";
}

TEST_F(ControlsTest, ComboItemDataSelection) {
    AComboBox combo;
    // The object is attached to an existing window and is a local, so it is unsubclassed further
    // down, before the window could outlive it.
    ASSERT_TRUE(combo.SubclassWindow(Control("COMBOBOX", CBS_DROPDOWNLIST)));
    Fill(combo.m_hWnd, true, {{"Apple", 10}, {"Banana", 20}, {"Cherry", 20}, {"Damson", 40}});
    // Order counts: the forced -1 comes right after the case that clears the selection, so index 0
    // can only come from an actual selection of the first item. Without force, -1 is a request to
    // clear.
    struct {
        LPARAM data;
        BOOL force;
        LRESULT selected;
    } cases[] = {
        {40, FALSE, 3},   // the item with the data
        {20, FALSE, 2},   // the last of two
        {99, FALSE, 0},   // nobody has it: the first
        {-1, FALSE, -1},  // no selection
        {-1, TRUE, 0},    // forced: -1 is data like any other, and nobody has it
    };
    for (const auto& c : cases) {
        combo.SelectItemData(c.data, c.force);
        EXPECT_EQ(SendMessageA(combo.m_hWnd, CB_GETCURSEL, 0, 0), c.selected) << c.data;
    }
    // With duplicate data the two lookups differ: finding 20 gives the first holder, Banana at 1,
    // while selecting 20 above landed on the last, Cherry at 2. A value nobody has gives -1 here,
    // with no fallback to the first item.
    EXPECT_EQ(combo.FindItemData(20), 1);
    EXPECT_EQ(combo.FindItemData(77), -1);
    combo.SelectItemData(40);
    EXPECT_EQ(combo.GetSelItemData(), 40);
    // The match ignores case but needs the whole text. "banana" selects index 1, while the prefix
    // "Bana" further down fails and also clears the selection that was there.
    EXPECT_EQ(ComboSelectExact(combo.m_hWnd, -1, "banana"), 1);
    EXPECT_EQ(SendMessageA(combo.m_hWnd, CB_GETCURSEL, 0, 0), 1);
    // The caller owns the returned holder and deletes it. With nothing selected there is still a
    // holder, with empty text, so the result is read without a null check.
    app::AStringHolder* text = ComboGetSelText(combo.m_hWnd);
    EXPECT_STREQ(text->Text(), "Banana");
    delete text;
    EXPECT_EQ(ComboSelectExact(combo.m_hWnd, -1, "Bana"), CB_ERR);
    EXPECT_EQ(SendMessageA(combo.m_hWnd, CB_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(combo.GetSelItemData(), -1);
    text = ComboGetSelText(combo.m_hWnd);
    EXPECT_STREQ(text->Text(), "");
    delete text;
    combo.UnsubclassWindow();

    HWND list = Control("LISTBOX", LBS_NOTIFY);
    Fill(list, false, {{"a", 1}, {"b", 2}});
    DlgListSelectData(list, 2);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    // As with the combo, -1 clears the selection instead of being looked up as data.
    DlgListSelectData(list, -1);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), -1);
}

// Dialog data exchange over item data: loading selects the item carrying
// the value, saving reads the selection back; nothing selected or a control
// that is no list leaves the value as it was.
TEST_F(ControlsTest, DataExchangeOfSelectedItemData) {
    HWND combo = Control("COMBOBOX", CBS_DROPDOWNLIST);
    // The value sits in the high word of the item data: table 7 is stored as 7 << 16, or
    // 0x00070000. Loading 7 therefore selects index 1, and saving from index 2 gives 9.
    Fill(combo, true, {{"Orders", 3 << 16}, {"People", 7 << 16}, {"Visits", 9 << 16}});
    uint16_t table = 7;
    DdxSelectedItemDataHigh(false, top, 50, &table);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    SendMessageA(combo, CB_SETCURSEL, 2, 0);
    DdxSelectedItemDataHigh(true, top, 50, &table);
    EXPECT_EQ(table, 9);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    DdxSelectedItemDataHigh(true, top, 50, &table);
    EXPECT_EQ(table, 9) << "nothing selected";
    // The next control gets the same id 50 under the same parent, so this one must go first or the
    // lookup by id could still find it.
    DestroyWindow(combo);

    HWND list = Control("LISTBOX", LBS_NOTIFY);
    Fill(list, false, {{"a", 11}, {"b", 22}});
    LPARAM value = 22;
    DdxSelectedItemData(false, top, 50, &value);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    // Loading an unknown value is not neutral: 99 selects the first item, and the save that
    // follows overwrites the variable with that item's 11.
    value = 99;
    DdxSelectedItemData(false, top, 50, &value);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0) << "no item carries it: the first";
    DdxSelectedItemData(true, top, 50, &value);
    EXPECT_EQ(value, 11);
    DestroyWindow(list);

    // An edit box now answers to id 50, so the exchange finds a control but has no selection to
    // read from it.
    Control("EDIT", 0);
    value = 5;
    DdxSelectedItemData(true, top, 50, &value);
    EXPECT_EQ(value, 5) << "not a list";
}

TEST_F(ControlsTest, LongNameListingReplacesTheContent) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs going on at the same time out of each other's
    // files.
    const fs::path folder = fs::temp_directory_path() / ("dlgkit-dir-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const char* name : {"orders.dbf", "customers with a long name.dbf", "notes.txt"})
        std::ofstream(folder / name) << "x";
    std::ofstream(folder / "\xe6\x9d\xb1\xe4\xba\xac.dbf") << "x";  // no code-page-1252 form
    AListBox list;
    ASSERT_TRUE(list.SubclassWindow(Control("LISTBOX", LBS_SORT | LBS_HASSTRINGS)));
    // Must be gone after the listing. A plain list box's LB_DIR adds to the existing content,
    // whereas the subclassed one replaces it.
    SendMessageA(list.m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale entry"));
    const std::string pattern = (folder / "*.dbf").string();
    // The result is the number of files listed, where a plain list box returns the index of the
    // last one added. Three files match the pattern, but the one whose name has no code page form
    // is left out, giving 2.
    EXPECT_EQ(SendMessageA(list.m_hWnd, LB_DIR, 0, reinterpret_cast<LPARAM>(pattern.c_str())), 2);
    ASSERT_EQ(SendMessageA(list.m_hWnd, LB_GETCOUNT, 0, 0), 2);
    char text[64] = {};
    SendMessageA(list.m_hWnd, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "customers with a long name.dbf");
    const std::string none = (folder / "*.xyz").string();
    // A pattern without matches still empties the list, so the two names from the previous listing
    // disappear.
    EXPECT_EQ(SendMessageA(list.m_hWnd, LB_DIR, 0, reinterpret_cast<LPARAM>(none.c_str())), 0);
    EXPECT_EQ(SendMessageA(list.m_hWnd, LB_GETCOUNT, 0, 0), 0);
    const std::string missing = (folder / "no such folder" / "*.dbf").string();
    // Either zero or a negative error code is accepted for a folder that does not exist.
    EXPECT_LE(SendMessageA(list.m_hWnd, LB_DIR, 0, reinterpret_cast<LPARAM>(missing.c_str())), 0);
    // Ten thousand files: a count, in one pass.
    const fs::path many = folder / "many";
    fs::create_directories(many);
    // Each stream is a temporary that closes at the end of its statement, so the loop creates
    // empty files without holding ten thousand handles open.
    for (int i = 0; i < 10000; ++i) std::ofstream(many / ("f" + std::to_string(i) + ".dat"));
    const std::string all = (many / "*.dat").string();
    EXPECT_EQ(SendMessageA(list.m_hWnd, LB_DIR, 0, reinterpret_cast<LPARAM>(all.c_str())), 10000);
    list.UnsubclassWindow();
    fs::remove_all(folder);
}

// A memory surface to paint items on.
class Surface {
public:
    // The bitmap is made compatible with the screen, not with the new memory DC: that DC starts
    // with a one-by-one monochrome bitmap, and a bitmap compatible with it would be monochrome and
    // lose the colours. The fill with RGB(1, 2, 3) is the marker that tests compare against to see
    // whether a pixel was painted.
    Surface() {
        dc = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        bitmap = CreateCompatibleBitmap(screen, 200, 20);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, 200, 20};
        HBRUSH marker = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(dc, &all, marker);
        DeleteObject(marker);
    }
    // The original bitmap goes back in first, because a bitmap should not be deleted while it is
    // selected into a DC.
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

TEST_F(ControlsTest, PainterFillsColoursAndTogglesFocus) {
    HWND list = Control("LISTBOX", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Field"));
    struct {
        const char* name;
        UINT action, state;
        COLORREF inside;  // a pixel inside the item, right of the text, afterwards
    } cases[] = {
        {"plain", ODA_DRAWENTIRE, 0, GetSysColor(COLOR_WINDOW)},
        {"selected", ODA_SELECT, ODS_SELECTED, GetSysColor(COLOR_HIGHLIGHT)},
        // Grey text on the window colour, never the selection's fill.
        {"disabled and selected", ODA_DRAWENTIRE, ODS_DISABLED | ODS_SELECTED, GetSysColor(COLOR_WINDOW)},
        {"focus only leaves the inside", ODA_FOCUS, 0, RGB(1, 2, 3)},
    };
    // A fresh surface for each case, so the marker colour is back before each draw and the
    // focus-only case can show that nothing was filled.
    for (const auto& c : cases) {
        Surface s;
        // The structure Windows would send with WM_DRAWITEM is filled in by hand, so the painter
        // runs without any window needing to repaint.
        DRAWITEMSTRUCT item{ODT_LISTBOX, 50, 0, c.action, c.state, list, s.dc, RECT{0, 0, 200, 20}, 0};
        DlgDrawListItem(top, &item);
        EXPECT_EQ(GetPixel(s.dc, 150, 10), c.inside) << c.name;
    }
    // A focus-only redraw twice leaves the pixels as they were.
    Surface s;
    DRAWITEMSTRUCT focus{ODT_LISTBOX, 50, 0, ODA_FOCUS, ODS_FOCUS, list, s.dc, RECT{0, 0, 200, 20}, 0};
    DlgDrawListItem(top, &focus);
    const COLORREF once = GetPixel(s.dc, 0, 0);
    DlgDrawListItem(top, &focus);
    // Checks that the first call really drew something; otherwise a painter that ignored focus
    // would pass the restore check below as well.
    EXPECT_NE(once, RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(s.dc, 0, 0), RGB(1, 2, 3));
    // An empty list's item (-1) draws nothing.
    Surface empty;
    // Item id -1 is what an empty owner-draw list reports when it gets the focus, so the painter
    // must not ask for that item's text.
    DRAWITEMSTRUCT none{ODT_LISTBOX, 50, static_cast<UINT>(-1), ODA_DRAWENTIRE, 0, list, empty.dc,
                        RECT{0, 0, 200, 20}, 0};
    DlgDrawListItem(top, &none);
    EXPECT_EQ(GetPixel(empty.dc, 5, 5), RGB(1, 2, 3));
}

// Ink width of an item drawn with `data`, and whether its font was italic.
int InkWidth(HWND window, HWND list, ULONG_PTR data) {
    Surface s;
    DRAWITEMSTRUCT item{ODT_LISTBOX, 50, 0, ODA_DRAWENTIRE, 0, list, s.dc, RECT{0, 0, 200, 20}, data};
    DlgDrawListItem(window, &item);
    int right = -1;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 20; ++y)
            if (GetPixel(s.dc, x, y) != GetSysColor(COLOR_WINDOW)) right = x;
    return right;
}

TEST_F(ControlsTest, PseudoTableFieldsAreDrawnInItalics) {
    HWND list = Control("LISTBOX", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
    // Wide letters make a change of face easy to see, but the text must stay inside the surface's
    // 200 columns: cut-off ink would end at 199 in both faces and the comparison would say
    // nothing.
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("WWWWWWWW"));
    HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessageA(top, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The item data packs a table number in the high word and a field number in the low word, here
    // table 1 and field 5. The result is the baseline for the comparisons below, so it has to be
    // above zero first.
    const int upright = InkWidth(top, list, 0x00010005);
    ASSERT_GT(upright, 0);
    for (ULONG_PTR table : {0x7FFFu, 0x7FFEu, 0x7FFDu}) {
        // Italic glyphs lean right: the ink reaches further or differs.
        EXPECT_NE(InkWidth(top, list, (table << 16) | 3), upright) << std::hex << table;
    }
    // 0x7FFC lies just below the three italic table numbers and must be drawn like an ordinary
    // table, which pins the lower end of the range.
    EXPECT_EQ(InkWidth(top, list, 0x7FFC0003), upright);
    DeleteObject(font);
}

TEST_F(ControlsTest, ListViewTextIsCutAt518) {
    // Registers the list view window class; creating the control would fail without it.
    InitCommonControls();
    HWND view = Control(WC_LISTVIEWA, LVS_REPORT | LVS_OWNERDRAWFIXED);
    LVCOLUMNA column{};
    column.mask = LVCF_WIDTH;
    column.cx = 150;
    SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    // Longer than the painter's 519-byte buffer, which holds 518 characters and the terminator, so
    // the text has to be cut.
    const std::string longText(600, 'i');
    LVITEMA row{};
    row.mask = LVIF_TEXT;
    // The structure is shared with calls that write text back, hence the non-const pointer;
    // inserting a row only reads it.
    row.pszText = const_cast<char*>(longText.c_str());
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
    Surface s;
    DRAWITEMSTRUCT item{ODT_LISTVIEW, 50, 0, ODA_DRAWENTIRE, 0, view, s.dc, RECT{0, 0, 200, 20}, 0};
    DlgDrawListItem(top, &item);  // no overrun of the 519-byte buffer (the sanitizer tree checks)
    EXPECT_EQ(GetPixel(s.dc, 199, 10), GetSysColor(COLOR_WINDOW));
}

// A super dialog with the popup combo.
class ComboDialog : public ASuperDialog {
public:
    ComboDialog() : ASuperDialog(IDD_COMBO_SUPER, nullptr), combo(4, 2) {}
    // The entries are added before the popup is made, and the test expects all four in it.
    // CB_SETCURSEL sends no CBN_SELCHANGE, so choosing the first entry here does not touch the
    // counter.
    BOOL OnInitDialog() override {
        combo.SubclassWindow(::GetDlgItem(m_hWnd, IDC_SUP_COMBO));
        for (const char* t : {"Apple", "Avocado", "Banana", "Cherry"})
            ::SendMessageA(combo.m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        ::SendMessageA(combo.m_hWnd, CB_SETCURSEL, 0, 0);
        combo.EnsurePopup();
        return ASuperDialog::OnInitDialog();
    }
    // Counts the combo's selection notifications, then passes every command on so the base dialog
    // still handles it.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == IDC_SUP_COMBO && HIWORD(wParam) == CBN_SELCHANGE) ++selChanges;
        return ASuperDialog::OnCommand(wParam, lParam);
    }
    ASupComboBox combo;
    int selChanges = 0;
};

TEST_F(ControlsTest, PopupComboOpensClosesSearchesAndEndsTheDialog) {
    using platform::DialogStep;
    ComboDialog dialog;
    // The starting values are the opposite of what is expected, so a step that never ran makes the
    // checks fail.
    bool openedAfterFirst = false, openAfterSecond = true;
    int popupCount = 0, afterSecond = -1;
    std::vector<std::pair<int, int>> search;  // combo selection and notifications after each letter
    HWND popup = nullptr;
    auto popupOf = [&] { return dialog.combo.m_pPopup ? dialog.combo.m_pPopup->m_hWnd : nullptr; };
    // The steps are registered before DoModal, which runs them while the dialog is open. They
    // capture locals by reference, so those locals and the dialog must live until DoModal returns.
    platform::AnswerDialog(IDD_COMBO_SUPER, {
        DialogStep::Run([&](HWND) {
            popup = popupOf();
            popupCount = popup ? static_cast<int>(SendMessageA(popup, LB_GETCOUNT, 0, 0)) : -1;
            SendMessageA(dialog.combo.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            openedAfterFirst = popup && IsWindowVisible(popup) && GetFocus() == popup;
            // Moves only the popup's selection. The combo should take over index 2 when the second
            // click closes the popup.
            SendMessageA(popup, LB_SETCURSEL, 2, 0);
            SendMessageA(dialog.combo.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            openAfterSecond = IsWindowVisible(popup);
            afterSecond = static_cast<int>(SendMessageA(dialog.combo.m_hWnd, CB_GETCURSEL, 0, 0));
        }),
        DialogStep::Run([&](HWND) {
            // Back to Apple with the counter at zero, so the pairs recorded below show only what
            // the typed letters caused.
            SendMessageA(dialog.combo.m_hWnd, CB_SETCURSEL, 0, 0);
            dialog.selChanges = 0;
            SendMessageA(dialog.combo.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            for (char letter : {'A', 'C', 'C'}) {
                SendMessageA(popup, WM_CHAR, static_cast<WPARAM>(letter), 0);
                // Empties the message queue after each letter, so anything posted instead of sent
                // has arrived before the selection and the count are recorded.
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
                search.push_back({static_cast<int>(SendMessageA(dialog.combo.m_hWnd, CB_GETCURSEL, 0, 0)),
                                  dialog.selChanges});
            }
            // Enter in the popup is expected to close the whole dialog, which is why DoModal
            // returns IDOK.
            SendMessageA(popup, WM_CHAR, '\r', 0);
        }),
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(popupCount, 4);
    EXPECT_TRUE(openedAfterFirst);
    EXPECT_FALSE(openAfterSecond);
    EXPECT_EQ(afterSecond, 2);  // the second click takes the popup's choice
    // 'A' from Apple finds Avocado; 'C' finds Cherry; 'C' again stays: no notification.
    EXPECT_EQ(search, (std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {3, 2}}));
}

// Counts the items the control deletes through the dialog's reflection.
template <class Base>
class Counting : public Base {
public:
    // Reached only if the owner-draw delete message, which Windows sends to the parent, is handed
    // back to the control's object. The base call keeps the normal clean-up.
    void DeleteItem(const DELETEITEMSTRUCT* item) override {
        ++deleted;
        Base::DeleteItem(item);
    }
    int deleted = 0;
};

TEST_F(ControlsTest, BitmapItemsRaiseTheItemHeightAndAreDeletedWithTheControl) {
    ADialog dialog;
    CWnd owner;
    // Borrows the fixture's window as the owner; Detach at the end gives the handle back before
    // the local object goes out of scope.
    owner.Attach(top);
    ASSERT_TRUE(dialog.Create(IDD_BARE, &owner));
    // Selects the module that resources are loaded from. It comes before the AddItem calls, which
    // name their bitmaps by resource id.
    AfxSetResourceHandle(app::App().resources);
    Counting<ABitmapCombo> combo;
    ASSERT_TRUE(combo.CreateEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                               5, 5, 150, 200, dialog.m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(60))));
    // Each height is the tallest bitmap so far plus 2, and it only grows: 18 gives 20, 24 gives
    // 26, and the third bitmap leaves it at 26.
    struct {
        UINT bitmap;
        int height;  // the item height afterwards
    } adds[] = {{IDB_TAB_JOINT, 18 + 2}, {IDB_TAB_JOINT_LARGE, 24 + 2}, {IDB_TABBOX_SCROLL_LEFT_SMALL, 24 + 2}};
    for (const auto& a : adds) {
        EXPECT_GE(combo.AddItem(a.bitmap, ""), 0);
        EXPECT_EQ(combo.m_nItemHeight, a.height) << a.bitmap;
        // The control keeps its own item height, so it has to agree with the member after every
        // add.
        EXPECT_EQ(SendMessageA(combo.m_hWnd, CB_GETITEMHEIGHT, 0, 0), a.height) << a.bitmap;
    }
    EXPECT_EQ(combo.m_nMaxBitmapHeight, 24);
    // A caption taller than the bitmaps sets the height.
    HFONT big = CreateFontA(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    SendMessageA(combo.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(big), FALSE);
    // This bitmap is only 18 high, so a height above 40 can come only from the caption in the big
    // font set just before.
    combo.AddItem(IDB_TAB_JOINT, "Tall");
    EXPECT_GT(combo.m_nItemHeight, 40);

    Counting<ABitmapList> list;
    ASSERT_TRUE(list.CreateEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_MULTICOLUMN | LBS_OWNERDRAWFIXED, 5, 40,
                              300, 200, dialog.m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(61))));
    list.AddItem(IDB_TAB_JOINT_LARGE, "");
    EXPECT_EQ(list.m_nMaxBitmapWidth, 10);
    // Integer arithmetic: 10 * 5 / 4 is 12, and adding 8 gives a column 20 wide.
    EXPECT_EQ(list.m_nColumnWidth, 10 * 5 / 4 + 8);
    EXPECT_EQ(list.m_nItemHeight, 24 + 2);
    list.AddItem(IDB_TAB_JOINT, "Address with a long caption");
    EXPECT_GT(list.m_nItemHeight, 24 + 2);  // the caption's lines below the picture
    EXPECT_GT(list.m_nColumnWidth, 10 * 5 / 4 + 8);

    // Destroying the dialog destroys both controls, and each of their items is reported as
    // deleted: the combo's three bitmaps plus the tall one, and the list's two. The C++ objects
    // must still exist at this point to count them.
    dialog.DestroyWindow();
    EXPECT_EQ(combo.deleted, 4);
    EXPECT_EQ(list.deleted, 2);
    owner.Detach();
    // The combo was using this font, so it is deleted only after that window is gone.
    DeleteObject(big);
}

TEST_F(ControlsTest, FormatEntriesAreTheExpressionLibrarysConversions) {
    struct {
        int year, month, day;
    } dates[] = {{2024, 2, 29}, {1900, 1, 1}, {1999, 12, 31}};
    for (const auto& d : dates) {
        int y = 0, m = 0, day = 0;
        FmtSerialToDate(FmtDateSerial(d.year, d.month, d.day), &y, &m, &day);
        // Folds the three parts into one number, so 29 February 2024 becomes 20240229 and a single
        // comparison covers year, month and day.
        EXPECT_EQ(y * 10000 + m * 100 + day, d.year * 10000 + d.month * 100 + d.day);
        EXPECT_EQ(FmtDateSerial(d.year, d.month, d.day), toDate(d.year, d.month, d.day));
    }
    int h = 0, m = 0, s = 0, hundredths = 0;
    FmtSplitTime(FmtTimeValue(13, 45, 30, 25), &h, &m, &s, &hundredths);
    EXPECT_EQ((std::vector<int>{h, m, s, hundredths}), (std::vector<int>{13, 45, 30, 25}));
}

// The progress dialog's gauge: the filled part, the percentage over it
// (100 whenever it is too narrow to tell), the range pulling the position
// back, and the waiting text whose dots cycle at each paint.
TEST_F(ControlsTest, TheGasGaugeFillsToItsPositionAndCyclesItsDotsWhenIndeterminate) {
    HWND host = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr,
                                nullptr, nullptr);
    HWND gauge = CreateWindowExA(0, kGasGaugeClass, "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, host, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(GasGaugeRange(gauge), 100);
    auto text = [&] {
        char t[64];
        GasGaugeText(gauge, t, sizeof t);
        return std::string(t);
    };
    // The text is not simply position over range: 50 of 100 reads 48% on this 100-pixel gauge.
    // Positions outside the range are clamped before they are kept, so 150 becomes 100 and -5
    // becomes 0.
    struct Case {
        int position, kept;
        const char* shown;
    } cases[] = {{0, 0, "0%"}, {50, 50, "48%"}, {100, 100, "100%"}, {150, 100, "100%"}, {-5, 0, "0%"}};
    for (const Case& c : cases) {
        // The gauge takes its orders as WM_COMMAND, with the order in wParam and the value in
        // lParam.
        SendMessageA(gauge, WM_COMMAND, kGaugePosition, c.position);
        EXPECT_EQ(GasGaugePosition(gauge), c.kept) << c.position;
        EXPECT_EQ(text(), c.shown) << c.position;
    }
    SendMessageA(gauge, WM_COMMAND, kGaugePosition, 90);
    SendMessageA(gauge, WM_COMMAND, kGaugeRange, 40);
    EXPECT_EQ(GasGaugePosition(gauge), 40) << "a smaller range pulls the position back";

    // Painted: filled red from the left, white where it is empty.
    SendMessageA(gauge, WM_COMMAND, kGaugeRange, 100);
    SendMessageA(gauge, WM_COMMAND, kGaugePosition, 25);
    // Paints at once instead of waiting for the message loop, so the pixels read below are already
    // drawn.
    UpdateWindow(gauge);
    HDC dc = GetDC(gauge);
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 94, 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 5, 0), RGB(128, 128, 128)) << "the sunken frame";
    EXPECT_EQ(GetPixel(dc, 5, 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 5, 19), RGB(255, 255, 255));
    ReleaseDC(gauge, dc);

    SendMessageA(gauge, WM_COMMAND, kGaugeRange, kGaugeIndeterminate);
    SendMessageA(gauge, WM_COMMAND, kGaugePosition, 0);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        // UpdateWindow does nothing when no area is invalid, so each round invalidates first to
        // get its paint. The expected texts depend on the number of paints: an extra one in
        // between would shift the sequence.
        InvalidateRect(gauge, nullptr, FALSE);
        UpdateWindow(gauge);
        seen.push_back(text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Working. .", "Working.", "Working. . ."}));

    HWND narrow = CreateWindowExA(0, kGasGaugeClass, "", WS_CHILD | WS_VISIBLE, 10, 40, 3, 10, host, nullptr, nullptr,
                                  nullptr);
    char t[16];
    GasGaugeText(narrow, t, sizeof t);
    EXPECT_STREQ(t, "100%") << "three pixels read full";
    // Takes both gauges with it, as they are children of this window.
    DestroyWindow(host);
}

}  // namespace
