// The program's own start-up steps over the real application object,
// engine, settings and window system.
#pragma once

#include "win_main.h"

namespace app {

class CApp;

// The concrete steps behind the StartupSteps interface. The object holds no state but a reference
// to the application object; results go to the shared App() and Startup() records, so the order in
// which the driver calls the steps matters, not which instance is used.
class ProgramSteps : public StartupSteps {
public:
    explicit ProgramSteps(CApp& app) : app_(app) {}
    std::string InstalledLanguages() override;
    std::string DefaultLanguage() override;
    bool PostBroadcast(uint32_t value) override;
    bool SpreadsheetQueryRunning() override;
    std::string SpreadsheetLanguage() override;
    HMODULE LoadLanguageBundle(const std::string& code) override;
    void NoLanguageBundle() override;
    void ReadPreference339() override;
    bool InitWinApp() override;
    bool OleStart() override;
    bool AddPropAtoms() override;
    void ShowSplash() override;
    bool OffersSplash() override;
    void RegisterSounds() override;
    void PlayEventSound(int id) override;
    bool InitApplication() override;
    bool InitInstance() override;
    bool StartScriptEngine() override;
    void CreateScriptQueue() override;
    bool FrameWasMaximized() override;
    void ShowFrame(int showCommand, bool noStartupDialog) override;
    void SendStartupArgs(bool post) override;
    void StoreStartupPreference() override;
    int Run() override;
    void FreeStartupExpressions() override;
    // This step and the next are deliberately empty overrides: the driver can call them at their
    // place in the sequence and nothing happens.
    void ClearViewHook() override {}
    void CloseExtraConnections() override {}
    void StopEngine() override;
    void DeleteAtoms() override;
    void ShutPropbox() override;
    void FreeRichText() override;
    void DeleteScriptQueue() override;
    void OleStop() override;
    void FreeLanguageBundle() override;

private:
    // Not owned: the application object must outlive this one.
    CApp& app_;
};

}  // namespace app
