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
    // The queue of deferred script events, made by the start-up before the
    // message loop and deleted at the exit.
    virtual void CreateScriptQueue() {}
    virtual void DeleteScriptQueue() {}
    // Starting the engine at program start, in the background or at once
    // (false fails the start-up; without a script host there is nothing to
    // start); stopping it when the main frame goes; the frame, on the main
    // thread, hearing that a start attempt is over (a message the start
    // could not show on its worker thread is shown then), and the start
    // state (0 not started, 1 started, 2 attempted or failed).
    virtual bool StartScriptEngine(bool /*background*/) { return true; }
    virtual void StopScriptEngine() {}
    virtual void ScriptEngineStartAnswered() {}
    virtual int ScriptEngineStartState() { return 0; }

    // Work of the idle tasks. Tasks 3, 4, 5, 7 and 11 clear their own flag.
    virtual void RelayoutViewTabBar() {}
    virtual void PropboxSyncSelection();              // the Propbox follows the selection
    virtual void RestoreLayoutMenu();                 // clears the layout menu flag
    virtual void IconBarUpdateContext();              // clears the icon-bar context flag (mode icons)
    virtual void IconBarRefreshButtons();             // clears the icon-bar buttons flag (pressed states)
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

// Loop services that pass every call on to those installed before them;
// a subsystem derives from it and overrides only what it adds.
class ForwardingLoopServices : public LoopServices {
public:
    explicit ForwardingLoopServices(LoopServices* next) : next_(next) {}
    bool OleKeyFilter(MSG* m) override { return next_->OleKeyFilter(m); }
    bool PropboxKeyFilter(MSG* m) override { return next_->PropboxKeyFilter(m); }
    bool ScriptEditorFilter(MSG* m) override { return next_->ScriptEditorFilter(m); }
    bool DialogEditorPreFilter(MSG* m) override { return next_->DialogEditorPreFilter(m); }
    bool DialogEditorExists() override { return next_->DialogEditorExists(); }
    bool DialogEditorTranslate(MSG* m) override { return next_->DialogEditorTranslate(m); }
    bool InPlaceObjectActive() override { return next_->InPlaceObjectActive(); }
    bool InPlaceTranslateAccelerator(MSG* m) override { return next_->InPlaceTranslateAccelerator(m); }
    bool MacroRunQueue(MSG* m) override { return next_->MacroRunQueue(m); }
    bool ScriptEngineExists() override { return next_->ScriptEngineExists(); }
    int ScriptEngineState() override { return next_->ScriptEngineState(); }
    void RunScriptEvents() override { next_->RunScriptEvents(); }
    void CreateScriptQueue() override { next_->CreateScriptQueue(); }
    void DeleteScriptQueue() override { next_->DeleteScriptQueue(); }
    bool StartScriptEngine(bool background) override { return next_->StartScriptEngine(background); }
    void StopScriptEngine() override { next_->StopScriptEngine(); }
    void ScriptEngineStartAnswered() override { next_->ScriptEngineStartAnswered(); }
    int ScriptEngineStartState() override { return next_->ScriptEngineStartState(); }
    void RelayoutViewTabBar() override { next_->RelayoutViewTabBar(); }
    void PropboxSyncSelection() override { next_->PropboxSyncSelection(); }
    void RestoreLayoutMenu() override { next_->RestoreLayoutMenu(); }
    void IconBarUpdateContext() override { next_->IconBarUpdateContext(); }
    void IconBarRefreshButtons() override { next_->IconBarRefreshButtons(); }
    bool StatusBarMissing() override { return next_->StatusBarMissing(); }
    void StatusBarCreate(HWND frame) override { next_->StatusBarCreate(frame); }
    void StatusBarRebuild() override { next_->StatusBarRebuild(); }
    bool IconBarVisible() override { return next_->IconBarVisible(); }
    void FieldPickerShow() override { next_->FieldPickerShow(); }
    void IconBarTellSecondState() override { next_->IconBarTellSecondState(); }
    void OleContainerUpdates() override { next_->OleContainerUpdates(); }
    void OleNotifyServerItem() override { next_->OleNotifyServerItem(); }
    bool BuildDefaultStyles() override { return next_->BuildDefaultStyles(); }
    bool BuildCountryList() override { return next_->BuildCountryList(); }

protected:
    LoopServices* next_;
};

LoopServices& Loop();
// Installs the services (not owned; null restores the default).
void InstallLoopServices(LoopServices* services);

// The current modeless dialog, offered to IsDialogMessage with its parents.
HWND CurrentModelessDialog();
void SetCurrentModelessDialog(HWND dialog);

}  // namespace app
