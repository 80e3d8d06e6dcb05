// The sticky note and the sunken static in a dialog of the test bundle:
// the text split, the note's statics, fonts and colours, and the static
// replaced by a sunken one after creation.
#include <string>

#include "dialog_fixture.h"
#include "dialog_runners.h"
#include "dlgkit_ids.h"
#include "sticky_note.h"

namespace {

// Creates the test bundle's notes dialog and examines its child windows directly, next to plain
// tests of StickySplitText, class registration and the interface font. This dialog procedure does
// nothing beyond accepting the default focus. The sunken static is replaced through a posted
// message, so the tests tell apart the dialog just created from the dialog after its queue has
// been emptied; Open gives the second state. The tests destroy the dialogs they create.
INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class NotesTest : public DialogKitTest {
protected:
    // The dialog with its posted conversions done.
    HWND Open() {
        HWND d = DlgCreateFromResource(nullptr, MAKEINTRESOURCE(IDD_NOTES), nullptr, Quiet, 0);
        // The queue is emptied for the whole thread, not just for this dialog.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        return d;
    }
    static std::string Text(HWND w) {
        char text[256] = {};
        GetWindowTextA(w, text, sizeof text);
        return text;
    }
    static COLORREF BrushColour(LRESULT brush) {
        // For a solid brush lbColor is the colour it paints with.
        LOGBRUSH lb{};
        GetObjectA(reinterpret_cast<HBRUSH>(brush), sizeof lb, &lb);
        return lb.lbColor;
    }
};

TEST(StickyText, SplitsAtTheFirstBackslash) {
    struct {
        const char* text;
        const char* title;
        const char* body;
    } cases[] = {
        {"Title\\Body", "Title", "Body"},
        {"A\\B\\C", "A", "B\\C"},  // a second backslash stays in the body
        {"No slash", "", "No slash"},
        {"\\Only body", "", "Only body"},
        {"Only title\\", "Only title", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Both start with text, so the cases that expect an empty part prove that the function
        // clears it.
        std::string title = "x", body = "y";
        StickySplitText(c.text, title, body);
        EXPECT_EQ(title, c.title) << c.text;
        EXPECT_EQ(body, c.body) << c.text;
    }
}

TEST_F(NotesTest, TheNoteBuildsItsStaticsFontsAndColours) {
    HWND d = Open();
    ASSERT_NE(d, nullptr);
    HWND note = GetDlgItem(d, IDC_NOTE);
    ASSERT_NE(note, nullptr);
    AYellowSticky* sticky = StickyOfParent(d);
    ASSERT_NE(sticky, nullptr);
    EXPECT_EQ(sticky->noteWindow, note);
    // The text has moved into the title and body children; if the note kept it as well, it would
    // hold it twice.
    EXPECT_EQ(Text(note), "");
    HWND title = GetDlgItem(note, IDC_STICKY_TITLE), body = GetDlgItem(note, IDC_STICKY_BODY);
    ASSERT_TRUE(title && body);
    EXPECT_EQ(Text(title), "Hint");
    EXPECT_EQ(Text(body), "Type a name; a \\ stays in the body");
    for (int id : {IDC_STICKY_SHADOW, IDC_STICKY_FRAME, IDC_STICKY_INNER}) EXPECT_NE(GetDlgItem(note, id), nullptr);
    // The low five bits of a static's style hold its type, a number and not separate flags, so
    // they are masked and compared as a whole.
    EXPECT_EQ(GetWindowLongA(GetDlgItem(note, IDC_STICKY_SHADOW), GWL_STYLE) & 0x1F, SS_GRAYRECT);
    // Bold title, regular body; the title one line high, the body below it.
    LOGFONTA tf{}, bf{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(title, WM_GETFONT, 0, 0)), sizeof tf, &tf);
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(body, WM_GETFONT, 0, 0)), sizeof bf, &bf);
    EXPECT_EQ(tf.lfWeight, FW_BOLD);
    EXPECT_EQ(bf.lfWeight, FW_NORMAL);
    ASSERT_GT(sticky->titleLineHeight, 0);
    RECT t{}, b{}, n{};
    GetWindowRect(title, &t);
    GetWindowRect(body, &b);
    GetWindowRect(note, &n);
    EXPECT_EQ(t.bottom - t.top, sticky->titleLineHeight);
    EXPECT_EQ(b.top, t.bottom);
    // The body fills the rest of the note down to 6 pixels above its bottom edge.
    EXPECT_EQ(b.bottom - n.top, (n.bottom - n.top) - 6);
    // Colours of the children, each a new brush.
    struct {
        int id;
        // A COLORREF holds blue, green, red from the high byte down, so 0xC0FFFF is full red and
        // green with less blue, a pale yellow.
        COLORREF colour;
    } colours[] = {{IDC_STICKY_TITLE, 0xC0FFFF}, {IDC_STICKY_BODY, 0xC0FFFF}, {IDC_STICKY_INNER, 0xC0FFFF},
                   {IDC_STICKY_FRAME, 0x808080}, {IDC_STICKY_SHADOW, 0x000000}};
    HDC dc = GetDC(note);
    for (const auto& c : colours) {
        // The message a static sends before painting is sent here by hand, so the colours can be
        // read without painting.
        const LRESULT brush = SendMessageA(note, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(GetDlgItem(note, c.id)));
        ASSERT_NE(brush, 0) << c.id;
        EXPECT_EQ(BrushColour(brush), c.colour) << c.id;
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    }
    ReleaseDC(note, dc);
    DestroyWindow(d);
    EXPECT_EQ(GetPropA(d, STICKY_PROP), nullptr);
}

TEST_F(NotesTest, TheSunkenStaticIsReplacedAfterCreation) {
    // Open is not used because it would run the posted replacement before the original static
    // could be seen.
    HWND d = DlgCreateFromResource(nullptr, MAKEINTRESOURCE(IDD_NOTES), nullptr, Quiet, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(GetDlgItem(d, IDC_SUNKEN), nullptr) << "the dialog's initialisation still sees its static";
    RECT declared{};
    // The place has to be read now; after the queue is emptied this window no longer answers to
    // its id.
    GetWindowRect(GetDlgItem(d, IDC_SUNKEN), &declared);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(GetDlgItem(d, IDC_SUNKEN), nullptr);
    HWND made = GetDlgItem(d, IDC_SUNKEN_REPLACED);
    ASSERT_NE(made, nullptr);
    const LONG style = GetWindowLongA(made, GWL_STYLE);
    // The newer window look draws the sunken frame itself.
    EXPECT_TRUE(style & SS_SUNKEN);
    EXPECT_FALSE(style & 0x04);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_EQ(Text(made), "");
    RECT now{};
    GetWindowRect(made, &now);
    EXPECT_TRUE(EqualRect(&now, &declared));
    // GW_HWNDPREV gives the next window above in z-order, which is also the one before it in tab
    // order.
    EXPECT_EQ(GetWindow(made, GW_HWNDPREV), GetDlgItem(d, IDC_NOTE)) << "in the old one's place in z-order";
    DestroyWindow(d);
}

TEST_F(NotesTest, RegistrationAndTheUiFontDescription) {
    WNDCLASSA wc{};
    EXPECT_TRUE(GetClassInfoA(nullptr, STICKY_CLASS_NAME, &wc));
    // A global class can be used by dialogs whose template or instance belongs to another module
    // of the process.
    EXPECT_TRUE(wc.style & CS_GLOBALCLASS);
    EXPECT_TRUE(GetClassInfoA(nullptr, SUNKEN_STATIC_CLASS_NAME, &wc));
    EXPECT_TRUE(DlgRegisterClasses(nullptr)) << "registering again is no failure";
    LOGFONTA lf{};
    // Without a device context there is no resolution to work from, and the result is 0.
    EXPECT_EQ(DlgDescribeUiFont(&lf, nullptr, FW_BOLD, 8), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_EQ(DlgDescribeUiFont(&lf, dc, FW_BOLD, 8), 1);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    // A point is 1/72 inch: at 96 dots per inch 8 points give 10.67, rounded to 11, so the height
    // is -11. The minus sign asks for character height without internal leading.
    EXPECT_EQ(lf.lfHeight, -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72));
    EXPECT_NE(lf.lfFaceName[0], '\0');
    DeleteDC(dc);
}

}  // namespace
