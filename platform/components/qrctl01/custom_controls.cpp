// The program's custom list and combo classes: superclasses of the
// platform's list box and combo box under the program's own names.
#include "platform/qrctl01.h"

#include "platform/win_error.h"

namespace {

struct Superclass {
    const char* name;
    const char* base;
    // Kept once known: windows of the class may outlive an unregistration
    // that failed because they still existed.
    WNDPROC baseProc = nullptr;
    bool registered = false;
};

Superclass gClasses[] = {{QRCTL_LISTBOX_CLASS, "LISTBOX"}, {QRCTL_COMBOBOX_CLASS, "COMBOBOX"}};
int gStarts = 0;
constexpr DWORD kErrorClassDoesNotExist = 1411;
DWORD gError = 0;

LRESULT CallBase(int which, HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return CallWindowProcA(gClasses[which].baseProc, w, m, wp, lp);
}

LRESULT CALLBACK ListProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return CallBase(0, w, m, wp, lp); }

LRESULT CALLBACK ComboProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return CallBase(1, w, m, wp, lp); }

constexpr WNDPROC kProcs[] = {&ListProc, &ComboProc};

// A class with windows left stays registered (and working) until a later
// start and end find it free.
void UnregisterAll() {
    for (auto& c : gClasses)
        if (c.registered && UnregisterClassA(c.name, nullptr)) c.registered = false;
}

}  // namespace

extern "C" {

PLATFORM_API BOOL InitVellomarControls(HINSTANCE) {
    gError = 0;
    if (gStarts > 0) {
        ++gStarts;
        return TRUE;
    }
    for (int i = 0; i < 2; ++i) {
        if (gClasses[i].registered) continue;
        WNDCLASSA wc{};
        if (!GetClassInfoA(nullptr, gClasses[i].base, &wc)) {
            gError = GetLastError() ? GetLastError() : kErrorClassDoesNotExist;
            UnregisterAll();
            return FALSE;
        }
        gClasses[i].baseProc = wc.lpfnWndProc;
        wc.lpfnWndProc = kProcs[i];
        wc.lpszClassName = gClasses[i].name;
        wc.hInstance = nullptr;
        wc.style |= CS_GLOBALCLASS;
        if (!RegisterClassA(&wc)) {
            gError = GetLastError();
            UnregisterAll();
            return FALSE;
        }
        gClasses[i].registered = true;
    }
    gStarts = 1;
    return TRUE;
}

PLATFORM_API void EndVellomarControls(HINSTANCE) {
    if (gStarts == 0 || --gStarts > 0) return;
    UnregisterAll();
}

PLATFORM_API DWORD VellomarControlsError() { return gError; }

}  // extern "C"
