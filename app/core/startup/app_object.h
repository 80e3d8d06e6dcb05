// The program's one application object: start-up of the application and of
// the instance, the message filter chain, the pump, the idle tasks and exit.
#pragma once

#include <cstdint>

#include "platform/afx/afxwin.h"

namespace app {

class CApp : public CWinApp {
public:
    CApp();
    ~CApp() override;
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL PumpMessage() override;
    BOOL OnIdle(LONG count) override;
    int ExitInstance() override;
    BOOL InitApplication() override;
    virtual void RecreateButtonBrush();
    virtual BOOL OnIdleFallback(LONG count);

    HBRUSH ButtonBrush() const { return buttonBrush_; }
    HACCEL FrameAccelerators() const { return frameAccel_; }
    bool TranslatingAccelerators() const { return translatingAccel_; }
    uint32_t MachineSwitches() const { return machineSwitches_; }
    // The start-up expressions (today's date, the current time): two
    // records of value type, length and byte code; null until compiled.
    const uint8_t* StartupExpressions() const { return expressions_; }
    void FreeStartupExpressions();
    // One-shot flag of the start-up dialog and the demo-player link.
    int OneShotTestAndSet();
    int OneShotTake();
    int OneShotGet() const { return oneShot_; }

    bool scriptEditorActive = false;
    bool dialogEditorActive = false;
    bool newShell = true;
    bool windows95Family = false;
    bool win32s = false;
    int propboxEnable = 1;
    char childClass[20] = "FFchild";
    char viewPaneClass[20] = "REVovaRurid";

private:
    bool RunFilters(MSG* msg);
    void ReadScriptEngineState();
    bool RunIdleTask();
    bool CompileStartupExpressions();

    HBRUSH buttonBrush_ = nullptr;
    HACCEL frameAccel_ = nullptr;
    HACCEL frameAccelCopy_ = nullptr;
    HACCEL mdiAccel_ = nullptr;
    bool translatingAccel_ = false;
    uint32_t machineSwitches_ = 0;
    HGLOBAL expressionBlock_ = nullptr;
    uint8_t* expressions_ = nullptr;
    int oneShot_ = 0;
    void* openDocuments_ = nullptr;
};

// The one application object (null before it is made).
CApp* TheApp();

// The frame class "VellomarWClass" and the document child class; false
// when either cannot be registered.
bool RegisterProgramWindowClasses(const char* childClass);

// Registered messages of the OLE dialogs and the script engine.
struct RegisteredMessages {
    UINT oleDialogEntry = 0, oleDialogExit = 0, oleHelp = 0, scriptInitComplete = 0;
};
RegisteredMessages& AppMessages();

}  // namespace app
