// A stand-in for a view pane: on message 1224 it prints `pages` pages with
// a known line of text an inch in from the page's corner, and notes the DC
// it was given and whether that DC was the drawing DC of the current view.
#pragma once

#include <cstdio>
#include <string>

#include "app_state.h"
#include "platform/win_gdi.h"
#include "platform/win_print.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "print_view.h"
#include "view_context.h"

namespace print_test {

struct FakePane {
    int pages = 2;
    bool banded = false;  // one page through the job's bands
    int bands = 0;
    int printRequests = 0;
    bool drewOnCurrentDC = false;
    bool mainEnabledWhilePrinting = true;
    HDC printer = nullptr;
};

inline FakePane& Pane() {
    static FakePane pane;
    return pane;
}

inline LRESULT CALLBACK FakePaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != app::kMsgPrintPages) return DefWindowProcA(window, message, wParam, lParam);
    FakePane& pane = Pane();
    HDC dc = reinterpret_cast<HDC>(wParam);
    ++pane.printRequests;
    pane.printer = dc;
    pane.drewOnCurrentDC = app::CurrentView().drawDC == dc;
    if (HWND main = app::App().mainWindow) pane.mainEnabledWhilePrinting = IsWindowEnabled(main) != FALSE;
    HFONT font = CreateFontA(-240, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");  // 12 points in twips
    HGDIOBJ old = SelectObject(dc, font);
    if (pane.banded) {
        RECT band{};
        while (!app::PrintNextBand(&band)) {
            ++pane.bands;
            TextOutA(dc, 1440, 1440, "Vellomar prints in bands", 24);
        }
    }
    for (int page = 1; page <= pane.pages && !pane.banded; ++page) {
        StartPage(dc);
        char text[64];
        std::snprintf(text, sizeof text, "Vellomar prints page %d", page);
        TextOutA(dc, 1440, 1440, text, static_cast<int>(std::char_traits<char>::length(text)));
        EndPage(dc);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    return 1;
}

// A top-level pane window of the fake class.
inline HWND MakeFakePane() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA cls{};
        cls.lpfnWndProc = &FakePaneProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "PrintFakePane";
        RegisterClassA(&cls);
        registered = true;
    }
    Pane() = FakePane{};
    return CreateWindowExA(0, "PrintFakePane", "view", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

}  // namespace print_test
