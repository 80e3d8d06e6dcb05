/*
 * Binds two optional libraries at run time through LoadSharedComponent and keeps their entry
 * points as function pointers that are non-null just while the module is loaded. Callers go
 * through two process-wide objects: the dialog library is bound explicitly by
 * AppBindDialogLibrary, while the caption library loads itself on the first FrameCreated. Calls
 * made while a library is absent fall through harmlessly, returning 0, false or nothing.
 * AppReleaseOutsideComponents ends both and leaves the objects ready to be bound again.
 */
#include "outside_components.h"

#include <cstring>

#include "app_object.h"
#include "app_state.h"
#include "shared_components.h"
#include "str_helpers.h"
#include "message_box.h"
#include "platform/win_text.h"
#include "util_misc.h"
#include "VLMRES_ids.h"

namespace app {

namespace {

constexpr int kDialogLibraryComponent = 2;
constexpr int kCaptionBarComponent = 18;
// String 9959 serves both as the user-text stand-in and as the default
// dialog font's face name.
constexpr int kDialogFontFace = IDS_USER_TEXT_STANDIN;
constexpr LONG kDialogFontPoints = 8;
constexpr BYTE kVariablePitchSwiss = 0x22;

// A null name gives a null entry, so Bind and Load treat an ordinal without a name like one the
// module does not export.
template <typename F>
F Entry(HMODULE module, const char* name) {
    return name ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

}  // namespace

// RegisterWindowMessageA gives the same number for the same text throughout the session, so these
// numbers are right even before Bind has loaded the library.
DlgLibBinding::DlgLibBinding()
    : helpMessage(RegisterWindowMessageA(QRNDLG_MSG_HELP)),
      subclassMessage(RegisterWindowMessageA(QRNDLG_MSG_SUBCLASSWND)),
      setFontMessage(RegisterWindowMessageA(QRNDLG_MSG_SETFONT)) {}

DlgLibBinding::~DlgLibBinding() { Unbind(); }

// Once bound, a further call returns true at once and ignores its arguments; a new font or shell
// look needs Unbind first.
bool DlgLibBinding::Bind(bool newShell, int dpiY, const char* face) {
    if (module_) return true;
    HMODULE module = LoadSharedComponent(kDialogLibraryComponent);
    if (!module) return false;
    // Every entry the program relies on must be there before any is used.
    for (int ordinal : {100, 101, 103, 111, 102, 104, 105, 106, 107, 109, 110, 112}) {
        if (!Entry<FARPROC>(module, QrDlgEntryName(ordinal))) {
            FreeLibrary(module);
            return false;
        }
    }
    // Members are set only after the whole entry check, so a failed Bind leaves the object unbound
    // with no pointer into a freed module.
    module_ = module;
    end_ = Entry<QrDlgEndFn>(module, QrDlgEntryName(101));
    setOptions_ = Entry<QrDlgSetOptionsFn>(module, QrDlgEntryName(103));
    setOwner_ = Entry<QrDlgSetOwnerFn>(module, QrDlgEntryName(105));
    Entry<QrDlgStartFn>(module, QrDlgEntryName(100))(GetModuleHandleA(nullptr));
    setOptions_(0, QRDLG_OPT_ALL);
    if (!newShell) {
        const QrDlgClassRecord classes[] = {{"Quarn_HListbox32_01", QRDLG_KIND_LIST}, {"fComboBox", QRDLG_KIND_COMBO}};
        Entry<QrDlgRegisterClassesFn>(module, QrDlgEntryName(109))(classes, 2);
    }
    LOGFONTA font{};
    // Points to pixels, with 36 added to round to nearest: 8 points at 96 dpi give (768 + 36) / 72
    // = 11, at 120 dpi 13. The minus sign asks for character height rather than cell height.
    font.lfHeight = -static_cast<LONG>((kDialogFontPoints * dpiY + 36) / 72);
    font.lfWeight = FW_NORMAL;
    font.lfPitchAndFamily = kVariablePitchSwiss;
    lstrcpynA(font.lfFaceName, face ? face : "", sizeof font.lfFaceName);
    Entry<QrDlgSetDefaultFontFn>(module, QrDlgEntryName(112))(&font);
    return true;
}

DWORD DlgLibBinding::SetOptions(DWORD bits) { return setOptions_ ? setOptions_(0, bits) : 0; }

void DlgLibBinding::TellFrame(HWND frame) {
    if (setOwner_) setOwner_(frame);
}

void DlgLibBinding::Unbind() {
    if (!module_) return;
    // The end entry lies inside the module, so it must run before FreeLibrary unmaps it.
    if (end_) end_();
    FreeLibrary(module_);
    module_ = nullptr;
    end_ = nullptr;
    setOptions_ = nullptr;
    setOwner_ = nullptr;
}

CaptionHookLibrary::~CaptionHookLibrary() { Unload(); }

bool CaptionHookLibrary::Load() {
    if (module_) return true;
    HMODULE module = LoadSharedComponent(kCaptionBarComponent);
    if (!module) return false;
    created_ = Entry<QrCapFrameCreatedFn>(module, QrCapEntryName(1));
    closing_ = Entry<QrCapFrameClosingFn>(module, QrCapEntryName(2));
    changed_ = Entry<QrCapTextChangedFn>(module, QrCapEntryName(6));
    if (!created_ || !closing_ || !changed_) {
        // FrameClosing and TextChanged test just their own pointer, so a partly filled set must be
        // cleared before the module goes.
        created_ = nullptr, closing_ = nullptr, changed_ = nullptr;
        FreeLibrary(module);
        return false;
    }
    module_ = module;
    return true;
}

bool CaptionHookLibrary::FrameCreated(HWND frame, HBITMAP bitmap, const char* text) {
    if (!Load()) {
        // The caller has given up the bitmap whatever the result, so both failure paths delete it
        // here; after success it stays with the component.
        if (bitmap) DeleteObject(bitmap);
        return false;
    }
    if (created_(frame, bitmap, text)) return true;
    if (bitmap) DeleteObject(bitmap);
    return false;
}

void CaptionHookLibrary::FrameClosing(HWND frame) {
    if (closing_) closing_(frame);
}

void CaptionHookLibrary::TextChanged(HWND window) {
    if (changed_) changed_(window);
}

void CaptionHookLibrary::Unload() {
    if (!module_) return;
    FreeLibrary(module_);
    module_ = nullptr;
    created_ = nullptr, closing_ = nullptr, changed_ = nullptr;
}

// Never destroyed by the run-time: the libraries are ended at a known
// point of shutdown (AppReleaseOutsideComponents), while the platform's own
// state still exists; a static destructor would run after parts of it.
DlgLibBinding& AppDialogLibrary() {
    static auto* binding = new DlgLibBinding;
    return *binding;
}

CaptionHookLibrary& AppGetCaptionHook() {
    static auto* hook = new CaptionHookLibrary;
    return *hook;
}

bool AppBindDialogLibrary() {
    HDC screen = GetDC(nullptr);
    // 96 dpi stands in when there is no screen context or the capability comes back as zero.
    const int dpiY = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    char face[LF_FACESIZE] = {};
    UtilLoadString(kDialogFontFace, face, sizeof face);
    const CApp* program = TheApp();
    return AppDialogLibrary().Bind(program ? program->newShell : UtilIsNewShell(), dpiY > 0 ? dpiY : 96, face);
}

DWORD DlgLibSetOptions(DWORD bits) { return AppDialogLibrary().SetOptions(bits); }

void WndSetTextIfChanged(HWND window, const char* text) {
    if (!window || !text) return;
    char present[256] = {};
    GetWindowTextA(window, present, sizeof present);
    if (std::strncmp(present, text, 255) == 0) return;
    SetWindowTextA(window, text);
    // Bound is asked instead of Load, so that changing a text never brings the library in.
    if (MdiIsActiveChildMaximized() && AppGetCaptionHook().Bound()) AppGetCaptionHook().TextChanged(window);
}

void AppReleaseOutsideComponents() {
    AppDialogLibrary().Unbind();
    AppGetCaptionHook().Unload();
}

}  // namespace app
