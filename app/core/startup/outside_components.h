// The program's bindings of its outside components: the shared dialog
// library (component 2) and the caption bar (component 18), loaded from
// the shared-component folders and bound by their entries; the custom
// controls library is linked and started by the application object.
#pragma once

#include <cstdint>

#include "platform/qrcapn20.h"
#include "platform/qrdlgn03.h"
#include "platform/win_module.h"

namespace app {

class DlgLibBinding {
public:
    // Registers the library's three messages and keeps their numbers.
    DlgLibBinding();
    ~DlgLibBinding();
    DlgLibBinding(const DlgLibBinding&) = delete;
    DlgLibBinding& operator=(const DlgLibBinding&) = delete;

    UINT helpMessage = 0, subclassMessage = 0, setFontMessage = 0;

    // Loads component 2, takes its entries, starts it with every option and
    // sets its default dialog font (8 points at `dpiY`, face `face`).
    // False when the library or one of its entries is missing.
    bool Bind(bool newShell, int dpiY, const char* face);
    bool Bound() const { return module_ != nullptr; }
    // The previous option bits, or 0 while unbound.
    DWORD SetOptions(DWORD bits);
    // The frame becomes the owner dialogs are centred on.
    void TellFrame(HWND frame);
    // Ends the library and frees it.
    void Unbind();

private:
    HMODULE module_ = nullptr;
    QrDlgEndFn end_ = nullptr;
    QrDlgSetOptionsFn setOptions_ = nullptr;
    QrDlgSetOwnerFn setOwner_ = nullptr;
};

class CaptionHookLibrary {
public:
    CaptionHookLibrary() = default;
    ~CaptionHookLibrary();
    CaptionHookLibrary(const CaptionHookLibrary&) = delete;
    CaptionHookLibrary& operator=(const CaptionHookLibrary&) = delete;

    // Loads component 18 when it is not loaded yet; false when it is missing.
    bool Load();
    bool Bound() const { return module_ != nullptr; }
    // Entry 1: the library takes the bitmap (also when it fails).
    bool FrameCreated(HWND frame, HBITMAP bitmap, const char* text);
    void FrameClosing(HWND frame);  // entry 2
    void TextChanged(HWND window);  // entry 6
    void Unload();

private:
    HMODULE module_ = nullptr;
    QrCapFrameCreatedFn created_ = nullptr;
    QrCapFrameClosingFn closing_ = nullptr;
    QrCapTextChangedFn changed_ = nullptr;
};

// The application's bindings (made on first use).
DlgLibBinding& AppDialogLibrary();
CaptionHookLibrary& AppGetCaptionHook();

// Binds the shared dialog library as start-up needs it: the screen's
// vertical resolution and string 9959 as the font face.
bool AppBindDialogLibrary();
// The shared dialog library's option entry with 0 and the bits; 0 while unbound.
DWORD DlgLibSetOptions(DWORD bits);
// Sets a window's text only when it differs (255 characters compared);
// tells the caption bar while the active document window is maximised.
void WndSetTextIfChanged(HWND window, const char* text);
// Ends and frees the bound components (at exit; idempotent).
void AppReleaseOutsideComponents();

}  // namespace app
