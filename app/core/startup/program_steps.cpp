/*
 * Carries out the start-up and shutdown steps that a driver calls through the StartupSteps
 * interface. The steps pass work on to the application object, the loop services and the
 * neighbouring modules, and leave their results in the shared App() and Startup() records.
 * App().resources, set by LoadLanguageBundle, is the main link between them: the preference,
 * splash and sound steps test it and do nothing without it. FreeLanguageBundle therefore belongs
 * after the steps that still use the bundle.
 */
#include "program_steps.h"

#include <cstring>

#include "app_object.h"
#include "app_state.h"
#include "broadcast.h"
#include "engine_start.h"
#include "file_dialog_hook.h"
#include "loop_services.h"
#include "main_frame.h"
#include "message_box.h"
#include "neighbours.h"
#include "outside_components.h"
#include "platform/afx/afxstr.h"
#include "platform/keyio.h"
#include "platform/win_com.h"
#include "platform/win_files.h"
#include "platform/win_module.h"
#include "platform/win_registry.h"
#include "platform/win_resources.h"
#include "platform/win_user.h"
#include "preferences.h"
#include "prop_atoms.h"
#include "sounds.h"
#include "startup_state.h"
#include "trace.h"
#include "view_context.h"
#include "VLMRES_ids.h"

namespace app {

namespace {
// The machine-wide "Languages" key of the settings store.
std::string MachineLanguageValue(const char* name, const char* defaultText, DWORD size) {
    // The read is limited to the smaller of `size` and the buffer. DefaultLanguage passes 3, room
    // for a two-letter code such as "EN" and its terminator; InstalledLanguages passes the full
    // 129.
    char buffer[129] = {};
    KeyIoReadString(AppSettingsHandle(), HKEY_LOCAL_MACHINE, "Languages", name, defaultText, buffer,
                    size < sizeof buffer ? size : sizeof buffer);
    return buffer;
}
}  // namespace

std::string ProgramSteps::InstalledLanguages() { return MachineLanguageValue("Installed", "", 129); }
std::string ProgramSteps::DefaultLanguage() { return MachineLanguageValue("Default", "EN", 3); }

bool ProgramSteps::PostBroadcast(uint32_t value) { return SendBroadcast(value); }

// Global atoms are shared between processes, so another program can signal its presence by adding
// this one.
bool ProgramSteps::SpreadsheetQueryRunning() { return GlobalFindAtomA("Tabra QUERY") != 0; }

// Yields an empty text at every failure: no version found, no key, or a value that is missing, too
// long or not REG_SZ. A version text of "8.0", for example, would lead to the key
// Software\Quarn\Tabra\8.0\Languages.
std::string ProgramSteps::SpreadsheetLanguage() {
    char version[10] = {};
    RegFindSpreadsheetVersion(version, sizeof version);
    if (!version[0]) return "";
    const std::string path = std::string("Software\\Quarn\\Tabra\\") + version + "\\Languages";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    char value[521] = {};
    // One byte less than the zeroed buffer is offered, because a registry string may be stored
    // without its terminator; the last byte then still ends the text.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG r = RegQueryValueExA(key, "Current", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_SZ ? std::string(value, strnlen(value, sizeof value)) : "";
}

HMODULE ProgramSteps::LoadLanguageBundle(const std::string& code) {
    // Bundles live in the program's lib/vellomar folder (found by the platform).
    HMODULE bundle = platform::LoadLanguageBundle(nullptr, "VLMRES", code.c_str());
    // A failed load leaves the earlier handle in place, so another code can be tried afterwards.
    if (bundle) App().resources = bundle;
    return bundle;
}

void ProgramSteps::NoLanguageBundle() {
    MessageBoxA(nullptr, "Fail to load resource only DLL", "Quarn Vellomar", MB_OK | MB_ICONSTOP);
}

void ProgramSteps::ReadPreference339() {
    // Without a bundle the field keeps its present value; with one, 320 is the default when the
    // preference is not set.
    if (App().resources) Startup().preference339 = static_cast<uint16_t>(GetPreference(IDS_PREF_OBJECT_DEFAULT, 320));
}

// In the background when started normally, or for embedding beside the
// spreadsheet product; at once when a client is waiting for the program's
// objects.
bool ProgramSteps::StartScriptEngine() {
    const StartupState& s = Startup();
    const bool background = s.startedNormally || (s.startedForEmbedding && GlobalFindAtomA("Tabra QUERY"));
    return Loop().StartScriptEngine(background);
}

void ProgramSteps::CreateScriptQueue() { Loop().CreateScriptQueue(); }
void ProgramSteps::DeleteScriptQueue() { Loop().DeleteScriptQueue(); }

bool ProgramSteps::InitWinApp() {
    // The inner call sets the mode to 0 merely to learn the old one; the outer call puts the old
    // bits back with the two flags added.
    SetErrorMode(SetErrorMode(0) | SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
    AfxSetResourceHandle(App().resources);
    app_.m_nCmdShow = Startup().showCommand;
    // The preference NewShell 0 turns the new-shell look off for the run:
    // the classic file dialogs, the dialog kit's window look, the sound
    // schemes and the print look follow the flag.
    if (App().resources && GetPreference(IDS_PREF_NEW_SHELL, 1) == 0) app_.newShell = false;
    // Handed on only after the preference has had its say, so the file dialogs get the final flag.
    files::FileDlgSetNewShell(app_.newShell);
    return true;
}

// Accepts OLE build 23.639 and later within 23; 23.638 or a high word of 24 fails before
// OleInitialize, leaving nothing to undo. SUCCEEDED also takes S_FALSE, the answer when OLE is
// already initialised on this thread.
bool ProgramSteps::OleStart() {
    const DWORD version = OleBuildVersion();
    if (HIWORD(version) != 23 || LOWORD(version) < 639) return false;
    return SUCCEEDED(OleInitialize(nullptr));
}

// Balances one successful OleStart; COM counts these calls per thread.
void ProgramSteps::OleStop() { OleUninitialize(); }

bool ProgramSteps::AddPropAtoms() {
    App().atoms = AppAddPropAtoms();
    return App().atoms != nullptr;
}

void ProgramSteps::RegisterSounds() { AppSoundsRegister(app_.newShell); }
void ProgramSteps::PlayEventSound(int id) {
    if (App().resources) AppPlaySound(id, app_.newShell);
}

bool ProgramSteps::InitApplication() { return app_.InitApplication() != FALSE; }
bool ProgramSteps::InitInstance() { return app_.InitInstance() != FALSE; }

bool ProgramSteps::OffersSplash() { return Neighbour().dialogs->SplashDialogProc() != nullptr; }

// The splash, modeless and without owner, from the language bundle.
void ProgramSteps::ShowSplash() {
    DLGPROC proc = Neighbour().dialogs->SplashDialogProc();
    if (!proc || !App().resources) return;
    // A modeless dialog is created and the call returns at once, so start-up goes on while the
    // window stands. On failure the handle is null and the trace line shows four zeros.
    App().splashWindow = CreateDialogParamA(App().resources, MAKEINTRESOURCE(IDD_SPLASH), nullptr, proc, 0);
    RECT r{};
    if (App().splashWindow) GetWindowRect(App().splashWindow, &r);
    Trace("splash ready %d %d %d %d", static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
          static_cast<int>(r.bottom));
    // Where its texts lie over the picture, on the screen.
    HWND child = App().splashWindow ? GetWindow(App().splashWindow, GW_CHILD) : nullptr;
    // Walks the direct children in z-order and skips hidden ones and those without text, which
    // have no text area to report.
    for (; child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child) || GetWindowTextLengthA(child) == 0) continue;
        GetWindowRect(child, &r);
        Trace("splash text %d %d %d %d", static_cast<int>(r.left), static_cast<int>(r.top),
              static_cast<int>(r.right), static_cast<int>(r.bottom));
    }
}

bool ProgramSteps::FrameWasMaximized() { return GetPreference(IDS_PREF_FRAME_MAXIMIZED, 0) != 0; }

void ProgramSteps::ShowFrame(int showCommand, bool noStartupDialog) {
    HWND frame = App().mainWindow;
    if (!frame) return;
    ShowWindow(frame, showCommand);
    // Set before UpdateWindow, which sends WM_PAINT directly, so code run by that first paint
    // already finds the property. The value 1 only has to differ from null, the answer for an
    // absent property.
    if (noStartupDialog) SetPropA(frame, "NoWilkom", reinterpret_cast<HANDLE>(1));
    UpdateWindow(frame);
    RECT r{};
    GetWindowRect(frame, &r);
    Trace("frame ready %d %d %d %d", static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
          static_cast<int>(r.bottom));
}

// Posting returns at once and leaves the message to the message loop; sending returns only after
// the frame has handled it.
void ProgramSteps::SendStartupArgs(bool post) {
    if (!App().mainWindow) return;
    if (post) PostMessageA(App().mainWindow, kMsgStartupArgs, 0, 0);
    else SendMessageA(App().mainWindow, kMsgStartupArgs, 0, 0);
}

void ProgramSteps::StoreStartupPreference() {
    Startup().startupPreference591 = GetPreference(IDS_PREF_STARTUP_DIALOG, 1) != 0;
}

int ProgramSteps::Run() { return app_.Run(); }
void ProgramSteps::FreeStartupExpressions() { app_.FreeStartupExpressions(); }
void ProgramSteps::StopEngine() { AppStopEngine(); }

void ProgramSteps::DeleteAtoms() {
    AppDeleteAtoms(App().atoms);
    // Cleared so that the shared record does not keep a pointer to deleted atoms.
    App().atoms = nullptr;
}

void ProgramSteps::ShutPropbox() { Neighbour().panels->PbxShutdown(); }
void ProgramSteps::FreeRichText() { Neighbour().objects->RichTextLibFree(); }

void ProgramSteps::FreeLanguageBundle() {
    // Also after a failed start, when ExitInstance has not run.
    AppReleaseOutsideComponents();
    // MFC must stop using the bundle as its resource source before FreeLibrary unmaps it. Clearing
    // App().resources afterwards makes a second call harmless and turns off the steps that test
    // it.
    AfxSetResourceHandle(nullptr);
    if (App().resources) FreeLibrary(App().resources);
    App().resources = nullptr;
}

}  // namespace app
