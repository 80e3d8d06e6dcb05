/*
 * Ties a window to the bubble help component by looking up the component's entries by name, and
 * turns refusals into message boxes. The module and the font are shared by the whole process: the
 * first Init makes them and later bindings reuse them. BubbleHelpRelease drops both, and a
 * binding's entry pointers lead into that module, so after a release Init must run again before
 * the next call.
 */
#include "bubble_help.h"

#include "app_state.h"
#include "bar_components.h"
#include "message_box.h"
#include "platform/win_module.h"
#include "platform/win_resources.h"
#include "platform/win_text.h"

namespace app {

namespace {

constexpr char kBubbleTitle[] = "BubbleHelp";
constexpr int kStrBubbleFace = 644;
constexpr int kBubbleFontHeight = 13;
constexpr size_t kFaceMax = 31;

BarComponentLoader& Loader() {
    static BarComponentLoader loader = nullptr;
    return loader;
}

HMODULE& BubbleModule() {
    static HMODULE module = nullptr;
    return module;
}

HFONT& SharedFont() {
    static HFONT font = nullptr;
    return font;
}

void Report(const char* text) { DlgMessageBox(App().mainWindow, text, kBubbleTitle, MB_OK, kNoHelpId); }

template <typename F>
F Bind(HMODULE module, const char* name) {
    // Without a module every entry is null, so the methods below test a pointer before calling it.
    return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

HFONT MakeBubbleFont() {
    LOGFONTA font{};
    font.lfHeight = kBubbleFontHeight;
    font.lfWeight = FW_NORMAL;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    char face[kFaceMax + 1] = {};
    // Without resources the face name stays empty and GDI picks a font by pitch and family.
    if (App().resources) LoadStringA(App().resources, kStrBubbleFace, face, sizeof face);
    lstrcpynA(font.lfFaceName, face, sizeof font.lfFaceName);
    return CreateFontIndirectA(&font);
}

}  // namespace

void SetBarComponentLoader(BarComponentLoader loader) { Loader() = loader; }

HMODULE LoadBarComponent(int index) { return Loader() ? Loader()(index) : nullptr; }

HFONT BubbleHelpFont() { return SharedFont(); }

void BubbleHelpRelease() {
    if (BubbleModule()) FreeLibrary(BubbleModule());
    BubbleModule() = nullptr;
    if (SharedFont()) DeleteObject(SharedFont());
    SharedFont() = nullptr;
}

void BubbleHelpBinding::Init(HWND window) {
    // Held by reference so that a load lands in the shared variable; after a failed one it stays
    // null and the next Init tries again.
    HMODULE& module = BubbleModule();
    if (!module) module = LoadBarComponent(kBubbleHelpComponent);
    register_ = Bind<BubbleRegisterFn>(module, kBubbleRegister);
    unregister_ = Bind<BubbleUnregisterFn>(module, kBubbleUnregister);
    help_ = Bind<BubbleHelpFn>(module, kBubbleHelp);
    end_ = Bind<BubbleEndFn>(module, kBubbleEnd);
    setFont_ = Bind<BubbleSetFontFn>(module, kBubbleSetFont);
    getFont_ = Bind<BubbleGetFontFn>(module, kBubbleGetFont);
    setTextColor_ = Bind<BubbleSetTextColorFn>(module, kBubbleSetTextColor);
    window_ = window;
    // A missing entry is never called; it counts as a refusal.
    if (!register_ || register_(window) != 1) Report("Error: Registering Bubble Help");
    if (!SharedFont()) SharedFont() = MakeBubbleFont();
    // Runs even after a refused registration: with no module, one Init reports both the
    // registration and the font.
    SetFont(SharedFont());
}

LONG BubbleHelpBinding::SetFont(HFONT font) {
    // Only 1 means success, so the 0 standing in for a missing entry is reported too.
    const LONG result = setFont_ ? setFont_(window_, font) : 0;
    if (result != 1) Report("Error: Setting Bubble Font");
    return result;
}

LONG BubbleHelpBinding::Call(const char* text, int x, int y) {
    const LONG result = help_ ? help_(window_, text, 0, x, y, 3, 0) : 0;
    if (result != 1) Report("Error: Calling Bubble Help");
    return result;
}

LONG BubbleHelpBinding::End() { return end_ ? end_(window_) : 0; }

void BubbleHelpBinding::Unregister() {
    const LONG result = unregister_ ? unregister_(window_) : 0;
    if (result != 1) Report("Error: Unregistering Bubble Help");
}

}  // namespace app
