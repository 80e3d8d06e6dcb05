// The clipboard: opening rules, text through the desktop clipboard, private
// and registered formats, freeing what it holds, delayed rendering.
#include <cstring>
#include <string>

#include "platform/win_clipboard.h"
#include "platform/win_memory.h"
#include "platform/win_metafile.h"
#include "user_test_support.h"

namespace {

// These tests call the clipboard API from one or two top-level windows, then compare what the
// calls return with what the desktop backend holds, because text passes between the two. Blocks
// built by ClipTextBlock are handed to SetClipboardData, BlockText copies a block's text back out,
// and DesktopText looks past the API at the backend. Clipboard contents outlast a single test
// body, so the fixture resets them on the way out. The delayed-rendering test also shares a static
// log with its window procedure, and that log must name the format to render before anyone asks
// for data.
HANDLE ClipTextBlock(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return reinterpret_cast<HANDLE>(block);
}

// Copies the string out and unlocks without freeing, so the handle stays valid for its owner.
// Reading stops at the first zero byte, so the block must be terminated.
std::string BlockText(HANDLE data) {
    HGLOBAL block = reinterpret_cast<HGLOBAL>(data);
    std::string text = static_cast<const char*>(GlobalLock(block));
    GlobalUnlock(block);
    return text;
}

std::string DesktopText() {
    std::string utf8;
    platform::display::CurrentBackend().GetClipboardText(utf8);
    return utf8;
}

class ClipboardTest : public WindowTest {
protected:
    void TearDown() override {
        // Runs ahead of the base teardown so that formats and owner do not carry over into the
        // next test.
        platform::ResetClipboard();
        WindowTest::TearDown();
    }
};

TEST_F(ClipboardTest, OpeningRules) {
    HWND a = Top(), b = Top();
    // Nothing has opened the clipboard yet, so setting, emptying and enumerating all fail.
    // EnumClipboardFormats returns 0 both on failure and at the end of the list, so the last error
    // is what tells them apart.
    EXPECT_EQ(SetClipboardData(CF_TEXT, ClipTextBlock("x")), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(EnumClipboardFormats(0), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));

    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_EQ(GetOpenClipboardWindow(), a);
    // Opening again for the same window succeeds but does not nest: the one CloseClipboard below
    // ends both, and a second close fails.
    EXPECT_TRUE(OpenClipboard(a));
    EXPECT_FALSE(OpenClipboard(b));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));

    // A window destroyed while it holds the clipboard open does not lock others out.
    ASSERT_TRUE(OpenClipboard(a));
    DestroyWindow(a);
    EXPECT_TRUE(OpenClipboard(b));
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, TextGoesToTheDesktopAsUtf8WithLineFeeds) {
    HWND w = Top();
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), w);
    // In code page 1252, E9 is e acute and 80 is the euro sign, which become two and three bytes
    // of UTF-8. The space also ends the hex escape, which would otherwise take in the 5.
    HANDLE text = ClipTextBlock("caf\xE9\r\n\x80 5");
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
    // The desktop has the text as soon as it is set, before the clipboard is closed.
    EXPECT_EQ(DesktopText(), "caf\xC3\xA9\n\xE2\x82\xAC 5");
    EXPECT_EQ(GetClipboardData(CF_TEXT), text);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ClipboardTest, DesktopTextFromAnotherProgramReplacesOurFormats) {
    HWND w = Top();
    UINT chart = RegisterClipboardFormatA("QuarnChart");
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(chart, ClipTextBlock("private")), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(chart));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    struct Case {
        const char* desktop;
        const char* ansi;
    } cases[] = {
        {"one\ntwo", "one\r\ntwo"},
        {"a\r\nb", "a\r\nb"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80!", "\x80 ?!"},  // no 1252 form: '?'
    };
    for (const Case& c : cases) {
        // Writing to the backend directly stands for a copy made elsewhere. Nobody calls
        // EmptyClipboard here, yet the private format and the owner must both be gone.
        platform::display::CurrentBackend().SetClipboardText(c.desktop);
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT)) << c.desktop;
        EXPECT_FALSE(IsClipboardFormatAvailable(chart)) << c.desktop;
        EXPECT_EQ(GetClipboardOwner(), nullptr);
        ASSERT_TRUE(OpenClipboard(w));
        EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
        HANDLE text = GetClipboardData(CF_TEXT);
        ASSERT_NE(text, nullptr);
        // In the third case four UTF-8 bytes give a single '?': one per character, not one per
        // byte or per UTF-16 unit.
        EXPECT_EQ(BlockText(text), c.ansi);
        // A second request returns the same handle, so the converted block is kept and not built
        // again.
        EXPECT_EQ(GetClipboardData(CF_TEXT), text);
        ASSERT_TRUE(CloseClipboard());
    }
}

TEST_F(ClipboardTest, RegisteredFormatsShareTheAtomTable) {
    UINT fs = RegisterClipboardFormatA("FS.4.0");
    // Registered formats are numbered from 0xC000 up, clear of the predefined ones. Names match
    // without regard to case, and window messages draw on the same numbers.
    EXPECT_GE(fs, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("fs.4.0"), fs);
    EXPECT_EQ(RegisterWindowMessageA("FS.4.0"), fs);
    EXPECT_NE(RegisterClipboardFormatA("Rich Text Format"), fs);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);

    char name[32];
    // The result leaves out the terminator: 6 for the full name, and 2 when a buffer of 3 holds
    // "FS" and a zero. A predefined format has no registered name, hence 0.
    EXPECT_EQ(GetClipboardFormatNameA(fs, name, sizeof name), 6);
    EXPECT_STREQ(name, "FS.4.0");
    EXPECT_EQ(GetClipboardFormatNameA(fs, name, 3), 2);
    EXPECT_STREQ(name, "FS");
    EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);
}

TEST_F(ClipboardTest, EnumerationFollowsTheOrderFormatsWereSet) {
    HWND w = Top();
    UINT owner = RegisterClipboardFormatA("OwnerLink");
    UINT none[] = {CF_DIB};
    EXPECT_EQ(GetPriorityClipboardFormat(none, 1), 0);  // empty clipboard

    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(owner, ClipTextBlock("link"));
    SetClipboardData(CF_TEXT, ClipTextBlock("text"));
    SetClipboardData(CF_TIFF, ClipTextBlock("tiff"));
    SetClipboardData(CF_TEXT, ClipTextBlock("replaced"));  // keeps its place

    std::vector<UINT> seen;
    // Each format found is passed back in to get the next, and 0 starts the walk. The normal end
    // sets ERROR_SUCCESS.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) seen.push_back(f);
    EXPECT_EQ(seen, (std::vector<UINT>{owner, CF_TEXT, CF_TIFF}));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(EnumClipboardFormats(CF_DIB), 0u);
    EXPECT_EQ(CountClipboardFormats(), 3);
    EXPECT_EQ(BlockText(GetClipboardData(CF_TEXT)), "replaced");
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    ASSERT_TRUE(CloseClipboard());

    UINT wanted[] = {CF_DIB, CF_TIFF, CF_TEXT};
    // The order of the wanted list decides, not the clipboard's: CF_DIB is absent, so CF_TIFF wins
    // although CF_TEXT was set before it. With formats present but none wanted the answer is -1,
    // not 0.
    EXPECT_EQ(GetPriorityClipboardFormat(wanted, 3), CF_TIFF);
    EXPECT_EQ(GetPriorityClipboardFormat(none, 1), -1);
}

TEST_F(ClipboardTest, EmptyingFreesWhatTheClipboardOwns) {
    HWND w = Top();
    // Counted before any block is allocated, so that the difference at the end is exact.
    size_t before = platform::LiveMemoryBlockCount();
    HDC recorder = CreateMetaFileA(nullptr);
    ASSERT_NE(recorder, nullptr);
    HMETAFILE metafile = CloseMetaFile(recorder);
    HGLOBAL pictBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
    // The block only holds a handle to the metafile, so freeing this format takes two steps: the
    // metafile, then the block.
    static_cast<METAFILEPICT*>(GlobalLock(pictBlock))->hMF = metafile;
    GlobalUnlock(pictBlock);
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
    HANDLE privateData = ClipTextBlock("owner frees this");

    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_TEXT, ClipTextBlock("text"));
    SetClipboardData(CF_METAFILEPICT, reinterpret_cast<HANDLE>(pictBlock));
    SetClipboardData(CF_BITMAP, reinterpret_cast<HANDLE>(bitmap));
    SetClipboardData(CF_PRIVATEFIRST, privateData);
    // The first EmptyClipboard made w the owner; this second one is under test.
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());

    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_FALSE(DeleteMetaFile(metafile));
    EXPECT_EQ(platform::LiveMemoryBlockCount(), before + 1);  // the private block only
    EXPECT_EQ(BlockText(privateData), "owner frees this");
    // Private formats remain the owner's to free, so the test does it here.
    GlobalFree(reinterpret_cast<HGLOBAL>(privateData));
    EXPECT_EQ(DesktopText(), "");
}

struct OwnerLog {
    std::vector<UINT> messages;
    // ClipOwnerProc renders this format; requests for others are logged and left unanswered.
    UINT renderText = 0;
};
OwnerLog& Owner() {
    static OwnerLog log;
    return log;
}

LRESULT CALLBACK ClipOwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_RENDERFORMAT || m == WM_DESTROYCLIPBOARD) {
        Owner().messages.push_back(m);
        // The window asking for the data already has the clipboard open, so the owner sets the
        // format without opening it.
        if (m == WM_RENDERFORMAT && wp == Owner().renderText) SetClipboardData(static_cast<UINT>(wp), ClipTextBlock("late"));
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(ClipboardTest, OwnerRendersOnRequestAndHearsWhenEmptied) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ClipOwnerProc;
    wc.lpszClassName = "ClipOwner";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND owner = CreateWindowExA(0, "ClipOwner", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HWND other = Top();
    Owner() = {};
    Owner().renderText = RegisterClipboardFormatA("VorloDocInfo");
    UINT unrendered = RegisterClipboardFormatA("VorlohNote");

    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    // A null handle promises the format for later. The call returns null even then, so the promise
    // shows in IsClipboardFormatAvailable.
    EXPECT_EQ(SetClipboardData(Owner().renderText, nullptr), nullptr);
    EXPECT_EQ(SetClipboardData(unrendered, nullptr), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(Owner().renderText));

    ASSERT_TRUE(OpenClipboard(other));
    HANDLE rendered = GetClipboardData(Owner().renderText);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(BlockText(rendered), "late");
    EXPECT_EQ(GetClipboardData(Owner().renderText), rendered);  // asked once only
    EXPECT_EQ(GetClipboardData(unrendered), nullptr);
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    // One request per format, none for the repeated read. The owner's own EmptyClipboard logged
    // nothing, since it did not yet own the clipboard.
    EXPECT_EQ(Owner().messages,
              (std::vector<UINT>{WM_RENDERFORMAT, WM_RENDERFORMAT, WM_DESTROYCLIPBOARD}));
    EXPECT_EQ(GetClipboardOwner(), other);
}

}  // namespace
