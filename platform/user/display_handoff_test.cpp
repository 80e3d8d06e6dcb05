// What the window system hands the display backend: the window it activates
// (so the desktop gives it the keyboard) and the cursor picture it shows.
#include "platform/win_dialogs.h"
#include "platform/win_gdi.h"
#include "user_test_support.h"

namespace {

using platform::display::CurrentBackend;
using platform::DisplayWindowId;

// The tests of this fixture act through the ordinary window calls and then ask CurrentBackend()
// what reached it.
class DisplayHandoffTest : public WindowTest {};

TEST_F(DisplayHandoffTest, ActivationGivesTheBackendWindowTheFocus) {
    HWND first = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "First");
    HWND second = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, "Second");
    // The window created last is the active one, without any call to SetActiveWindow.
    EXPECT_EQ(CurrentBackend().ActivatedWindow(), DisplayWindowId(second));
    SetActiveWindow(first);
    EXPECT_EQ(CurrentBackend().ActivatedWindow(), DisplayWindowId(first));
    // A child's activation is its top-level window's.
    HWND child = Child(second, 1);
    // The first window is active at this point, so focusing a child of the second has to switch
    // the activation.
    SetFocus(child);
    EXPECT_EQ(CurrentBackend().ActivatedWindow(), DisplayWindowId(second));
}

TEST_F(DisplayHandoffTest, OwnerGetsTheFocusBackWhenAModalDialogEnds) {
    HWND owner = Top();
    platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    t.cx = 120, t.cy = 60;
    t.caption = "Modal";
    platform::DialogControl ok;
    ok.className = platform::TemplateRef::Name("BUTTON");
    ok.text = platform::TemplateRef::Name("OK");
    ok.id = IDOK;
    ok.style = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE;
    ok.x = 10, ok.y = 10, ok.cx = 50, ok.cy = 14;
    t.controls = {ok};
    uint32_t whileOpen = 0, dialogId = 0;
    // Both ids are taken in a step while the dialog is open, since its window no longer exists
    // once the modal call returns.
    platform::AnswerDialog(401, {platform::DialogStep::Run([&](HWND d) {
                                     whileOpen = CurrentBackend().ActivatedWindow();
                                     dialogId = DisplayWindowId(d);
                                 }),
                                 platform::DialogStep::Press(IDOK)});
    // Captures nothing, so it converts to a plain dialog procedure. It returns TRUE for
    // WM_INITDIALOG and leaves the rest to the default handling.
    auto proc = [](HWND d, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
        if (m == WM_COMMAND && LOWORD(wp) == IDOK) return EndDialog(d, IDOK);
        return m == WM_INITDIALOG;
    };
    EXPECT_EQ(platform::RunDialogFromTemplate(t, nullptr, owner, proc, 0, "#401"), IDOK);
    // Without this the next comparison would also pass if both ids were 0.
    EXPECT_NE(dialogId, 0u);
    EXPECT_EQ(whileOpen, dialogId);
    EXPECT_EQ(CurrentBackend().ActivatedWindow(), DisplayWindowId(owner));
    // This fixture does not clear the answers on its own as DialogTest does.
    platform::ClearDialogAnswers();
}

// A 2x2 cursor: red (kept), screen (black under the mask), inverted (white
// under the mask), blue (kept); the hot spot at (1, 1).
HCURSOR TwoByTwoCursor() {
    // Pixels run row by row from the top left, each as 0xRRGGBB.
    const uint32_t colour[4] = {0xFF0000, 0x000000, 0xFFFFFF, 0x0000FF};
    // The leftmost pixel is the highest bit. 0x40 is 01 in its top two bits, so x = 1 in the first
    // row; 0x80 is 10, so x = 0 in the second. The zero bytes pad each row to 16 bits.
    const uint8_t mask[4] = {0x40, 0, 0x80, 0};  // rows of 16 bits: (1,0) and (0,1) set
    // FALSE makes this a cursor rather than an icon, so the hot spot counts.
    ICONINFO info{FALSE, 1, 1, CreateBitmap(2, 2, 1, 1, mask), CreateBitmap(2, 2, 1, 32, colour)};
    HCURSOR cursor = CreateIconIndirect(&info);
    // CreateIconIndirect copies the bitmaps, so these two still belong to this function.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    return cursor;
}

TEST_F(DisplayHandoffTest, PictureCursorsReachTheBackendAndAreFreedWithTheirHandle) {
    HCURSOR cursor = TwoByTwoCursor();
    ASSERT_NE(cursor, nullptr);
    SetCursor(cursor);
    const int id = CurrentBackend().CurrentCursor();
    EXPECT_GE(id, platform::display::kFirstPictureCursor);
    std::vector<uint32_t> argb;
    int w = 0, h = 0;
    ASSERT_TRUE(CurrentBackend().CursorPicture(id, argb, w, h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // Kept pixels become opaque and the screen pixel fully transparent. ARGB cannot express
    // inversion, so that pixel is expected as opaque black.
    EXPECT_EQ(argb, (std::vector<uint32_t>{0xFFFF0000, 0x00000000, 0xFF000000, 0xFF0000FF}));
    // Showing it again reuses the backend's cursor.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    SetCursor(cursor);
    EXPECT_EQ(CurrentBackend().CurrentCursor(), id);

    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(CurrentBackend().CursorPicture(id, argb, w, h));
    // The destroyed cursor was the one on show, so the backend has to fall back to the arrow.
    EXPECT_EQ(CurrentBackend().CurrentCursor(), platform::display::kArrowCursor);
}

TEST_F(DisplayHandoffTest, SystemCursorsKeepTheirIds) {
    // Most system cursors reach the backend under their resource numbers; the help cursor has an
    // id named by the backend.
    const struct {
        LPCSTR name;
        int id;
    } cases[] = {{IDC_ARROW, 32512}, {IDC_IBEAM, 32513}, {IDC_WAIT, 32514}, {IDC_NO, 32648},
                 {IDC_APPSTARTING, 32650}, {IDC_HELP, platform::display::kHelpCursor}};
    for (const auto& c : cases) {
        SetCursor(LoadCursorA(nullptr, c.name));
        EXPECT_EQ(CurrentBackend().CurrentCursor(), c.id);
    }
}

TEST(HelpCursorPicture, ArrowTipAtTheHotSpotAndAQuestionMarkBeside) {
    // The hot spot starts at -1 so that the zeros below must have been written by the call.
    int w = 0, h = 0, hx = -1, hy = -1;
    std::vector<uint32_t> p = platform::display::HelpCursorPicture(w, h, hx, hy);
    ASSERT_EQ(p.size(), static_cast<size_t>(w) * h);
    EXPECT_EQ(hx, 0);
    EXPECT_EQ(hy, 0);
    EXPECT_EQ(p[0], 0xFF000000u);           // the tip, outlined
    // Pixels are found at y * w + x, so this is row 4, column 2.
    EXPECT_EQ(p[4 * w + 2], 0xFFFFFFFFu);   // inside the arrow
    EXPECT_EQ(p[0 * w + 20], 0u);           // clear above the question mark
    EXPECT_EQ(p[8 * w + 14], 0xFFFFFFFFu);  // the question mark's bow
}

}  // namespace
