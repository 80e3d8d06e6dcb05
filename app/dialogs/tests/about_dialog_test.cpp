// The About box: its version line with and without Alt, its result (OK or
// Escape, the template's Cancel), the help hook, the picture's place and
// its unscaled, clipped painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "about_dialog.h"
#include "VLMRES_ids.h"
#include "dialog_classes.h"
#include "dialog_fixture.h"

namespace {

using platform::DialogStep;

// The main window's commands (the help hook sends it the help command).
std::vector<UINT> mainCommands;

// Keeps the low word, the command id, and drops the notification code in the high word.
LRESULT CALLBACK AboutMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) mainCommands.push_back(LOWORD(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

// Gives each test its own visible main window and enters it in the application state, where the
// About box finds its owner and the help hook finds the receiver of its command.
class AboutDialogTest : public DialogKitTest {
protected:
    void SetUp() override {
        DialogKitTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked before going on.
        if (HasFatalFailure()) return;
        WNDCLASSA wc{};
        wc.lpfnWndProc = AboutMainProc;
        wc.lpszClassName = "AboutTestMain";
        // The class outlives the test. When a second test runs in the same process this call
        // fails, and the class already registered serves the window.
        RegisterClassA(&wc);
        mainCommands.clear();
        main = CreateWindowExA(0, "AboutTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                               nullptr, nullptr, nullptr);
        app::App().mainWindow = main;
    }
    HWND main = nullptr;
};

// The steps are handed over before AboutDialogRun, because that call does not return until the box
// has closed. The step writes its findings to locals, which are checked afterwards.
TEST_F(AboutDialogTest, TheVersionFollowsAltAndEitherButtonEndsWithOne) {
    struct Case {
        bool altHeld;
        int button;
        const char* line;
    };
    const Case cases[] = {
        {false, IDOK, "Version 9.50"},
        {false, IDCANCEL, "Version 9.50"},
        {true, IDOK, "Version 9.50.1"},
        {true, IDCANCEL, "Version 9.50.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.button == IDOK ? " OK" : " Cancel"));
        // Alt goes down before the box opens and comes up after it has closed, so it is held
        // whenever the version line is chosen.
        if (c.altHeld) Modifier(VK_LMENU, true, main);
        std::string line;
        bool pictureHidden = false;
        HWND owner = nullptr;
        platform::AnswerDialog(IDD_ABOUT, {DialogStep::Run([&](HWND dialog) {
                                               char text[200] = {};
                                               GetDlgItemTextA(dialog, IDC_ABOUT_VERSION, text, sizeof text);
                                               line = text;
                                               HWND place = GetDlgItem(dialog, IDC_ABOUT_PICTURE);
                                               // A missing control leaves this false, so its
                                               // absence fails the test instead of passing as
                                               // hidden.
                                               pictureHidden = place && !IsWindowVisible(place);
                                               owner = GetWindow(dialog, GW_OWNER);
                                           }),
                                           c.button == IDOK ? DialogStep::Press(IDOK) : DialogStep::Key(VK_ESCAPE)});
        // 1 is IDOK; Escape must give it too, although it arrives as IDCANCEL, which is 2.
        EXPECT_EQ(AboutDialogRun(), 1);
        if (c.altHeld) Modifier(VK_LMENU, false, main);
        EXPECT_EQ(line, c.line);
        EXPECT_TRUE(pictureHidden);
        EXPECT_EQ(owner, main);
    }
    // The dialog procedure leaves other commands to the system; the help
    // hook comes first and asks the main window for dialog help.
    EXPECT_FALSE(AboutDlgProc(main, WM_COMMAND, MAKEWPARAM(1234, 0), 0));
    // The unknown command 1234 was left alone and not passed on to the main window.
    EXPECT_TRUE(mainCommands.empty());
    // RegisterWindowMessageA gives the same number for the same name, so this is the message the
    // help hook waits for.
    EXPECT_TRUE(AboutDlgProc(main, RegisterWindowMessageA("QRNDLG_HELP"), 0, 0));
    EXPECT_EQ(mainCommands, std::vector<UINT>{CMD_DIALOG_HELP});
}

// Paints into an off-screen surface larger than the picture and compares it with a second copy of
// the bitmap, inside and outside the place.
TEST_F(AboutDialogTest, ThePictureIsDrawnUnscaledAndClippedToItsPlace) {
    HBITMAP bitmap = LoadBitmapA(app::App().resources, MAKEINTRESOURCE(IDB_ABOUT));
    ASSERT_TRUE(bitmap);
    BITMAP info{};
    ASSERT_TRUE(GetObjectA(bitmap, sizeof info, &info));
    // The reference copy: a bitmap is selected into one device context at a time.
    HBITMAP reference = LoadBitmapA(app::App().resources, MAKEINTRESOURCE(IDB_ABOUT));
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HGDIOBJ oldSource = SelectObject(source, reference);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP surface = CreateCompatibleBitmap(screen, info.bmWidth + 20, info.bmHeight + 20);
    HGDIOBJ oldTarget = SelectObject(target, surface);
    // The colour marks untouched pixels. With a picture 200 wide the surface is 220 and the place
    // runs from 10 to 110; unclipped painting would reach 210 and be counted as spilled.
    const COLORREF background = RGB(1, 2, 3);
    HBRUSH fill = CreateSolidBrush(background);
    RECT all{0, 0, info.bmWidth + 20, info.bmHeight + 20};
    FillRect(target, &all, fill);
    // A place smaller than the picture: its top-left part, pixel for pixel.
    const RECT place{10, 10, 10 + info.bmWidth / 2, 10 + info.bmHeight / 2};
    ASSERT_TRUE(AboutDrawPicture(target, bitmap, place));
    int differing = 0, spilled = 0;
    // Every third pixel is sampled in both directions, about one in nine.
    for (int y = 0; y < info.bmHeight + 20; y += 3)
        for (int x = 0; x < info.bmWidth + 20; x += 3) {
            // Right and bottom lie outside, as in any RECT.
            const bool inside = x >= place.left && x < place.right && y >= place.top && y < place.bottom;
            const COLORREF got = GetPixel(target, x, y);
            if (inside && got != GetPixel(source, x - place.left, y - place.top)) ++differing;
            if (!inside && got != background) ++spilled;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(spilled, 0);
    EXPECT_FALSE(AboutDrawPicture(target, nullptr, place));
    DeleteObject(fill);
    // GDI does not delete a bitmap that is still selected, so the old object goes back first.
    SelectObject(target, oldTarget);
    DeleteObject(surface);
    DeleteDC(target);
    SelectObject(source, oldSource);
    DeleteDC(source);
    DeleteObject(reference);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

}  // namespace
