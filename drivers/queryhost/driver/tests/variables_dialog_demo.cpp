// A small program for the variables dialog under a real display: it shows
// the dialog for one variable A and prints where its value cell lies, then
// what the dialog returned.
#include <cstdio>

#include "LQKLD_ids.h"
#include "lbox.h"
#include "lqkld_slots.h"
#include "platform/win_gdi.h"
#include "platform/win_module.h"
#include "platform/win_user.h"
#include "variable_pool.h"
#include "variables_dialog.h"

namespace {

HWND g_frame = nullptr;

// Prints the value cell's middle, relative to the dialog window, once the
// dialog shows.
void ReportDialog(HWND frame) {
    HWND dialog = FindWindowA(nullptr, "Host Variables");
    if (!dialog || !IsWindowVisible(dialog)) return;
    KillTimer(frame, 1);
    HWND grid = GetDlgItem(dialog, IDC_KLD_VARIABLES_GRID);
    RECT window, gridRect;
    GetWindowRect(dialog, &window);
    GetWindowRect(grid, &gridRect);
    lbox::LboxHeaderMetrics header{};
    SendMessageA(grid, lbox::LBM_GETHEADERMETRICS, 0, reinterpret_cast<LPARAM>(&header));
    HDC dc = GetDC(grid);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    ReleaseDC(grid, dc);
    const long x = gridRect.left - window.left + header.rowHeaderWidth + 20;
    const long y = gridRect.top - window.top + (tm.tmHeight + 3) / 2;
    std::printf("dialog ready %ld %ld\n", x, y);
    std::fflush(stdout);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) ReportDialog(window);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND Owner() { return g_frame; }

}  // namespace

int main() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = "VellomarWClass";
    RegisterClassA(&wc);
    g_frame = CreateWindowExA(0, "VellomarWClass", "Vellomar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                              nullptr, nullptr, nullptr, nullptr);
    HostCallbackTable host{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, &Owner};
    uint32_t number = 1;
    if (DBInfo(nullptr, LoadLibraryA("QENGRSEN.DLL"), &host, 0, &number, "EN") != 0 || InitDB() != 0) return 2;
    lqkld::AKccVariablePool pool;
    pool.Set("A", "old", "");
    // The modal loop runs the frame's timer, which reports the dialog.
    SetTimer(g_frame, 1, 20, nullptr);
    lqkld_driver::KLDVariableDialogBlock block{nullptr, g_frame, 1, &pool};
    const int result = DoKldVarResDlg(&block);
    std::printf("result %d A=%s\n", result, pool.ValueOf("A").c_str());
    std::fflush(stdout);
    ExitDB(0);
    DestroyWindow(g_frame);
    return 0;
}
