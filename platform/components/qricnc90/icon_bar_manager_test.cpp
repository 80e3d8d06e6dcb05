// The icon-bar manager: tables and set files read (damaged ones refused
// without harm), a set applied to a bar that docks in its owner's area,
// icons walked, pressed and chosen by a click that reaches the program's
// notify callback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/display.h"
#include "platform/qricnc90.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"

namespace {

namespace fs = std::filesystem;

struct Note {
    LONG bar, code, value;
};
std::vector<Note>& Notes() {
    static std::vector<Note> notes;
    return notes;
}

LONG RecordNote(HWND, HWND, LONG bar, LONG code, LONG value, void* pointer) {
    Notes().push_back({bar, code, value});
    if (code == kIbnDockArea && pointer) {
        *static_cast<RECT*>(pointer) = RECT{0, 30, 400, 300};
        return 1;
    }
    return 0;
}

HGLOBAL Alloc(DWORD n) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n); }
HGLOBAL Realloc(HGLOBAL b, DWORD n) { return GlobalReAlloc(b, n, GMEM_MOVEABLE | GMEM_ZEROINIT); }
void* Lock(HGLOBAL b) { return GlobalLock(b); }
BOOL Unlock(HGLOBAL b) { GlobalUnlock(b); return TRUE; }
DWORD Size(HGLOBAL b) { return static_cast<DWORD>(GlobalSize(b)); }
BOOL Free(HGLOBAL b) { GlobalFree(b); return TRUE; }

class IconBarManager : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        module_ = LoadLibraryA("qricnc90.dll");
        ASSERT_NE(module_, nullptr);
        auto reg = reinterpret_cast<BOOL (*)()>(GetProcAddress(module_, "IconBarManagerRegister"));
        ASSERT_TRUE(reg && reg());
        dir_ = fs::temp_directory_path() / ("vlmr-icnc-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "IconBarOwner";
        RegisterClassA(&wc);
        owner_ = CreateWindowExA(0, "IconBarOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 340, nullptr,
                                 nullptr, nullptr, nullptr);
        manager_ = CreateWindowExA(0, kIconBarManagerClass, nullptr, WS_POPUP, 0, 0, 0, 0, owner_, nullptr, nullptr, nullptr);
        ASSERT_NE(manager_, nullptr);
        ASSERT_EQ(Send(kIbmInstall, 0, &callbacks_), 1);
        Notes().clear();
    }
    void TearDown() override {
        platform::ResetWindowManager();
        FreeLibrary(module_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    LRESULT Send(UINT m, WPARAM w, const void* l) {
        return SendMessageA(manager_, m, w, reinterpret_cast<LPARAM>(l));
    }
    std::string Write(const char* name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }

    IconBarCallbacks callbacks_{Alloc, Realloc, Lock, Unlock, Size, Free, RecordNote};
    HMODULE module_ = nullptr;
    HWND owner_ = nullptr, manager_ = nullptr;
    fs::path dir_;
};

TEST_F(IconBarManager, ASetAppliedToABarDocksItAndAClickChoosesAnIcon) {
    ASSERT_EQ(Send(kIbmLoadTable, 0, Write("MAIN.TBL", "4321\n4322 # browse\n3426 2\n").c_str()), 1);
    ASSERT_EQ(Send(kIbmSetFolder, 22, dir_.c_str()), 1);
    ASSERT_NE(Send(kIbmLoadSetFile, 0, Write("default.tbs", "[Main]\n4321\n4322\n3426\n[Extra]\n1011\n").c_str() +
                                             dir_.string().size() + 1),
              0);
    EXPECT_STREQ(reinterpret_cast<const char*>(Send(kIbmSetName, 0, nullptr)), "Main");
    EXPECT_EQ(Send(kIbmNextSet, 0, nullptr), 1);
    EXPECT_EQ(Send(kIbmNextSet, 0, nullptr), 0) << "after the last set";
    ASSERT_EQ(Send(kIbmSelectSet, 0, "main"), 1) << "names match without case";

    const LONG bar = static_cast<LONG>(Send(kIbmCreateBar, 0, owner_));
    ASSERT_GT(bar, 0);
    ASSERT_EQ(Send(kIbmApplySet, bar, nullptr), 1);
    EXPECT_EQ(Send(kIbmIconCount, bar, nullptr), 3);
    EXPECT_EQ(Send(kIbmBarState, bar, nullptr), 0);
    ASSERT_EQ(Send(kIbmShowBar, bar, nullptr), 1);
    EXPECT_EQ(Send(kIbmBarState, bar, nullptr), 0x20);
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().front().code, kIbnDockArea);
    RECT r;
    ASSERT_EQ(Send(kIbmBarRect, bar, &r), 1);
    POINT origin{0, 30};
    ClientToScreen(owner_, &origin);
    EXPECT_EQ(r.top, origin.y) << "at the top of the docking area the program gave";

    // The walk visits each icon once; the value icon says so.
    std::vector<LRESULT> walked;
    Send(kIbmWalkStart, 0, nullptr);
    while (Send(kIbmWalkNext, 0, nullptr)) walked.push_back(Send(kIbmIconId, 0, nullptr));
    EXPECT_EQ(walked, (std::vector<LRESULT>{4321, 4322, 3426}));
    ASSERT_EQ(Send(kIbmFindIcon, 3426, nullptr), 1);
    EXPECT_EQ(Send(kIbmIconFlags, 0, nullptr) & 2, 2);
    ASSERT_EQ(Send(kIbmFindIcon, 4322, nullptr), 1);
    Send(kIbmPress, 0, nullptr);
    Send(kIbmShowFace, 4322 + 30, nullptr);
    EXPECT_EQ(Send(kIbmTestIconState, bar, reinterpret_cast<const void*>(4322)), 1 | ((4322 + 30) << 8));

    // A click on the first icon: chosen; on the pressed one: chosen again.
    HWND strip = reinterpret_cast<HWND>(Send(kIbmTestBarWindow, bar, nullptr));
    ASSERT_NE(strip, nullptr);
    Notes().clear();
    SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2 + 12, 2 + 10));
    SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2 + 24 + 12, 2 + 10));
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[0].code, kIbnChosen);
    EXPECT_EQ(Notes()[1].code, kIbnRepeated);
    EXPECT_EQ(Send(kIbmIconId, 0, nullptr), 4322);
    // A disabled bar takes no clicks.
    Send(kIbmDisableBar, bar, nullptr);
    EXPECT_EQ(Send(kIbmBarEnabled, bar, nullptr), 0);
    SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(14, 12));
    EXPECT_EQ(Notes().size(), 2u);

    ASSERT_EQ(Send(kIbmHideBar, bar, nullptr), 1);
    EXPECT_EQ(Notes().back().code, kIbnResized);
    EXPECT_EQ(Notes()[Notes().size() - 2].code, kIbnShown);
    EXPECT_EQ(Notes()[Notes().size() - 2].value, 0);
}

TEST_F(IconBarManager, DamagedFilesAreRefusedAndKeepWhatWasLoaded) {
    ASSERT_EQ(Send(kIbmSetFolder, 22, dir_.c_str()), 1);
    ASSERT_NE(Send(kIbmLoadSetFile, 0, (Write("good.tbs", "[Kept]\n4321\n"), "good.tbs")), 0);
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {{"empty", ""},
                 {"no set", "4321\n4322\n"},
                 {"unclosed name", "[Broken\n4321\n"},
                 {"binary", std::string("\x00\xff[\x01]\n", 6)},
                 {"name too long", "[" + std::string(40, 'n') + "]\n4321\n"}};
    for (const Case& c : cases) {
        Write("bad.tbs", c.text);
        EXPECT_EQ(Send(kIbmLoadSetFile, 0, "bad.tbs"), 0) << c.what;
        EXPECT_STREQ(reinterpret_cast<const char*>(Send(kIbmSetName, 0, nullptr)), "Kept") << c.what;
    }
    EXPECT_EQ(Send(kIbmLoadSetFile, 0, "../good.tbs"), 0) << "outside the set folder";
    EXPECT_EQ(Send(kIbmLoadSetFile, 0, "missing.tbs"), 0);
    // Numbers out of range and words in a set are skipped.
    Write("mixed.tbs", "[Mixed]\n99999999\nword\n4401\n-3\n");
    ASSERT_NE(Send(kIbmLoadSetFile, 0, "mixed.tbs"), 0);
    const LONG bar = static_cast<LONG>(Send(kIbmCreateBar, 0, owner_));
    ASSERT_EQ(Send(kIbmApplySet, bar, nullptr), 1);
    EXPECT_EQ(Send(kIbmIconCount, bar, nullptr), 1);
    EXPECT_EQ(Send(kIbmLoadTable, 0, Write("bad.tbl", "x y\n").c_str()), 0);
    EXPECT_EQ(Send(kIbmLoadLibrary, 2, "/nonexistent/vlxicnv.dll"), 0);
    EXPECT_EQ(Send(kIbmSetupDialog, bar, nullptr), 0);
}

TEST_F(IconBarManager, TheSetMapKeepsOneRecordPerContext) {
    EXPECT_EQ(Send(kIbmContextSet, 40, nullptr), 0) << "no set map before the first set";
    const IconBarSetRecord first{500, 10}, second{7, 90};
    EXPECT_EQ(Send(kIbmSetContextSet, 40, nullptr), 0);
    EXPECT_EQ(Send(kIbmSetContextSet, 40, &first), 1);
    auto found = reinterpret_cast<const IconBarSetRecord*>(Send(kIbmContextSet, 40, nullptr));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->first, 500);
    EXPECT_EQ(found->referenceId, 10);
    EXPECT_EQ(Send(kIbmSetContextSet, 40, &second), 1) << "a context's set is replaced";
    found = reinterpret_cast<const IconBarSetRecord*>(Send(kIbmContextSet, 40, nullptr));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->referenceId, 90);
    EXPECT_EQ(Send(kIbmContextSet, 41, nullptr), 0);
}

}  // namespace
