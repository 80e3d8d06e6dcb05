// The program's entry: the command line, the language bundle, the start of
// the application object, the message loop, and the shutdown in its order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace app {

// What WinMain does at each step, so that tests can record the order with
// fakes. ProgramSteps is the program's own.
class StartupSteps {
public:
    virtual ~StartupSteps() = default;
    virtual std::string InstalledLanguages() = 0;   // "Languages"/"Installed"
    virtual std::string DefaultLanguage() = 0;      // "Languages"/"Default"
    virtual bool PostBroadcast(uint32_t value) = 0; // to the running copy; false when none
    // Whether the spreadsheet product's query link runs (its global atom),
    // and the language it was installed in ("" when none is recorded).
    virtual bool SpreadsheetQueryRunning() { return false; }
    virtual std::string SpreadsheetLanguage() { return ""; }
    virtual HMODULE LoadLanguageBundle(const std::string& code) = 0;
    virtual void NoLanguageBundle() = 0;            // the literal message box
    virtual void ReadPreference339() = 0;
    virtual bool InitWinApp() = 0;
    virtual bool OleStart() = 0;
    virtual bool AddPropAtoms() = 0;
    virtual void ShowSplash() = 0;
    // Whether a splash can be shown (the dialog kit brings it).
    virtual bool OffersSplash() { return false; }
    virtual void RegisterSounds() = 0;
    virtual void PlayEventSound(int id) = 0;
    virtual bool InitApplication() = 0;
    virtual bool InitInstance() = 0;
    virtual bool StartScriptEngine() = 0;
    virtual void CreateScriptQueue() = 0;
    virtual bool FrameWasMaximized() = 0;           // preference 368
    virtual void ShowFrame(int showCommand, bool noStartupDialog) = 0;
    virtual void SendStartupArgs(bool post) = 0;     // WM_USER+4 to the frame
    virtual void StoreStartupPreference() = 0;
    virtual int Run() = 0;
    virtual void FreeStartupExpressions() = 0;
    // Shutdown, in order.
    virtual void ClearViewHook() = 0;
    virtual void CloseExtraConnections() = 0;
    virtual void StopEngine() = 0;
    virtual void DeleteAtoms() = 0;
    virtual void ShutPropbox() = 0;
    virtual void FreeRichText() = 0;
    virtual void DeleteScriptQueue() = 0;
    virtual void OleStop() = 0;
    virtual void FreeLanguageBundle() = 0;
};

// Runs the program over `args` (argv without the program name). Returns the
// exit code: 0 after a broadcast, the loop's code, or 1 when start-up failed.
int WinMain(const std::vector<std::string>& args, int showCommand, StartupSteps& steps);

// Whether a show command keeps the start-up dialog (normal, maximised,
// shown, restored); any other sets "NoWilkom" on the frame.
bool ShowCommandKeepsStartupDialog(int showCommand);

}  // namespace app
