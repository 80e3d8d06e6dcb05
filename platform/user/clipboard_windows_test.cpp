// The clipboard as windows use it: the edit control's copy, cut and paste go
// through the clipboard formats, and an owner that promised formats renders
// them before it is destroyed.
#include <cstring>
#include <string>

#include "platform/win_clipboard.h"
#include "platform/win_controls.h"
#include "platform/win_memory.h"
#include "user_test_support.h"

namespace {

// Edit controls are driven with messages, and the text is then followed to the clipboard, the
// desktop and a second edit; the last test destroys a window that still owes a format.
// ClipboardText opens and closes the clipboard itself, so it needs the clipboard to be free when
// called. The last test and PromisingProc share one static Promise, which is filled in before the
// owner window exists.
HANDLE TextBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return reinterpret_cast<HANDLE>(block);
}

std::string ClipboardText() {
    // The marker keeps a busy clipboard from passing for one that holds no text.
    if (!OpenClipboard(nullptr)) return "<not open>";
    std::string text;
    if (HGLOBAL block = reinterpret_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
        text = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

class ClipboardWindowsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        parent = Top();
    }
    void TearDown() override {
        platform::ResetClipboard();
        WindowTest::TearDown();
    }
    // Edits are 60 high, so one at the default y of 10 ends at 70 and a second at 80 stays clear
    // of it.
    HWND Edit(DWORD style, const char* text, int y = 10) {
        return CreateWindowExA(0, "EDIT", text, style | WS_CHILD | WS_VISIBLE, 10, y, 200, 60, parent, nullptr, nullptr, nullptr);
    }
    static std::string Text(HWND w) {
        char buffer[256];
        GetWindowTextA(w, buffer, sizeof buffer);
        return buffer;
    }
    HWND parent = nullptr;
};

TEST_F(ClipboardWindowsTest, EditCopiesAsTextFormatAndPastesIntoAnother) {
    HWND from = Edit(ES_AUTOHSCROLL, "caf\xe9 noir");
    HWND to = Edit(ES_AUTOHSCROLL, "", 80);
    // Selects the first four characters, one byte each in this code page, and leaves " noir" out
    // of the copy.
    SendMessageA(from, EM_SETSEL, 0, 4);
    SendMessageA(from, WM_COPY, 0, 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // The edit opens the clipboard under its own window, so it becomes the owner, not its parent.
    EXPECT_EQ(GetClipboardOwner(), from);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
    CloseClipboard();
    SendMessageA(to, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(to), "caf\xe9");
    EXPECT_EQ(Text(from), "caf\xe9 noir");
}

TEST_F(ClipboardWindowsTest, LineEndsRoundTripThroughMultiLineEdits) {
    DWORD multi = ES_MULTILINE | ES_AUTOVSCROLL;
    HWND from = Edit(multi, "one\r\ntwo\r\nthree");
    HWND to = Edit(multi, "", 80);
    // From 0 to -1 selects the whole text, so the cut leaves the edit empty.
    SendMessageA(from, EM_SETSEL, 0, -1);
    SendMessageA(from, WM_CUT, 0, 0);
    EXPECT_EQ(Text(from), "");
    EXPECT_EQ(ClipboardText(), "one\r\ntwo\r\nthree");
    std::string desktop;
    ASSERT_TRUE(platform::display::CurrentBackend().GetClipboardText(desktop));
    EXPECT_EQ(desktop, "one\ntwo\nthree");
    SendMessageA(to, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(to), "one\r\ntwo\r\nthree");

    // Another program's text arrives with line feeds only.
    platform::display::CurrentBackend().SetClipboardText("a\nb");
    // Empties the target so that the paste below is its whole content.
    SendMessageA(to, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(to, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(to), "a\r\nb");
}

TEST_F(ClipboardWindowsTest, CutKeepsTheTextWhenTheClipboardIsBusy) {
    HWND e = Edit(ES_AUTOHSCROLL, "keep me");
    HWND other = Top();
    ASSERT_TRUE(OpenClipboard(other));
    SendMessageA(e, EM_SETSEL, 0, -1);
    // A cut may delete the selection only once the copy has succeeded. The selection survives the
    // failed attempt, so the second WM_CUT needs no new EM_SETSEL.
    SendMessageA(e, WM_CUT, 0, 0);
    EXPECT_EQ(Text(e), "keep me");
    CloseClipboard();
    SendMessageA(e, WM_CUT, 0, 0);
    EXPECT_EQ(Text(e), "");
    EXPECT_EQ(ClipboardText(), "keep me");
}

// An owner that renders its one promised format on request.
struct Promise {
    UINT format = 0;
    int renderAll = 0;
};

Promise& Promised() {
    static Promise promise;
    return promise;
}

LRESULT CALLBACK PromisingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_RENDERALLFORMATS) {
        ++Promised().renderAll;
        if (OpenClipboard(w)) {
            // Ownership is checked after opening, since another window may have emptied the
            // clipboard by then and the promise would no longer hold.
            if (GetClipboardOwner() == w) SetClipboardData(Promised().format, TextBlock("rendered"));
            CloseClipboard();
        }
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(ClipboardWindowsTest, DestroyedOwnerRendersItsDelayedFormatsFirst) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PromisingProc;
    wc.lpszClassName = "PromisingOwner";
    ASSERT_NE(RegisterClassA(&wc), 0);
    Promised() = Promise{RegisterClipboardFormatA("VellomarRows"), 0};
    UINT format = Promised().format;

    // A child owner goes with its parent; one that promised nothing is not asked.
    for (bool promise : {true, false}) {
        HWND frame = Top();
        HWND owner = CreateWindowExA(0, "PromisingOwner", "", WS_CHILD, 0, 0, 10, 10, frame, nullptr, nullptr, nullptr);
        Promised().renderAll = 0;
        ASSERT_TRUE(OpenClipboard(owner));
        // Makes this round's window the owner and drops the previous round's "rendered", so that
        // "now" can only come from this round.
        ASSERT_TRUE(EmptyClipboard());
        if (promise) SetClipboardData(format, nullptr);
        else SetClipboardData(format, TextBlock("now"));
        CloseClipboard();
        // Destroying the frame takes the child owner with it, and the request must reach the child
        // while its window can still answer.
        DestroyWindow(frame);
        EXPECT_EQ(Promised().renderAll, promise ? 1 : 0);
        ASSERT_TRUE(OpenClipboard(nullptr));
        // Read after the owner has gone: the data has to outlive the window that supplied it.
        HGLOBAL block = reinterpret_cast<HGLOBAL>(GetClipboardData(format));
        ASSERT_NE(block, nullptr) << promise;
        EXPECT_STREQ(static_cast<const char*>(GlobalLock(block)), promise ? "rendered" : "now");
        GlobalUnlock(block);
        CloseClipboard();
    }
}

}  // namespace
