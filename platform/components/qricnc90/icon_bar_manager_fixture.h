// The icon-bar manager's tests: a manager window of the loaded component
// with an owner, the program's callbacks recording each notification (the
// docking area answered), and files written to a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/qricnc90.h"
#include "platform/win_memory.h"
#include "platform/win_module.h"

namespace icon_bar_test {

namespace fs = std::filesystem;

// Gives each test a fresh manager window on a headless display and a log of what it reports. SetUp
// loads the module, registers its class, creates the owner and manager windows and installs the
// callbacks; tests then drive the manager through Send and read Notes. The log outlives a single
// test, so SetUp empties it.
struct Note {
    LONG bar, code, value;
};
inline std::vector<Note>& Notes() {
    static std::vector<Note> notes;
    return notes;
}

// Only a docking-area request with a non-null pointer gets 1 and a filled rectangle, in the
// owner's client coordinates; other notifications are logged and get 0.
inline LONG RecordNote(HWND, HWND, LONG bar, LONG code, LONG value, void* pointer) {
    Notes().push_back({bar, code, value});
    if (code == kIbnDockArea && pointer) {
        *static_cast<RECT*>(pointer) = RECT{0, 30, 400, 300};
        return 1;
    }
    return 0;
}

inline HGLOBAL Alloc(DWORD n) { return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n); }
inline HGLOBAL Realloc(HGLOBAL b, DWORD n) { return GlobalReAlloc(b, n, GMEM_MOVEABLE | GMEM_ZEROINIT); }
inline void* Lock(HGLOBAL b) { return GlobalLock(b); }
// GlobalUnlock returns zero once the last lock is gone, so its result is not passed on as success.
inline BOOL Unlock(HGLOBAL b) { GlobalUnlock(b); return TRUE; }
inline DWORD Size(HGLOBAL b) { return static_cast<DWORD>(GlobalSize(b)); }
inline BOOL Free(HGLOBAL b) { GlobalFree(b); return TRUE; }

class IconBarManager : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VELLOMAR_DISPLAY", "headless", 1);
        platform::display::UseBackend(platform::display::MakeHeadlessBackend(800, 600));
        module_ = LoadLibraryA("qricnc90.dll");
        ASSERT_NE(module_, nullptr);
        auto reg = reinterpret_cast<BOOL (*)()>(GetProcAddress(module_, "IconBarManagerRegister"));
        ASSERT_TRUE(reg && reg());
        // The process id keeps test processes running at the same time out of each other's folder.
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
        // Drops notes made during setup, so tests can index from 0.
        Notes().clear();
    }
    void TearDown() override {
        // The reset comes while the module that registered the manager's class is still loaded.
        platform::ResetWindowManager();
        FreeLibrary(module_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    LRESULT Send(UINT m, WPARAM w, const void* l) {
        return SendMessageA(manager_, m, w, reinterpret_cast<LPARAM>(l));
    }
    std::string Write(const char* name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is written before
        // the path is returned.
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }

    IconBarCallbacks callbacks_{Alloc, Realloc, Lock, Unlock, Size, Free, RecordNote};
    HMODULE module_ = nullptr;
    HWND owner_ = nullptr, manager_ = nullptr;
    fs::path dir_;
};

}  // namespace icon_bar_test
