// What the application object's message filter and idle tasks ask of the
// neighbouring subsystems (script host, Propbox, macros, bars, views). One
// instance is installed at start-up; the default answers as a program
// without those subsystems: no filter claims a message, no script engine,
// and each idle task's work clears its own flag so that nothing repeats.
#pragma once

#include "platform/win_types.h"
#include "platform/win_user.h"

namespace app {

class LoopServices {
public:
    virtual ~LoopServices() = default;

    // Message filters, in the order the application object asks them.
    virtual bool OleKeyFilter(MSG*) { return false; }          // the current view's OLE object
    virtual bool PropboxKeyFilter(MSG*) { return false; }
    virtual bool ScriptEditorFilter(MSG*) { return false; }
    virtual bool DialogEditorPreFilter(MSG*) { return false; }
    virtual bool DialogEditorExists() { return false; }
    virtual bool DialogEditorTranslate(MSG*) { return false; }
    virtual bool InPlaceObjectActive() { return false; }
    virtual bool InPlaceTranslateAccelerator(MSG*) { return false; }  // S_OK claims
    virtual bool MacroRunQueue(MSG*) { return false; }

    // The script engine: whether one exists, its state (0 idle, 1 and 2
    // running, 3 running and taking events) and its queued events.
    virtual bool ScriptEngineExists() { return false; }
    virtual int ScriptEngineState() { return 0; }
    virtual void RunScriptEvents() {}

    // Work of the idle tasks. Tasks 3, 4, 5, 7 and 11 clear their own flag.
    virtual void RelayoutViewTabBar() {}
    virtual void PropboxSyncSelection() {}
    virtual void RestoreLayoutMenu();                 // clears the layout menu flag
    virtual void IconBarUpdateContext();              // clears the icon-bar context flag (mode icons)
    virtual void IconBarRefreshButtons();             // clears the icon-bar buttons flag (enabled states)
    virtual bool StatusBarMissing() { return false; }
    virtual void StatusBarCreate(HWND /*frame*/) {}
    virtual void StatusBarRebuild();                  // clears the status bar flag
    virtual bool IconBarVisible() { return true; }
    virtual void FieldPickerShow() {}
    virtual void IconBarTellSecondState() {}
    virtual void OleContainerUpdates();               // clears the OLE container flag
    virtual void OleNotifyServerItem() {}

    // Idle fallback: default object styles of the current document, the
    // country list. Each returns whether it did work.
    virtual bool BuildDefaultStyles() { return false; }
    virtual bool BuildCountryList() { return false; }
};

LoopServices& Loop();
// Installs the services (not owned; null restores the default).
void InstallLoopServices(LoopServices* services);

// The current modeless dialog, offered to IsDialogMessage with its parents.
HWND CurrentModelessDialog();
void SetCurrentModelessDialog(HWND dialog);

}  // namespace app
