// Keyboard and mouse routing: modifier key state, Alt+letter as a mnemonic,
// clicks through group boxes; message box icons and list view answers.
#include <algorithm>
#include <set>
#include <string>
#include <tuple>

#include "platform/win_controls.h"
#include "platform/win_dialogs.h"
#include "platform/win_listview.h"
#include "user_test_support.h"

namespace {

using platform::DialogControl;
using platform::DialogStep;
using platform::DialogTemplate;
using platform::TemplateRef;
using Kind = platform::display::Event::Kind;

// Logs like LoggingProc but keeps WM_SYSCOMMAND to itself, so that a menu
// key never starts a modal menu loop in these tests.
LRESULT CALLBACK KeepMenuKeysProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (Interesting(m)) Log().push_back(Logged{w, m, wp, lp});
    if (m == WM_SYSCOMMAND) return 0;
    return DefWindowProcA(w, m, wp, lp);
}

class InputFaultsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = KeepMenuKeysProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "KeepMenuKeys";
        ASSERT_NE(RegisterClassA(&wc), 0);
        top = CreateWindowExA(0, "KeepMenuKeys", "Input", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(top, nullptr);
    }
    void TearDown() override {
        platform::ClearDialogAnswers();
        WindowTest::TearDown();
    }
    void Key(int vk, bool down) {
        platform::display::Event e{};
        e.kind = down ? Kind::KeyDown : Kind::KeyUp;
        e.virtualKey = vk;
        Inject(e, top);
    }
    void Text(const char* text) {
        platform::display::Event e{};
        e.kind = Kind::Text;
        e.text = text;
        Inject(e, top);
    }
    // A left click at the centre of `target`, through the display.
    void ClickOn(HWND target) {
        RECT r, frame;
        GetWindowRect(target, &r);
        GetWindowRect(top, &frame);
        platform::display::Event e{};
        e.x = (r.left + r.right) / 2 - frame.left;
        e.y = (r.top + r.bottom) / 2 - frame.top;
        e.button = 1;
        for (Kind kind : {Kind::MouseMove, Kind::ButtonDown, Kind::ButtonUp}) {
            e.kind = kind;
            Inject(e, top);
        }
    }
    HWND Control(const char* cls, const char* text, int id, DWORD style, RECT r) {
        return CreateWindowExA(0, cls, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, top, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                               nullptr);
    }
    HWND top = nullptr;
};

TEST_F(InputFaultsTest, NeutralAndSidedModifierCodesAgree) {
    struct Case {
        int sent, neutral, left;
    } cases[] = {
        {VK_SHIFT, VK_SHIFT, VK_LSHIFT},       {VK_CONTROL, VK_CONTROL, VK_LCONTROL}, {VK_MENU, VK_MENU, VK_LMENU},
        {VK_RSHIFT, VK_SHIFT, VK_RSHIFT},      {VK_LCONTROL, VK_CONTROL, VK_LCONTROL}, {VK_RMENU, VK_MENU, VK_RMENU},
    };
    SetFocus(top);
    for (const Case& c : cases) {
        Log().clear();
        Key(c.sent, true);
        EXPECT_LT(GetKeyState(c.neutral), 0) << c.sent;
        EXPECT_LT(GetAsyncKeyState(c.neutral), 0) << c.sent;
        EXPECT_LT(GetKeyState(c.left), 0) << c.sent;
        Key(c.sent, false);
        EXPECT_GE(GetKeyState(c.neutral), 0) << c.sent;
        EXPECT_GE(GetAsyncKeyState(c.neutral), 0) << c.sent;
        EXPECT_GE(GetKeyState(c.left), 0) << c.sent;
        std::vector<WPARAM> keys;
        for (const Logged& l : Log())
            if (l.message >= WM_KEYDOWN && l.message <= WM_SYSKEYUP && l.message != WM_CHAR && l.message != WM_SYSCHAR)
                keys.push_back(l.wParam);
        EXPECT_EQ(keys, (std::vector<WPARAM>{static_cast<WPARAM>(c.neutral), static_cast<WPARAM>(c.neutral)})) << c.sent;
    }
    // The neutral Ctrl held makes Ctrl+letter a control character.
    Log().clear();
    Key(VK_CONTROL, true);
    Key('C', true);
    Key('C', false);
    Key(VK_CONTROL, false);
    std::vector<std::pair<UINT, WPARAM>> chars;
    for (const Logged& l : Log())
        if (l.message == WM_CHAR) chars.push_back({l.message, l.wParam});
    EXPECT_EQ(chars, (std::vector<std::pair<UINT, WPARAM>>{{WM_CHAR, 3}}));
}

TEST_F(InputFaultsTest, AltLetterIsASystemCharacterAndNeverTyped) {
    HWND child = Control("KeepMenuKeys", "", 1, 0, RECT{0, 0, 50, 30});
    struct Case {
        std::vector<int> held;
        int key;
        const char* text;  // what the display types for it
        WPARAM character;
        bool fromParent;  // the menu key reaches the top-level window, not the child
    } cases[] = {
        {{VK_LMENU}, 'F', "f", 'f', false},
        {{VK_MENU}, 'F', "f", 'f', false},
        {{VK_LMENU, VK_LSHIFT}, 'F', "F", 'F', false},
        {{VK_RMENU}, '7', "7", '7', false},
        {{VK_LMENU}, VK_SPACE, " ", ' ', true},
        {{VK_LMENU}, 0xBD, "-", '-', false},
    };
    for (const Case& c : cases) {
        SetFocus(child);
        platform::PumpPendingMessages();
        Log().clear();
        for (int vk : c.held) Key(vk, true);
        Key(c.key, true);
        Text(c.text);
        Key(c.key, false);
        for (auto vk = c.held.rbegin(); vk != c.held.rend(); ++vk) Key(*vk, false);
        std::vector<std::pair<UINT, WPARAM>> chars, menuKeys;
        for (const Logged& l : Log()) {
            if (l.message == WM_CHAR || l.message == WM_SYSCHAR) chars.push_back({l.message, l.wParam});
            if (l.message == WM_SYSCOMMAND && (l.wParam & 0xFFF0) == SC_KEYMENU)
                menuKeys.push_back({l.window == top ? 0 : 1, static_cast<WPARAM>(l.lParam)});
        }
        std::vector<std::pair<UINT, WPARAM>> wantChars{{WM_SYSCHAR, c.character}};
        if (c.fromParent) wantChars.push_back({WM_SYSCHAR, c.character});  // passed up to the top-level window
        EXPECT_EQ(chars, wantChars) << c.key;
        std::vector<std::pair<UINT, WPARAM>> wantMenu{{c.fromParent ? 0 : 1, c.character}};
        EXPECT_EQ(menuKeys, wantMenu) << c.key;
    }
    // An edit control with the focus gets none of it.
    HWND edit = Control("EDIT", "", 2, WS_BORDER, RECT{0, 40, 200, 60});
    SetFocus(edit);
    Key(VK_LMENU, true);
    Key('F', true);
    Text("f");
    Key('F', false);
    Key(VK_LMENU, false);
    EXPECT_EQ(GetWindowTextLengthA(edit), 0);
    // Ctrl+Alt (AltGr) still types.
    Key(VK_LCONTROL, true);
    Key(VK_RMENU, true);
    Text("@");
    Key(VK_RMENU, false);
    Key(VK_LCONTROL, false);
    char text[8] = "";
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ(text, "@");
}

// Shift+F10 and the context-menu key ask for a context menu (no point:
// lParam -1) where the keyboard is; a window that does not answer hands the
// request to its parent, an edit control too. Neither opens the menu bar.
TEST_F(InputFaultsTest, ShiftF10AndTheMenuKeyAskForAContextMenu) {
    HWND child = Control("KeepMenuKeys", "", 1, 0, RECT{0, 0, 50, 30});
    HWND edit = Control("EDIT", "", 2, WS_BORDER, RECT{0, 40, 200, 60});
    struct Case {
        const char* what;
        HWND focus;
        std::vector<int> held;
        int key;
        int asked;  // WM_CONTEXTMENU messages logged: the child's, then the top window's
        bool heldLetGoFirst = false;  // Shift up before F10 comes up (as xdotool sends it)
    } cases[] = {
        {"Shift+F10", child, {VK_LSHIFT}, VK_F10, 2},
        {"Shift+F10, Shift let go first", child, {VK_LSHIFT}, VK_F10, 2, true},
        {"menu key", child, {}, VK_APPS, 2},
        {"Shift+F10 in an edit", edit, {VK_LSHIFT}, VK_F10, 1},
        {"F10 alone", child, {}, VK_F10, 0},
        {"Ctrl+Shift+F10", child, {VK_LCONTROL, VK_LSHIFT}, VK_F10, 0},
    };
    for (const Case& c : cases) {
        SetFocus(c.focus);
        platform::PumpPendingMessages();
        Log().clear();
        for (int vk : c.held) Key(vk, true);
        Key(c.key, true);
        if (!c.heldLetGoFirst) Key(c.key, false);
        for (auto vk = c.held.rbegin(); vk != c.held.rend(); ++vk) Key(*vk, false);
        if (c.heldLetGoFirst) Key(c.key, false);
        int asked = 0, menuKeys = 0;
        for (const Logged& l : Log()) {
            if (l.message == WM_CONTEXTMENU) {
                ++asked;
                EXPECT_EQ(l.lParam, -1) << c.what;
                EXPECT_EQ(reinterpret_cast<HWND>(l.wParam), c.focus) << c.what;
            }
            if (l.message == WM_SYSCOMMAND && (l.wParam & 0xFFF0) == SC_KEYMENU) ++menuKeys;
        }
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(menuKeys, c.key == VK_F10 && c.held.empty() ? 1 : 0) << c.what;
    }
}

TEST_F(InputFaultsTest, ClicksPassThroughGroupBoxesToWhatLiesUnder) {
    // The group box comes first, so it is above the controls it frames.
    HWND group = Control("BUTTON", "Group", 10, BS_GROUPBOX, RECT{5, 5, 200, 120});
    HWND check = Control("BUTTON", "Check", 11, BS_AUTOCHECKBOX, RECT{15, 25, 120, 45});
    HWND radio = Control("BUTTON", "Radio", 12, BS_AUTORADIOBUTTON, RECT{15, 55, 120, 75});
    HWND stat = Control("STATIC", "", 13, SS_LEFT, RECT{10, 85, 190, 115});
    HWND under = Control("KeepMenuKeys", "", 14, 0, RECT{10, 85, 190, 115});
    EXPECT_EQ(SendMessageA(group, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    ClickOn(check);
    ClickOn(radio);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(radio, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Under both a group box and a transparent static lies a sibling lower
    // still; where nothing lies under them, the parent gets the click.
    struct Case {
        HWND clicked;
        HWND receiver;
    } cases[] = {{stat, under}, {group, top}};  // the group box's centre is clear of the static
    DestroyWindow(check);
    DestroyWindow(radio);
    for (const Case& c : cases) {
        Log().clear();
        ClickOn(c.clicked);
        std::vector<HWND> receivers;
        for (const Logged& l : Log())
            if (l.message == WM_LBUTTONDOWN) receivers.push_back(l.window);
        EXPECT_EQ(receivers, std::vector<HWND>{c.receiver});
    }
}

// The pixels of a message box's icon that differ from the dialog's face.
std::vector<uint32_t> IconInk(HWND box) {
    platform::PumpPendingMessages();
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    EXPECT_TRUE(platform::GetWindowImage(box, pixels, width, height));
    HWND icon = GetDlgItem(box, 20);
    EXPECT_NE(icon, nullptr);
    if (!icon || pixels.empty()) return {};
    RECT r, frame;
    GetWindowRect(icon, &r);
    GetWindowRect(box, &frame);
    POINT client{0, 0};
    ClientToScreen(box, &client);
    uint32_t face = pixels[static_cast<size_t>(client.y - frame.top + 2) * width + (client.x - frame.left + 2)];
    std::vector<uint32_t> ink;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y - frame.top) * width + (x - frame.left)];
            ink.push_back(p == face ? 0 : p);
        }
    return ink;
}

TEST_F(InputFaultsTest, MessageBoxesDrawTheirSystemIcon) {
    std::set<std::vector<uint32_t>> drawn;
    for (UINT type : {MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK}) {
        std::vector<uint32_t> ink;
        platform::AnswerDialog(MESSAGE_BOX_ANSWER_KEY, {DialogStep::Run([&](HWND d) { ink = IconInk(d); }),
                                                        DialogStep::Press(IDOK)});
        EXPECT_EQ(MessageBoxA(top, "Saved.", "Icon", MB_OK | type), IDOK);
        size_t inked = static_cast<size_t>(std::count_if(ink.begin(), ink.end(), [](uint32_t p) { return p != 0; }));
        EXPECT_GT(inked, ink.size() / 8) << type;
        drawn.insert(ink);
    }
    EXPECT_EQ(drawn.size(), 4u);  // a picture of its own for each kind
}

// A dialog with a report list view, recording the list's notifications.
struct ListSeen {
    std::vector<UINT> codes;
    int clickedItem = -1;
    LRESULT selected = -2, selectedCount = -2, focused = -2;
};
ListSeen* listSeen = nullptr;
constexpr int kListView = 300;

INT_PTR CALLBACK ListDialogProc(HWND d, UINT m, WPARAM wp, LPARAM lp) {
    HWND list = GetDlgItem(d, kListView);
    if (m == WM_INITDIALOG) {
        LVCOLUMNA column{};
        column.mask = LVCF_WIDTH;
        column.cx = 100;
        SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
        for (int i = 0; i < 6; ++i) {
            std::string text = "item " + std::to_string(i);
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = text.data();
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        }
        return TRUE;
    }
    if (m == WM_NOTIFY) {
        auto* n = reinterpret_cast<NMHDR*>(lp);
        if (n->code == LVN_ITEMCHANGING || n->code == LVN_ITEMCHANGED || n->code == NM_CLICK)
            listSeen->codes.push_back(n->code);
        if (n->code == NM_CLICK) listSeen->clickedItem = reinterpret_cast<NMITEMACTIVATE*>(lp)->iItem;
    }
    if (m == WM_COMMAND && LOWORD(wp) == IDOK) {
        listSeen->selected = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
        listSeen->selectedCount = SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0);
        listSeen->focused = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
        EndDialog(d, IDOK);
    }
    return FALSE;
}

TEST_F(InputFaultsTest, ScriptedSelectPicksAListViewItemAsAClickWould) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.cx = 160, t.cy = 120;
    t.caption = "List";
    for (auto [cls, id, style] : {std::tuple<const char*, int, DWORD>{WC_LISTVIEWA, kListView, LVS_REPORT | WS_TABSTOP},
                                  {"BUTTON", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP}}) {
        DialogControl c;
        c.className = TemplateRef::Name(cls);
        c.id = id;
        c.style = style | WS_CHILD | WS_VISIBLE;
        c.x = 5, c.y = static_cast<int16_t>(id == IDOK ? 100 : 5), c.cx = 140, c.cy = static_cast<int16_t>(id == IDOK ? 14 : 40);
        t.controls.push_back(c);
    }
    ListSeen seen;
    listSeen = &seen;
    platform::AnswerDialog("LISTSELECT", {DialogStep::Select(kListView, 2), DialogStep::Select(kListView, 5),
                                          DialogStep::Press(IDOK)});
    EXPECT_EQ(platform::RunDialogFromTemplate(t, nullptr, top, ListDialogProc, 0, "LISTSELECT"), IDOK);
    listSeen = nullptr;
    EXPECT_EQ(seen.selected, 5);
    EXPECT_EQ(seen.selectedCount, 1);
    EXPECT_EQ(seen.focused, 5);
    EXPECT_EQ(seen.clickedItem, 5);
    // The second choice takes the selection and focus from the first.
    ASSERT_FALSE(seen.codes.empty());
    EXPECT_EQ(seen.codes.back(), static_cast<UINT>(NM_CLICK));
    EXPECT_EQ(std::count(seen.codes.begin(), seen.codes.end(), static_cast<UINT>(NM_CLICK)), 2);
    EXPECT_GE(std::count(seen.codes.begin(), seen.codes.end(), static_cast<UINT>(LVN_ITEMCHANGED)), 3);
}

}  // namespace

namespace {
struct SeenKey {
    WPARAM key;
    bool control, shift;
    bool operator==(const SeenKey&) const = default;
};
std::vector<SeenKey>& SeenKeys() {
    static std::vector<SeenKey> seen;
    return seen;
}
LRESULT CALLBACK ModifierReaderProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_KEYDOWN) SeenKeys().push_back({wp, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0});
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

// A burst of key presses and releases that comes in before the program reads
// its messages (a loaded machine, a fast typist): each key is handled with
// the modifiers held when it was pressed, not those of the moment it is read.
TEST_F(InputFaultsTest, KeysReadLateSeeTheModifiersOfTheirOwnMoment) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ModifierReaderProc;
    wc.lpszClassName = "ModifierReader";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND reader = CreateWindowExA(0, "ModifierReader", "Reader", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(reader, nullptr);
    SetFocus(reader);
    platform::PumpPendingMessages();
    SeenKeys().clear();
    const std::pair<int, bool> burst[] = {{VK_CONTROL, true}, {VK_END, true},  {VK_END, false},  {VK_CONTROL, false},
                                          {VK_SHIFT, true},   {VK_HOME, true}, {VK_HOME, false}, {VK_SHIFT, false},
                                          {VK_END, true},     {VK_END, false}};
    for (const auto& [vk, down] : burst) {
        platform::display::Event e{};
        e.kind = down ? Kind::KeyDown : Kind::KeyUp;
        e.virtualKey = vk;
        e.window = platform::DisplayWindowId(reader);
        platform::display::InjectEvent(e);
    }
    platform::PumpPendingMessages();
    const std::vector<SeenKey> expected = {{VK_CONTROL, true, false}, {VK_END, true, false}, {VK_SHIFT, false, true},
                                           {VK_HOME, false, true},     {VK_END, false, false}};
    EXPECT_EQ(SeenKeys(), expected);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "all read: the state now";
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    DestroyWindow(reader);
}

// A window that hands the keyboard to its first child on the first
// character it gets (as a grid opens a cell's editor), and notes the
// window each character reached.
namespace {
std::vector<std::pair<HWND, WPARAM>>& CharsSeen() {
    static std::vector<std::pair<HWND, WPARAM>> seen;
    return seen;
}

LRESULT CALLBACK OpensEditorProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CHAR) {
        CharsSeen().push_back({w, wp});
        if (HWND editor = GetWindow(w, GW_CHILD); editor && GetFocus() != editor) SetFocus(editor);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

// Keys typed ahead, all waiting before the first is read, follow the focus
// the first one moved: they reach the editor it opened, not the window that
// had the focus when they came.
TEST_F(InputFaultsTest, KeysTypedAheadGoToTheFocusAnEarlierKeyMoved) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OpensEditorProc;
    wc.lpszClassName = "OpensEditor";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND grid = CreateWindowExA(0, "OpensEditor", "Grid", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(grid, nullptr);
    HWND editor = CreateWindowExA(0, "OpensEditor", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, grid, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(editor, nullptr);
    SetFocus(grid);
    platform::PumpPendingMessages();
    CharsSeen().clear();
    for (const char* typed : {"N", "O", "T"}) {
        platform::display::Event e{};
        e.window = platform::DisplayWindowId(grid);
        e.virtualKey = typed[0];
        for (Kind kind : {Kind::KeyDown, Kind::Text, Kind::KeyUp}) {
            e.kind = kind;
            e.text = kind == Kind::Text ? typed : "";
            platform::display::InjectEvent(e);
        }
    }
    platform::PumpPendingMessages();
    const std::vector<std::pair<HWND, WPARAM>> expected = {{grid, 'N'}, {editor, 'O'}, {editor, 'T'}};
    EXPECT_EQ(CharsSeen(), expected);
    DestroyWindow(grid);
}
